// Standard-library fixtures for the window logic's tests: a private folder, whole-file reads and
// writes, and string checks that print readably when they fail.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/window/text_format.h"

namespace vokil {

// A new empty folder under the system's temporary folder, removed with all it holds.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    static std::atomic<unsigned> made{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0;; ++attempt) {
      path_ = base / ("vokil-test-" + std::to_string(now) + "-" + std::to_string(made++));
      if (std::filesystem::create_directory(path_) || attempt > 100) break;
    }
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline bool WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(file.flush());
}

// The whole file, or nothing when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The names of the regular files in `folder` that begin with `prefix` and are longer than it,
// sorted; with an empty prefix, all of them.
inline std::vector<std::string> FilesStartingWith(const std::filesystem::path& folder,
                                                  std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      names.push_back(name);
    } else if (prefix.empty()) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

template <typename Char>
bool StartsWith(std::basic_string_view<Char> text, std::basic_string_view<Char> start) {
  return text.substr(0, start.size()) == start;
}
template <typename Char>
bool EndsWith(std::basic_string_view<Char> text, std::basic_string_view<Char> end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
inline bool StartsWith(const std::string& text, std::string_view start) {
  return StartsWith<char>(text, start);
}
inline bool EndsWith(const std::string& text, std::string_view end) {
  return EndsWith<char>(text, end);
}
inline bool StartsWith(const std::u16string& text, std::u16string_view start) {
  return StartsWith<char16_t>(text, start);
}
inline bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}
inline bool Contains(std::u16string_view text, std::string_view ascii) {
  return Contains(text, FromUtf8(ascii));
}

// `value` in as few digits as print it exactly enough: "11.25", "12".
inline std::string Shortest(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// UTF-16 text as a failed check prints it.
inline std::string Shown(std::u16string_view text) { return ToUtf8(text); }

}  // namespace vokil
