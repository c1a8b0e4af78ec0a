// Appending to a log that several processes write at once. Each call opens
// the file for appending, hands the text over in one write and closes it
// again, so lines of different processes never mix (as long as each call
// carries whole lines and stays short) and a log that is rotated or removed
// meanwhile is simply started afresh. Nothing here waits or retries: a file
// that cannot be written at once is reported, not waited for.
#pragma once
#include <string>
#include <string_view>

// Appends text to the file at a Linux path, creating it when missing; the
// path is followed by the link rule of platform/files/file_walk.h. Returns 0, or a
// DOS error number when the text could not be written whole, with why for a
// refusal.
int LogFileAppend(const std::string& path, std::string_view text, std::string& why);
