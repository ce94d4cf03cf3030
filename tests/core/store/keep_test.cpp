// Keeping the bytes of a data file that did not decode, and removing what killed saves left.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <regex>
#include <string>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::Escaped;
using testing::ErrorOf;
using testing::Names;
using testing::StoreDirTest;
using testing::Utf8;
#ifndef _WIN32
using testing::ExitCodeInChild;
using testing::ModeOf;
#endif

// Bytes that decode in neither code page 932 nor UTF-8: a lead byte without its trail byte.
const std::string kUndecodable = "12,0,0,0\r\n1,2,3,4\r\n\"\x82\xA0\x81\xFF\"\r\n";

std::string Name(const std::filesystem::path& path) { return Utf8(path.filename()); }

// "vokil.dat.undecodable-YYYYMMDD-HHMMSS" for `when`, in local time.
std::string KeptName(std::time_t when) {
  const std::tm local = *std::localtime(&when);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string("vokil.dat.undecodable-") + stamp;
}




using KeepOriginalTest = StoreDirTest;

TEST_F(KeepOriginalTest, CopiesTheBytesBesideTheFileUnderADatedName) {
  WriteBytes(PathOf(), kUndecodable);
#ifndef _WIN32
  ASSERT_EQ(::chmod(PathOf().c_str(), 0640), 0);
#endif
  const std::filesystem::path copy = KeepCopyOfNoteFile(PathOf(), "undecodable");
  EXPECT_EQ(copy.parent_path(), PathOf().parent_path());
  const std::string name = Name(copy);
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(vokil\.dat\.undecodable-\d{8}-\d{6})")))
      << name;
  EXPECT_EQ(Escaped(ReadBytes(PathOf(name))), Escaped(kUndecodable));
#ifndef _WIN32
  EXPECT_EQ(ModeOf(PathOf(name)), mode_t{0640});
#endif
  EXPECT_EQ(ReadBytes(PathOf()), kUndecodable);
  EXPECT_EQ(Entries(), Names({"vokil.dat", name}));
}

// The names of this second and the next are taken, twice over: the copy takes the third, and
// nothing that was there is touched.
TEST_F(KeepOriginalTest, NeverReplacesAnotherFile) {
  WriteBytes(PathOf(), kUndecodable);
  const std::time_t now = std::time(nullptr);
  Names taken;
  for (const std::time_t when : {now, now + 1}) {
    for (const std::string suffix : {"", "-2"}) {
      taken.push_back(KeptName(when) + suffix);
      WriteBytes(PathOf(taken.back()), taken.back());
    }
  }
  const std::string name = Name(KeepCopyOfNoteFile(PathOf(), "undecodable"));
  EXPECT_TRUE(name == KeptName(now) + "-3" || name == KeptName(now + 1) + "-3") << name;
  EXPECT_EQ(ReadBytes(PathOf(name)), kUndecodable);
  for (const std::string& other : taken) EXPECT_EQ(ReadBytes(PathOf(other)), other);
  const std::string second = Name(KeepCopyOfNoteFile(PathOf(), "undecodable"));
  EXPECT_NE(second, name);
  EXPECT_EQ(ReadBytes(PathOf(second)), kUndecodable);
  EXPECT_EQ(Entries().size(), 1 + taken.size() + 2);
}

#ifndef _WIN32

// The copy lies beside the file the link leads to, as the saves do.
TEST_F(KeepOriginalTest, CopiesALinksTargetBesideTheTarget) {
  ASSERT_TRUE(MakeFolder(PathOf("real")));
  WriteBytes(PathOf("real/vokil.dat"), kUndecodable);
  ASSERT_EQ(::symlink("real/vokil.dat", PathOf().c_str()), 0);
  const std::filesystem::path copy = KeepCopyOfNoteFile(PathOf(), "undecodable");
  EXPECT_EQ(ReadBytes(copy), kUndecodable);
  EXPECT_EQ(Entries(PathOf("real")).size(), 2);
  EXPECT_EQ(Entries(), Names({"real", "vokil.dat"}));
}

struct KeepFailureCase {
  const char* name;
  std::function<bool(const std::filesystem::path& path)> setup;  // in the child, before the copy
  const char* reason;
};

void PrintTo(const KeepFailureCase& c, std::ostream* out) { *out << c.name; }

class KeepFailsTest : public StoreDirTest, public ::testing::WithParamInterface<KeepFailureCase> {};

// A copy that cannot be made whole fails naming the file, and no piece of it is left.
TEST_P(KeepFailsTest, LeavesNoCopy) {
  WriteBytes(PathOf(), kUndecodable + std::string(200000, 'x'));
  const std::filesystem::path path = PathOf();
  const std::string reason = GetParam().reason;
  const int code = ExitCodeInChild([&] {
    if (!GetParam().setup(path)) return 3;
    const std::string message =
        ErrorOf([&] { KeepCopyOfNoteFile(path, "undecodable"); });
    std::fprintf(stderr, "message: %s\n", message.c_str());
    return message.find(Utf8(path)) != std::string::npos &&
                   message.find(reason) != std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, KeepFailsTest,
    ::testing::Values(
        // A write past the size limit gets EFBIG instead of the signal, like a full disk.
        KeepFailureCase{"FullDisk",
                        [](const std::filesystem::path&) {
                          const rlimit limit{65536, 65536};
                          return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
                                 ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
                        },
                        "File too large"},
        KeepFailureCase{"NotARegularFile",
                        [](const std::filesystem::path& path) {
                          return ::unlink(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0600) == 0;
                        },
                        "not a regular file"}),
    [](const ::testing::TestParamInfo<KeepFailureCase>& info) {
      return std::string(info.param.name);
    });

// Killed half-way (by SIGXFSZ at the size limit), the copy leaves nothing under any name.
TEST_F(KeepOriginalTest, ACopyKilledHalfWayLeavesNothing) {
  WriteBytes(PathOf(), kUndecodable + std::string(200000, 'x'));
  const int code = ExitCodeInChild([&] {
    const rlimit no_core{0, 0};
    const rlimit limit{65536, 65536};
    if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    KeepCopyOfNoteFile(PathOf(), "undecodable");
    return 1;
  });
  EXPECT_EQ(code, 128 + SIGXFSZ);
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

#endif  // _WIN32

using RemoveLeftoversTest = StoreDirTest;

// Only what the saves of this file name their temporary files goes; look-alikes stay.
TEST_F(RemoveLeftoversTest, RemovesOnlyThisFilesTemporaryFiles) {
  WriteBytes(PathOf(), "12,0,0,0\r\n1,2,3,4\r\n\"kept\"\r\n");
  for (const char* leftover : {".vokil.dat.tmp-1", ".vokil.dat.tmp-18446744073709551615"}) {
    WriteBytes(PathOf(leftover), "half a note");
  }
  const Names others = {".other.dat.tmp-1", ".vokil.dat.tmp-", ".vokil.dat.tmp-12x",
                        ".vokil.dat.tmp-7.bak", "vokil.dat.tmp-1", "notes.txt"};
  for (const std::string& other : others) WriteBytes(PathOf(other), "someone else's");
  ASSERT_TRUE(MakeFolder(PathOf(".vokil.dat.tmp-5")));
  Names expected = others;
  expected.insert(expected.end(), {".vokil.dat.tmp-5", "vokil.dat"});
#ifndef _WIN32
  ASSERT_EQ(::symlink("notes.txt", PathOf(".vokil.dat.tmp-6").c_str()), 0);
  expected.push_back(".vokil.dat.tmp-6");
#endif

  RemoveLeftoverTemporaryFiles(PathOf());

  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(ReadNoteFile(PathOf()).Text, u"kept");
  for (const std::string& other : others) EXPECT_EQ(ReadBytes(PathOf(other)), "someone else's");
}

#ifndef _WIN32
// A save through a link writes beside the link's target, so that is where its leftovers lie.
TEST_F(RemoveLeftoversTest, LooksBesideTheLinksTarget) {
  ASSERT_TRUE(MakeFolder(PathOf("real")));
  WriteBytes(PathOf("real/target.dat"), "12,0,0,0\r\n1,2,3,4\r\n\"\"\r\n");
  ASSERT_EQ(::symlink("real/target.dat", PathOf().c_str()), 0);
  WriteBytes(PathOf("real/.target.dat.tmp-42"), "half a note");
  WriteBytes(PathOf(".vokil.dat.tmp-42"), "not this file's");

  RemoveLeftoverTemporaryFiles(PathOf());

  EXPECT_EQ(Entries(PathOf("real")), Names({"target.dat"}));
  EXPECT_EQ(Entries(), Names({".vokil.dat.tmp-42", "real", "vokil.dat"}));
}
#endif

TEST_F(RemoveLeftoversTest, IgnoresAMissingFolder) {
  RemoveLeftoverTemporaryFiles(PathOf("none/vokil.dat"));
  EXPECT_EQ(Entries(), Names());
}

}  // namespace
}  // namespace vokil
