// Starting the note when the user logs in, from the checkable entry of the context menu. The
// entry's state is what the desktop itself holds (an autostart entry on Linux, the Run key on
// Windows), read afresh each time the menu opens, and never part of the data file: a note
// copied elsewhere, or started from another copy, says what this system will do. What the
// desktop is told to start is this very program, by its full path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vokil {

// The entry's label; a check mark beside it means that this program starts at login.
inline constexpr std::u16string_view kLoginStartLabel = u"ログイン時に起動(&L)";

// The name of the autostart entry on Linux and of the Run key's value on Windows.
inline constexpr std::string_view kLoginStartName = "vokil";

// The user's autostart entry for the note: `configHome`/autostart/vokil.desktop, where
// `configHome` is $XDG_CONFIG_HOME when that is an absolute path, else $HOME/.config; none when
// neither variable gives an absolute path. Empty arguments stand for unset variables.
[[nodiscard]] std::optional<std::string> AutostartFile(std::string_view xdgConfigHome,
                                                       std::string_view home);

// The autostart entry (a desktop entry, UTF-8, LF line ends) that starts `program`; none when
// the path cannot be written in one (a line break in it, or a relative path). Paths on this side
// are the system's bytes, as POSIX names files.
[[nodiscard]] std::optional<std::string> AutostartEntry(std::string_view program);

// The program that an autostart entry starts: the first argument of its Exec key, unquoted and
// unescaped as desktop entries write it. None when the entry is hidden or disabled, or has no
// Exec in its [Desktop Entry] group.
[[nodiscard]] std::optional<std::string> AutostartProgram(std::string_view entry);

// Whether the autostart entry `entry` starts `program`.
[[nodiscard]] bool AutostartStarts(std::string_view entry, std::string_view program);

// The Run key's command that starts `program`: its full path in double quotes, so that a path
// with spaces is one program and not a program and its arguments.
[[nodiscard]] std::u16string RunCommand(std::u16string_view program);

// The program that a Run key's command starts: its first word, or what the leading double
// quotes hold.
[[nodiscard]] std::u16string RunCommandProgram(std::u16string_view command);

// What the note says in passing when the desktop's login start could not be changed; `detail`
// names the file or the key and the reason.
[[nodiscard]] std::u16string LoginStartFailedText(std::u16string_view detail);

}  // namespace vokil
