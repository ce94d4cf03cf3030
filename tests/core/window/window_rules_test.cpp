// The small rules every desktop asks instead of keeping its own: the title with its notices,
// twips and pixels, and which changes are the user's.
#include <gtest/gtest.h>

#include "core/window/twips.h"
#include "core/window/user_changes.h"
#include "core/window/window_title.h"

namespace vokil {
namespace {

TEST(WindowTitleTest, JoinsTheCaptionAndItsNotices) {
  EXPECT_EQ(WindowTitle(u"付箋", u""), u"付箋");
  EXPECT_EQ(WindowTitle(u"付箋", u" ― 保存できません"), u"付箋 ― 保存できません");
  EXPECT_EQ(WindowTitle(u"付箋", u"", u"入力できません"), u"付箋 ― 入力できません");
  EXPECT_EQ(WindowTitle(u"付箋", u" ― 保存できません", u"入力できません"),
            u"付箋 ― 保存できません ― 入力できません");
}

TEST(TwipsTest, PixelsBecomeFifteenTwipsEach) {
  EXPECT_EQ(PixelsToTwips(0), 0.0f);
  EXPECT_EQ(PixelsToTwips(153), 2295.0f);
  EXPECT_EQ(PixelsToTwips(-32000), -480000.0f);
  // Back and forth lands on the whole pixel: 2302.5 twips is 153.5 pixels, rounded to even.
  EXPECT_EQ(PixelsToTwips(TwipsToPixels(2302.5f)), 2310.0f);
  EXPECT_EQ(PixelsToTwips(TwipsToPixels(2287.5f)), 2280.0f);
}

TEST(UserChangesTest, NothingCountsBeforeTheFirstShow) {
  UserChanges changes;
  EXPECT_FALSE(changes.Counts());
  changes.Shown();
  EXPECT_TRUE(changes.Counts());
}

TEST(UserChangesTest, TheProgramsOwnChangesNeverCount) {
  UserChanges changes;
  changes.Shown();
  {
    const UserChanges::Own own(changes);
    EXPECT_FALSE(changes.Counts());
    {
      const UserChanges::Own nested(changes);  // a move inside the program's own text change
      EXPECT_FALSE(changes.Counts());
    }
    EXPECT_FALSE(changes.Counts()) << "the outer change is still the program's";
  }
  EXPECT_TRUE(changes.Counts());
}

}  // namespace
}  // namespace vokil
