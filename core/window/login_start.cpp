/*
 * Builds and reads back the two forms of a login start: the text of a desktop entry and the quoted
 * command of a Run key. Writer and reader are kept as inverses: the path that AutostartEntry
 * escapes is what AutostartProgram recovers, and AutostartStarts compares that with a program's
 * path. RunCommand and RunCommandProgram pair up the same way for UTF-16 commands. Everything here
 * works on strings passed in and keeps no state, so reading and writing the file or the key is
 * left to the caller.
 */
#include "core/window/login_start.h"

#include "core/window/text_format.h"

namespace vokil {
namespace {

// A desktop entry's string value with its escapes (\s \n \t \r \\) undone.
std::string Unescaped(std::string_view value) {
  std::string plain;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      plain += value[i];
      continue;
    }
    switch (const char next = value[++i]) {
      case 's':
        plain += ' ';
        break;
      case 'n':
        plain += '\n';
        break;
      case 't':
        plain += '\t';
        break;
      case 'r':
        plain += '\r';
        break;
      default:
        // This also undoes a doubled backslash, and an unknown escape loses only its backslash.
        plain += next;
        break;
    }
  }
  return plain;
}

// The first argument of an Exec value whose string escapes are undone: inside double quotes a
// backslash takes the next character as it is; "%%" is one '%'.
std::string FirstArgument(std::string_view exec) {
  std::size_t i = exec.find_first_not_of(' ');
  if (i == std::string_view::npos) return {};
  std::string argument;
  const bool quoted = exec[i] == '"';
  if (quoted) ++i;
  for (; i < exec.size(); ++i) {
    const char c = exec[i];
    // Without a closing quote the argument runs to the end of the value.
    if (quoted && c == '"') break;
    if (!quoted && c == ' ') break;
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      argument += exec[++i];
    } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      argument += '%';
      ++i;
    } else {
      // A single % stays, so a field code such as %u in the first argument is returned literally.
      argument += c;
    }
  }
  return argument;
}

// `path` as a quoted Exec argument: inside the quotes ", `, $ and \ take a backslash, every
// backslash is then doubled for the string escapes, and a % is written %%.
std::string ExecArgument(std::string_view path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    // With the append below, one backslash becomes four: Unescaped makes them two, and
    // FirstArgument one.
    if (c == '\\') quoted += "\\\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::optional<std::string> AutostartFile(std::string_view xdgConfigHome, std::string_view home) {
  std::string config;
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
    config = xdgConfigHome;
  } else if (!home.empty() && home.front() == '/') {
    config = std::string(home) + "/.config";
  } else {
    return std::nullopt;
  }
  // "/home/a/.config/" and "/home/a/.config" thus give the same file name.
  if (config.size() > 1 && config.back() == '/') config.pop_back();
  return config + "/autostart/" + std::string(kLoginStartName) + ".desktop";
}

std::optional<std::string> AutostartEntry(std::string_view path) {
  // A line break would end the Exec line early and let the rest of the path be read as further
  // keys.
  if (path.empty() || path.front() != '/' || path.find_first_of("\n\r") != std::string::npos) {
    return std::nullopt;
  }
  std::string tryExec;
  // TryExec is a plain string without Exec's quoting, so a backslash is doubled once, not twice.
  for (const char c : path) tryExec += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=Vokil\n"
         "Name[ja]=ヴォキル\n"
         "Comment=A one-window sticky note, started at login\n"
         "Comment[ja]=ログイン時に付箋を表示します\n"
         "Exec=" +
         ExecArgument(path) +
         "\n"
         "TryExec=" +
         tryExec +
         "\n"
         "Icon=vokil\n"
         "Terminal=false\n";
}

std::optional<std::string> AutostartProgram(std::string_view entry) {
  bool inMainGroup = false;
  std::optional<std::string> exec;
  while (!entry.empty()) {
    const std::size_t end = entry.find('\n');
    std::string_view line = entry.substr(0, end);
    // On a last line without a break, `end` is npos and `end + 1` would wrap to 0, so the loop
    // would never finish.
    entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Another group's header switches this off again, so an Exec in an action's group is not
      // taken.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inMainGroup || equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // A hidden entry counts as deleted, and GNOME's switch turns an entry off.
    if ((key == "Hidden" && value == "true") ||
        (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      return std::nullopt;
    }
    // String escapes go first, the reverse of ExecArgument's order. The scan continues because a
    // later line may still hide the entry; a later Exec replaces this one.
    if (key == "Exec") exec = FirstArgument(Unescaped(value));
  }
  if (!exec || exec->empty()) return std::nullopt;
  return exec;
}

bool AutostartStarts(std::string_view entry, std::string_view program) {
  const std::optional<std::string> started = AutostartProgram(entry);
  // The match is byte for byte: another spelling of the same path, such as one through a symbolic
  // link, counts as a different program.
  return started && *started == program;
}

std::u16string RunCommand(std::u16string_view program) {
  // Nothing is escaped inside the quotes, as a Windows file name cannot contain a double quote.
  return u"\"" + std::u16string(program) + u"\"";
}

std::u16string RunCommandProgram(std::u16string_view command) {
  const std::size_t start = command.find_first_not_of(u' ');
  if (start == std::u16string_view::npos) return {};
  command.remove_prefix(start);
  if (command.front() == u'"') {
    command.remove_prefix(1);
    // If the closing quote is missing, find gives npos and the whole rest is taken.
    return std::u16string(command.substr(0, command.find(u'"')));
  }
  return std::u16string(command.substr(0, command.find(u' ')));
}

std::u16string LoginStartFailedText(std::u16string_view detail) {
  return Format(u"ログイン時の起動を切り替えられませんでした：%1", {detail});
}

}  // namespace vokil
