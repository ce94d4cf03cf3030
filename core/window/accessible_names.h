// What a screen reader says the note's parts are, on every desktop: the window is named by its
// title, the text area by this name, and the note's notices are read out as they show.
#pragma once

#include <string_view>

namespace vokil {

// The text area's name; its value is the note's text.
inline constexpr std::u16string_view kTextAreaName = u"付箋の本文";

// The earlier versions' dialog (version_list.h): the list, the text of the version selected in
// it, and the restore button by its words without the access key, which a screen reader names
// on its own.
inline constexpr std::u16string_view kVersionListName = u"以前の版の一覧";
inline constexpr std::u16string_view kVersionTextName = u"選んだ版の内容";
inline constexpr std::u16string_view kRestoreVersionName = u"この版に戻す";

}  // namespace vokil
