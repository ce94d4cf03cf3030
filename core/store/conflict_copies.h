// The copies of the data file that sync tools leave beside it when two machines changed it at
// once (Syncthing, Dropbox, Nextcloud and ownCloud, Seafile), told by their names alone.
#pragma once

#include <filesystem>
#include <vector>

namespace vokil {

// Whether `name` (a file name, no folder) is one a sync tool gives a conflict copy of the data
// file named `noteName`, such as "vokil.sync-conflict-20240601-101500-ABCDEFG.dat" or
// "vokil (Hana's conflicted copy 2024-06-01).dat" for "vokil.dat".
[[nodiscard]] bool IsConflictCopyName(const std::filesystem::path& name,
                                      const std::filesystem::path& noteName);

// The regular files beside the data file at `path` (its target's folder, links followed) whose
// names are conflict copies' of it, in the order of their names. Empty when the folder cannot
// be listed.
[[nodiscard]] std::vector<std::filesystem::path> FindConflictCopies(
    const std::filesystem::path& path);

}  // namespace vokil
