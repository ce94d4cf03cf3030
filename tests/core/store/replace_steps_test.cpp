// The order of the system's steps in a save on POSIX, seen by standing in for the C library's
// file calls (the test is linked with --wrap for each): the new file is written and flushed to
// disk before it is renamed over the old one, the old file is never removed, truncated or written
// in place, and the folder is flushed after the rename. A reader running beside many saves never
// finds the file missing or half-written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace {

// One call of the save, as far as its order matters.
struct Step {
  std::string call;  // "write", "fsync", "rename", "unlink", "open", "truncate"
  int fd = -1;
  bool regular = false;  // the fd is a regular file's (else a folder's or nothing)
  std::string name;      // the name it names, for rename (the new name), unlink and open
  std::string from;      // for rename: the old name
  int flags = 0;         // for open
};

std::mutex g_lock;
std::vector<Step> g_steps;
std::atomic<bool> g_recording{false};

Step Call(std::string call, int fd, bool regular, std::string name = {}, std::string from = {},
          int flags = 0) {
  return {std::move(call), fd, regular, std::move(name), std::move(from), flags};
}

bool IsRegular(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

void Note(Step step) {
  if (!g_recording.load()) return;
  const std::lock_guard<std::mutex> hold(g_lock);
  g_steps.push_back(std::move(step));
}

std::string Base(const char* path) {
  const std::string whole = path ? path : "";
  const std::size_t slash = whole.rfind('/');
  return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

}  // namespace

extern "C" {
ssize_t __real_write(int fd, const void* bytes, size_t count);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_renameat(int from_folder, const char* from, int to_folder, const char* to);
int __real_rename(const char* from, const char* to);
int __real_unlinkat(int folder, const char* name, int flags);
int __real_unlink(const char* name);
int __real_openat(int folder, const char* name, int flags, ...);
int __real_open(const char* name, int flags, ...);
int __real_ftruncate(int fd, off_t length);

ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
  if (g_recording.load() && IsRegular(fd)) Note(Call("write", fd, true));
  return __real_write(fd, bytes, count);
}
int __wrap_fsync(int fd) {
  Note(Call("fsync", fd, IsRegular(fd)));
  return __real_fsync(fd);
}
int __wrap_fdatasync(int fd) {
  Note(Call("fsync", fd, IsRegular(fd)));
  return __real_fdatasync(fd);
}
int __wrap_renameat(int from_folder, const char* from, int to_folder, const char* to) {
  Note(Call("rename", -1, false, Base(to), Base(from)));
  return __real_renameat(from_folder, from, to_folder, to);
}
int __wrap_rename(const char* from, const char* to) {
  Note(Call("rename", -1, false, Base(to), Base(from)));
  return __real_rename(from, to);
}
int __wrap_unlinkat(int folder, const char* name, int flags) {
  Note(Call("unlink", -1, false, Base(name)));
  return __real_unlinkat(folder, name, flags);
}
int __wrap_unlink(const char* name) {
  Note(Call("unlink", -1, false, Base(name)));
  return __real_unlink(name);
}
int __wrap_openat(int folder, const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  Note(Call("open", -1, false, Base(name), "", flags));
  return __real_openat(folder, name, flags, mode);
}
int __wrap_open(const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  Note(Call("open", -1, false, Base(name), "", flags));
  return __real_open(name, flags, mode);
}
int __wrap_ftruncate(int fd, off_t length) {
  Note(Call("truncate", fd, IsRegular(fd)));
  return __real_ftruncate(fd, length);
}
}

namespace vokil {
namespace {

using testing::Names;
using testing::StoreDirTest;

NoteState WithText(std::u16string text) {
  NoteState state;
  state.Text = std::move(text);
  return state;
}

std::vector<Step> StepsOfSave(const std::filesystem::path& path, const NoteState& state) {
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_steps.clear();
  }
  g_recording = true;
  WriteNoteFile(path, state);
  g_recording = false;
  const std::lock_guard<std::mutex> hold(g_lock);
  return g_steps;
}

std::string Shown(const std::vector<Step>& steps) {
  std::string shown;
  for (const Step& step : steps) {
    shown += step.call + "(" + (step.fd >= 0 ? std::to_string(step.fd) : "") +
             (step.regular ? " file" : "") + (step.from.empty() ? "" : " " + step.from + " ->") +
             (step.name.empty() ? "" : " " + step.name) + ") ";
  }
  return shown;
}

using ReplaceStepsTest = StoreDirTest;

// Written, flushed, renamed, the folder flushed: a crash at any moment leaves the old file or
// the new one whole, and once the save returns the new one survives a power cut.
TEST_F(ReplaceStepsTest, TheNewFileIsFlushedBeforeItIsRenamedOverTheOld) {
  WriteBytes(PathOf(), "12,0,0,0\r\n1,2,3,4\r\n\"old\"\r\n");
  // More than one block of the save's buffer, so that the file is written in several pieces.
  const std::vector<Step> steps = StepsOfSave(PathOf(), WithText(std::u16string(1500000, u'x')));
  const std::string shown = Shown(steps);

  std::vector<std::size_t> renames;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].call == "rename") renames.push_back(i);
  }
  ASSERT_EQ(renames.size(), 1u) << shown;
  const std::size_t rename = renames[0];
  EXPECT_EQ(steps[rename].name, "vokil.dat") << shown;
  EXPECT_NE(steps[rename].from, "vokil.dat") << shown;

  int written_fd = -1;
  std::size_t writes = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.call == "write") {
      EXPECT_LT(i, rename) << "a write after the rename: " << shown;
      EXPECT_TRUE(written_fd < 0 || written_fd == step.fd) << "writes to two files: " << shown;
      written_fd = step.fd;
      ++writes;
    }
    EXPECT_FALSE(step.call == "unlink" && step.name == "vokil.dat") << shown;
    EXPECT_FALSE(step.call == "truncate") << shown;
    EXPECT_FALSE(step.call == "open" && step.name == "vokil.dat" &&
                 (step.flags & (O_WRONLY | O_RDWR | O_TRUNC)) != 0)
        << "the old file opened for writing: " << shown;
  }
  EXPECT_GT(writes, 1u) << shown;
  // The flush of the new file comes after its last write and before the rename.
  std::size_t flushed = steps.size();
  for (std::size_t i = 0; i < rename; ++i) {
    if (steps[i].call == "fsync" && steps[i].fd == written_fd) flushed = i;
  }
  ASSERT_LT(flushed, rename) << "the new file is not flushed before the rename: " << shown;
  for (std::size_t i = flushed; i < rename; ++i) {
    EXPECT_NE(steps[i].call, "write") << "written after its flush: " << shown;
  }
  bool folder_flushed = false;
  for (std::size_t i = rename + 1; i < steps.size(); ++i) {
    if (steps[i].call == "fsync" && !steps[i].regular) folder_flushed = true;
  }
  EXPECT_TRUE(folder_flushed) << "the folder is not flushed after the rename: " << shown;
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

// A reader never finds the file missing or half-written while saves replace it: each read gives
// one of the two notes whole. The reader runs for as long as the saves do.
TEST_F(ReplaceStepsTest, ReadersNeverSeeAReplaceHalfDone) {
  const std::u16string first(5000, u'あ');
  const std::u16string second(7000, u'x');
  WriteNoteFile(PathOf(), WithText(first));
  std::atomic<bool> saving{true};
  std::atomic<int> reads{0};
  int wrong = 0;
  std::string read_failure;
  std::thread reader([&] {
    while (saving.load()) {
      try {
        const std::u16string text = ReadNoteFile(PathOf()).Text;
        if (text != first && text != second) ++wrong;
      } catch (const NoteFileError& error) {
        ++wrong;
        read_failure = error.what();
      }
      ++reads;
    }
  });
  // Enough saves for the reader to meet each one's moments many times over.
  constexpr int kSaves = 2000;
  for (int save = 0; save < kSaves; ++save) {
    WriteNoteFile(PathOf(), WithText(save % 2 == 0 ? second : first));
  }
  saving = false;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(wrong, 0) << read_failure;
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

}  // namespace
}  // namespace vokil
