// What the window's title shows, and how long a passing notice stays: the caption, then the
// note's lasting notices (a save that fails, a file that does not read), then a passing one.
#pragma once

#include <string>
#include <string_view>

namespace vokil {

// How long a passing notice (the typing limit's, a copy kept aside) stays, in ms, unless the
// user's next key takes it away sooner.
inline constexpr int kNoticeShownMs = 4000;

// The title: `caption` with `notice` after it as it is (it brings its own separator), and a
// passing notice `passing`, when there is one, after a dash.
[[nodiscard]] std::u16string WindowTitle(std::u16string_view caption, std::u16string_view notice,
                                         std::u16string_view passing = {});

}  // namespace vokil
