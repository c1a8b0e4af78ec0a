/*
 * Turns the host's arguments into checked options and the door's command into the words or the
 * shell line to start it with. Parsing reads the options up to the first word that is not one,
 * takes the rest as the command, and only then checks how the options fit together. Expansion
 * fills the placeholders in that command word by word, while the shell functions quote the words
 * and join them into one line. Parsing and expansion report failure by returning false with a
 * message in error, and what they have filled in by then is incomplete.
 */
#include "hosts/command_line.h"

#include <algorithm>

namespace {

// The message for --node spells out 255 as well, so the two must change together.
constexpr int kNodeMax = 255;

// Takes digits only, without sign or blank. The limit of six characters keeps n at 999999 or less,
// so it cannot overflow, but leading zeros count towards it: "000080" is 80 and "0000080" is
// refused. value is written only on success.
bool WholeNumber(std::string_view text, int low, int high, int& value) {
  if (text.empty() || text.size() > 6) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return false;
  value = n;
  return true;
}

// [HOST:]PORT; the host a numeric IPv4 address or a name.
bool ParseListen(std::string_view text, HostOptions& o) {
  // Splits at the last colon: "localhost:2323" gives host and port, "2323" alone leaves listenHost
  // at its default, and ":2323" is refused for its empty host.
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    if (colon == 0) return false;
    o.listenHost = std::string(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  return WholeNumber(text, 0, 65535, o.listenPort);
}

// Returns false so that a caller can set the message and fail in one statement.
bool Usage(std::string& error, const std::string& why) {
  error = why;
  return false;
}

}  // namespace

// The profile and drop names are only noted in the loop and looked up after it, so --drop may come
// before --host. An option given twice keeps its last value.
bool HostParseCommandLine(const std::vector<std::string>& args, HostOptions& o, std::string& error) {
  o = HostOptions{};
  std::string profileName, dropName;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string name = args[i];
    // The marker itself is skipped and ends the options, so a door command may begin with "--"
    // after it.
    if (name == "--") {
      ++i;
      break;
    }
    if (!name.starts_with("--")) break;  // the door's command
    std::string value;
    bool hasValue = false;
    // Splits at the first '=', so "--script=a=b" has the value "a=b". "--user=" has an empty
    // value, which is not the same as a missing one.
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    // Takes the next word whatever it looks like: "--host --list" asks for a profile named
    // "--list". Moving i keeps the loop from reading that word again as an option.
    const auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    const bool flag = name == "--help" || name == "--version" || name == "--list" || name == "--verbose";
    static constexpr std::string_view kValued[] = {"--host", "--drop", "--node", "--user", "--alias", "--root",
                                                   "--received", "--listen", "--script"};
    if (!flag && std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
      return Usage(error, "unknown option " + name);
    if (flag && hasValue) return Usage(error, name + " takes no value");
    // For an option with a value, the takeValue test in this chain also fetches the value; when it
    // succeeds the test is false and the chain goes on. Branches that use value must therefore
    // stand below it.
    if (name == "--help") o.help = true;
    else if (name == "--version") o.version = true;
    else if (name == "--list") o.list = true;
    else if (name == "--verbose") o.verbose = true;
    else if (!flag && !takeValue()) return Usage(error, name + " needs a value");
    else if (name == "--host") profileName = value;
    else if (name == "--drop") dropName = value;
    else if (name == "--node") {
      if (!WholeNumber(value, 1, kNodeMax, o.node)) return Usage(error, "--node takes 1 to 255, not " + value);
    } else if (name == "--user") {
      std::string why;
      if (!HostValidUserName(value, why)) return Usage(error, "--user: " + why);
      o.user = value;
    } else if (name == "--alias") {
      std::string why;
      if (!HostValidUserName(value, why)) return Usage(error, "--alias: " + why);
      o.alias = value;
    } else if (name == "--root") {
      if (value.empty()) return Usage(error, "--root needs a directory");
      o.root = value;
    } else if (name == "--received") {
      if (value.empty()) return Usage(error, "--received needs a file");
      o.received = value;
    } else if (name == "--listen") {
      if (!ParseListen(value, o)) return Usage(error, "--listen takes [HOST:]PORT (a port 0 to 65535), not " + value);
      o.listen = true;
    } else if (name == "--script") {
      if (value.empty()) return Usage(error, "--script needs a file");
      o.script = value;
    }
  }
  // i stands at the first word of the command, or at the end of args, which leaves the command
  // empty.
  o.command.assign(args.begin() + std::ptrdiff_t(i), args.end());
  // Help and version need no host or door, so they skip the checks below, though a bad option in
  // the loop has already failed.
  if (o.help || o.version) return true;
  if (!profileName.empty()) {
    o.profile = HostFindProfile(profileName);
    if (!o.profile) return Usage(error, "no profile " + profileName + " (--list shows them)");
  }
  if (o.list) {
    if (!o.command.empty()) return Usage(error, "--list starts no door");
    return true;
  }
  if (o.verbose) return Usage(error, "--verbose goes with --list");
  if (!o.profile) return Usage(error, "say which host: --host PROFILE (--list shows them)");
  // The profile's first layout is its default, so each profile must have at least one.
  o.drop = o.profile->drops.front().kind;
  if (!dropName.empty()) {
    if (!HostParseDropKind(dropName, o.drop))
      return Usage(error, "--drop takes DOOR32, DOORSYS, DORINFO or BBSDEV, not " + dropName);
    // A kind can be known and still not be one this profile writes; the message then lists those
    // it does.
    if (!HostFindDrop(*o.profile, o.drop)) {
      std::string kinds;
      for (const HostDropLayout& d : o.profile->drops)
        kinds += std::string(kinds.empty() ? "" : ", ") + std::string(HostDropKindName(d.kind));
      return Usage(error, std::string(o.profile->name) + " writes no " + dropName + " (it writes " + kinds + ")");
    }
  }
  if (o.listen && !o.script.empty()) return Usage(error, "--listen and --script are two callers: say one");
  // A sysop profile may go without a script, but other profiles need exactly one of --listen and
  // --script.
  const bool sysop = o.profile->caller == HostCaller::Sysop;
  if (sysop && o.listen) return Usage(error, "local has no caller to listen for (--script plays the sysop)");
  if (!sysop && !o.listen && o.script.empty())
    return Usage(error, "say who calls: --listen [HOST:]PORT or --script FILE");
  if (!o.received.empty() && o.script.empty()) return Usage(error, "--received goes with --script");
  if (o.command.empty()) return Usage(error, "no door to start: give its command after --");
  return true;
}

// Each word stays one word, even if a filled-in value holds blanks. On failure out keeps the words
// finished so far.
bool HostExpandCommand(const std::vector<std::string>& command, const HostCallValues& values,
                       std::vector<std::string>& out, std::string& error) {
  static constexpr std::string_view kPlaceholders[] = {"{node}", "{dropdir}", "{dropfile}", "{socket}", "{port}"};
  out.clear();
  for (const std::string& word : command) {
    std::string expanded;
    for (size_t at = 0; at < word.size();) {
      std::string_view placeholder;
      // No placeholder is the beginning of another, so at most one matches here and their order
      // does not matter.
      for (std::string_view p : kPlaceholders)
        if (std::string_view(word).substr(at).starts_with(p)) placeholder = p;
      // Braces that form no known placeholder are copied as they stand.
      if (placeholder.empty()) {
        expanded += word[at++];
        continue;
      }
      std::string value, why;
      if (!HostFill(placeholder, values, value, why)) {
        error = "the command's " + why;
        return false;
      }
      expanded += value;
      // Steps over the placeholder in the source word, so a filled-in value is not itself searched
      // for placeholders.
      at += placeholder.size();
    }
    out.push_back(std::move(expanded));
  }
  return true;
}

std::string HostShellQuote(std::string_view word) {
  // An empty word is not plain: it becomes '' so that the shell still sees an argument there.
  bool plain = !word.empty();
  for (char c : word) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("_-./=:,+@%").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return std::string(word);
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Node and socket follow as the last two arguments: the words ./door and "my file" with node 3 and
// socket 7 give ./door 'my file' 3 7.
std::string HostShellLine(const std::vector<std::string>& command, int node, int socket) {
  std::string line;
  for (const std::string& word : command) line += HostShellQuote(word) + " ";
  return line + std::to_string(node) + " " + std::to_string(socket);
}
