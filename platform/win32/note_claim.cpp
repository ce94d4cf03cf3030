#include "platform/win32/note_claim.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "core/store/note_file.h"
#include "platform/win32/long_path.h"

namespace vokil {
namespace {

// The window property that carries a note's claim key, for a later start to find it by.
constexpr wchar_t kClaimProperty[] = L"vokil.NoteClaim";
// The window property that carries the key of a note's claim by the file's identity.
constexpr wchar_t kIdentityProperty[] = L"vokil.NoteClaim.Identity";

// The path in one spelling: full as the system makes a path full (backslashes, "." and ".."
// resolved), without the "\\?\" prefix that a resolved path may carry ("\\?\UNC\server\share"
// becomes "\\server\share"), so that a path given with it and without it claim the same file.
std::wstring PlainFullPath(const std::filesystem::path& path) {
  return internal::WithoutLongPrefix(internal::ExtendedLengthPath(path));
}

// The first note window whose claim key in `property` is `key`, or null.
::HWND FindNote(const wchar_t* property, std::uint64_t key, const wchar_t* className) {
  ::HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, className, nullptr)) != nullptr) {
    const auto value = reinterpret_cast<std::uintptr_t>(::GetPropW(window, property));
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

namespace {

constexpr std::uint64_t kFnvStart = 14695981039346656037ull;

// FNV-1a (64 bits) over each byte of `unit`, the lowest first.
template <typename Unit>
void Hash(std::uint64_t* hash, Unit unit) {
  for (std::size_t byte = 0; byte < sizeof unit; ++byte) {
    *hash ^= (static_cast<std::uint64_t>(unit) >> (8 * byte)) & 0xFF;
    *hash *= 1099511628211ull;
  }
}

// A name upper-cased as NTFS compares names; any length, so no buffer of its own.
std::wstring Folded(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// A zero key would match every window without the property.
std::uint64_t NonZero(std::uint64_t hash) { return hash != 0 ? hash : 1; }

// The mutex of the claim `key` in the session's namespace, where the notes of one user's desktop
// meet and no rights are needed; `held` says whether another note made it first. Null when the
// name is held by something that is not a mutex, or there are no rights to it.
KernelHandle ClaimMutex(std::uint64_t key, bool* held) {
  wchar_t name[64];
  std::swprintf(name, std::size(name), L"Local\\vokil-note-%016llx",
                static_cast<unsigned long long>(key));
  KernelHandle mutex(::CreateMutexW(nullptr, FALSE, name));
  *held = mutex && ::GetLastError() == ERROR_ALREADY_EXISTS;
  return mutex;
}

void SetKey(::HWND window, const wchar_t* property, std::uint64_t key) {
  ::SetPropW(window, property, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(key)));
}

}  // namespace

std::uint64_t ClaimKey(const std::filesystem::path& path) {
  std::uint64_t hash = kFnvStart;
  for (const wchar_t unit : Folded(PlainFullPath(path))) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 1099511628211ull;
  }
  return NonZero(hash);
}

std::optional<std::uint64_t> IdentityClaimKey(const std::filesystem::path& path) {
  // The file that saves replace, by the folder that holds it and its name there: the folder's
  // identity is the same however a path reaches it, and the file's own number would change with
  // each save, which renames a new file over the old one.
  const std::filesystem::path target = ResolveNoteFile(path);
  const std::optional<NoteFolderIdentity> folder = IdentifyNoteFolder(target);
  if (!folder) return std::nullopt;
  std::uint64_t hash = kFnvStart;
  Hash(&hash, std::uint8_t{'I'});  // never the same as a path's key by chance of the layout
  Hash(&hash, folder->volume);
  Hash(&hash, folder->index);
  for (const wchar_t unit : Folded(target.filename().native())) Hash(&hash, unit);
  return NonZero(hash);
}

NoteClaim::~NoteClaim() {
  if (window_ && ::IsWindow(window_)) {
    ::RemovePropW(window_, kClaimProperty);
    ::RemovePropW(window_, kIdentityProperty);
  }
}

UINT NoteClaim::ComeForwardMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"vokil.ComeForward");
  return message;
}

ClaimResult NoteClaim::Claim(const std::filesystem::path& path, ::HWND window) {
  // Two claims: by the path, which stays the note's while its folder is replaced under it, and
  // by the file's identity, which every other path to the same file meets.
  const std::uint64_t pathKey = ClaimKey(path);
  const std::optional<std::uint64_t> identityKey = IdentityClaimKey(path);
  bool pathHeld = false, identityHeld = false;
  KernelHandle byPath = ClaimMutex(pathKey, &pathHeld);
  KernelHandle byIdentity;
  if (identityKey) byIdentity = ClaimMutex(*identityKey, &identityHeld);
  if (!byPath || (identityKey && !byIdentity)) return ClaimResult::Unavailable;
  if (pathHeld || identityHeld) {
    const std::wstring className = ClassNameOf(window);
    ::HWND other = pathHeld ? FindNote(kClaimProperty, pathKey, className.c_str()) : nullptr;
    if (!other && identityHeld) {
      other = FindNote(kIdentityProperty, *identityKey, className.c_str());
    }
    if (other) {
      // This start is the foreground process the user just launched; it may hand the
      // foreground on, which the note needs to come forward.
      DWORD process = 0;
      ::GetWindowThreadProcessId(other, &process);
      ::AllowSetForegroundWindow(process);
      ::PostMessageW(other, ComeForwardMessage(), 0, 0);
    }
    return ClaimResult::HeldForThisFile;
  }
  mutex_ = std::move(byPath);
  identityMutex_ = std::move(byIdentity);
  window_ = window;
  SetKey(window_, kClaimProperty, pathKey);
  if (identityKey) SetKey(window_, kIdentityProperty, *identityKey);
  return ClaimResult::Claimed;
}

}  // namespace vokil
