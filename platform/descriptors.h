// Descriptors a host hands a door across exec.
#pragma once

// True when fd names an open file description in this process.
bool DescriptorIsOpen(int fd);
