// One contract for every implementation of WindowServices: the same cases run against the fake,
// the Qt services offscreen and the Win32 services under Wine, each through a small driver that
// acts in its text area as a user would. What a case asserts is what the window logic relies on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/window/window_services.h"

namespace vokil {

// One desktop under test, made afresh for each case.
struct ContractDesktop {
  std::unique_ptr<WindowServices> services;
  // The user pastes `text` into the text area at the caret, as Ctrl+V does.
  std::function<void(std::u16string_view text)> paste;
  // The user types the one character `character` (a surrogate pair for an emoji).
  std::function<void(std::u16string_view character)> type;
  // Whether the note shows `message` in passing, inside the note or in its title.
  std::function<bool(std::u16string_view message)> showsNotice;
  // The window's title as the desktop shows it.
  std::function<std::u16string()> title;
  // Puts the caret at the end of the text, as the user's click after the last line does.
  std::function<void()> caretToEnd;
  // The user selects from unit `anchor` to unit `caret` of the text as ReadText hands it (CR LF
  // line breaks), the caret at `caret`; where the two are the same, the caret goes there.
  std::function<void(std::size_t anchor, std::size_t caret)> select;
  // The selection's ends, the first first, in units of the text as ReadText hands it.
  std::function<std::pair<std::size_t, std::size_t>()> selection;
  // The user presses Ctrl+Z.
  std::function<void()> undo;
  // While Run runs: the user opens the text area's context menu and picks the note's own
  // entry labelled `label`.
  std::function<void(std::u16string_view label)> pickMenuEntry;
};

using ContractDesktopMaker = std::function<ContractDesktop()>;

struct ContractImplementation {
  const char* name;
  ContractDesktopMaker make;
};

class WindowServicesContract : public ::testing::TestWithParam<ContractImplementation> {
 protected:
  void SetUp() override { desktop_ = GetParam().make(); }
  void TearDown() override { desktop_ = {}; }

  WindowServices& Services() { return *desktop_.services; }
  std::u16string Text();

  ContractDesktop desktop_;
};

}  // namespace vokil
