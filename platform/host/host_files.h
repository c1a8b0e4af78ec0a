// The host's directory and files, and its clocks.
#pragma once
#include <cstdint>
#include <string>

#include "hosts/drop_files.h"

// mkdir -p, each directory made 0755; false with why in error.
bool HostMakeDirectories(const std::string& path, std::string& error);
// A fresh directory under $TMPDIR (or /tmp): "hingeway-host-XXXXXX".
bool HostMakeScratchDirectory(std::string& path, std::string& error);
// Everything below path and path itself, links not followed.
void HostRemoveTree(const std::string& path);
// Writes bytes as the file's whole content (mode 0644; a link is not followed).
bool HostWriteFile(const std::string& path, const std::string& bytes, std::string& error);
// A new file under $TMPDIR named after prefix, holding bytes; its path.
bool HostWriteScratchFile(const std::string& prefix, const std::string& bytes, std::string& path,
                          std::string& error);
void HostRemoveFile(const std::string& path);
// A regular file of at most maxBytes.
bool HostReadFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string& error);
std::string HostAbsolutePath(const std::string& path);

int64_t HostNowMs();        // a steady clock
int64_t HostUnixSeconds();  // the wall clock
HostLocalDate HostLocalDateNow();
