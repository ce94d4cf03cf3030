// The conflict copies that this user's notes have merged, remembered across runs by the note's
// file, the copy's name and its text's hash, in a file of the user's state folder, which sync
// tools do not carry: a copy is merged once, so a line the person deleted after the merge does
// not come back at the next start. A copy whose text changed is a new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vokil {

class MergedCopies final {
 public:
  // `file` keeps the memory; empty: nothing is remembered beyond the run.
  explicit MergedCopies(std::filesystem::path file) : file_(std::move(file)) {}

  // Whether the copy named `copy` beside the note `note`, with this text, was merged.
  [[nodiscard]] bool Has(const std::filesystem::path& note, const std::filesystem::path& copy,
                         std::uint64_t textHash, std::uint64_t textLength);
  // Remembers a merge, writing the memory again whole (a new file renamed over the old one). A
  // failure goes to standard error: the copy may then be merged once more at a later start.
  void Add(const std::filesystem::path& note, const std::filesystem::path& copy,
           std::uint64_t textHash, std::uint64_t textLength);

  // At most this many merges are remembered, the newest.
  static constexpr std::size_t kRemembered = 500;

 private:
  static std::string Key(const std::filesystem::path& note, const std::filesystem::path& copy,
                         std::uint64_t textHash, std::uint64_t textLength);
  void Load();

  std::filesystem::path file_;
  bool loaded_ = false;
  std::vector<std::string> keys_;  // oldest first
};

// Where the memory lives: "merged-copies" in the user's state folder for the note
// (UserStateFolder); nothing when there is none.
[[nodiscard]] std::optional<std::filesystem::path> MergedCopiesFile();

}  // namespace vokil
