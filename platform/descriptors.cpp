#include "platform/descriptors.h"

#include <fcntl.h>

bool DescriptorIsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }
