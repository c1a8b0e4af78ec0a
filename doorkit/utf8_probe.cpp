#include "doorkit/utf8_probe.h"

#include <string>

#include "comm/comm_port.h"
#include "doorkit/session.h"
#include "platform/platform.h"

namespace {

// Keys typed during the probe are kept up to this many; a caller who types
// more before the door has even greeted him loses the rest.
constexpr size_t HeldKeysLimit = 64;
// A report's numbers have at most this many digits; a longer run is no report.
constexpr size_t ReportDigitsLimit = 5;

// Cursor position reports (ESC [ row ; column R) picked out of what the
// caller sends; every other byte, a sequence that turns out to be none
// included, is his typing.
struct ReportReader {
  std::string pending;  // a report begun
  int columns[2] = {0, 0};
  int reports = 0;

  void keep(const std::string& bytes) {
    for (char c : bytes)
      if (Session.CallerKeysHeld.size() < HeldKeysLimit) Session.CallerKeysHeld += c;
  }

  void feed(uint8_t b) {
    if (pending.empty()) {
      if (b == 0x1B)
        pending += char(b);
      else
        keep(std::string(1, char(b)));
      return;
    }
    const bool digit = b >= '0' && b <= '9';
    if (pending.size() == 1 ? b == '[' : (digit || b == ';') && pending.size() < 2 + 2 * ReportDigitsLimit + 1) {
      pending += char(b);
      return;
    }
    if (b == 'R' && pending.size() > 2 && finish()) return;
    // No report: what came is the caller's typing (an arrow key, say), and
    // this byte may begin something new.
    keep(pending);
    pending.clear();
    feed(b);
  }

  // ESC [ row ; column R, the R just come: one report more.
  bool finish() {
    const std::string numbers = pending.substr(2);
    const size_t semicolon = numbers.find(';');
    if (semicolon == std::string::npos || semicolon == 0 || semicolon > ReportDigitsLimit) return false;
    const std::string column = numbers.substr(semicolon + 1);
    if (column.empty() || column.size() > ReportDigitsLimit || column.find(';') != std::string::npos) return false;
    if (reports < 2) columns[reports] = std::stoi(column);
    ++reports;
    pending.clear();
    return true;
  }
};

void Send(const std::string& bytes) {
  for (char c : bytes) CommSendByte(uint8_t(c));
}

}  // namespace

bool DoorProbeUtf8() {
  // From column 1, so the character cannot wrap: report, character, report.
  Send(std::string("\r\x1b[6n") + Utf8ProbeCharacter + "\x1b[6n");
  ReportReader reader;
  const uint64_t deadline = Platform.timeOfDay().steadyMs + Utf8ProbeMs;
  for (;;) {
    while (reader.reports < 2 && CommDataAvailable()) reader.feed(CommReceiveByte());
    if (reader.reports >= 2 || !CommCarrierPresent()) break;
    const uint64_t now = Platform.timeOfDay().steadyMs;
    if (now >= deadline) break;
    // The sysop's keys wait in his queue meanwhile, so the wait sleeps.
    Platform.pumpKeyboard();
    Platform.idle(uint32_t(deadline - now));
  }
  // A report begun and not finished is kept as typing (it is not one).
  reader.keep(reader.pending);
  const bool utf8 = reader.reports >= 2 && reader.columns[1] - reader.columns[0] == 1;
  // The character off the caller's screen again, whatever it drew.
  Send("\r\x1b[K");
  return utf8;
}

bool DoorHeldCallerKey(uint8_t& key) {
  if (Session.CallerKeysHeld.empty()) return false;
  key = uint8_t(Session.CallerKeysHeld[0]);
  Session.CallerKeysHeld.erase(0, 1);
  return true;
}

bool DoorHeldCallerKeyWaiting() { return !Session.CallerKeysHeld.empty(); }
