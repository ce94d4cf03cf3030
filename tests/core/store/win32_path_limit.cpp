// Windows' limit on the length of a path, for the store's tests under Wine, which has none.
//
// Windows refuses a path of MAX_PATH (260) characters or more, its terminating null included,
// made absolute, unless it is in the "\\?\" form (or the program declares itself long-path
// aware and the system's setting allows it, which it does not by default). Wine takes a path of
// any length, so a step that hands the system a long path in the ordinary form would pass here
// and fail on Windows. The linker's --wrap, on the import entries of the file functions that the
// store calls (tests/core/store/CMakeLists.txt), puts these in front of them in the store's test
// program: each refuses such a path as Windows does, and otherwise calls the system's own.
#include <direct.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include <string_view>

namespace {

// Whether Windows, without long paths, would refuse `path`.
bool TooLong(LPCWSTR path) {
  if (path == nullptr) return false;
  const std::wstring_view text(path);
  if (text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) return false;
  // The size the full path needs, its terminating null included.
  return ::GetFullPathNameW(path, 0, nullptr, nullptr) > MAX_PATH;
}

BOOL Refused() {
  ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return FALSE;
}

}  // namespace

extern "C" {

// The system's functions, as the linker gives them under --wrap.
extern decltype(&::CreateFileW) __real___imp_CreateFileW;
extern decltype(&::GetFileAttributesW) __real___imp_GetFileAttributesW;
extern decltype(&::FindFirstFileW) __real___imp_FindFirstFileW;
extern decltype(&::MoveFileExW) __real___imp_MoveFileExW;
extern decltype(&::DeleteFileW) __real___imp_DeleteFileW;

static HANDLE WINAPI LimitedCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                        LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                        DWORD flags, HANDLE model) {
  if (TooLong(name)) {
    Refused();
    return INVALID_HANDLE_VALUE;
  }
  return __real___imp_CreateFileW(name, access, share, security, disposition, flags, model);
}

static DWORD WINAPI LimitedGetFileAttributesW(LPCWSTR name) {
  if (TooLong(name)) {
    Refused();
    return INVALID_FILE_ATTRIBUTES;
  }
  return __real___imp_GetFileAttributesW(name);
}

static HANDLE WINAPI LimitedFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  if (TooLong(pattern)) {
    Refused();
    return INVALID_HANDLE_VALUE;
  }
  return __real___imp_FindFirstFileW(pattern, found);
}

static BOOL WINAPI LimitedMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (TooLong(from) || TooLong(to)) return Refused();
  return __real___imp_MoveFileExW(from, to, flags);
}

static BOOL WINAPI LimitedDeleteFileW(LPCWSTR name) {
  if (TooLong(name)) return Refused();
  return __real___imp_DeleteFileW(name);
}

// The C runtime's calls that the standard library's files and std::filesystem make: each refuses
// such a path as the system's own call under it would.
extern decltype(&::_wfopen) __real___imp__wfopen;
extern decltype(&::_wmkdir) __real___imp__wmkdir;
extern decltype(&::_wstat64) __real___imp__wstat64;

static FILE* __cdecl LimitedWfopen(const wchar_t* name, const wchar_t* mode) {
  if (TooLong(name)) {
    errno = ENOENT;
    return nullptr;
  }
  return __real___imp__wfopen(name, mode);
}

static int __cdecl LimitedWmkdir(const wchar_t* name) {
  if (TooLong(name)) {
    errno = ENOENT;
    return -1;
  }
  return __real___imp__wmkdir(name);
}

static int __cdecl LimitedWstat64(const wchar_t* name, struct _stat64* status) {
  if (TooLong(name)) {
    errno = ENOENT;
    return -1;
  }
  return __real___imp__wstat64(name, status);
}

decltype(&::_wfopen) __wrap___imp__wfopen = LimitedWfopen;
decltype(&::_wmkdir) __wrap___imp__wmkdir = LimitedWmkdir;
decltype(&::_wstat64) __wrap___imp__wstat64 = LimitedWstat64;

// What the program's calls go through instead of the system's import entries.
decltype(&::CreateFileW) __wrap___imp_CreateFileW = LimitedCreateFileW;
decltype(&::GetFileAttributesW) __wrap___imp_GetFileAttributesW = LimitedGetFileAttributesW;
decltype(&::FindFirstFileW) __wrap___imp_FindFirstFileW = LimitedFindFirstFileW;
decltype(&::MoveFileExW) __wrap___imp_MoveFileExW = LimitedMoveFileExW;
decltype(&::DeleteFileW) __wrap___imp_DeleteFileW = LimitedDeleteFileW;

}  // extern "C"
