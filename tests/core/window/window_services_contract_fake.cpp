// The window services' contract on the fake that the window logic's tests use: the fake's text
// area takes the user's input through the core's typing limit, as every desktop's does.
#include <algorithm>
#include <memory>
#include <utility>

#include "core/window/typing_limit.h"
#include "core/window/window_title.h"
#include "tests/core/window/fake_window_services.h"
#include "tests/core/window/window_services_contract.h"

namespace vokil {
namespace {

// What the user adds in place of the selection: the head that fits goes in, the rest is refused
// with the notice, and the caret goes after what went in.
void AddAsUser(FakeWindowServices& fake, std::u16string_view input, bool whole, InputKind kind) {
  const std::size_t start = std::min({fake.anchor, fake.caret, fake.text.size()});
  const std::size_t end = std::min(std::max(fake.anchor, fake.caret), fake.text.size());
  const std::u16string_view selected = std::u16string_view(fake.text).substr(start, end - start);
  const int room = RoomLeft(NoteLength(fake.text), NoteLength(selected));
  const TypingFit fit = whole ? FitWhole(input, room) : FitToRoom(input, room);
  if (fit.units > 0) {
    fake.undoSteps.push_back({fake.text, fake.anchor, fake.caret});
    fake.text.replace(start, end - start, input.substr(0, fit.units));
    fake.anchor = fake.caret = start + fit.units;
  }
  if (fit.refused > 0) fake.ShowNotice(TypingLimitMessage(fit.refused, kind));
}

ContractDesktop MakeFake() {
  auto services = std::make_unique<FakeWindowServices>();
  FakeWindowServices* fake = services.get();
  // What the user changed since the last Settled, which the fake's clock settles at once.
  auto typed = std::make_shared<bool>(false);
  // The fake's clock: each recheck asked for comes as soon as the loop runs, after the settle
  // of what the user changed meanwhile.
  fake->whileRunning = [fake, typed](WindowEvents& events) {
    while (fake->recheckDelay >= 0 && !fake->quitStatus) {
      fake->recheckDelay = -1;
      if (std::exchange(*typed, false)) events.Settled();
      events.Recheck();
    }
  };
  ContractDesktop desktop;
  desktop.services = std::move(services);
  desktop.paste = [fake, typed](std::u16string_view text) {
    AddAsUser(*fake, text, false, InputKind::Paste);
    *typed = true;
  };
  desktop.type = [fake, typed](std::u16string_view character) {
    AddAsUser(*fake, character, true, InputKind::Typing);
    *typed = true;
  };
  desktop.showsNotice = [fake](std::u16string_view message) {
    return !fake->notices.empty() && fake->notices.back() == message;
  };
  desktop.title = [fake] { return WindowTitle(fake->caption, fake->notice); };
  desktop.caretToEnd = [fake] { fake->anchor = fake->caret = fake->text.size(); };
  desktop.select = [fake](std::size_t anchor, std::size_t caret) {
    fake->anchor = anchor;
    fake->caret = caret;
  };
  desktop.selection = [fake] {
    return std::pair{std::min(fake->anchor, fake->caret), std::max(fake->anchor, fake->caret)};
  };
  desktop.undo = [fake] { fake->Undo(); };
  desktop.pickMenuEntry = [fake](std::u16string_view label) {
    for (const NoteMenuItem& item : kNoteMenuItems) {
      if (item.label == label && fake->running) fake->running->MenuChosen(item.entry);
    }
  };
  return desktop;
}

INSTANTIATE_TEST_SUITE_P(Fake, WindowServicesContract,
                         ::testing::Values(ContractImplementation{"Fake", MakeFake}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokil
