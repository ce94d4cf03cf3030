// What the text area's context menu adds to the editing entries, and what each entry says and
// does: the settings live in the first record of the data file, which the note opens in the
// desktop's text editor, and a short message tells the version, where the note lives and what
// each field of that record does. Both desktops show these entries; the window logic decides.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vokil {

// An entry the note adds to the text area's context menu.
enum class NoteMenuEntry { History, EditSettings, About };

struct NoteMenuItem {
  NoteMenuEntry entry;
  std::u16string_view label;
};

// The entries in the order they end the menu, after the editing ones and ログイン時に起動
// (login_start.h). Each has an access key, "&" before its letter, as every desktop's menus
// take it, and one that opens another window ends in "…".
inline constexpr std::array<NoteMenuItem, 3> kNoteMenuItems{{
    {NoteMenuEntry::History, u"以前の版(&H)…"},
    {NoteMenuEntry::EditSettings, u"設定ファイルを開く(&S)…"},
    {NoteMenuEntry::About, u"バージョン情報(&A)"},
}};

// The program's version as the build names it ("0.1.0").
[[nodiscard]] std::u16string_view ProgramVersion();

// The title of the version box.
inline constexpr std::u16string_view kAboutTitle = u"ヴォキルのバージョン情報";

// The widest line of the version box's text but the data file's, in columns (a wide character
// takes two): the text's lines are broken by hand between words, and no desktop breaks a line
// this short again.
inline constexpr std::size_t kAboutLineColumns = 64;

// The text of the version box: the version, the data file the note uses, and what each field
// of its first record does, in lines of at most kAboutLineColumns but the file's own.
[[nodiscard]] std::u16string AboutText(std::u16string_view version,
                                       const std::filesystem::path& noteFile);

// What the note says in passing when no text editor could be started on its data file.
[[nodiscard]] std::u16string EditorFailedText(const std::filesystem::path& noteFile);

}  // namespace vokil
