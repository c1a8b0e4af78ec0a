// Until screen files land, a file is sent whole, without the pause prompt.
#include "doorkit/show_file.h"

#include "doorkit/door_io.h"
#include "platform/files.h"

void DoorShowFile(std::string_view fileName) {
  std::string contents;
  if (FileReadAll(fileName, contents) != 0) {
    DoorWriteLn("File " + std::string(fileName) + " missing - please inform sysop");
    return;
  }
  for (size_t i = 0; i < contents.size(); i += 255)
    DoorWrite(std::string_view(contents).substr(i, 255));
}
