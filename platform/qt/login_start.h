// The login start on Linux: an XDG autostart entry in the user's config folder that starts
// this very program. Its state is the entry itself, read each time it is asked for.
#pragma once

#include <QString>
#include <optional>

namespace vokil {

// Whether the user's autostart entry starts this program.
[[nodiscard]] bool StartsAtLogin();

// Writes the autostart entry for this program (on) or removes it (off). Returns what went wrong,
// in words for the note's notice, or nothing when the entry is as asked.
[[nodiscard]] std::optional<QString> SetStartAtLogin(bool on);

}  // namespace vokil
