// The login start on Windows: the current user's Run key holds a value that starts this very
// program by its quoted path. Its state is that value itself, read each time it is asked for.
#pragma once

#include <optional>
#include <string>

namespace vokil {

// Whether the user's Run key starts this program.
[[nodiscard]] bool StartsAtLogin();

// Writes the Run key's value for this program (on) or removes it (off). Returns what went wrong,
// in words for the note's notice, or nothing when the key is as asked.
[[nodiscard]] std::optional<std::u16string> SetStartAtLogin(bool on);

}  // namespace vokil
