// Keeping the bytes of a data file that did not decode, and removing what killed saves left.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using namespace Qt::StringLiterals;
using testing::Escaped;
using testing::ErrorOf;
using testing::ExitCodeInChild;
using testing::ModeOf;
using testing::StoreDirTest;

// Bytes that decode in neither code page 932 nor UTF-8: a lead byte without its trail byte.
const QByteArray kUndecodable = "12,0,0,0\r\n1,2,3,4\r\n\"\x82\xA0\x81\xFF\"\r\n";

std::string Name(const std::filesystem::path& path) { return path.filename().string(); }

// "vokil.dat.undecodable-YYYYMMDD-HHMMSS" for `when`, in local time.
QString KeptName(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return u"vokil.dat.undecodable-"_s + QString::fromLatin1(stamp);
}




using KeepOriginalTest = StoreDirTest;

TEST_F(KeepOriginalTest, CopiesTheBytesBesideTheFileUnderADatedName) {
  WriteBytes(PathOf(), kUndecodable);
  ASSERT_EQ(::chmod(QFile::encodeName(PathOf()).constData(), 0640), 0);
  const std::filesystem::path copy = KeepCopyOfNoteFile(FsPathOf(), "undecodable");
  EXPECT_EQ(copy.parent_path(), FsPathOf().parent_path());
  const QString name = QString::fromStdString(Name(copy));
  EXPECT_TRUE(QRegularExpression(u"^vokil\\.dat\\.undecodable-\\d{8}-\\d{6}$"_s).match(name).hasMatch())
      << name.toStdString();
  EXPECT_EQ(Escaped(ReadBytes(PathOf(name))), Escaped(kUndecodable));
  EXPECT_EQ(ModeOf(PathOf(name)), mode_t{0640});
  EXPECT_EQ(ReadBytes(PathOf()), kUndecodable);
  EXPECT_EQ(Entries(), QStringList({"vokil.dat", name}));
}

// The names of this second and the next are taken, twice over: the copy takes the third, and
// nothing that was there is touched.
TEST_F(KeepOriginalTest, NeverReplacesAnotherFile) {
  WriteBytes(PathOf(), kUndecodable);
  const std::time_t now = std::time(nullptr);
  QStringList taken;
  for (const std::time_t when : {now, now + 1}) {
    for (const QString& suffix : {u""_s, u"-2"_s}) {
      taken << KeptName(when) + suffix;
      WriteBytes(PathOf(taken.last()), taken.last().toUtf8());
    }
  }
  const QString name = QString::fromStdString(Name(KeepCopyOfNoteFile(FsPathOf(), "undecodable")));
  EXPECT_TRUE(name == KeptName(now) + u"-3"_s || name == KeptName(now + 1) + u"-3"_s)
      << name.toStdString();
  EXPECT_EQ(ReadBytes(PathOf(name)), kUndecodable);
  for (const QString& other : taken) EXPECT_EQ(ReadBytes(PathOf(other)), other.toUtf8());
  const QString second = QString::fromStdString(Name(KeepCopyOfNoteFile(FsPathOf(), "undecodable")));
  EXPECT_NE(second, name);
  EXPECT_EQ(ReadBytes(PathOf(second)), kUndecodable);
  EXPECT_EQ(Entries().size(), 1 + taken.size() + 2);
}

// The copy lies beside the file the link leads to, as the saves do.
TEST_F(KeepOriginalTest, CopiesALinksTargetBesideTheTarget) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
  WriteBytes(PathOf("real/vokil.dat"), kUndecodable);
  ASSERT_EQ(::symlink("real/vokil.dat", QFile::encodeName(PathOf()).constData()), 0);
  const std::filesystem::path copy = KeepCopyOfNoteFile(FsPathOf(), "undecodable");
  EXPECT_EQ(ReadBytes(QFile::decodeName(copy.c_str())), kUndecodable);
  EXPECT_EQ(Entries(PathOf("real")).size(), 2);
  EXPECT_EQ(Entries(), QStringList({"real", "vokil.dat"}));
}

struct KeepFailureCase {
  const char* name;
  std::function<bool(const QString& path)> setup;  // in the child, before the copy
  const char* reason;
};

void PrintTo(const KeepFailureCase& c, std::ostream* out) { *out << c.name; }

class KeepFailsTest : public StoreDirTest, public ::testing::WithParamInterface<KeepFailureCase> {};

// A copy that cannot be made whole fails naming the file, and no piece of it is left.
TEST_P(KeepFailsTest, LeavesNoCopy) {
  WriteBytes(PathOf(), kUndecodable + QByteArray(200000, 'x'));
  const QString path = PathOf();
  const std::string reason = GetParam().reason;
  const int code = ExitCodeInChild([&] {
    if (!GetParam().setup(path)) return 3;
    const std::string message =
        ErrorOf([&] { KeepCopyOfNoteFile(QFile::encodeName(path).toStdString(), "undecodable"); });
    std::fprintf(stderr, "message: %s\n", message.c_str());
    return message.find(path.toStdString()) != std::string::npos &&
                   message.find(reason) != std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Entries(), QStringList({"vokil.dat"}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, KeepFailsTest,
    ::testing::Values(
        // A write past the size limit gets EFBIG instead of the signal, like a full disk.
        KeepFailureCase{"FullDisk",
                        [](const QString&) {
                          const rlimit limit{65536, 65536};
                          return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
                                 ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
                        },
                        "File too large"},
        KeepFailureCase{"NotARegularFile",
                        [](const QString& path) {
                          const QByteArray name = QFile::encodeName(path);
                          return ::unlink(name.constData()) == 0 &&
                                 ::mkfifo(name.constData(), 0600) == 0;
                        },
                        "not a regular file"}),
    [](const ::testing::TestParamInfo<KeepFailureCase>& info) {
      return std::string(info.param.name);
    });

// Killed half-way (by SIGXFSZ at the size limit), the copy leaves nothing under any name.
TEST_F(KeepOriginalTest, ACopyKilledHalfWayLeavesNothing) {
  WriteBytes(PathOf(), kUndecodable + QByteArray(200000, 'x'));
  const int code = ExitCodeInChild([&] {
    const rlimit no_core{0, 0};
    const rlimit limit{65536, 65536};
    if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    KeepCopyOfNoteFile(FsPathOf(), "undecodable");
    return 1;
  });
  EXPECT_EQ(code, 128 + SIGXFSZ);
  EXPECT_EQ(Entries(), QStringList({"vokil.dat"}));
}

using RemoveLeftoversTest = StoreDirTest;

// Only what the saves of this file name their temporary files goes; look-alikes stay.
TEST_F(RemoveLeftoversTest, RemovesOnlyThisFilesTemporaryFiles) {
  WriteBytes(PathOf(), "12,0,0,0\r\n1,2,3,4\r\n\"kept\"\r\n");
  for (const char* leftover : {".vokil.dat.tmp-1", ".vokil.dat.tmp-18446744073709551615"}) {
    WriteBytes(PathOf(leftover), "half a note");
  }
  const QStringList others = {".other.dat.tmp-1", ".vokil.dat.tmp-", ".vokil.dat.tmp-12x",
                              ".vokil.dat.tmp-7.bak", "vokil.dat.tmp-1", "notes.txt"};
  for (const QString& other : others) WriteBytes(PathOf(other), "someone else's");
  ASSERT_TRUE(QDir(dir_.path()).mkdir(".vokil.dat.tmp-5"));
  ASSERT_EQ(::symlink("notes.txt", QFile::encodeName(PathOf(".vokil.dat.tmp-6")).constData()), 0);

  RemoveLeftoverTemporaryFiles(FsPathOf());

  QStringList expected = others;
  expected << ".vokil.dat.tmp-5" << ".vokil.dat.tmp-6" << "vokil.dat";
  expected.sort();
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(ReadNoteFile(FsPathOf()).Text, u"kept");
  for (const QString& other : others) EXPECT_EQ(ReadBytes(PathOf(other)), "someone else's");
}

// A save through a link writes beside the link's target, so that is where its leftovers lie.
TEST_F(RemoveLeftoversTest, LooksBesideTheLinksTarget) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
  WriteBytes(PathOf("real/target.dat"), "12,0,0,0\r\n1,2,3,4\r\n\"\"\r\n");
  ASSERT_EQ(::symlink("real/target.dat", QFile::encodeName(PathOf()).constData()), 0);
  WriteBytes(PathOf("real/.target.dat.tmp-42"), "half a note");
  WriteBytes(PathOf(".vokil.dat.tmp-42"), "not this file's");

  RemoveLeftoverTemporaryFiles(FsPathOf());

  EXPECT_EQ(Entries(PathOf("real")), QStringList({"target.dat"}));
  EXPECT_EQ(Entries(), QStringList({".vokil.dat.tmp-42", "real", "vokil.dat"}));
}

TEST_F(RemoveLeftoversTest, IgnoresAMissingFolder) {
  RemoveLeftoverTemporaryFiles(Fs(PathOf("none/vokil.dat")));
  EXPECT_EQ(Entries(), QStringList());
}

}  // namespace
}  // namespace vokil
