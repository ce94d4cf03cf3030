// The list of the note's earlier versions as the user sees it: what each row says, and the words
// of the dialog that shows it. The window logic makes the rows (note_history.h); each desktop
// shows them in a dialog of its own with the selected version's text beside the list.
#pragma once

#include <string>
#include <string_view>

namespace vokil {

// One earlier version of the note, as its row in the list says it.
struct VersionRow {
  std::u16string when;        // the local date and time it was taken: "2027/01/03 14:52:07"
  std::u16string kind;        // what kind of version it is, and whose, where another machine's
  std::u16string firstWords;  // the start of its first line that holds something, on one line
  std::u16string length;      // how long it is: "1,234 文字"

  bool operator==(const VersionRow&) const = default;
};

// The dialog's title, the list's column headings in the order of VersionRow's fields, the
// label over the text beside the list, and its buttons, each with its access key.
inline constexpr std::u16string_view kVersionsTitle = u"以前の版";
inline constexpr std::u16string_view kVersionColumns[] = {u"日時", u"種類", u"冒頭", u"長さ"};
inline constexpr std::u16string_view kVersionListLabel = u"版(&V):";
inline constexpr std::u16string_view kVersionTextLabel = u"この版の内容(&T):";
inline constexpr std::u16string_view kRestoreVersionLabel = u"この版に戻す(&R)";
inline constexpr std::u16string_view kCloseVersionsLabel = u"閉じる";
// Shown in the list's place when there is no earlier version.
inline constexpr std::u16string_view kNoVersionsText = u"以前の版はまだありません。";

}  // namespace vokil
