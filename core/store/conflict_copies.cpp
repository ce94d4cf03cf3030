/*
 * Finds the files in the data file's folder whose names mark them as conflict copies, and parts
 * those fit to read from those passed over with a reason. A survey resolves the data file's path,
 * lists that folder, tests each name against a table of patterns, sorts the matches and only then
 * checks the files themselves. Names are compared in the platform's native path characters.
 */
#include "core/store/conflict_copies.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "core/store/file_system.h"
#include "core/store/note_file.h"

namespace vokil {
namespace {

namespace fs = std::filesystem;
using Native = fs::path::string_type;

// Converts one character at a time, which is right for ASCII alone, also where native paths are
// wide.
Native NativeAscii(std::string_view ascii) { return Native(ascii.begin(), ascii.end()); }

// A conflict copy's name: the data file's stem, `opening`, something that holds `marker`
// (a date, a machine's or a person's name), `closing`, and the data file's extension.
struct ConflictPattern {
  std::string_view opening;
  std::string_view marker;
  std::string_view closing;
};

constexpr ConflictPattern kConflictPatterns[] = {
    {".sync-conflict-", "", ""},     // Syncthing: vokil.sync-conflict-DATE-TIME-ID.dat
    {" (", "conflicted copy", ")"},  // Dropbox, Nextcloud, ownCloud
    {" (SFConflict ", "", ")"},      // Seafile
    {"_conflict-", "", ""},          // ownCloud's older clients
};

bool Matches(const Native& name, const Native& stem, const Native& extension,
             const ConflictPattern& pattern) {
  const Native opening = stem + NativeAscii(pattern.opening);
  const Native closing = NativeAscii(pattern.closing) + extension;
  // For "vokil.dat" and Seafile's pattern, 18 characters of opening and 5 of closing need a name
  // of at least 24. This also keeps the subtractions below from wrapping.
  if (name.size() <= opening.size() + closing.size()) return false;  // something in between
  if (name.compare(0, opening.size(), opening) != 0) return false;
  if (name.compare(name.size() - closing.size(), closing.size(), closing) != 0) return false;
  const Native middle = name.substr(opening.size(), name.size() - opening.size() - closing.size());
  // An empty marker is found at once, so any middle will do.
  return middle.find(NativeAscii(pattern.marker)) != Native::npos;
}

}  // namespace

bool IsConflictCopyName(const fs::path& name, const fs::path& noteName) {
  const Native& shown = name.native();
  const Native stem = noteName.stem().native();
  const Native extension = noteName.extension().native();
  return std::any_of(std::begin(kConflictPatterns), std::end(kConflictPatterns),
                     [&](const ConflictPattern& p) { return Matches(shown, stem, extension, p); });
}

ConflictCopySurvey SurveyConflictCopies(const fs::path& path) {
  const fs::path target = ResolveNoteFile(path);
  std::vector<fs::path> named;
  std::error_code error;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // An error ends the loop but keeps the names already found.
  for (fs::directory_iterator it(internal::SystemPath(folder), error), end; !error && it != end;
       it.increment(error)) {
    const fs::path name = it->path().filename();
    if (IsConflictCopyName(name, target.filename())) named.push_back(folder / name);
  }
  // Directory order is unspecified; sorting here orders both lists.
  std::sort(named.begin(), named.end());
  ConflictCopySurvey survey;
  for (fs::path& copy : named) {
    try {
      internal::CheckUnlinkedFile(copy);
      // Moved only after the check passes, so the handler still has the path to report.
      survey.copies.push_back(std::move(copy));
    } catch (const internal::FileSystemError& failure) {
      NoteFileFailure skipped;
      skipped.problem = failure.problem;
      skipped.step = NoteFileStep::kRead;
      skipped.path = std::move(copy);
      skipped.systemError = failure.error;
      survey.skipped.push_back(std::move(skipped));
    }
  }
  return survey;
}

std::vector<fs::path> FindConflictCopies(const fs::path& path) {
  return SurveyConflictCopies(path).copies;
}

}  // namespace vokil
