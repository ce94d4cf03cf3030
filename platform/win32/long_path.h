// Paths in the form the Win32 file API takes beyond MAX_PATH (260 characters), and back in the
// form people write them. The store's file steps hand every path to the system in the first
// form; messages and the paths the store hands back are in the second. Defined with the store's
// file steps (file_system_win32.cpp); includes no system header.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vokil::internal {

// `path` as an extended-length path, which the wide file functions take up to about 32,767
// characters: made absolute as the system makes a path absolute (GetFullPathNameW: the current
// directory, "." and "..", "/" made "\", trailing dots and spaces of a name dropped), since the
// system takes a "\\?\" path literally; then "C:\..." becomes "\\?\C:\..." and
// "\\server\share\..." becomes "\\?\UNC\server\share\...". A path already in the "\\?\" or "\\.\"
// namespace (a device, a pipe) is left as it is, and so is one the system cannot make absolute
// (the empty path), so that the step it is handed to fails as it would have.
[[nodiscard]] std::wstring ExtendedLengthPath(const std::filesystem::path& path);

// `path` for another program that is handed a path (Notepad): full, as people write it while
// that fits in MAX_PATH characters with its terminating null, and in the extended-length form
// beyond, where a program that opens it as it is given would be refused the ordinary form.
[[nodiscard]] std::wstring PathForProgram(const std::filesystem::path& path);

// `path` as people write it: "\\?\C:\..." as "C:\...", "\\?\UNC\server\share\..." as
// "\\server\share\..."; any other path (a volume's "\\?\Volume{...}", a device) as it is.
[[nodiscard]] std::wstring WithoutLongPrefix(std::wstring_view path);

}  // namespace vokil::internal
