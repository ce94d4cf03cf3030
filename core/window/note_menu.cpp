/*
 * Fills numbered placeholders in fixed Japanese text: %1 takes the first value in the braces, %2
 * the second. Paths pass through DisplayPath first, and the caller shows the finished string. The
 * only state kept is the converted version string.
 */
#include "core/window/note_menu.h"

#include "core/store/note_file.h"
#include "core/window/text_format.h"

#ifndef VOKIL_VERSION
#error "VOKIL_VERSION must be defined to the project's version by the build"
#endif

namespace vokil {

std::u16string_view ProgramVersion() {
  // Static, so the conversion runs once, on the first call, and the returned view stays valid
  // after the function ends.
  static const std::u16string version = FromUtf8(VOKIL_VERSION);
  return version;
}

std::u16string AboutText(std::u16string_view version, const std::filesystem::path& noteFile) {
  return Format(
      u"簡易付箋紙システム 「ヴォキル」\n"
      u"バージョン %1\n"
      u"\n"
      u"付箋の保存先：\n"
      u"%2\n"
      u"\n"
      u"設定は vokil.dat の1行目に、左から次の順で並んでいます。\n"
      u"「設定ファイルを開く」で開いて保存すると、すぐに反映されます。\n"
      u"\n"
      u"FontSize：文字の大きさ（ポイント、例：12）\n"
      u"BlankOnStart：1にすると、起動時に空の付箋で始まります\n"
      u"StayOnTop：1にすると、付箋を常に手前に表示します\n"
      u"CornerFocus：1にすると、マウスポインターを画面の左上隅に\n"
      u"移動したときに付箋が最前面に表示され、すぐに入力できます\n"
      u"\n"
      u"BlankOnStart・StayOnTop・CornerFocus には、\n"
      u"0（オフ）または1（オン）を指定します。",
      {version, DisplayPath(noteFile)});
}

std::u16string EditorFailedText(const std::filesystem::path& noteFile) {
  return Format(
      u"テキストエディターを起動できませんでした。設定を変えるには、"
      u"このファイルをエディターで開いてください：%1",
      {DisplayPath(noteFile)});
}

}  // namespace vokil
