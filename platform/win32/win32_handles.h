// Owners for the few Win32 resources the backend holds, each released once at the end of its
// owner's life.
#pragma once

#include <windows.h>

#include <utility>

// Win32's own types are written ::HWND and ::POINT here and beside it: the window logic's
// interface has names of its own for them in namespace vokil.

namespace vokil {

// A handle closed by `Close` when its owner goes; `Invalid` is the value that holds nothing.
template <typename Handle, auto Close, Handle Invalid = Handle{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Invalid; }
  Handle release() { return std::exchange(handle_, Invalid); }
  void reset(Handle handle = Invalid) {
    if (handle_ != Invalid) Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Invalid;
};

inline void CloseKernelHandle(HANDLE handle) { ::CloseHandle(handle); }
inline void DeleteFont(HFONT font) { ::DeleteObject(font); }
inline void CloseChangeNotification(HANDLE handle) { ::FindCloseChangeNotification(handle); }
inline void DestroyWindowHandle(::HWND window) { ::DestroyWindow(window); }

using KernelHandle = UniqueHandle<HANDLE, CloseKernelHandle>;
using FontHandle = UniqueHandle<HFONT, DeleteFont>;
using WindowHandle = UniqueHandle<::HWND, DestroyWindowHandle>;
// FindFirstChangeNotificationW's handle; its INVALID_HANDLE_VALUE is stored as null.
using ChangeHandle = UniqueHandle<HANDLE, CloseChangeNotification>;

inline void CloseSearch(HANDLE handle) { ::FindClose(handle); }
// FindFirstFileW's search; its INVALID_HANDLE_VALUE is stored as null (OwnSearch).
using SearchHandle = UniqueHandle<HANDLE, CloseSearch>;

// CreateFileW's handle, whose failure is INVALID_HANDLE_VALUE rather than null: held as null, so
// that one owner serves every kernel handle.
inline KernelHandle OwnFile(HANDLE handle) {
  return KernelHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

inline SearchHandle OwnSearch(HANDLE handle) {
  return SearchHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Closes `handle` now; false when closing reported a failure (a write-back that failed, say).
inline bool CloseNow(KernelHandle& handle) { return ::CloseHandle(handle.release()) != 0; }

}  // namespace vokil
