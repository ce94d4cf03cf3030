// The window services on the Win32 API. Geometry crosses the interface in twips of the outer
// frame, 15 to a device-independent pixel (a pixel at 96 dots per inch): the program is aware of
// each monitor's density, so the window's own DPI turns those pixels into the device's. Text
// crosses it as UTF-16, which is what the wide API takes.
#include "platform/win32/win32_window_services.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window/file_watch.h"
#include "core/window/note_messages.h"
#include "core/window/settle_schedule.h"
#include "core/window/user_changes.h"
#include "core/window/window_title.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/long_path.h"
#include "platform/win32/note_claim.h"
#include "platform/win32/resources.h"
#include "platform/win32/text_area.h"
#include "platform/win32/win32_text.h"

namespace vokil {
namespace {

constexpr wchar_t kClassName[] = L"vokil.Form1";
constexpr int kTextId = 1;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

// The window's timers.
enum TimerId : UINT_PTR {
  kTimer1 = 1,     // Timer1
  kSettle,         // the user's changes settle (see SettleSchedule)
  kFileQuiet,      // the data file's folder has been quiet for a moment
  kNoticeExpiry,   // the typing limit's notice in the title goes
  kRecheck,        // the moment the note asked to look again
};
// Posted to itself: the normal frame asked for while minimized is applied now.
constexpr UINT kApplyNormalFrame = WM_APP + 1;

// The user32 routines of Windows 10 that know a window's own density, looked up at run time so
// that the program also starts on older systems, where everything is at the system's DPI.
template <typename Function>
Function User32Function(const char* name) {
  const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function>(
                      reinterpret_cast<void (*)()>(::GetProcAddress(user32, name)))
                : nullptr;
}

UINT DpiOf(::HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(::HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow && window) {
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// Grows a client rectangle into its window's frame at `dpi`.
void AddFrame(RECT* rect, UINT dpi) {
  using AdjustFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustFunction>("AdjustWindowRectExForDpi");
  if (adjustForDpi && adjustForDpi(rect, kStyle, FALSE, kExStyle, dpi)) return;
  ::AdjustWindowRectEx(rect, kStyle, FALSE, kExStyle);
}

// This thread's input attached to the thread of `window` (the foreground window) for as long as
// it lives, so that the two share the keyboard state and the focus; nothing when `window` is
// null or this thread's own.
class InputAttachment final {
 public:
  explicit InputAttachment(::HWND window)
      : own_(::GetCurrentThreadId()),
        other_(window ? ::GetWindowThreadProcessId(window, nullptr) : 0),
        attached_(other_ != 0 && other_ != own_ && ::AttachThreadInput(own_, other_, TRUE)) {}
  InputAttachment(const InputAttachment&) = delete;
  InputAttachment& operator=(const InputAttachment&) = delete;
  ~InputAttachment() {
    if (attached_) ::AttachThreadInput(own_, other_, FALSE);
  }

 private:
  DWORD own_;
  DWORD other_;
  bool attached_;
};

// The window class, registered for as long as the services live.
class WindowClass final {
 public:
  WindowClass(HINSTANCE instance, WNDPROC procedure) : instance_(instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(VOKIL_ICON), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(VOKIL_ICON), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    registered_ = ::RegisterClassExW(&windowClass) != 0;
  }
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  ~WindowClass() {
    if (registered_) ::UnregisterClassW(kClassName, instance_);
  }

 private:
  HINSTANCE instance_;
  bool registered_ = false;
};

class Win32WindowServices final : public WindowServices {
 public:
  Win32WindowServices(HINSTANCE instance, int showCommand)
      : showCommand_(showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand),
        class_(instance, WindowProc) {
    // Version 6 of the common controls, which the manifest asks for: balloon tips on the text
    // area and task dialogs.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    window_.reset(::CreateWindowExW(kExStyle, kClassName, L"", kStyle, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                    instance, this));
    if (!window_) return;
    text_ = std::make_unique<TextArea>(window_.get(), instance, kTextId);
    text_->SetDpi(DpiOf(window_.get()));
    // A font size the user chose changes the note as the text does.
    text_->fontSizeChanged = [this] { UserChanged(); };
    text_->showNotice = [this](const std::u16string& message) { ShowLimitNotice(message); };
    text_->menuChosen = [this](NoteMenuEntry entry) {
      if (events_) events_->MenuChosen(entry);
    };
    text_->selectionReplaced = [this](std::uint64_t selected, std::uint64_t total) {
      if (events_) events_->SelectionAboutToBeReplaced(selected, total);
    };
  }

  ~Win32WindowServices() override {
    events_ = nullptr;
    // The window's last messages, while it is destroyed, find no services to call.
    if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  }

  int Run(WindowEvents& events) override {
    if (!window_ || !text_ || !text_->Handle()) return 1;
    events_ = &events;
    events.Load();
    if (loopEnds_) {
      events_ = nullptr;
      return quitStatus_.value_or(0);
    }
    text_->ShowFont();  // once, with the size and family that the start settled on
    if (!::IsWindowVisible(window_.get())) ::ShowWindow(window_.get(), showCommand_);
    ::UpdateWindow(window_.get());
    // From here on, what moves or changes the note can be the user's doing.
    changes_.Shown();
    ::GetWindowRect(window_.get(), &lastFrame_);
    events.Resize();
    RunLoop();
    events_ = nullptr;
    return quitStatus_.value_or(0);
  }

  void Quit(int status) override {
    quitStatus_ = status;
    // Asked while the session is ending: the loop ends when the session does, and goes on if
    // the end is called off.
    if (inQueryEndSession_) return;
    loopEnds_ = true;
    if (window_) ::PostMessageW(window_.get(), WM_NULL, 0, 0);  // wakes the loop
  }

  ClaimResult ClaimNoteFile(const std::filesystem::path& path, ClaimHolder&) override {
    if (!window_) return ClaimResult::Unavailable;
    return claim_.Claim(path, window_.get());
  }

  bool WatchNoteFile(const std::filesystem::path& path) override {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = L".";
    // The folder, not the file: a save replaces the file by renaming another over it.
    const HANDLE change = ::FindFirstChangeNotificationW(
        internal::ExtendedLengthPath(folder).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    watch_.reset(change == INVALID_HANDLE_VALUE ? nullptr : change);
    return watch_.get() != nullptr;
  }

  void SetRecheckDelay(int milliseconds) override {
    if (!window_) return;
    if (milliseconds < 0) {
      ::KillTimer(window_.get(), kRecheck);
      return;
    }
    // Setting the timer again replaces the one pending.
    ::SetTimer(window_.get(), kRecheck, static_cast<UINT>(milliseconds), nullptr);
  }

  void SetSettleDelay(int quiet, int longest) override {
    settle_.SetDelays(quiet, longest);
  }

  void SetCaption(const std::u16string& caption) override {
    caption_ = caption;
    ShowTitle();
  }
  void SetCaptionNotice(const std::u16string& notice) override {
    notice_ = notice;
    ShowTitle();
  }

  void SetClientGeometry(float left, float top, float width, float height) override {
    RECT frame{ToDevice(TwipsToPixels(left)), ToDevice(TwipsToPixels(top)), 0, 0};
    frame.right = frame.left + ToDevice(TwipsToPixels(width));
    frame.bottom = frame.top + ToDevice(TwipsToPixels(height));
    AddFrame(&frame, Dpi());
    SetNormalFrame(frame);
  }

  float Left() const override { return Twips(NormalFrame().left); }
  float Top() const override { return Twips(NormalFrame().top); }
  float Width() const override {
    const RECT frame = NormalFrame();
    return Twips(frame.right - frame.left);
  }
  float Height() const override {
    const RECT frame = NormalFrame();
    return Twips(frame.bottom - frame.top);
  }

  void SetLeft(float twips) override {
    RECT frame = NormalFrame();
    ::OffsetRect(&frame, ToDevice(TwipsToPixels(twips)) - frame.left, 0);
    SetNormalFrame(frame);
  }
  void SetTop(float twips) override {
    RECT frame = NormalFrame();
    ::OffsetRect(&frame, 0, ToDevice(TwipsToPixels(twips)) - frame.top);
    SetNormalFrame(frame);
  }
  void SetWidth(float twips) override {
    RECT frame = NormalFrame();
    frame.right = frame.left + ToDevice(TwipsToPixels(twips));
    SetNormalFrame(frame);
  }
  void SetHeight(float twips) override {
    RECT frame = NormalFrame();
    frame.bottom = frame.top + ToDevice(TwipsToPixels(twips));
    SetNormalFrame(frame);
  }

  int ClientWidth() const override {
    RECT client{};
    ::GetClientRect(window_.get(), &client);
    return ToPixels(client.right - client.left);
  }
  int ClientHeight() const override {
    RECT client{};
    ::GetClientRect(window_.get(), &client);
    return ToPixels(client.bottom - client.top);
  }

  WindowState State() const override {
    if (::IsIconic(window_.get())) return WindowState::Minimized;
    if (::IsZoomed(window_.get())) return WindowState::Maximized;
    return WindowState::Normal;
  }

  void SetStateNormal() override {
    if (State() == WindowState::Normal) return;
    // SW_SHOWNORMAL, not SW_RESTORE: a note minimized from the maximized state comes back to
    // its normal size too.
    OwnMove([&] { ::ShowWindow(window_.get(), SW_SHOWNORMAL); });
  }

  HWND Handle() const override { return reinterpret_cast<std::uintptr_t>(window_.get()); }

  std::vector<ScreenArea> Screens() const override {
    struct Found {
      RECT work;
      bool primary;
    };
    std::vector<Found> found;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
          MONITORINFO info{};
          info.cbSize = sizeof info;
          if (::GetMonitorInfoW(monitor, &info)) {
            reinterpret_cast<std::vector<Found>*>(list)->push_back(
                {info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    // The primary screen first, as the callers expect.
    std::stable_partition(found.begin(), found.end(), [](const Found& f) { return f.primary; });
    std::vector<ScreenArea> areas;
    // The work area: a note brought back onto a screen lands beside the task bar, not under it.
    for (const Found& f : found) {
      areas.push_back({ToPixels(f.work.left), ToPixels(f.work.top),
                       ToPixels(f.work.right - f.work.left), ToPixels(f.work.bottom - f.work.top)});
    }
    return areas;
  }

  void SetTextWidth(int pixels) override {
    textSize_.cx = ToDevice(pixels);
    PlaceText();
  }
  void SetTextHeight(int pixels) override {
    textSize_.cy = ToDevice(pixels);
    PlaceText();
  }

  // In one piece: the control gives its text only whole.
  void ReadText(const std::function<void(std::u16string_view)>& take) const override {
    take(text_ ? text_->Text() : std::u16string());
  }
  // The edit control takes its text up to the first NUL, and shows no more of it.
  bool SetText(std::u16string text) override {
    if (!text_) return false;
    const UserChanges::Own own(changes_);
    text_->SetText(text);
    return text.find(u'\0') == std::u16string::npos;
  }
  bool ApplyTextEdits(const std::vector<TextEdit>& edits) override {
    if (!text_) return false;
    const UserChanges::Own own(changes_);
    return text_->ApplyEdits(edits);
  }
  void SetFontName(const std::u16string& family) override {
    if (text_) text_->SetFontName(family);
  }
  double FontSize() const override { return text_ ? text_->FontSize() : 0.0; }
  void SetFontSize(float points) override {
    if (text_) text_->SetFontSize(points);
  }

  // Windows lets a program take the foreground only when it received the last input (else the
  // task bar button just flashes); the pointer in the corner is the user's request, but its input
  // went to the program under it. Attached to that program's input thread for the switch, the
  // note shares its input state and may take the foreground.
  void SetFocus() override {
    if (!text_) return;
    const ::HWND foreground = ::GetForegroundWindow();
    if (foreground != window_.get()) {
      const InputAttachment attached(foreground);
      ::SetForegroundWindow(window_.get());
    }
    if (::GetFocus() != text_->Handle()) ::SetFocus(text_->Handle());
  }
  bool IsForeground() const override { return window_ && ::GetForegroundWindow() == window_.get(); }

  void SetTimerInterval(int milliseconds) override {
    timerInterval_ = static_cast<UINT>(std::max(USER_TIMER_MINIMUM, milliseconds));
    if (timerEnabled_) ::SetTimer(window_.get(), kTimer1, timerInterval_, nullptr);
  }
  void EnableTimer() override {
    timerEnabled_ = ::SetTimer(window_.get(), kTimer1, timerInterval_, nullptr) != 0;
  }
  void DisableTimer() override {
    ::KillTimer(window_.get(), kTimer1);
    timerEnabled_ = false;
  }

  std::int32_t GetCursorPos(POINT* point) override {
    ::POINT position{};
    if (!point || !::GetCursorPos(&position)) return 0;
    point->x = ToPixels(position.x);
    point->y = ToPixels(position.y);
    return 1;
  }

  std::int32_t SetWindowPos(HWND window, std::int32_t insertAfter, std::int32_t x, std::int32_t y,
                            std::int32_t cx, std::int32_t cy, std::uint32_t flags) override {
    const auto target = reinterpret_cast<::HWND>(window);
    // HWND_TOPMOST (-1), HWND_NOTOPMOST (-2), HWND_TOP (0) and HWND_BOTTOM (1) are handles
    // made of those numbers; any other number leaves the order as it is.
    UINT native = flags;
    const bool known = insertAfter == HwndTopmost || insertAfter == HwndNoTopmost ||
                       insertAfter == 0 || insertAfter == 1;
    if (!known) native |= SWP_NOZORDER;
    const auto after =
        known ? reinterpret_cast<::HWND>(static_cast<LONG_PTR>(insertAfter)) : nullptr;
    const RECT frame{ToDevice(x), ToDevice(y), ToDevice(x) + ToDevice(cx),
                     ToDevice(y) + ToDevice(cy)};
    if ((flags & SwpShowWindow) && target == window_.get() && text_) text_->ShowFont();
    BOOL done = FALSE;
    if (target == window_.get() && State() != WindowState::Normal) {
      // The rectangle is the normal window's; the minimized or maximized one stays as it is.
      OwnMove([&] {
        done = ::SetWindowPos(target, after, 0, 0, 0, 0, native | SWP_NOMOVE | SWP_NOSIZE);
      });
      SetNormalFrame(frame);
      return done ? 1 : 0;
    }
    OwnMove([&] {
      done = ::SetWindowPos(target, after, frame.left, frame.top, frame.right - frame.left,
                            frame.bottom - frame.top, native);
    });
    return done ? 1 : 0;
  }

  void ShowFailure(const std::u16string& message) override {
    ShowFailureDialog(DialogOwner(), caption_, message);
  }
  SaveFailureChoice AskAfterFailedSave(const std::u16string& message) override {
    return AskSaveFailureDialog(DialogOwner(), caption_, message);
  }
  ReadFailureChoice AskAfterFailedRead(const std::u16string& message) override {
    return AskReadFailureDialog(DialogOwner(), caption_, message);
  }
  // In the note's own notice, where the typing limit's shows; the title keeps the caption and
  // the notices that last (a failing save, a file that does not read).
  void ShowNotice(const std::u16string& message) override {
    if (text_) text_->TellInNote(message, false);
  }

  void ShowInformation(const std::u16string& message) override {
    ShowInformationDialog(DialogOwner(), caption_, message);
  }
  void ShowAbout(const std::u16string& text) override { ShowAboutDialog(DialogOwner(), text); }

  std::optional<std::size_t> ChooseVersion(
      const std::vector<VersionRow>& rows,
      const std::function<std::u16string(std::size_t)>& textOf) override {
    return ChooseVersionDialog(DialogOwner(), rows, textOf);
  }
  // Notepad, by its full path in the system folder, with the file as one quoted argument: a
  // Windows path holds no double quote, so the quotes always enclose it whole. A path longer
  // than MAX_PATH goes in the extended-length form, as the store's own steps hand it over.
  bool OpenInTextEditor(const std::filesystem::path& file) override {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size()) return false;
    folder.resize(length);
    const std::wstring program = folder + L"\\notepad.exe";
    std::wstring line = L"notepad.exe \"" + internal::PathForProgram(file) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &started)) {
      return false;
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return true;
  }

 private:
  static LRESULT CALLBACK WindowProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32WindowServices*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(window, message, wParam, lParam);
  }

  LRESULT OnMessage(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == NoteClaim::ComeForwardMessage() && message != 0) {
      ComeForward();
      return 0;
    }
    switch (message) {
      case kApplyNormalFrame:
        if (State() == WindowState::Normal) ApplyPendingNormalFrame();
        return 0;
      case WM_SIZE:
        // After the restore is over, desktop's own moves included.
        if (wParam == SIZE_RESTORED && pendingNormal_) {
          ::PostMessageW(window, kApplyNormalFrame, 0, 0);
        }
        if (events_) events_->Resize();
        return 0;
      case WM_WINDOWPOSCHANGED: {
        // The default handling sends WM_SIZE and WM_MOVE.
        const LRESULT result = ::DefWindowProcW(window, message, wParam, lParam);
        if (!inSizeMove_) FrameMaybeChanged();
        return result;
      }
      case WM_ENTERSIZEMOVE:
        inSizeMove_ = true;
        return 0;
      case WM_EXITSIZEMOVE:
        inSizeMove_ = false;
        FrameMaybeChanged();
        return 0;
      case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        if (text_) text_->SetDpi(HIWORD(wParam));
        OwnMove([&] {
          ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        });
        return 0;
      }
      case WM_SETFOCUS:
        if (text_) ::SetFocus(text_->Handle());
        return 0;
      case WM_COMMAND:
        if (LOWORD(wParam) == kTextId && text_) {
          if (HIWORD(wParam) == EN_CHANGE) UserChanged();
          if (HIWORD(wParam) == EN_MAXTEXT) text_->MaxTextReached();
          return 0;
        }
        break;
      case WM_TIMER:
        OnTimer(wParam);
        return 0;
      case WM_CLOSE:
        OnClose();
        return 0;
      case WM_QUERYENDSESSION:
        return OnQueryEndSession();
      case WM_ENDSESSION:
        OnEndSession(wParam != FALSE);
        return 0;
      default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  void OnTimer(WPARAM id) {
    switch (id) {
      case kTimer1:
        if (events_) events_->Timer();
        break;
      case kSettle:
        ::KillTimer(window_.get(), kSettle);
        settle_.EndRun();
        if (events_) events_->Settled();
        break;
      case kFileQuiet:
        ::KillTimer(window_.get(), kFileQuiet);
        if (events_) events_->NoteFileChanged();
        break;
      case kNoticeExpiry:
        ShowLimitNotice(u"");
        break;
      case kRecheck:
        ::KillTimer(window_.get(), kRecheck);
        if (events_) events_->Recheck();
        break;
      default:
        break;
    }
  }

  void OnClose() {
    // The session's end has saved the note already; it is not saved twice.
    if (!sessionEnding_ && events_ && events_->Unload() == CloseAnswer::KeepOpen) return;
    if (!quitStatus_) quitStatus_ = 0;
    loopEnds_ = true;
    ::ShowWindow(window_.get(), SW_HIDE);  // gone for the user at once
  }

  // Windows asks whether the session may end: the note is saved now and the answer is yes.
  LRESULT OnQueryEndSession() {
    if (sessionEnding_ || !events_) return TRUE;
    inQueryEndSession_ = true;
    events_->EndSession();
    inQueryEndSession_ = false;
    if (events_->UnsavedAtEnd()) {
      // The text could not be saved: Windows shows the reason and lets the user cancel the end
      // (the text also went to an emergency copy), and the note goes on meanwhile.
      ::ShutdownBlockReasonCreate(window_.get(), ToWide(kUnsavedAtEndReason).c_str());
      quitStatus_.reset();
      return FALSE;
    }
    ::ShutdownBlockReasonDestroy(window_.get());
    sessionEnding_ = true;
    return TRUE;
  }

  void OnEndSession(bool ending) {
    if (!ending) {
      // Called off: the note goes on, saved.
      sessionEnding_ = false;
      quitStatus_.reset();
      return;
    }
    if (!sessionEnding_ && events_) {
      inQueryEndSession_ = true;
      events_->EndSession();
      inQueryEndSession_ = false;
    }
    sessionEnding_ = true;
    // The process may be ended at any moment after this returns: the loop ends here.
    loopEnds_ = true;
  }

  void RunLoop() {
    while (!loopEnds_) {
      const HANDLE handles[] = {watch_.get()};
      const DWORD count = watch_ ? 1 : 0;
      const DWORD woken = ::MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT,
                                                        MWMO_INPUTAVAILABLE);
      if (count == 1 && woken == WAIT_OBJECT_0) {
        FolderChanged();
        continue;
      }
      if (woken == WAIT_FAILED) watch_.reset();  // nothing left to wait on but messages
      MSG msg;
      while (!loopEnds_ && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          if (!quitStatus_) quitStatus_ = static_cast<int>(msg.wParam);
          loopEnds_ = true;
          break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
  }

  void FolderChanged() {
    if (!::FindNextChangeNotification(watch_.get())) watch_.reset();
    // Each change starts the quiet time again.
    ::SetTimer(window_.get(), kFileQuiet, static_cast<UINT>(kFileQuietMs), nullptr);
  }

  // The user changed the note: Settled comes once the changes have been quiet for a while, or
  // at the latest the longest delay after the first of them.
  void UserChanged() {
    if (!changes_.Counts()) return;
    const int delay = settle_.Changed(static_cast<std::int64_t>(::GetTickCount64()));
    ::SetTimer(window_.get(), kSettle, static_cast<UINT>(delay), nullptr);
  }

  // A move or resize that the program did not make itself is the user's (by the frame, the
  // keyboard, or the desktop's own gestures).
  void FrameMaybeChanged() {
    if (!changes_.Counts() || State() != WindowState::Normal) return;
    RECT frame{};
    ::GetWindowRect(window_.get(), &frame);
    if (::EqualRect(&frame, &lastFrame_)) return;
    lastFrame_ = frame;
    UserChanged();
  }

  // Runs `move`, a change of the window's place or state that the program makes itself.
  template <typename Move>
  void OwnMove(Move move) {
    {
      const UserChanges::Own own(changes_);
      move();
    }
    if (State() == WindowState::Normal) ::GetWindowRect(window_.get(), &lastFrame_);
  }

  // A dialog of this note that is shown now (a message box or a task dialog, both of the
  // system's dialog class), or null. While one is open it holds the keys, also before the
  // note's window is shown at all (the dialog about a file that does not read).
  ::HWND OpenDialog() const {
    struct Search {
      ::HWND note;
      ::HWND found = nullptr;
    } search{window_.get()};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](::HWND window, LPARAM data) -> BOOL {
          auto* search = reinterpret_cast<Search*>(data);
          wchar_t name[16] = {};
          if (window == search->note || !::IsWindowVisible(window) ||
              ::GetClassNameW(window, name, static_cast<int>(std::size(name))) == 0 ||
              std::wstring_view(name) != L"#32770") {
            return TRUE;
          }
          search->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // Another start on the same data file asked for this note: its open dialog comes forward,
  // where it has one, else the note.
  void ComeForward() {
    if (const ::HWND dialog = OpenDialog()) {
      ::SetForegroundWindow(dialog);
      return;
    }
    if (::IsIconic(window_.get())) OwnMove([&] { ::ShowWindow(window_.get(), SW_RESTORE); });
    ::SetForegroundWindow(window_.get());
    if (text_) ::SetFocus(text_->Handle());
  }

  void ShowTitle() {
    if (!window_) return;
    const std::wstring title = ToWide(WindowTitle(caption_, notice_, limitNotice_));
    ::SetWindowTextW(window_.get(), title.c_str());
  }

  // The typing limit's notice where no balloon tip can show it: after the caption for a while.
  void ShowLimitNotice(const std::u16string& message) {
    limitNotice_ = message;
    ShowTitle();
    if (message.empty()) {
      ::KillTimer(window_.get(), kNoticeExpiry);
    } else {
      ::SetTimer(window_.get(), kNoticeExpiry, static_cast<UINT>(kNoticeShownMs), nullptr);
    }
  }

  ::HWND DialogOwner() const {
    return window_ && ::IsWindowVisible(window_.get()) ? window_.get() : nullptr;
  }

  UINT Dpi() const { return DpiOf(window_.get()); }
  int ToDevice(int pixels) const { return ::MulDiv(pixels, static_cast<int>(Dpi()), 96); }
  int ToPixels(int device) const { return ::MulDiv(device, 96, static_cast<int>(Dpi())); }
  float Twips(int device) const { return PixelsToTwips(ToPixels(device)); }

  // How far workspace coordinates, which GetWindowPlacement uses, lie from screen coordinates:
  // apart only where a task bar takes the monitor's top or left edge.
  SIZE WorkspaceOffset() const {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(::MonitorFromWindow(window_.get(), MONITOR_DEFAULTTOPRIMARY), &info)) {
      return {0, 0};
    }
    return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
  }

  // The normal window's outer frame in device pixels and screen coordinates, whatever the
  // window's state.
  RECT NormalFrame() const {
    RECT frame{};
    if (State() == WindowState::Normal) {
      ::GetWindowRect(window_.get(), &frame);
      return frame;
    }
    if (pendingNormal_) return *pendingNormal_;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(window_.get(), &placement);
    frame = placement.rcNormalPosition;
    const SIZE offset = WorkspaceOffset();
    ::OffsetRect(&frame, offset.cx, offset.cy);
    return frame;
  }

  void SetNormalFrame(const RECT& frame) {
    if (!window_) return;
    if (State() == WindowState::Normal) {
      // Each move is a round of the window system's messages, under Wine a millisecond or more
      // of the start, where the note sets its frame one side at a time: a move to where the
      // window already is, is not made.
      RECT now{};
      if (::GetWindowRect(window_.get(), &now) && ::EqualRect(&now, &frame)) {
        lastFrame_ = now;
        return;
      }
      OwnMove([&] {
        ::SetWindowPos(window_.get(), nullptr, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
      });
      return;
    }
    pendingNormal_ = frame;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!::GetWindowPlacement(window_.get(), &placement)) return;
    placement.rcNormalPosition = frame;
    const SIZE offset = WorkspaceOffset();
    ::OffsetRect(&placement.rcNormalPosition, -offset.cx, -offset.cy);
    // The window stays in its state, not activated; only the place it comes back to changes.
    placement.flags = 0;
    if (placement.showCmd == SW_SHOWMINIMIZED) placement.showCmd = SW_SHOWMINNOACTIVE;
    OwnMove([&] { ::SetWindowPlacement(window_.get(), &placement); });
  }

  // A window restored by the desktop may come back where it was before it was minimized, not
  // where the program placed the normal window meanwhile (so under Wine, whose window manager
  // restores the X window as it was): the place asked for is applied again once it is normal.
  void ApplyPendingNormalFrame() {
    if (!pendingNormal_) return;
    const RECT frame = *pendingNormal_;
    pendingNormal_.reset();
    RECT now{};
    ::GetWindowRect(window_.get(), &now);
    if (::EqualRect(&now, &frame)) return;
    OwnMove([&] {
      ::SetWindowPos(window_.get(), nullptr, frame.left, frame.top, frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    });
  }

  void PlaceText() {
    if (!text_) return;
    const SIZE size{std::max(0L, textSize_.cx), std::max(0L, textSize_.cy)};
    // The text area at the client area's corner, as it always is: a move to the size it already
    // has is not made (a move lays its text out again).
    RECT now{};
    if (::GetWindowRect(text_->Handle(), &now) && now.right - now.left == size.cx &&
        now.bottom - now.top == size.cy) {
      ::POINT corner{now.left, now.top};
      if (::ScreenToClient(window_.get(), &corner) && corner.x == 0 && corner.y == 0) return;
    }
    ::SetWindowPos(text_->Handle(), nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }

  int showCommand_;
  WindowClass class_;
  WindowHandle window_;
  // The members below go before the window does, in this order.
  std::unique_ptr<TextArea> text_;
  NoteClaim claim_;
  ChangeHandle watch_;  // the data file's folder, once watched

  WindowEvents* events_ = nullptr;  // set by Run; outlives the event loop
  std::u16string caption_;
  std::u16string notice_;
  std::u16string limitNotice_;  // the typing limit's, while it shows
  SIZE textSize_{0, 0};  // Text1's size in device pixels

  std::optional<int> quitStatus_;
  bool loopEnds_ = false;
  UserChanges changes_;    // which moves and edits are the user's
  bool inSizeMove_ = false;
  RECT lastFrame_{};       // the normal frame as last seen
  // The normal frame asked for while minimized or maximized, until the window is normal again.
  std::optional<RECT> pendingNormal_;

  SettleSchedule settle_;

  UINT timerInterval_ = 100;
  bool timerEnabled_ = false;

  bool inQueryEndSession_ = false;
  bool sessionEnding_ = false;  // saved for the session's end, which may still be called off
};

}  // namespace

// Abandoned is never sent here: a Windows program's windows live as long as its process, with no
// connection to a display server that could break under them. When the session ends the note
// hears of it through WM_QUERYENDSESSION and WM_ENDSESSION, which come as EndSession.
std::unique_ptr<WindowServices> CreateWin32WindowServices(HINSTANCE instance, int showCommand) {
  return std::make_unique<Win32WindowServices>(instance, showCommand);
}

}  // namespace vokil
