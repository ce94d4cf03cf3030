// The window services' contract on the fake that the window logic's tests use: the fake's text
// area takes the user's input through the core's typing limit, as every desktop's does.
#include <memory>

#include "core/window/typing_limit.h"
#include "core/window/window_title.h"
#include "tests/core/window/fake_window_services.h"
#include "tests/core/window/window_services_contract.h"

namespace vokil {
namespace {

// What the user adds: the head that fits goes in at the end, the rest is refused with the
// notice. The fake's caret is always at the end.
void AddAsUser(FakeWindowServices& fake, std::u16string_view input, bool whole, InputKind kind) {
  const int room = RoomLeft(NoteLength(fake.text), 0);
  const TypingFit fit = whole ? FitWhole(input, room) : FitToRoom(input, room);
  fake.text += input.substr(0, fit.units);
  if (fit.refused > 0) fake.ShowNotice(TypingLimitMessage(fit.refused, kind));
}

ContractDesktop MakeFake() {
  auto services = std::make_unique<FakeWindowServices>();
  FakeWindowServices* fake = services.get();
  // The fake's clock: the recheck asked for comes as soon as the loop runs.
  fake->whileRunning = [fake](WindowEvents& events) {
    if (fake->recheckDelay >= 0) events.Recheck();
  };
  ContractDesktop desktop;
  desktop.services = std::move(services);
  desktop.paste = [fake](std::u16string_view text) {
    AddAsUser(*fake, text, false, InputKind::Paste);
  };
  desktop.type = [fake](std::u16string_view character) {
    AddAsUser(*fake, character, true, InputKind::Typing);
  };
  desktop.showsNotice = [fake](std::u16string_view message) {
    return !fake->notices.empty() && fake->notices.back() == message;
  };
  desktop.title = [fake] { return WindowTitle(fake->caption, fake->notice); };
  desktop.caretToEnd = [] {};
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
