// Which inherited descriptors a host can hand over as the caller's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "platform/descriptors.h"

TEST(HostingDescriptor, ATerminalIsACallerButOtherDevicesAreNot) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int null = open("/dev/null", O_RDWR);
  ASSERT_GE(null, 0);
  EXPECT_TRUE(DescriptorIsConnection(slave));
  EXPECT_FALSE(DescriptorIsConnection(null));
  close(null);
  close(slave);
  close(master);
}
