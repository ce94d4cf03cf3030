// The buttons of the note's two questions, as every desktop labels them and as the messages
// that name a button quote them.
#pragma once

namespace vokil {

// After the data file could not be read at start. Quit is the first and the default.
inline constexpr char16_t kQuitButton[] = u"終了";
inline constexpr char16_t kStartAfreshButton[] = u"ファイルを移して新しく始める";
// After a save at close failed. Keep open is the first and the default.
inline constexpr char16_t kKeepOpenButton[] = u"開いたままにする";
inline constexpr char16_t kQuitWithoutSavingButton[] = u"保存せずに終了";

}  // namespace vokil
