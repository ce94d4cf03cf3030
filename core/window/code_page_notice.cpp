#include "core/window/code_page_notice.h"

#include <array>
#include <cstdio>
#include <utility>

#include "core/store/cp932.h"
#include "core/window/text_format.h"

namespace vokil {
namespace {

// Characters that text from elsewhere (the web, a Mac, JIS X 0208 as Unicode maps it) carries
// where Microsoft's table has another code point of the same look.
constexpr std::array<std::pair<char32_t, char32_t>, 7> kLookAlikes = {{
    {U'\u301C', U'\uFF5E'},  // 〜 wave dash → ～ full-width tilde
    {U'\u2212', U'\uFF0D'},  // − minus sign → － full-width hyphen-minus
    {U'\u2014', U'\u2015'},  // — em dash → ― horizontal bar
    {U'\u2016', U'\u2225'},  // ‖ double vertical line → ∥ parallel to
    {U'\u00A2', U'\uFFE0'},  // ¢ → ￠
    {U'\u00A3', U'\uFFE1'},  // £ → ￡
    {U'\u00AC', U'\uFFE2'},  // ¬ → ￢
}};

std::u16string Utf16(char32_t c) {
  if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
  c -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

std::u16string CodePoint(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

// The first character of `piece` that code page 932 cannot hold, or 0.
char32_t FirstMisfit(std::u16string_view piece) {
  std::string scratch;
  if (internal::AppendCp932(piece, scratch)) return 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    std::size_t length = 1;
    char32_t c = piece[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < piece.size() && piece[i + 1] >= 0xDC00 &&
        piece[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (piece[i + 1] - 0xDC00);
      length = 2;
    }
    scratch.clear();
    if (!internal::AppendCp932(piece.substr(i, length), scratch)) return c;
    i += length - 1;
  }
  return 0;
}

}  // namespace

char32_t Cp932LookAlike(char32_t character) {
  for (const auto& [from, to] : kLookAlikes) {
    if (from == character) return to;
  }
  return 0;
}

std::optional<std::u16string> Cp932MisfitNotice(
    const std::function<void(const std::function<void(std::u16string_view)>&)>& pieces) {
  char32_t misfit = 0;
  pieces([&misfit](std::u16string_view piece) {
    if (misfit == 0) misfit = FirstMisfit(piece);
  });
  if (misfit == 0) return std::nullopt;
  const char32_t lookAlike = Cp932LookAlike(misfit);
  std::u16string notice = Format(u"「%1」（%2）はシフト JIS にない文字なので、付箋を UTF-8 で"
                                 u"保存しました。元の Windows 版ではこのファイルを読み込めません。",
                                 {Utf16(misfit), CodePoint(misfit)});
  if (lookAlike != 0) {
    notice += Format(u"形の似た「%1」（%2）に直すと、シフト JIS で保存されます。",
                     {Utf16(lookAlike), CodePoint(lookAlike)});
  }
  return notice;
}

}  // namespace vokil
