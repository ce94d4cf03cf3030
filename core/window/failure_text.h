// What the note tells the user, in Japanese, when its data file cannot be read or written: what
// happened, where, and what would be right. Standard error keeps the store's English line.
#pragma once

#include <cstddef>
#include <string>

#include "core/store/note_file.h"

namespace vokil {

// What went wrong, in a few sentences: the file, the line and field, what was found there and
// what belongs there, or the system's refusal in plain words.
std::u16string DescribeFailure(const NoteFileFailure& failure);

// What the note says of a name beside the data file that looks like a sync tool's conflict
// copy but is not read (SurveyConflictCopies's `skipped`): its path, and why.
std::u16string DescribeSkippedConflictCopy(const NoteFileFailure& skipped);

// What the note says when copies it kept aside stay beyond the cap of their kind (kept_copies.h's
// `pilingUp`, `beyond` of them) because they hold words that neither the note nor the data file
// still holds.
std::u16string DescribeKeptCopiesPilingUp(std::size_t beyond);

// The system's refusal (an errno value) in plain words.
std::u16string DescribeSystemError(int error);

}  // namespace vokil
