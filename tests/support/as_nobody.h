// Permission checks as an ordinary user sees them, also when the tests run
// as root (who passes every check): the work is done by a child process that
// has given up root for the user nobody.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

#include "tests/support/fake_platform.h"

constexpr unsigned NobodyId = 65534;

// Runs body in a child process as nobody when we are root (else as we are);
// its result is the child's exit code, or -1 when the child failed.
int RunAsNobody(const std::function<int()>& body);
// A shell command prefix that runs a program as nobody when we are root.
std::string AsNobodyPrefix();

// A directory sub of dir made afresh for a run as nobody: holding file with
// contents and fileMode unless contents is null, the directory itself given
// dirMode, and dir open to pass through.
void PrepareDirectoryForNobody(const TempDir& dir, const std::string& sub, const std::string& file,
                               const char* contents, mode_t fileMode, mode_t dirMode);
