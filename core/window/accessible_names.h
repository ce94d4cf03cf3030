// What a screen reader says the note's parts are, on every desktop: the window is named by its
// title, the text area by this name, and the note's notices are read out as they show.
#pragma once

#include <string_view>

namespace vokil {

// The text area's name; its value is the note's text.
inline constexpr std::u16string_view kTextAreaName = u"付箋の本文";

}  // namespace vokil
