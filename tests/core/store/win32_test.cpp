// Where the store's steps on Windows differ from POSIX's: the read-only attribute, devices and
// pipes by their Windows names, a replace that another program's open handle refuses, the
// atomic replace seen by a reader, kept attributes, links, stamps and the program's directory;
// paths beyond MAX_PATH, in the form the store hands to the system, in the claim of a data file
// and in a deep folder, and the manifest that declares them.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "core/store/note_file.h"
#include "core/store/note_place.h"
#include "platform/win32/long_path.h"
#include "platform/win32/note_claim.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::ErrorOf;
using testing::Names;
using testing::StoreDirTest;
using testing::Utf8;

const std::string kOldFile = "12,0,0,0\r\n1,2,3,4\r\n\"old\"\r\n";

NoteState WithText(std::u16string text) {
  NoteState state;
  state.Text = std::move(text);
  return state;
}

DWORD AttributesOf(const std::filesystem::path& path) { return ::GetFileAttributesW(path.c_str()); }

bool SetAttributes(const std::filesystem::path& path, DWORD attributes) {
  return ::SetFileAttributesW(path.c_str(), attributes) != 0;
}

using Win32StoreTest = StoreDirTest;

// The read-only attribute is how a user of Windows protects a file: the save changes nothing.
TEST_F(Win32StoreTest, RefusesAFileWithTheReadOnlyAttribute) {
  WriteBytes(PathOf(), kOldFile);
  ASSERT_TRUE(SetAttributes(PathOf(), FILE_ATTRIBUTE_READONLY));
  const std::string message = ErrorOf([&] { WriteNoteFile(PathOf(), WithText(u"new")); });
  const DWORD after = AttributesOf(PathOf());
  SetAttributes(PathOf(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_NE(message.find(Utf8(PathOf())), std::string::npos) << message;
  EXPECT_NE(message.find("the file is read-only (Permission denied)"), std::string::npos)
      << message;
  EXPECT_NE(after & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(ReadBytes(PathOf()), kOldFile);
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

// The new file takes the old one's attributes, as on POSIX it takes the mode.
TEST_F(Win32StoreTest, ASavedFileKeepsItsHiddenAttribute) {
  WriteBytes(PathOf(), kOldFile);
  ASSERT_TRUE(SetAttributes(PathOf(), FILE_ATTRIBUTE_HIDDEN));
  WriteNoteFile(PathOf(), WithText(u"new"));
  EXPECT_NE(AttributesOf(PathOf()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(ReadNoteFile(PathOf()).Text, u"new");
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

// Another program holding the file open without sharing it: the replace fails, the message says
// which step, the old file is as it was and the new one is gone.
TEST_F(Win32StoreTest, AReplaceRefusedByAnOpenFileLeavesNoTemporary) {
  WriteBytes(PathOf(), kOldFile);
  const HANDLE held = ::CreateFileW(PathOf().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string message = ErrorOf([&] { WriteNoteFile(PathOf(), WithText(u"new")); });
  ::CloseHandle(held);
  EXPECT_NE(message.find(Utf8(PathOf())), std::string::npos) << message;
  EXPECT_NE(message.find("cannot replace the file"), std::string::npos) << message;
  EXPECT_EQ(ReadBytes(PathOf()), kOldFile);
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

// A reader never finds the file missing or half-written while saves replace it: each read gives
// one of the two notes whole. The reader runs for as long as the saves do, however long that is,
// at the pace of a program that looks at the file again and again (an editor's or a sync tool's
// watch), a millisecond between two reads: Windows cannot replace a file while the reader has it
// open, so some saves may fail, saying so and keeping the old file; most get through between two
// reads. (A reader that never lets go, which no program is, leaves Wine on a loaded machine too
// few moments between its reads to say anything of that.)
TEST_F(Win32StoreTest, ReadersNeverSeeAReplaceHalfDone) {
  const std::u16string first(5000, u'あ');
  const std::u16string second(7000, u'x');
  WriteNoteFile(PathOf(), WithText(first));
  std::atomic<bool> saving{true};
  int reads = 0;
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
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  constexpr int kSaves = 100;
  int saved = 0;
  std::string save_failure;
  for (int save = 0; save < kSaves; ++save) {
    try {
      WriteNoteFile(PathOf(), WithText(save % 2 == 0 ? second : first));
      ++saved;
    } catch (const NoteFileError& error) {
      save_failure = error.what();
      EXPECT_NE(save_failure.find("cannot replace the file"), std::string::npos) << save_failure;
    }
  }
  saving = false;
  reader.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(wrong, 0) << read_failure;
  EXPECT_GT(saved, kSaves / 2) << save_failure;
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
  RecordProperty("reads", reads);
  RecordProperty("saves", saved);
}

// A folder in which this system refuses this user a new file, or nothing when none is found:
// Wine on Linux maps /sys, where not even root may create a file; on Windows a user who is not
// an administrator may not add files to the system's own folder. Each is tried first.
std::filesystem::path FolderThatRefusesNewFiles() {
  for (const wchar_t* folder : {L"Z:\\sys", L"C:\\Windows\\System32"}) {
    const std::filesystem::path probe = std::filesystem::path(folder) / L"vokil-probe.tmp";
    const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
      continue;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) return folder;
  }
  return {};
}

// The folder is the one at fault, and the failure names it, not the file.
TEST(Win32FolderTest, AFolderThatRefusesNewFilesIsReportedAsTheFoldersFault) {
  const std::filesystem::path folder = FolderThatRefusesNewFiles();
  if (folder.empty()) GTEST_SKIP() << "no folder here refuses this user a new file";
  const std::filesystem::path path = folder / L"vokil.dat";
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << Utf8(path) << " exists";
  }
  try {
    WriteNoteFile(path, WithText(u"new"));
    ADD_FAILURE() << "saved in " << Utf8(folder);
  } catch (const NoteFileError& error) {
    const std::string message = error.what();
    EXPECT_EQ(error.failure().problem, NoteFileProblem::kFolderNotWritable) << message;
    EXPECT_EQ(Utf8(error.failure().path), Utf8(folder));
    EXPECT_EQ(error.failure().step, NoteFileStep::kWrite);
    EXPECT_NE(message.find("the folder " + Utf8(folder) + " is not writable"), std::string::npos)
        << message;
  }
  EXPECT_EQ(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A device or a pipe by its Windows name is refused by its kind, and nothing waits on it.
TEST_F(Win32StoreTest, RefusesToReadADeviceOrAPipe) {
  const std::string device = ErrorOf([] { ReadNoteFile(L"\\\\.\\NUL"); });
  EXPECT_NE(device.find("not a regular file but a character device"), std::string::npos) << device;

  const std::wstring name =
      L"\\\\.\\pipe\\vokil-store-test-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096,
                                         4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const std::string message = ErrorOf([&] { ReadNoteFile(name); });
  ::CloseHandle(pipe);
  EXPECT_NE(message.find("not a regular file but a named pipe"), std::string::npos) << message;
}

// A stamp tells a file replaced by a save from the same file untouched, and none is given for a
// missing file.
TEST_F(Win32StoreTest, StampsFollowTheFile) {
  EXPECT_EQ(StampNoteFile(PathOf()), std::nullopt);
  WriteNoteFile(PathOf(), WithText(u"one"));
  const std::optional<NoteFileStamp> first = StampNoteFile(PathOf());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(StampNoteFile(PathOf()), first);
  EXPECT_EQ(first->size, std::int64_t(ReadBytes(PathOf()).size()));
  WriteNoteFile(PathOf(), WithText(u"two, longer"));
  const std::optional<NoteFileStamp> second = StampNoteFile(PathOf());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second, first);
  EXPECT_NE(second->inode, first->inode);  // a new file was renamed over the old one
}

// Moving aside is a rename that never replaces: the names taken are passed over.
TEST_F(Win32StoreTest, MovesAsideToTheFirstFreeName) {
  WriteBytes(PathOf(), kOldFile);
  const std::filesystem::path first = MoveAsideNoteFile(PathOf(), "edited");
  EXPECT_EQ(ReadBytes(first), kOldFile);
  WriteBytes(PathOf(), "second");
  const std::filesystem::path second = MoveAsideNoteFile(PathOf(), "edited");
  const std::string first_name = Utf8(first.filename());
  const std::string second_name = Utf8(second.filename());
  EXPECT_TRUE(first_name.starts_with("vokil.dat.edited-")) << first_name;
  EXPECT_TRUE(second_name.starts_with("vokil.dat.edited-")) << second_name;
  EXPECT_NE(second_name, first_name);
  EXPECT_EQ(ReadBytes(first), kOldFile);
  EXPECT_EQ(ReadBytes(second), "second");
  EXPECT_EQ(Entries().size(), 2u);
  EXPECT_NE(ErrorOf([&] { MoveAsideNoteFile(PathOf(), "edited"); }), "");
}

// Makes a symbolic link as Windows lets a user without the privilege make one in developer mode;
// false when this system does not allow it.
bool MakeLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), kAllowUnprivileged) != 0 ||
         ::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0) != 0;
}

bool IsLink(const std::filesystem::path& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST_F(Win32StoreTest, ReplacesTheTargetOfASymbolicLink) {
  ASSERT_TRUE(MakeFolder(PathOf("real")));
  WriteBytes(PathOf("real/target.dat"), kOldFile);
  if (!MakeLink(PathOf(), PathOf("real/target.dat")) || !IsLink(PathOf())) {
    GTEST_SKIP() << "this system makes no symbolic links for this user";
  }
  EXPECT_EQ(ResolveNoteFile(PathOf()), PathOf("real/target.dat"));
  WriteNoteFile(PathOf(), WithText(u"new"));
  EXPECT_TRUE(IsLink(PathOf()));
  EXPECT_EQ(ReadBytes(PathOf("real/target.dat")), "12,0,0,0\r\n1,2,3,4\r\n\"new\"\r\n");
  EXPECT_EQ(Entries(PathOf("real")), Names({"target.dat"}));
  EXPECT_EQ(Entries(), Names({"real", "vokil.dat"}));
}

// The note's file is found beside the program, by a path people read: no "\\?\" form.
TEST(Win32ProgramTest, TheDataFileIsBesideTheProgramUnderADrivePath) {
  wchar_t module[MAX_PATH * 4] = {};
  ASSERT_GT(::GetModuleFileNameW(nullptr, module, MAX_PATH * 4), 0u);
  const std::filesystem::path note = NoteFilePath();
  EXPECT_FALSE(note.native().starts_with(L"\\\\?\\")) << Utf8(note);
  EXPECT_EQ(
      std::filesystem::equivalent(note.parent_path(), std::filesystem::path(module).parent_path()),
      true)
      << Utf8(note);
  EXPECT_EQ(note.filename(), "vokil.dat");
}

// Paths are UTF-16 on Windows: shown as they are, whatever their characters.
TEST(Win32ProgramTest, ShowsAWidePathAsItIs) {
  const std::wstring path = L"C:\\メモ\\\U0001F4DD\\vokil.dat";
  EXPECT_EQ(DisplayPath(path), u"C:\\メモ\\\U0001F4DD\\vokil.dat");
}

// Paths as the store hands them to the system, and back as people read them. The relative cases
// are made absolute against C:\windows\system32, which the test makes the current directory.
struct PathForm {
  const char* what;
  std::wstring given;
  std::wstring extended;  // as the store hands it to the system
  std::wstring plain;     // as a message shows the extended form
};

const std::wstring kLongName(300, L'n');

class ExtendedLengthPathTest : public ::testing::TestWithParam<PathForm> {
 protected:
  void SetUp() override {
    wchar_t before[MAX_PATH * 4] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH * 4, before), 0u);
    before_ = before;
    ASSERT_TRUE(::SetCurrentDirectoryW(LR"(C:\windows\system32)"));
  }
  void TearDown() override { ::SetCurrentDirectoryW(before_.c_str()); }

 private:
  std::wstring before_;
};

TEST_P(ExtendedLengthPathTest, HasTheFormWithoutTheLengthLimit) {
  const PathForm& form = GetParam();
  const std::wstring extended = internal::ExtendedLengthPath(form.given);
  EXPECT_EQ(Utf8(std::filesystem::path(extended)), Utf8(std::filesystem::path(form.extended)));
  EXPECT_EQ(Utf8(std::filesystem::path(internal::WithoutLongPrefix(extended))),
            Utf8(std::filesystem::path(form.plain)));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ExtendedLengthPathTest,
    ::testing::Values(
        PathForm{"drive", LR"(C:\notes\vokil.dat)", LR"(\\?\C:\notes\vokil.dat)",
                 LR"(C:\notes\vokil.dat)"},
        PathForm{"drive_root", LR"(C:\)", LR"(\\?\C:\)", LR"(C:\)"},
        PathForm{"relative", L"vokil.dat", LR"(\\?\C:\windows\system32\vokil.dat)",
                 LR"(C:\windows\system32\vokil.dat)"},
        PathForm{"parent", LR"(..\vokil.dat)", LR"(\\?\C:\windows\vokil.dat)",
                 LR"(C:\windows\vokil.dat)"},
        PathForm{"dots", LR"(C:\notes\.\old\..\vokil.dat)", LR"(\\?\C:\notes\vokil.dat)",
                 LR"(C:\notes\vokil.dat)"},
        PathForm{"forward_slashes", L"C:/notes/vokil.dat", LR"(\\?\C:\notes\vokil.dat)",
                 LR"(C:\notes\vokil.dat)"},
        PathForm{"unc", LR"(\\server\share\notes\vokil.dat)",
                 LR"(\\?\UNC\server\share\notes\vokil.dat)", LR"(\\server\share\notes\vokil.dat)"},
        PathForm{"unc_forward_slashes", L"//server/share/vokil.dat",
                 LR"(\\?\UNC\server\share\vokil.dat)", LR"(\\server\share\vokil.dat)"},
        // Taken literally by the system: nothing in it is resolved.
        PathForm{"already_extended", LR"(\\?\C:\notes\..\vokil.dat)",
                 LR"(\\?\C:\notes\..\vokil.dat)", LR"(C:\notes\..\vokil.dat)"},
        PathForm{"already_extended_unc", LR"(\\?\UNC\server\share\vokil.dat)",
                 LR"(\\?\UNC\server\share\vokil.dat)", LR"(\\server\share\vokil.dat)"},
        PathForm{"volume", LR"(\\?\Volume{0123}\vokil.dat)", LR"(\\?\Volume{0123}\vokil.dat)",
                 LR"(\\?\Volume{0123}\vokil.dat)"},
        PathForm{"device", LR"(\\.\NUL)", LR"(\\.\NUL)", LR"(\\.\NUL)"},
        PathForm{"pipe", LR"(\\.\pipe\vokil)", LR"(\\.\pipe\vokil)", LR"(\\.\pipe\vokil)"},
        PathForm{"long", LR"(C:\)" + kLongName + LR"(\vokil.dat)",
                 LR"(\\?\C:\)" + kLongName + LR"(\vokil.dat)",
                 LR"(C:\)" + kLongName + LR"(\vokil.dat)"},
        PathForm{"empty", L"", L"", L""}),
    [](const ::testing::TestParamInfo<PathForm>& info) { return std::string(info.param.what); });

// One file, one claim, however its path is written; another file, another claim.
TEST(Win32ClaimTest, EverySpellingOfAPathGivesOneKey) {
  const std::uint64_t drive = ClaimKey(LR"(C:\notes\vokil.dat)");
  EXPECT_EQ(ClaimKey(LR"(\\?\C:\notes\vokil.dat)"), drive);
  EXPECT_EQ(ClaimKey(LR"(c:/NOTES/./old/../Vokil.dat)"), drive);
  EXPECT_NE(ClaimKey(LR"(C:\notes\other.dat)"), drive);
  EXPECT_EQ(ClaimKey(LR"(\\?\UNC\server\share\vokil.dat)"),
            ClaimKey(LR"(\\server\share\vokil.dat)"));
  EXPECT_NE(ClaimKey(LR"(\\server\share\vokil.dat)"), ClaimKey(LR"(C:\share\vokil.dat)"));
  const std::wstring deep = LR"(C:\)" + kLongName + LR"(\vokil.dat)";
  EXPECT_EQ(ClaimKey(LR"(\\?\)" + deep), ClaimKey(deep));
  EXPECT_NE(ClaimKey(deep), drive);
}

std::wstring Folded(std::wstring text) {
  ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// Another path to the folder `folder`: under Wine, through the drive Z:, which is the Unix
// root that every other drive is a folder of; elsewhere, through the volume's GUID path.
// Empty when the system gives none.
std::filesystem::path OtherPathTo(const std::filesystem::path& folder) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName) {
    char* name = unixName(folder.c_str());
    if (!name) return {};
    std::wstring other = L"Z:";
    for (const char* c = name; *c; ++c) other += *c == '/' ? L'\\' : wchar_t(*c);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return other;
  }
  wchar_t mount[MAX_PATH] = {}, volume[MAX_PATH] = {};
  if (!::GetVolumePathNameW(folder.c_str(), mount, MAX_PATH) ||
      !::GetVolumeNameForVolumeMountPointW(mount, volume, MAX_PATH)) {
    return {};
  }
  return std::wstring(volume) + folder.native().substr(std::wstring(mount).size());
}

// One file reached through two paths is one claim: before it exists, and after a save has put a
// new file in its place.
TEST_F(Win32StoreTest, OneFileThroughTwoPathsGivesOneClaim) {
  const std::filesystem::path other = OtherPathTo(Dir());
  if (other.empty()) GTEST_SKIP() << "no second path to the test's folder";
  ASSERT_TRUE(std::filesystem::is_directory(other)) << Utf8(other);
  ASSERT_NE(Folded(other.native()), Folded(Dir().native()));
  const std::optional<std::uint64_t> key = IdentityClaimKey(PathOf());
  ASSERT_TRUE(key);
  EXPECT_EQ(IdentityClaimKey(other / L"vokil.dat"), key);
  EXPECT_EQ(IdentityClaimKey(other / L"VOKIL.DAT"), key);
  WriteNoteFile(PathOf(), WithText(u"one"));
  EXPECT_EQ(IdentityClaimKey(other / L"vokil.dat"), key);
  WriteNoteFile(other / L"vokil.dat", WithText(u"two"));  // a new file in the old one's place
  EXPECT_EQ(IdentityClaimKey(PathOf()), key);
  EXPECT_NE(IdentityClaimKey(PathOf("other.dat")), key);
  EXPECT_NE(IdentityClaimKey(other / L"other.dat"), key);
}

// The user's folder for the note, from LOCALAPPDATA while it names a drive's or a share's folder,
// else from the folder the system knows.
struct LocalAppDataCase {
  const char* what;
  const wchar_t* value;    // nullptr: unset
  const wchar_t* expected;  // nullptr: the known folder's vokil
};

class UserNoteFolderTest : public ::testing::TestWithParam<LocalAppDataCase> {
 protected:
  void SetUp() override {
    const wchar_t* before = _wgetenv(L"LOCALAPPDATA");
    if (before) before_ = before;
  }
  void TearDown() override { _wputenv_s(L"LOCALAPPDATA", before_.c_str()); }

  std::wstring before_;
};

TEST_P(UserNoteFolderTest, TakesAnAbsoluteValueElseTheKnownFolder) {
  const LocalAppDataCase& c = GetParam();
  PWSTR known = nullptr;
  ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)));
  const std::filesystem::path knownFolder = known;
  ::CoTaskMemFree(known);
  ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", c.value ? c.value : L""), 0);
  const std::optional<std::filesystem::path> folder = UserNoteFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->native(),
            c.expected ? std::wstring(c.expected) : (knownFolder / L"vokil").native());
}

INSTANTIATE_TEST_SUITE_P(
    Values, UserNoteFolderTest,
    ::testing::Values(
        LocalAppDataCase{"Drive", LR"(D:\Users\hana\AppData\Local)",
                         LR"(D:\Users\hana\AppData\Local\vokil)"},
        LocalAppDataCase{"Share", LR"(\\server\profiles\hana\Local)",
                         LR"(\\server\profiles\hana\Local\vokil)"},
        LocalAppDataCase{"Unset", nullptr, nullptr},
        LocalAppDataCase{"Relative", LR"(AppData\Local)", nullptr},
        LocalAppDataCase{"DriveRelative", LR"(C:AppData)", nullptr}),
    [](const ::testing::TestParamInfo<LocalAppDataCase>& info) {
      return std::string(info.param.what);
    });

// Notepad is handed the path as people write it while it fits in MAX_PATH, and in the form
// without that limit beyond.
TEST(Win32ProgramPathTest, IsPlainWhileItFitsAndExtendedBeyond) {
  // 259 characters and the terminating null: the longest path that Windows takes as it is.
  const std::wstring fits = LR"(C:\notes\)" + std::wstring(MAX_PATH - 1 - 9, L'a');
  EXPECT_EQ(internal::PathForProgram(fits), fits);
  EXPECT_EQ(internal::PathForProgram(fits + L"a"), LR"(\\?\)" + fits + L"a");
  EXPECT_EQ(internal::PathForProgram(LR"(\\server\share\vokil.dat)"),
            LR"(\\server\share\vokil.dat)");
  const std::wstring share = LR"(\\server\share\)" + std::wstring(300, L'b');
  EXPECT_EQ(internal::PathForProgram(share), LR"(\\?\UNC\server\share\)" + std::wstring(300, L'b'));
}

// A file that another program holds open without sharing it is said as that, not as a lack of
// permission.
TEST_F(Win32StoreTest, AFileHeldOpenByAnotherProgramIsSaidAsThat) {
  WriteBytes(PathOf(), kOldFile);
  const HANDLE held = ::CreateFileW(PathOf().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  int readError = 0;
  try {
    ReadNoteFile(PathOf());
  } catch (const NoteFileError& error) {
    readError = error.failure().systemError;
  }
  ::CloseHandle(held);
  EXPECT_EQ(readError, EBUSY);
}

// The setting as the system reads the program's manifest: long paths, and the DPI awareness
// beside them.
std::wstring ManifestSetting(HANDLE context, const wchar_t* name_space, const wchar_t* name) {
  wchar_t value[128] = {};
  SIZE_T written = 0;
  if (!::QueryActCtxSettingsW(0, context, name_space, name, value, std::size(value), &written)) {
    return L"<none: " + std::to_wstring(::GetLastError()) + L">";
  }
  return value;
}

TEST(Win32ManifestTest, DeclaresLongPathsAndKeepsItsDpiAwareness) {
  ACTCTXW manifest{};
  manifest.cbSize = sizeof manifest;
  manifest.lpSource = L"" VOKIL_WIN32_MANIFEST;
  const HANDLE context = ::CreateActCtxW(&manifest);
  ASSERT_NE(context, INVALID_HANDLE_VALUE)
      << "the system refuses the manifest: " << ::GetLastError();
  constexpr wchar_t k2016[] = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
  constexpr wchar_t k2005[] = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
  const std::wstring long_paths = ManifestSetting(context, k2016, L"longPathAware");
  const std::wstring awareness = ManifestSetting(context, k2016, L"dpiAwareness");
  const std::wstring aware = ManifestSetting(context, k2005, L"dpiAware");
  ::ReleaseActCtx(context);
  EXPECT_EQ(Utf8(std::filesystem::path(long_paths)), "true");
  EXPECT_EQ(Utf8(std::filesystem::path(awareness)), "PerMonitorV2, PerMonitor");
  EXPECT_EQ(Utf8(std::filesystem::path(aware)), "true/pm");
}

// A note in a folder so deep that the names a save and a kept copy make beside the data file
// are longer than Windows takes in the ordinary form (MAX_PATH): the folder's path is about
// GetParam() characters long, in nested folders. Made and removed through the extended form,
// since this test program has Windows' limit (win32_path_limit.cpp).
class Win32LongPathTest : public StoreDirTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    StoreDirTest::SetUp();
    top_ = Dir() / L"メモ";
    folder_ = top_;
    for (int level = 1; int(folder_.native().size()) < GetParam(); ++level) {
      const int left = GetParam() - int(folder_.native().size()) - 1;
      folder_ /= std::wstring(std::size_t(std::clamp(left, 1, 60)), L'a' + wchar_t(level % 26));
    }
    for (std::filesystem::path level = top_;; level /= *std::next(folder_.begin(), Depth(level))) {
      ASSERT_TRUE(::CreateDirectoryW(internal::ExtendedLengthPath(level).c_str(), nullptr))
          << Utf8(level) << ": " << ::GetLastError();
      if (level == folder_) break;
    }
  }
  void TearDown() override { RemoveTree(top_); }

  // How many parts `path` has, to find the next one of the folder's path.
  static std::ptrdiff_t Depth(const std::filesystem::path& path) {
    return std::distance(path.begin(), path.end());
  }

  // The names in `folder`, sorted, through the extended form.
  static Names NamesIn(const std::filesystem::path& folder) {
    Names names;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileW(internal::ExtendedLengthPath(folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {"<cannot list>"};
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(Utf8(std::filesystem::path(name)));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
  }

  static void RemoveTree(const std::filesystem::path& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileW(internal::ExtendedLengthPath(folder / L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveTree(folder / name);
        } else {
          ::DeleteFileW(internal::ExtendedLengthPath(folder / name).c_str());
        }
      } while (::FindNextFileW(search, &found));
      ::FindClose(search);
    }
    ::RemoveDirectoryW(internal::ExtendedLengthPath(folder).c_str());
  }

  static void MakeFile(const std::filesystem::path& path) {
    const HANDLE file = ::CreateFileW(internal::ExtendedLengthPath(path).c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path) << ": " << ::GetLastError();
    ::CloseHandle(file);
  }

  std::filesystem::path top_;
  std::filesystem::path folder_;
};

// A deep program folder that takes files is the note's place, and the look that found it out
// leaves nothing behind.
TEST_P(Win32LongPathTest, ADeepProgramFolderKeepsTheNote) {
  EXPECT_EQ(PlaceNoteFile(folder_, top_ / L"user"), folder_ / L"vokil.dat");
  EXPECT_EQ(NamesIn(folder_), Names{});
}

// A deep user folder is made, with the folders above it that are missing, when the program's
// folder takes no files.
TEST_P(Win32LongPathTest, ADeepUserFolderIsMade) {
  const std::filesystem::path refusing = FolderThatRefusesNewFiles();
  if (refusing.empty()) GTEST_SKIP() << "no folder here refuses new files";
  const std::filesystem::path user = folder_ / L"data" / L"vokil";
  EXPECT_EQ(PlaceNoteFile(refusing, user), user / L"vokil.dat");
  EXPECT_EQ(NamesIn(folder_ / L"data"), Names{"vokil"});
}

TEST_P(Win32LongPathTest, WritesKeepsReadsAndCleansUpANoteInADeepFolder) {
  const std::filesystem::path note = folder_ / L"vokil.dat";
  ASSERT_GE(folder_.native().size(), std::size_t(GetParam()));
  // The premise: this program refuses what Windows refuses, and the temporary name is too long.
  const std::filesystem::path temp = folder_ / L".vokil.dat.tmp-12345678901234567890";
  ASSERT_GT(temp.native().size(), std::size_t(MAX_PATH));
  EXPECT_EQ(::GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(::GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));

  NoteState state = WithText(u"深いフォルダのメモ");
  state.Width = 4800;
  WriteNoteFile(note, WithText(u"first"));
  WriteNoteFile(note, state);
  EXPECT_EQ(ReadNoteFile(note), state);
  EXPECT_EQ(ResolveNoteFile(note), note);
  EXPECT_TRUE(StampNoteFile(note).has_value());

  const std::filesystem::path first = KeepCopyOfNoteFile(note, "edited");
  const std::filesystem::path second = KeepCopyOfNoteFile(note, "edited");
  for (const std::filesystem::path& copy : {first, second}) {
    EXPECT_EQ(copy.parent_path(), folder_) << Utf8(copy);
    EXPECT_TRUE(Utf8(copy.filename()).starts_with("vokil.dat.edited-")) << Utf8(copy);
    EXPECT_EQ(ReadNoteFile(copy), state) << Utf8(copy);
  }
  EXPECT_EQ(Utf8(second.filename()), Utf8(first.filename()) + "-2");
  EXPECT_GT(second.native().size(), std::size_t(MAX_PATH));

  // What a save killed half-way leaves is removed; a name of its kind but not its form stays.
  MakeFile(temp);
  MakeFile(folder_ / L".vokil.dat.tmp-x1");
  RemoveLeftoverTemporaryFiles(note);
  EXPECT_EQ(NamesIn(folder_), Names({".vokil.dat.tmp-x1", "vokil.dat", Utf8(first.filename()),
                                     Utf8(second.filename())}));

  const std::filesystem::path aside = MoveAsideNoteFile(note, "edited");
  EXPECT_EQ(aside.parent_path(), folder_) << Utf8(aside);
  EXPECT_EQ(ReadNoteFile(aside), state);
  EXPECT_EQ(NamesIn(folder_).size(), 4u);
}

// A failure in a deep folder names the folder as people write it.
TEST_P(Win32LongPathTest, AFailureNamesTheDeepFolderWithoutThePrefix) {
  const std::filesystem::path gone = folder_ / L"gone";
  const std::string message = ErrorOf([&] { WriteNoteFile(gone / L"vokil.dat", WithText(u"x")); });
  EXPECT_NE(message.find("cannot open the folder " + Utf8(gone)), std::string::npos) << message;
  EXPECT_EQ(message.find(R"(\\?\)"), std::string::npos) << message;
}

// Just below Windows' limit for the data file itself, and beyond it.
INSTANTIATE_TEST_SUITE_P(Depths, Win32LongPathTest, ::testing::Values(230, 300));

}  // namespace
}  // namespace vokil
