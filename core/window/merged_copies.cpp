#include "core/window/merged_copies.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/store/note_file.h"
#include "core/store/note_place.h"
#include "core/window/text_format.h"

namespace vokil {
namespace {

namespace fs = std::filesystem;

// A path as the memory's lines hold it: UTF-8 on Windows, the system's own bytes elsewhere (which
// need not be UTF-8), so that no conversion can fail.
std::string Utf8Path(const fs::path& path) {
#ifdef _WIN32
  const std::wstring& wide = path.native();
  return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
#else
  return path.native();
#endif
}

}  // namespace

std::optional<fs::path> MergedCopiesFile() {
  const std::optional<fs::path> state = UserStateFolder();
  if (!state) return std::nullopt;
  return *state / "merged-copies";
}

std::string MergedCopies::Key(const fs::path& note, const fs::path& copy, std::uint64_t textHash,
                              std::uint64_t textLength) {
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "%016llx %llu ", static_cast<unsigned long long>(textHash),
                static_cast<unsigned long long>(textLength));
  std::string key = numbers + Utf8Path(copy.filename()) + '\t' + Utf8Path(note);
  // One line a merge: a name with a line break in it is remembered by the rest of it.
  std::replace(key.begin(), key.end(), '\n', ' ');
  std::replace(key.begin(), key.end(), '\r', ' ');
  return key;
}

void MergedCopies::Load() {
  if (loaded_) return;
  loaded_ = true;
  if (file_.empty()) return;
  std::ifstream in(file_, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) keys_.push_back(line);
  }
}

bool MergedCopies::Has(const fs::path& note, const fs::path& copy, std::uint64_t textHash,
                       std::uint64_t textLength) {
  Load();
  const std::string key = Key(note, copy, textHash, textLength);
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void MergedCopies::Add(const fs::path& note, const fs::path& copy, std::uint64_t textHash,
                       std::uint64_t textLength) {
  Load();
  keys_.push_back(Key(note, copy, textHash, textLength));
  if (keys_.size() > kRemembered) keys_.erase(keys_.begin(), keys_.end() - kRemembered);
  if (file_.empty()) return;
  std::error_code error;
  const fs::path folder = file_.parent_path();
  if (!fs::exists(folder, error)) {
    fs::create_directories(folder, error);
    // The folder is the user's own: nobody else need see which notes they keep.
    if (!error) fs::permissions(folder, fs::perms::owner_all, error);
  }
  const fs::path temporary = file_.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const std::string& key : keys_) out << key << '\n';
    out.flush();
    if (!out) error = std::make_error_code(std::errc::io_error);
  }
  if (!error) fs::rename(temporary, file_, error);
  if (error) {
    fs::remove(temporary, error);
    std::fprintf(stderr, "vokil: the merged conflict copies could not be remembered in %s\n",
                 ToUtf8(DisplayPath(file_)).c_str());
  }
}

}  // namespace vokil
