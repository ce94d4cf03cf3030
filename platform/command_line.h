// The program's command line, the same on both desktops: --help and --version answer and end
// the program before any window exists; anything the program does not know is refused, so that
// a mistyped option is said rather than silently opening the note.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vokil {

// An option that the desktop's toolkit reads itself (Qt's -display, -session, ...): the program
// lets it through to the toolkit untouched.
struct ToolkitOption {
  std::string_view name;  // without its leading dash, e.g. "display"
  bool takesValue;        // the value follows as the next argument, or after '='
};

struct CommandLineRules {
  std::span<const ToolkitOption> toolkit;
  bool slashQuestionIsHelp = false;  // "/?", the Windows habit for help
};

enum class CommandAction { RunNote, ShowHelp, ShowVersion, Refuse };

// Why an argument was refused.
enum class Refusal { None, UnknownOption, MissingValue, NotAnOption };

struct CommandLine {
  CommandAction action = CommandAction::RunNote;
  Refusal why = Refusal::None;
  std::string refused;  // with Refuse: the argument that was not understood, as given
};

// Reads the arguments after the program's name. The first --help or --version decides, whatever
// follows it; an argument that is neither these nor a toolkit option (with its value) is refused.
[[nodiscard]] CommandLine ReadCommandLine(std::span<const std::string_view> arguments,
                                          const CommandLineRules& rules);

// The texts, in UTF-8, each ending with a line break. `RefusalText` names the refused argument.
[[nodiscard]] std::string HelpText();
[[nodiscard]] std::string VersionText();
[[nodiscard]] std::string RefusalText(const CommandLine& line);

// What the program exits with after each answer: 0 for help and version, 2 for a refusal, as
// command-line tools do for a usage error.
inline constexpr int kAnsweredStatus = 0;
inline constexpr int kUsageErrorStatus = 2;

}  // namespace vokil
