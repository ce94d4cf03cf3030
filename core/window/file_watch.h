// How a desktop tells the note that its data file changed.
#pragma once

namespace vokil {

// An editor's save comes in several steps (a new file written, renamed, its times set): the
// note hears of a change once the file and its folder have been quiet this long, in ms, each
// change starting the wait again.
inline constexpr int kFileQuietMs = 300;

}  // namespace vokil
