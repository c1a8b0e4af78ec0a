// hingeway-host's texts: its usage, and the profiles in words (--list,
// --list --verbose), made from the profile table.
#pragma once
#include <string>

#include "hosts/profiles.h"

std::string HostUsageText();
// One line a profile (its name, then its summary); only is one of them or null.
std::string HostListText(bool verbose, const HostProfile* only);
// What the host does, a line per part: node, drop files, descriptors,
// terminal, environment, the caller, the hang-up.
std::string HostDescribeProfile(const HostProfile& profile);
