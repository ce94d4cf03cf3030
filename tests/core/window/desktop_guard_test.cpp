// The desktop guard: once the desktop reports itself gone, nothing the window logic does reaches
// it, the window's last state still reads, and no event follows; and the window logic, not the
// desktop, answers the questions nobody is left to answer.
#include "core/window/desktop_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/window/note_window.h"
#include "tests/core/store/store_test_support.h"
#include "tests/core/window/fake_window_services.h"

namespace vokil {
namespace {

// Window logic that records its events and, on the first Resize, does what a test asks.
class RecordingEvents final : public WindowEvents {
 public:
  std::vector<std::string> events;
  std::function<void()> onAbandoned;

  void Load() override { events.push_back("Load"); }
  void Resize() override { events.push_back("Resize"); }
  CloseAnswer Unload() override {
    events.push_back("Unload");
    return CloseAnswer::KeepOpen;
  }
  void Timer() override { events.push_back("Timer"); }
  void Settled() override { events.push_back("Settled"); }
  void EndSession() override { events.push_back("EndSession"); }
  void Abandoned() override {
    events.push_back("Abandoned");
    if (onAbandoned) onAbandoned();
  }
  void NoteFileChanged() override { events.push_back("NoteFileChanged"); }
  void Recheck() override { events.push_back("Recheck"); }
  void MenuChosen(NoteMenuEntry) override { events.push_back("MenuChosen"); }
};

class DesktopGuardTest : public ::testing::Test {
 protected:
  DesktopGuardTest() {
    auto fake = std::make_unique<FakeWindowServices>();
    desktop_ = fake.get();
    guard_ = std::make_unique<DesktopGuard>(std::move(fake));
  }

  FakeWindowServices* desktop_;  // owned by guard_
  std::unique_ptr<DesktopGuard> guard_;
};

TEST_F(DesktopGuardTest, HandsEverythingOnWhileTheDesktopIsThere) {
  RecordingEvents logic;
  desktop_->whileRunning = [](WindowEvents& events) {
    events.Timer();
    EXPECT_EQ(events.Unload(), CloseAnswer::KeepOpen);
    events.Recheck();
    events.MenuChosen(NoteMenuEntry::About);
  };
  guard_->SetCaption(u"付箋");
  guard_->SetFontSize(14);
  desktop_->foreground = true;
  EXPECT_EQ(guard_->Run(logic), 0);
  EXPECT_EQ(logic.events,
            (std::vector<std::string>{"Load", "Resize", "Timer", "Unload", "Recheck",
                                      "MenuChosen"}));
  EXPECT_EQ(desktop_->caption, u"付箋");
  EXPECT_EQ(guard_->FontSize(), 14);
  EXPECT_TRUE(guard_->IsForeground());
  EXPECT_FALSE(guard_->DesktopGone());
}

TEST_F(DesktopGuardTest, OnceTheDesktopIsGoneNothingReachesItButReads) {
  RecordingEvents logic;
  desktop_->text = u"last words";
  desktop_->SetWidth(6810);
  desktop_->foreground = true;
  desktop_->cursor = {0, 0};
  logic.onAbandoned = [&] {
    EXPECT_TRUE(guard_->DesktopGone());
    // The reads still answer from the desktop's services.
    std::u16string text;
    guard_->ReadText([&](std::u16string_view piece) { text += piece; });
    EXPECT_EQ(text, u"last words");
    EXPECT_EQ(guard_->Width(), 6810);
    EXPECT_EQ(guard_->Handle(), FakeWindowServices::kHandle);
    // The changes and questions reach nothing.
    guard_->SetCaptionNotice(u" ― 保存できません");
    guard_->ShowNotice(u"copy kept");
    EXPECT_FALSE(guard_->SetText(u"other"));
    EXPECT_FALSE(guard_->ApplyTextEdits({{0, 4, u"first"}}));
    guard_->SetLeft(150);
    guard_->Quit(3);
    POINT point{5, 5};
    EXPECT_EQ(guard_->GetCursorPos(&point), 0);
    EXPECT_FALSE(guard_->IsForeground()) << "a desktop that is gone cannot tell";
    EXPECT_EQ(
        guard_->SetWindowPos(FakeWindowServices::kHandle, HwndTopmost, 0, 0, 1, 1, SwpShowWindow),
        0);
    EXPECT_FALSE(guard_->WatchNoteFile("vokil.dat"));
    EXPECT_FALSE(guard_->OpenInTextEditor("vokil.dat"));
    guard_->ShowFailure(u"failure");
  };
  desktop_->whileRunning = [](WindowEvents& events) {
    events.Abandoned();
    // Whatever the desktop still sends, the window logic hears nothing after Abandoned.
    events.Abandoned();
    events.Settled();
    EXPECT_EQ(events.Unload(), CloseAnswer::Close);
    events.EndSession();
    events.MenuChosen(NoteMenuEntry::EditSettings);
  };
  guard_->Run(logic);
  EXPECT_EQ(logic.events, (std::vector<std::string>{"Load", "Resize", "Abandoned"}));
  EXPECT_EQ(desktop_->text, u"last words");
  EXPECT_EQ(desktop_->notice, u"");
  EXPECT_TRUE(desktop_->notices.empty());
  EXPECT_EQ(desktop_->left, 0);
  EXPECT_FALSE(desktop_->quitStatus);
  EXPECT_TRUE(desktop_->windowPosCalls.empty());
  EXPECT_TRUE(desktop_->watched.empty());
  EXPECT_TRUE(desktop_->failures.empty());
  EXPECT_TRUE(desktop_->openedInEditor.empty());
}

class DesktopGoneNoteTest : public testing::StoreDirTest {
 protected:
  DesktopGoneNoteTest() {
    auto fake = std::make_unique<FakeWindowServices>();
    fake_ = fake.get();
    desktop_ = std::make_unique<DesktopGuard>(std::move(fake));
  }

  FakeWindowServices* fake_;  // owned by desktop_
  std::unique_ptr<DesktopGuard> desktop_;
};

// A close that comes after the desktop is gone (a backend that still delivers it) finds a save
// that fails: nobody can answer the question, so the note does not ask and ends.
TEST_F(DesktopGoneNoteTest, AFailedSaveAsksNobodyOnceTheDesktopIsGone) {
  Form1 form(*desktop_, PathOf());
  fake_->whileRunning = [&](WindowEvents& events) {
    ASSERT_FALSE(fake_->quitStatus);
    ASSERT_TRUE(std::filesystem::create_directory(PathOf()));  // every save now fails
    fake_->text = u"typed";
    events.Abandoned();
  };
  desktop_->Run(form);
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_TRUE(fake_->saveFailures.empty()) << "asked a desktop that is gone";
}

// The last write at the desktop's loss reads the frame from the window as it last stood, all
// four edges: none from the inert stand-in, whose edges are 0.
TEST_F(DesktopGoneNoteTest, TheLastWriteKeepsTheFrameTheWindowLastHad) {
  WriteBytes(PathOf(), "12,0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1 form(*desktop_, PathOf());
  fake_->whileRunning = [&](WindowEvents& events) {
    // The user moved and resized the window, each edge to another value.
    fake_->left = 3000;
    fake_->top = 1500;
    fake_->width = 7500;
    fake_->height = 5250;
    fake_->text = u"last words";
    events.Abandoned();
  };
  desktop_->Run(form);
  EXPECT_EQ(ReadBytes(PathOf()), "12,0,0,0\r\n7500,5250,1500,3000\r\n\"last words\"\r\n");
}

}  // namespace
}  // namespace vokil
