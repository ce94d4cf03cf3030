#include "core/store/kept_copies.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/store/file_system.h"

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
  const auto size = fs::file_size(a, error);
  if (error || fs::file_size(b, error) != size || error) return false;
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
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

// The other copies of the same kind beside `copy`, regular files only, oldest first.
std::vector<fs::path> OtherCopies(const fs::path& copy, const Native& prefix) {
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(copy.parent_path(), error)) {
    const Native name = entry.path().filename().native();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (entry.path() == copy || !entry.is_regular_file(error)) continue;
    found.emplace_back(entry.last_write_time(error), entry.path());
  }
  std::sort(found.begin(), found.end());
  std::vector<fs::path> paths;
  for (auto& [time, path] : found) paths.push_back(std::move(path));
  return paths;
}

// Keeps `copy` only when no other copy of its kind holds the same bytes, and the kind within
// its cap. Returns the copy that holds the content.
fs::path Deduplicated(const fs::path& copy, const Native& prefix) {
  std::vector<fs::path> others = OtherCopies(copy, prefix);
  std::error_code error;
  for (const fs::path& other : others) {
    if (!SameBytes(copy, other)) continue;
    fs::remove(copy, error);
    return other;
  }
  // The new copy counts too; the oldest of the others go until the kind is within its cap.
  const std::size_t keepOthers = kKeptCopiesPerKind - 1;
  for (std::size_t i = 0; i + keepOthers < others.size(); ++i) fs::remove(others[i], error);
  return copy;
}

}  // namespace

fs::path KeepDistinctCopyOfNoteFile(const fs::path& path, const char* kind) {
  const fs::path copy = KeepCopyOfNoteFile(path, kind);
  return Deduplicated(copy, CopyPrefix(ResolveNoteFile(path), kind));
}

fs::path KeepNoteAside(const fs::path& path, const NoteState& values, const TextPieces& text,
                       NoteEncoding encoding, const char* kind) {
  const fs::path target = ResolveNoteFile(path);
  const Native prefix = CopyPrefix(target, kind);
  const Native stamped = prefix + NativeAscii(internal::LocalTimeStamp());
  fs::path copy = target.parent_path() / stamped;
  std::error_code error;
  for (int n = 2; n < 10000 && fs::exists(copy, error); ++n) {
    copy = target.parent_path() / (stamped + NativeAscii("-" + std::to_string(n)));
  }
  WriteNoteFile(copy, values, text, encoding);
  return Deduplicated(copy, prefix);
}

}  // namespace vokil
