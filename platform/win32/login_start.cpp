#include "platform/win32/login_start.h"

#include <windows.h>

#include <string>

#include "core/window/login_start.h"
#include "core/window/text_format.h"
#include "platform/win32/win32_text.h"

namespace vokil {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring ValueName() { return std::wstring(kLoginStartName.begin(), kLoginStartName.end()); }

// This program's full path, as the system started it.
std::wstring ThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: try again with room for more
  }
}

std::u16string Failed(LSTATUS status) {
  const std::u16string where = u"HKEY_CURRENT_USER\\" + FromWide(kRunKey) + u" (" +
                               Number(static_cast<std::int64_t>(status)) + u")";
  return LoginStartFailedText(where);
}

}  // namespace

bool StartsAtLogin() {
  DWORD bytes = 0;
  const std::wstring name = ValueName();
  if (::RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS) {
    return false;
  }
  std::wstring command(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = DWORD(command.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr,
                     command.data(), &bytes) != ERROR_SUCCESS) {
    return false;
  }
  command.resize(::wcslen(command.c_str()));
  const std::wstring started = ToWide(RunCommandProgram(FromWide(command)));
  const std::wstring program = ThisProgram();
  // Windows' paths compare without case, as the file system finds them.
  return !program.empty() &&
         ::CompareStringOrdinal(started.c_str(), int(started.size()), program.c_str(),
                                int(program.size()), TRUE) == CSTR_EQUAL;
}

std::optional<std::u16string> SetStartAtLogin(bool on) {
  const std::wstring name = ValueName();
  HKEY key = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return Failed(status);
  if (on) {
    const std::wstring command = ToWide(RunCommand(FromWide(ThisProgram())));
    status = ::RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(command.c_str()),
                              DWORD((command.size() + 1) * sizeof(wchar_t)));
  } else {
    status = ::RegDeleteValueW(key, name.c_str());
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;  // off already
  }
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Failed(status);
  return std::nullopt;
}

}  // namespace vokil
