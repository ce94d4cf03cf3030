// Shared by the store's tests: a scratch directory for real files, and readable failure output.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/store/note_file.h"

namespace vokil {

// The store takes and gives standard strings; many fixtures are written with Qt's.
inline std::string Std(const QByteArray& bytes) { return bytes.toStdString(); }
inline std::u16string Std(const QString& text) { return text.toStdU16String(); }
inline QByteArray Q(std::string_view bytes) {
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}
inline std::string_view View(QByteArrayView bytes) {
  return std::string_view(bytes.data(), std::size_t(bytes.size()));
}
inline std::u16string_view View(QStringView text) {
  return std::u16string_view(text.utf16(), std::size_t(text.size()));
}
// Every code unit as it is: QString::fromUtf16 would take a leading U+FEFF for a byte order mark.
inline QString Q(std::u16string_view text) { return QStringView(text).toString(); }


inline void PrintTo(const NoteState& state, std::ostream* out) {
  *out << "{" << state.FontSize << "," << state.BlankOnStart << "," << state.StayOnTop << ","
       << state.CornerFocus << " | " << state.Width << "," << state.Height << "," << state.Top
       << "," << state.Left << " | \"" << Q(state.Text).toStdString() << "\"}";
}

namespace testing {

// Bytes as escaped text, so that a failed byte comparison shows where it differs.
inline std::string Escaped(const QByteArray& bytes) {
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
inline mode_t ModeOf(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// Binds a Unix socket at `path`, leaving the socket file there; false when it cannot.
inline bool MakeSocket(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  if (name.size() >= qsizetype(sizeof address.sun_path)) return false;
  std::memcpy(address.sun_path, name.constData(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return bound;
}

// A fresh directory per test, removed with everything in it afterwards.
class StoreDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString PathOf(const QString& name = QStringLiteral("vokil.dat")) const {
    return dir_.filePath(name);
  }
  // The same path as the store takes it.
  static std::filesystem::path Fs(const QString& path) {
    return QFile::encodeName(path).toStdString();
  }
  std::filesystem::path FsPathOf(const QString& name = QStringLiteral("vokil.dat")) const {
    return Fs(PathOf(name));
  }

  static void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  static QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<cannot open>");
    return file.readAll();
  }

  // Every name in `directory` (hidden ones too), to show that no temporary file was left.
  static QStringList Entries(const QString& directory) {
    return QDir(directory).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  QStringList Entries() const { return Entries(dir_.path()); }

  QTemporaryDir dir_;
};

}  // namespace testing
}  // namespace vokil
