// What the line layer's files share: the record of one connection and the
// ways of making one. Not for use outside platform/line*.cpp.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>

#include "platform/line_codec.h"

enum class LineKind : uint8_t { Device, Stdio, Descriptor, Connect, Listen };

struct Line {
  bool open = false;
  LineKind kind = LineKind::Device;
  int inFd = -1, outFd = -1;
  bool ownsFd = false;
  bool socket = false;
  bool carrier = false;
  bool modemCarrier = false;  // the device reports carrier detect
  bool onStdio = false;       // the connection is one of our standard descriptors
  // What to put back at close.
  int savedInFlags = -1, savedOutFlags = -1;
  bool termiosSaved = false;
  int termiosFd = -1;
  termios savedTermios{};
  LineCodec codec;
  // Output: what the door queued (as written), and the encoded bytes not yet
  // taken by the system.
  std::string staged;
  std::string wire;
  size_t wireSent = 0;
  std::string input;
  size_t inputPos = 0;
  uint64_t lastPollUs = 0;
  int pollCalls = 0;  // unforced polls asked for since the clock was last read
  std::string error;
};

// A connection setting: the target and the options after commas.
struct LineSpec {
  std::string target;
  bool raw = false, telnet = false, utf8 = false;
};
LineSpec LineParseSpec(const std::string& text);

// Makes the connection the setting names and fills in the descriptors, the
// kind and what to restore; false (with l.error set) when it cannot be made.
bool LineConnect(Line& l, const LineSpec& spec);
// True when the setting names, or may name, one of our standard descriptors
// (checked when the connection could not be made: any doubt means yes).
bool LineSpecMayBeStdio(const LineSpec& spec);

uint64_t LineNowUs();
// Waits for a descriptor; false on time-out. A signal asking us to end ends us.
bool LineWaitFor(int fd, short events, int timeoutMs);
