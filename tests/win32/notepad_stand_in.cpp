// A stand-in for Notepad in a test's Wine prefix: it records the command line it was started
// with, as Windows passed it, and ends. Wine's own notepad takes the rest of its command line as
// one file name whether it was quoted or not, so only the line itself shows how the note quoted
// its data file's path.
//
// The line goes, in UTF-8, to "notepad-command-line.txt" beside the stand-in's own file; it is
// written to a temporary file first and renamed, so that a reader finds it whole or not at all.
#include <windows.h>

#include <string>

namespace {

std::wstring OwnFolder() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::string Utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

bool WriteWhole(const std::wstring& path, const std::string& content) {
  const std::wstring temporary = path + L".tmp";
  HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool wrote =
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
      written == content.size();
  ::CloseHandle(file);
  return wrote && ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

// A program without a console, as Notepad is: no console window comes with it.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring folder = OwnFolder();
  if (folder.empty()) return 2;
  return WriteWhole(folder + L"notepad-command-line.txt", Utf8(::GetCommandLineW())) ? 0 : 1;
}
