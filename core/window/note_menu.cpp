#include "core/window/note_menu.h"

#include "core/store/note_file.h"
#include "core/window/text_format.h"

#ifndef VOKIL_VERSION
#error "VOKIL_VERSION must be defined to the project's version by the build"
#endif

namespace vokil {

std::u16string_view ProgramVersion() {
  static const std::u16string version = FromUtf8(VOKIL_VERSION);
  return version;
}

std::u16string AboutText(std::u16string_view version, const std::filesystem::path& noteFile) {
  return Format(
      u"簡易付箋紙システム 「ヴォキル」 バージョン %1\n\n"
      u"メモの保存先：%2\n\n"
      u"設定は vokil.dat の1行目で、左から次の順に並んでいます"
      u"（「設定を編集」で開けます。保存するとすぐに反映されます）。\n"
      u"FontSize：文字の大きさ（ポイント、例：12）\n"
      u"BlankOnStart：1 なら、起動時に空の付箋で始めます\n"
      u"StayOnTop：1 なら、付箋をほかのウィンドウより手前に置きます\n"
      u"CornerFocus：1 なら、画面の左上隅にマウスポインターを押し当てると、"
      u"付箋が前に出て入力できるようになります\n"
      u"BlankOnStart・StayOnTop・CornerFocus は 1 でオン、0 でオフです。",
      {version, DisplayPath(noteFile)});
}

std::u16string EditorFailedText(const std::filesystem::path& noteFile) {
  return Format(
      u"テキストエディターを起動できませんでした。設定を変えるには、"
      u"このファイルをエディターで開いてください：%1",
      {DisplayPath(noteFile)});
}

}  // namespace vokil
