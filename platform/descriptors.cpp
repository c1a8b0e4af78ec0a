#include "platform/descriptors.h"

#include <sys/stat.h>

bool DescriptorIsConnection(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  return S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
}
