// One note per data file on Windows: named mutexes whose names come from the file's path and
// from its identity, and a registered message that asks the note holding it to come forward. The
// claim is on the file alone, so notes on other files in one folder never stand in each other's way
// here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/window/window_services.h"
#include "platform/win32/win32_handles.h"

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
  // Held for the rest of the run; the system drops them with the process.
  KernelHandle mutex_;          // the claim by the path
  KernelHandle identityMutex_;  // the claim by the file's identity, where it has one
  ::HWND window_ = nullptr;
};

// The key of a data file's claim by its path: FNV-1a (64 bits) of its full path's UTF-16 units,
// case folded as the file system compares names, so that every spelling of one path gives one
// key.
std::uint64_t ClaimKey(const std::filesystem::path& path);

// The key of a data file's claim by its identity: FNV-1a (64 bits) of the identity of the folder
// that holds the file that saves replace (volume serial number and file index) and of that
// file's name, case folded, so that every path to one file (another drive letter, a junction, a
// link) gives one key, before the file exists too. Nothing when the folder cannot be looked at.
[[nodiscard]] std::optional<std::uint64_t> IdentityClaimKey(const std::filesystem::path& path);

}  // namespace vokil
