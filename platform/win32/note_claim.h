// One note per data file on Windows: a named mutex whose name comes from the file's path, and a
// registered message that asks the note holding it to come forward. The claim is on the file
// alone, so notes on other files in one folder never stand in each other's way here.
#pragma once

#include "platform/win32/win32_handles.h"

#include <cstdint>
#include <filesystem>

#include "core/window/window_services.h"

namespace vokil {

class NoteClaim final {
 public:
  NoteClaim() = default;
  NoteClaim(const NoteClaim&) = delete;
  NoteClaim& operator=(const NoteClaim&) = delete;
  // Takes the mark off the window, which must still exist; the mutex goes with the process.
  ~NoteClaim();

  // Claims the data file at `path` for this process and marks `window` as its note.
  // HeldForThisFile when another note holds it; that note has then been asked to come forward.
  // Unavailable when the system gives no mutex. Never FolderHeldForAnotherFile.
  ClaimResult Claim(const std::filesystem::path& path, ::HWND window);

  // The message another start posts to a note to bring it forward; 0 when none is registered.
  static UINT ComeForwardMessage();

 private:
  KernelHandle mutex_;  // held for the rest of the run; the system drops it with the process
  ::HWND window_ = nullptr;
};

// The key of a data file's claim: FNV-1a (64 bits) of its full path's UTF-16 units, case
// folded as the file system compares names, so that every spelling of one file gives one key.
std::uint64_t ClaimKey(const std::filesystem::path& path);

}  // namespace vokil
