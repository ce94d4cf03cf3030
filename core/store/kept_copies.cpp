#include "core/store/kept_copies.h"

#include <algorithm>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "core/store/file_system.h"
#include "core/store/note_history.h"

namespace vokil {
namespace {

namespace fs = std::filesystem;
using Native = fs::path::string_type;

Native NativeAscii(std::string_view ascii) { return Native(ascii.begin(), ascii.end()); }

// The start of the names of `target`'s copies of `kind`: "<name>.<kind>-".
Native CopyPrefix(const fs::path& target, const char* kind) {
  return target.filename().native() + NativeAscii(std::string(".") + kind + "-");
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const auto size = fs::file_size(internal::SystemPath(a), error);
  if (error || fs::file_size(internal::SystemPath(b), error) != size || error) return false;
  std::ifstream first(internal::SystemPath(a), std::ios::binary);
  std::ifstream second(internal::SystemPath(b), std::ios::binary);
  if (!first || !second) return false;
  std::vector<char> left(1 << 16), right(1 << 16);
  while (first && second) {
    first.read(left.data(), std::streamsize(left.size()));
    second.read(right.data(), std::streamsize(right.size()));
    if (first.gcount() != second.gcount()) return false;
    if (!std::equal(left.begin(), left.begin() + first.gcount(), right.begin())) return false;
  }
  return first.eof() && second.eof();
}

// Which files are copies of one kind: in the history, this machine's copies of the data file
// of that kind; beside the data file, the names that start with "<name>.<kind>-".
struct CopyKind {
  Native prefix;
  std::string machine;  // empty: beside the data file
  std::string kind;

  [[nodiscard]] bool Holds(const Native& name) const {
    if (machine.empty()) return name.size() > prefix.size() && name.starts_with(prefix);
    const std::optional<HistoryName> parsed = ParseHistoryFileName(fs::path(name));
    return parsed && parsed->dataFile && parsed->machine == machine && parsed->kind == kind;
  }
};

// The other copies of the same kind beside `copy`, regular files only, oldest first.
std::vector<fs::path> OtherCopies(const fs::path& copy, const CopyKind& kind) {
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code error;
  const fs::path folder = copy.parent_path();
  for (const fs::directory_entry& entry :
       fs::directory_iterator(internal::SystemPath(folder), error)) {
    const Native name = entry.path().filename().native();
    if (!kind.Holds(name)) continue;
    if (folder / name == copy || !entry.is_regular_file(error)) continue;
    found.emplace_back(entry.last_write_time(error), folder / name);
  }
  std::sort(found.begin(), found.end());
  std::vector<fs::path> paths;
  for (auto& [time, path] : found) paths.push_back(std::move(path));
  return paths;
}

// Whether `copy` may go to keep its kind within the cap: with no question to ask, any copy;
// otherwise one that reads as a note and that `removable` lets go.
bool MayGo(const fs::path& copy, const KeptCopyRemovable& removable) {
  if (!removable) return true;
  try {
    return removable(ReadNoteFile(copy));
  } catch (const NoteFileError&) {
    return false;  // what it holds cannot be told, so it may hold words nothing else has
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Keeps `copy` only when no other copy of its kind holds the same bytes, and the kind within
// its cap as far as `removable` lets it be; `pilingUp` receives how many stay beyond the cap.
// Returns the copy that holds the content.
fs::path Deduplicated(const fs::path& copy, const CopyKind& kind,
                      const KeptCopyRemovable& removable, std::size_t* pilingUp) {
  std::vector<fs::path> others = OtherCopies(copy, kind);
  std::error_code error;
  fs::path kept = copy;
  const auto same = std::find_if(others.begin(), others.end(),
                                 [&](const fs::path& other) { return SameBytes(copy, other); });
  if (same != others.end()) {
    fs::remove(internal::SystemPath(copy), error);
    kept = *same;
    others.erase(same);
  }
  // The copy that holds the content counts too; of the others, the oldest that may go do until
  // the kind is within its cap.
  const std::size_t cap = kKeptCopiesPerKind - 1;
  std::size_t left = others.size();
  for (auto it = others.begin(); it != others.end() && left > cap; ++it) {
    if (MayGo(*it, removable) && fs::remove(internal::SystemPath(*it), error)) --left;
  }
  if (pilingUp) *pilingUp = left > cap ? left - cap : 0;
  return kept;
}

// Where a copy just made beside the data file at `path` goes: into the history, for a note
// that keeps one; the kind of copies it is one of.
std::pair<fs::path, CopyKind> Placed(const fs::path& copy, const fs::path& path,
                                     const char* kind, std::string_view machine) {
  const fs::path target = ResolveNoteFile(path);
  CopyKind copies{CopyPrefix(target, kind), std::string(machine), kind};
  if (machine.empty()) return {copy, std::move(copies)};
  HistoryName name{LocalTimeNow(), std::string(machine), kind, true, 1};
  const fs::path moved = MoveIntoHistory(copy, path, std::move(name));
  // A copy that could not be moved stays beside the data file, with the old kind of name.
  if (moved == copy) copies.machine.clear();
  return {moved, std::move(copies)};
}

}  // namespace

fs::path KeepDistinctCopyOfNoteFile(const fs::path& path, const char* kind,
                                    const KeptCopyRemovable& removable, std::size_t* pilingUp,
                                    std::string_view machine) {
  const auto [copy, copies] = Placed(KeepCopyOfNoteFile(path, kind), path, kind, machine);
  return Deduplicated(copy, copies, removable, pilingUp);
}

fs::path KeepNoteAside(const fs::path& path, const NoteState& values, const TextPieces& text,
                       NoteEncoding encoding, const char* kind, const KeptCopyRemovable& removable,
                       std::size_t* pilingUp, std::string_view machine) {
  const fs::path target = ResolveNoteFile(path);
  const Native prefix = CopyPrefix(target, kind);
  const Native stamped = prefix + NativeAscii(internal::LocalTimeStamp());
  fs::path copy = target.parent_path() / stamped;
  std::error_code error;
  for (int n = 2; n < 10000 && fs::exists(internal::SystemPath(copy), error); ++n) {
    copy = target.parent_path() / (stamped + NativeAscii("-" + std::to_string(n)));
  }
  // Whoever may not read the note may not read the note's words in a copy either.
  internal::WriteNoteCopy(copy, values, text, encoding, target);
  const auto [placed, copies] = Placed(copy, path, kind, machine);
  return Deduplicated(placed, copies, removable, pilingUp);
}

}  // namespace vokil
