#include "platform/descriptors.h"

#include <sys/stat.h>
#include <unistd.h>

bool DescriptorIsConnection(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  // A character device counts only as a terminal (a serial line): /dev/null is not a caller.
  return S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd)) || S_ISFIFO(st.st_mode);
}
