// Shared by the store's tests: a scratch directory for real files, and readable failure output.
// Standard C++ only, so that the same tests run on every system; what only POSIX has (child
// processes, modes, sockets) is at the end, on POSIX only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

#include "core/store/note_file.h"

namespace vokil {
namespace testing {

// UTF-16 text as UTF-8, by the book and apart from the store's converter, for fixtures and
// failure output; a lone surrogate becomes U+FFFD.
inline std::string Utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
    } else {
      out += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
              char(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

// A path as UTF-8: how a message names it (on POSIX, its bytes as they are). Only for paths
// themselves, so that text, which converts to a path too, takes the overload above.
template <typename Path>
requires std::same_as<Path, std::filesystem::path> std::string Utf8(const Path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A path from UTF-8 (on POSIX, from bytes as they are).
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Bytes as escaped text, so that a failed byte comparison shows where it differs.
inline std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The message of the NoteFileError that `body` throws, or "" when it throws none.
inline std::string ErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const NoteFileError& error) {
    return error.what();
  }
  return "";
}

// Names in a folder, sorted.
using Names = std::vector<std::string>;

// A new directory of its own under the system's temporary folder, removed with everything in
// it when it goes out of scope; empty() when it could not be made.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          base / ("vokil-store-test-" + std::to_string(device()) + std::to_string(device()));
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = candidate;
        return;
      }
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code error;
    // A test may have made the folder or a file in it read-only; give write access back first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::error_code ignored;
      std::filesystem::permissions(
          it->path(), std::filesystem::perms::owner_write,
          std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ignored);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A fresh directory per test, removed with everything in it afterwards.
class StoreDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()) << "no scratch directory"; }

  const std::filesystem::path& Dir() const { return dir_.path(); }

  // A file or folder in the test's directory, named in UTF-8 ("real/vokil.dat" for one below),
  // with the system's own separators.
  std::filesystem::path PathOf(std::string_view name = "vokil.dat") const {
    return (dir_.path() / PathFromUtf8(name)).make_preferred();
  }

  static void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(file.is_open()) << Utf8(path);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    ASSERT_TRUE(file.good()) << Utf8(path);
  }

  static std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return "<cannot open>";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  static bool MakeFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::create_directories(path, error);
  }

  // Every name in `directory` (hidden ones too), sorted, to show that no temporary file was left.
  static Names Entries(const std::filesystem::path& directory) {
    Names names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(directory, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      names.push_back(Utf8(it->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  Names Entries() const { return Entries(dir_.path()); }

  ScratchDir dir_;
};

#ifndef _WIN32

// Runs `body` in a forked child and returns its exit code, or 128 + the signal that ended it.
// Limits and identities set in the child stay there; a body that hangs is ended by an alarm,
// so that a fault shows as a failure, not a stuck test.
inline int ExitCodeInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    int code = 120;
    try {
      code = body();
    } catch (...) {
      code = 121;
    }
    ::_exit(code);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The permission bits of the file at `path`, 0 when there is none.
inline mode_t ModeOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// Binds a Unix socket at `path`, leaving the socket file there; false when it cannot.
inline bool MakeSocket(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& name = path.native();
  if (name.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, name.data(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound =
      fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return bound;
}

#endif  // !_WIN32

}  // namespace testing

inline void PrintTo(const NoteState& state, std::ostream* out) {
  *out << "{" << state.FontSize << "," << state.BlankOnStart << "," << state.StayOnTop << ","
       << state.CornerFocus << " | " << state.Width << "," << state.Height << "," << state.Top
       << "," << state.Left << " | \"" << testing::Utf8(state.Text) << "\"}";
}

}  // namespace vokil
