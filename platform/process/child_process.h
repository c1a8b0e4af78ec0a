// Programs the door starts: the sysop's shell, a command a setting names.
// They get none of the caller's connections: every descriptor of ours is
// closed in them, and their standard input, output and error are the
// sysop's terminal or nothing at all. All but the sysop's shell run in a
// session of their own, without a controlling terminal, so not even
// /dev/tty leads them to a terminal the door may share with its caller.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

// Runs the program and waits for it. A request to end the door (SIGTERM,
// SIGHUP) ends the program too; the sysop's Ctrl-C and Ctrl-\ reach only it.
ChildResult ChildRun(const ChildProgram& program);
