/*
 * Joins three texts in fixed order: caption "A", an empty notice and passing "B" give "A ― B".
 */
#include "core/window/window_title.h"

namespace vokil {

std::u16string WindowTitle(std::u16string_view caption, std::u16string_view notice,
                           std::u16string_view passing) {
  std::u16string title(caption);
  title += notice;
  if (!passing.empty()) {
    title += u" ― ";
    title += passing;
  }
  return title;
}

}  // namespace vokil
