/*
 * Turns the program's arguments into one CommandLine value and supplies the texts that go with it.
 * ReadCommandLine walks the arguments from left to right and returns at the first one that settles
 * the answer, with Spelling splitting an option and FindToolkitOption looking up its name. Nothing
 * here prints or exits; a refusal carries its argument along so that RefusalText can quote it.
 */
#include "platform/command_line.h"

#include <algorithm>

#ifndef VOKIL_VERSION
#error "VOKIL_VERSION must be defined to the project's version by the build"
#endif

namespace vokil {
namespace {

// "--name" and "-name" are the same option, as Qt reads its own; a value may follow '='.
struct Spelled {
  std::string_view name;
  bool hasInlineValue = false;
};

// Needs a leading dash, which ReadCommandLine has checked by then. "--display=:0" gives the name
// "display" and an inline value; the name is a view into the argument's own characters.
Spelled Spelling(std::string_view argument) {
  argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
  const auto equals = argument.find('=');
  if (equals == std::string_view::npos) return {argument};
  return {argument.substr(0, equals), true};
}

const ToolkitOption* FindToolkitOption(std::string_view name, const CommandLineRules& rules) {
  const auto found = std::find_if(rules.toolkit.begin(), rules.toolkit.end(),
                                  [name](const ToolkitOption& o) { return o.name == name; });
  return found == rules.toolkit.end() ? nullptr : &*found;
}

CommandLine Answer(CommandAction action) { return {action, Refusal::None, {}}; }

CommandLine Refused(Refusal why, std::string_view argument) {
  return {CommandAction::Refuse, why, std::string(argument)};
}

}  // namespace

CommandLine ReadCommandLine(std::span<const std::string_view> arguments,
                            const CommandLineRules& rules) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Tested before the dash check below, which would refuse "/?" as no option.
    if (argument == "--help" || argument == "-h" ||
        (rules.slashQuestionIsHelp && argument == "/?")) {
      return Answer(CommandAction::ShowHelp);
    }
    if (argument == "--version") return Answer(CommandAction::ShowVersion);
    // A lone "-" or "--" names no option, and the note opens no file given to it.
    if (argument.size() < 2 || argument[0] != '-' || argument == "--") {
      // An empty argument ends here too: its size is tested first, so argument[0] is never read
      // from it.
      return Refused(Refusal::NotAnOption, argument);
    }
    const Spelled spelled = Spelling(argument);
    const ToolkitOption* option = FindToolkitOption(spelled.name, rules);
    if (option == nullptr || (spelled.hasInlineValue && !option->takesValue)) {
      return Refused(Refusal::UnknownOption, argument);
    }
    // With a "display" that takes a value, "-display --help" gives RunNote: the value is stepped
    // over before it could count as a request for help.
    if (option->takesValue && !spelled.hasInlineValue) {
      if (i + 1 == arguments.size()) return Refused(Refusal::MissingValue, argument);
      ++i;  // the option's value, whatever it looks like
    }
  }
  return Answer(CommandAction::RunNote);
}

std::string HelpText() {
  return "使い方: vokil [--help | --version]\n"
         "画面に一枚だけ貼っておく付箋「ヴォキル」を開きます。\n"
         "メモはプログラムと同じフォルダーのvokil.datに保存します。\n"
         "そのフォルダーに書き込めないときは、ユーザーのデータフォルダー内のvokilフォルダーに\n"
         "保存します。\n"
         "\n"
         "  -h, --help     この説明を表示して終了します\n"
         "      --version  バージョンを表示して終了します\n";
}

std::string VersionText() { return "vokil " VOKIL_VERSION "\n"; }

std::string RefusalText(const CommandLine& line) {
  std::string what;
  switch (line.why) {
    case Refusal::MissingValue:
      what = "オプションに値がありません: ";
      break;
    case Refusal::NotAnOption:
      what = "この引数は使えません: ";
      break;
    case Refusal::UnknownOption:
    case Refusal::None:
      what = "不明なオプションです: ";
      break;
  }
  return "vokil: " + what + line.refused + "\n使い方: vokil [--help | --version]\n";
}

}  // namespace vokil
