/*
 * Fills the fields in a profile's names, lines and values for one call, and builds the node's
 * directory name, the drop files' bytes and the environment from them; it puts nothing on disk.
 * HostFill does the replacing and asks FieldValue for each field's value. HostCheckCall tries the
 * same fills and reports the first that fails. The functions that build the results drop that
 * error and use an empty string, so a caller has to run HostCheckCall before them.
 */
#include "hosts/drop_files.h"

#include <cstdio>

namespace {

// FieldValue wraps the weekday into 0 to 6, so 7 gives Sun and -1 gives Sat instead of an index
// outside the table.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Months count from 1, so FieldValue takes (month + 11) % 12: 1 gives 0, Jan, and 12 gives 11,
// Dec.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string FirstName(std::string_view name) { return std::string(name.substr(0, name.find(' '))); }

// What follows the first run of blanks: "Mary Ann Lee" gives "Ann Lee". A single name gives an
// empty string, which still counts as a value for {last}.
std::string LastName(std::string_view name) {
  const size_t blank = name.find(' ');
  if (blank == std::string_view::npos) return {};
  name.remove_prefix(blank);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return std::string(name);
}

// ASCII letters by hand, so the locale has no say.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::string Printf(const char* format, int value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The value of one field; false when the call has none.
bool FieldValue(std::string_view field, const HostCallValues& v, std::string& value, std::string& error) {
  // Returns false so that a branch can set the error and leave in one statement.
  const auto missing = [&](const char* why) {
    error = "{" + std::string(field) + "}: " + why;
    return false;
  };
  if (field == "node") value = std::to_string(v.node);
  else if (field == "dorinfo") {
    // The value 0 is meant here, not the character '0', which belongs to node 10.
    const char c = HostEnigmaDorinfoCharacter(v.node);
    if (c == 0) return missing("ENiGMA½ names no DORINFO file for this node");
    value = std::string(1, c);
  } else if (field == "name") value = v.name;
  else if (field == "first") value = FirstName(v.name);
  else if (field == "last") value = LastName(v.name);
  else if (field == "login") value = v.alias.empty() ? Lower(FirstName(v.name)) : v.alias;
  else if (field == "cols") value = std::to_string(v.columns);
  else if (field == "rows") value = std::to_string(v.rows);
  else if (field == "socket") {
    // 0 is a valid descriptor, so the test is for a negative one; a port of 0, below, does mean
    // none.
    if (v.socket < 0) return missing("this host hands the door no socket");
    value = std::to_string(v.socket);
  } else if (field == "port") {
    if (v.port <= 0) return missing("this host has the door connect to no port");
    value = std::to_string(v.port);
  } else if (field == "root") value = v.root;
  else if (field == "dropdir") value = v.dropDirectory;
  else if (field == "dropfile") value = v.dropFile;
  else if (field == "logoff") value = v.minutes > 0 ? HostRfc3339(v.startSeconds + int64_t(v.minutes) * 60) : "";
  // Synchronet's day has a blank before it.
  else if (field == "day") value = Printf(" %02d", v.date.day);
  else if (field == "weekday") value = kWeekdays[(v.date.weekday % 7 + 7) % 7];
  else if (field == "monthname") value = kMonths[(v.date.month + 11) % 12];
  else if (field == "month") value = Printf("%02d", v.date.month);
  else if (field == "year") value = std::to_string(v.date.year);
  else return missing("no such field");
  return true;
}

// What HostFill had filled before a failure is thrown away too: the result is the full text or
// nothing.
std::string FilledOrEmpty(std::string_view text, const HostCallValues& values) {
  std::string out, error;
  return HostFill(text, values, out, error) ? out : std::string();
}

// Line i (from 0) as this host writes it.
std::string_view Line(const HostDropLayout& layout, size_t i) {
  // Changes count lines from 1 and i counts from 0, so {5, "57600"} stands in for lines[4]. The
  // first change for a line wins and replaces the whole line, its fields included.
  for (const HostLineChange& change : layout.changes)
    if (change.line == int(i) + 1) return change.text;
  return layout.lines[i];
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  // Counts from 0000-03-01 instead. A year that begins in March has its leap day at the end, so
  // one formula fits the months.
  days += 719468;
  // An era is 400 years, 146097 days. The subtraction makes the division round down for negative
  // days: -1 gives era -1, not 0.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // Takes the leap days out before dividing by 365. 1970-01-01 is day 719468 here: era 4, day
  // 135080 of it, year 369, day 306 from March.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Five months from March have 153 days; mp is the month with March as 0. Day 306 gives mp 10 and
  // day 1, so January 1.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  // January and February end a year begun in March, so they count to the next: 369 + 1600 + 1 =
  // 1970.
  year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

bool HostFill(std::string_view text, const HostCallValues& values, std::string& out, std::string& error) {
  // Cleared before text is read, so text must not be a view of out. After a failure out holds the
  // part filled so far.
  out.clear();
  while (!text.empty()) {
    const size_t open = text.find('{');
    out += text.substr(0, open);
    if (open == std::string_view::npos) break;
    const size_t close = text.find('}', open);
    if (close == std::string_view::npos) {
      error = "a field without its closing brace";
      return false;
    }
    std::string value;
    if (!FieldValue(text.substr(open + 1, close - open - 1), values, value, error)) return false;
    // The value is not searched again, so a user's name that holds braces goes out as it is.
    out += value;
    text.remove_prefix(close + 1);
  }
  return true;
}

std::string HostNodeDirectory(const HostProfile& profile, const HostCallValues& values) {
  return values.root + "/" + FilledOrEmpty(profile.nodeDirectory, values);
}

std::string HostDropFileName(const HostDropLayout& layout, const HostCallValues& values) {
  return FilledOrEmpty(layout.name, values);
}

std::string HostDropFileText(const HostDropLayout& layout, const HostCallValues& values) {
  const char* end = layout.lineEnd == HostLineEnd::CrLf ? "\r\n" : "\n";
  std::string text;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    text += FilledOrEmpty(Line(layout, i), values);
    // An empty line keeps its end, and so its place: a drop file's values are known by their line
    // numbers.
    text += end;
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> HostEnvironment(const HostProfile& profile, HostDropKind kind,
                                                                 const HostCallValues& values) {
  std::vector<std::pair<std::string, std::string>> variables;
  for (const HostVariable& v : profile.environment) variables.emplace_back(v.name, FilledOrEmpty(v.value, values));
  if (kind == HostDropKind::Bbsdev) variables.emplace_back("BBSDEV_DRP", values.dropFile);
  return variables;
}

// The pointers lead into the profile's own table. With writesEveryDrop the kind does not matter;
// without it, a kind the profile lacks gives an empty list.
std::vector<const HostDropLayout*> HostDropsWritten(const HostProfile& profile, HostDropKind kind) {
  std::vector<const HostDropLayout*> written;
  for (const HostDropLayout& d : profile.drops)
    if (profile.writesEveryDrop || d.kind == kind) written.push_back(&d);
  return written;
}

// Looks at just the files this call would write: with enigma-stdio, node 40 passes for DOOR32 and
// fails for DORINFO, whose name needs {dorinfo}.
bool HostCheckCall(const HostProfile& profile, HostDropKind kind, const HostCallValues& values, std::string& error) {
  std::string out;
  if (!HostFill(profile.nodeDirectory, values, out, error)) return false;
  for (const HostDropLayout* d : HostDropsWritten(profile, kind)) {
    if (!HostFill(d->name, values, out, error)) return false;
    for (size_t i = 0; i < d->lines.size(); ++i)
      if (!HostFill(Line(*d, i), values, out, error)) return false;
  }
  for (const HostVariable& v : profile.environment)
    if (!HostFill(v.value, values, out, error)) return false;
  return true;
}

bool HostValidUserName(std::string_view name, std::string& error) {
  // DOOR.SYS and DORINFO keep a name to 35 characters; drop files are text lines.
  if (name.empty() || name.size() > 35) {
    error = "the user's name must have 1 to 35 characters";
    return false;
  }
  // A byte above 127 fails one of the two tests whether char is signed or not.
  for (char c : name) {
    if (c < ' ' || c > '~') {
      error = "the user's name must be printable ASCII";
      return false;
    }
  }
  if (name.front() == ' ' || name.back() == ' ') {
    error = "the user's name must not begin or end with a blank";
    return false;
  }
  return true;
}

char HostEnigmaDorinfoCharacter(int node) {
  if (node >= 1 && node <= 9) return char('0' + node);
  if (node == 10) return '0';
  if (node >= 11 && node <= 36) return char('a' + node - 11);
  return 0;
}

std::string HostRfc3339(int64_t unixSeconds) {
  int64_t days = unixSeconds / 86400;
  int64_t seconds = unixSeconds % 86400;
  // Division rounds toward zero, so a time before 1970 needs the day before: -1 becomes day -1,
  // second 86399, which is 1969-12-31T23:59:59Z.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  int year, month, day;
  CivilFromDays(days, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, int(seconds / 3600),
                int(seconds / 60 % 60), int(seconds % 60));
  return text;
}
