// The game's own lines in TMBLR.CTL, each off unless set:
//   PRIZECOMMAND <command>   the sysop's command credits the prize
//   NEWDAY AUTO              a new local date starts a new game day
//   BULLETIN <path>          today's winners in <path>.ANS and <path>.ASC
#include "doorkit/control_file.h"
#include "doorkit/session.h"
#include "game/game.h"

namespace {

constexpr const char* ControlFileName = "TMBLR.CTL";

enum class LineFit { NotOurs, Taken, Invalid };

// A text the kit keeps whole: not empty, and not perhaps cut short.
bool WholeText(const std::string& text, size_t textLength, size_t most) {
  return !text.empty() && textLength <= most;
}

LineFit ApplyGameLine(const std::string& keyword, const std::string& value, const std::string& text,
                      size_t textLength) {
  if (keyword == "PRIZECOMMAND") {
    if (!WholeText(text, textLength, PrizeCommandMaxLength)) return LineFit::Invalid;
    Game.PrizeCommand = text;
    return LineFit::Taken;
  }
  if (keyword == "NEWDAY") {
    if (value == "AUTO")
      Game.NewDayAuto = true;
    else if (value == "OFF")
      Game.NewDayAuto = false;
    else
      return LineFit::Invalid;
    return LineFit::Taken;
  }
  if (keyword == "BULLETIN") {
    if (!WholeText(text, textLength, BulletinPathMaxLength)) return LineFit::Invalid;
    Game.BulletinPath = text;
    return LineFit::Taken;
  }
  return LineFit::NotOurs;
}

}  // namespace

void ReadGameControlLine() {
  // The kit holds 80 characters of the text: its length here says no more
  // than that, and 80 counts as perhaps cut.
  const LineFit fit = ApplyGameLine(Session.UnknownKeyword, Session.UnknownValue, Session.UnknownRest,
                                    Session.UnknownRest.size());
  if (fit == LineFit::Invalid) StartupError("Invalid parameter");
}

void ReadGameSettingsQuietly() {
  ControlFileEachLine(ControlFileName, [](const ControlFileLine& l) {
    ApplyGameLine(l.keyword, l.value, l.text, l.textLength);
  });
}
