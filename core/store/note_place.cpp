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
  const fs::path probe = folder / name;
  bool made = false;
  {
    std::ofstream file(probe, std::ios::out | std::ios::binary);
    made = file.is_open();
  }
  std::error_code error;
  if (made) fs::remove(probe, error);
  return made;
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
  const fs::path local = EnvironmentPath("LOCALAPPDATA", L"LOCALAPPDATA");
  if (local.is_absolute()) return local / "vokil";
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

fs::path PlaceNoteFile(const fs::path& programDirectory,
                       const std::optional<fs::path>& userFolder) {
  const fs::path beside = JoinNoteFilePath(programDirectory);
  if (!userFolder || TakesNewFiles(programDirectory)) return beside;
  std::error_code error;
  fs::create_directories(*userFolder, error);
  if (error || !TakesNewFiles(*userFolder)) return beside;  // the save says why it cannot
  const fs::path own = JoinNoteFilePath(*userFolder);
  // A note that came with the program (or was kept there before) is this user's first note.
  if (!fs::exists(own, error) && !error && fs::is_regular_file(beside, error)) {
    fs::copy_file(beside, own, fs::copy_options::skip_existing, error);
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
