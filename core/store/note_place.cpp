// Where the note lives: beside the program whenever its folder takes new files (the portable
// note: a copied folder, a USB stick, a build folder), else in the user's own data folder, so that
// a note installed for everyone (/usr/bin, C:\Program Files) can still save.
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "core/store/file_system.h"
#include "core/store/note_file.h"
#include "core/store/note_place.h"
#include "core/store/utf8.h"

namespace vokil {
namespace {

namespace fs = std::filesystem;

// Whether a new file can be made in `folder`: tried with a file of a name nobody else uses, which
// goes again at once. Asking the system for permission bits would miss access lists, read-only
// media and the folders Windows keeps from programs.
bool TakesNewFiles(const fs::path& folder) {
  std::random_device random;
  const std::string name = ".vokil-probe-" + std::to_string(random()) + std::to_string(random());
  const fs::path probe = internal::SystemPath(folder / name);
  bool made = false;
  {
    std::ofstream file(probe, std::ios::out | std::ios::binary);
    made = file.is_open();
  }
  std::error_code error;
  if (made) fs::remove(probe, error);
  return made;
}

// Makes `folder` and every folder above it that is missing, each private to the user (0700: one
// user's notes are nobody else's to read, as the base directory rules ask of a folder made for
// them); a folder already there is left as it is. False when one cannot be made.
bool MakePrivateFolders(const fs::path& folder) {
  std::error_code error;
  const fs::path system = internal::SystemPath(folder);
  if (fs::is_directory(system, error)) return true;
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !MakePrivateFolders(parent)) return false;
  const bool made = fs::create_directory(system, error);
  if (error) return false;
  // Only a folder made here: one that another start made meanwhile keeps its own permissions.
  if (made) fs::permissions(system, fs::perms::owner_all, fs::perm_options::replace, error);
  return !error;
}

// Whether `path` names a folder without a current folder or drive to start from: absolute, or a
// share's (\\server\share\...), which the standard library on Windows does not take for
// absolute.
[[maybe_unused]] bool IsFull(const fs::path& path) {
  if (path.is_absolute()) return true;
  const fs::path::string_type& text = path.native();
  const auto separator = [](auto c) { return c == '/' || c == '\\'; };
  return text.size() > 2 && separator(text[0]) && separator(text[1]) && !separator(text[2]);
}

// An environment variable as a path, empty when unset.
fs::path EnvironmentPath([[maybe_unused]] const char* name,
                         [[maybe_unused]] const wchar_t* wideName) {
#ifdef _WIN32
  const wchar_t* value = _wgetenv(wideName);
  return value ? fs::path(value) : fs::path();
#else
  const char* value = std::getenv(name);
  return value ? fs::path(value) : fs::path();
#endif
}

}  // namespace

std::optional<fs::path> UserNoteFolder() {
#ifdef _WIN32
  // A drive's path or a share's (\\server\share\...), as the environment names it; where it
  // names none or a relative one, the folder as the system knows it.
  const fs::path local = EnvironmentPath("LOCALAPPDATA", L"LOCALAPPDATA");
  if (IsFull(local)) return local / "vokil";
  const fs::path known = internal::KnownLocalAppDataFolder();
  if (IsFull(known)) return known / "vokil";
  return std::nullopt;
#else
  // A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
  const fs::path data = EnvironmentPath("XDG_DATA_HOME", L"XDG_DATA_HOME");
  if (data.is_absolute()) return data / "vokil";
  const fs::path home = EnvironmentPath("HOME", L"HOME");
  if (home.is_absolute()) return home / ".local" / "share" / "vokil";
  return std::nullopt;
#endif
}

std::optional<fs::path> UserStateFolder() {
#ifdef _WIN32
  return UserNoteFolder();  // Windows keeps both in the local application data
#else
  // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
  const fs::path state = EnvironmentPath("XDG_STATE_HOME", L"XDG_STATE_HOME");
  if (state.is_absolute()) return state / "vokil";
  const fs::path home = EnvironmentPath("HOME", L"HOME");
  if (home.is_absolute()) return home / ".local" / "state" / "vokil";
  return std::nullopt;
#endif
}

fs::path PlaceNoteFile(const fs::path& programDirectory,
                       const std::optional<fs::path>& userFolder) {
  const fs::path beside = JoinNoteFilePath(programDirectory);
  if (!userFolder || TakesNewFiles(programDirectory)) return beside;
  const fs::path own = JoinNoteFilePath(*userFolder);
  // The note's place is the user's folder now: when it cannot be made or written, the save
  // says so of that folder, not of the program's, which was never the note's to write.
  if (!MakePrivateFolders(*userFolder) || !TakesNewFiles(*userFolder)) return own;
  std::error_code error;
  // A note that came with the program (or was kept there before) is this user's first note.
  const fs::path ownForSystem = internal::SystemPath(own);
  const fs::path besideForSystem = internal::SystemPath(beside);
  if (!fs::exists(ownForSystem, error) && !error && fs::is_regular_file(besideForSystem, error)) {
    fs::copy_file(besideForSystem, ownForSystem, fs::copy_options::skip_existing, error);
  }
  return own;
}

fs::path NoteFilePath() {
  fs::path directory;
  try {
    directory = internal::ProgramDirectory();
  } catch (const internal::FileSystemError& failure) {
    NoteFileFailure details;
    details.problem = NoteFileProblem::kSystem;
    details.step = NoteFileStep::kFind;
    details.path = failure.step;
    details.systemError = failure.error;
    throw NoteFileError(std::move(details),
                        "Cannot find the program's own file (" + failure.step + "): " +
                            std::error_code(failure.error, std::generic_category()).message() +
                            ".");
  }
  return PlaceNoteFile(directory, UserNoteFolder());
}

}  // namespace vokil
