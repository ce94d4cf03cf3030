#include "platform/win32/note_claim.h"

#include <cstdio>
#include <string>

#include "platform/win32/long_path.h"

namespace vokil {
namespace {

// The window property that carries a note's claim key, for a later start to find it by.
constexpr wchar_t kClaimProperty[] = L"vokil.NoteClaim";

// The path in one spelling: full as the system makes a path full (backslashes, "." and ".."
// resolved), without the "\\?\" prefix that a resolved path may carry ("\\?\UNC\server\share"
// becomes "\\server\share"), so that a path given with it and without it claim the same file.
std::wstring PlainFullPath(const std::filesystem::path& path) {
  return internal::WithoutLongPrefix(internal::ExtendedLengthPath(path));
}

// The first note window whose claim key is `key`, or null.
::HWND FindNote(std::uint64_t key, const wchar_t* className) {
  ::HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, className, nullptr)) != nullptr) {
    const auto value = reinterpret_cast<std::uintptr_t>(::GetPropW(window, kClaimProperty));
    if (value == static_cast<std::uintptr_t>(key)) return window;
  }
  return nullptr;
}

std::wstring ClassNameOf(::HWND window) {
  wchar_t name[256];
  const int length = ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace

std::uint64_t ClaimKey(const std::filesystem::path& path) {
  std::wstring text = PlainFullPath(path);
  // Upper case as NTFS compares names; any length, so no buffer of its own.
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t unit : text) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 1099511628211ull;
  }
  // A zero key would match every window without the property.
  return hash != 0 ? hash : 1;
}

NoteClaim::~NoteClaim() {
  if (window_ && ::IsWindow(window_)) ::RemovePropW(window_, kClaimProperty);
}

UINT NoteClaim::ComeForwardMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"vokil.ComeForward");
  return message;
}

ClaimResult NoteClaim::Claim(const std::filesystem::path& path, ::HWND window) {
  const std::uint64_t key = ClaimKey(path);
  wchar_t name[64];
  // The session's namespace: notes of one user's desktop meet here, and no rights are needed.
  std::swprintf(name, std::size(name), L"Local\\vokil-note-%016llx",
                static_cast<unsigned long long>(key));
  KernelHandle mutex(::CreateMutexW(nullptr, FALSE, name));
  const DWORD error = ::GetLastError();
  if (!mutex) {
    // A name held by something that is not a mutex, or no rights to it: no claim to be had.
    return ClaimResult::Unavailable;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    if (const ::HWND other = FindNote(key, ClassNameOf(window).c_str())) {
      // This start is the foreground process the user just launched; it may hand the
      // foreground on, which the note needs to come forward.
      DWORD process = 0;
      ::GetWindowThreadProcessId(other, &process);
      ::AllowSetForegroundWindow(process);
      ::PostMessageW(other, ComeForwardMessage(), 0, 0);
    }
    return ClaimResult::HeldForThisFile;
  }
  mutex_ = std::move(mutex);
  window_ = window;
  ::SetPropW(window_, kClaimProperty, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(key)));
  return ClaimResult::Claimed;
}

}  // namespace vokil
