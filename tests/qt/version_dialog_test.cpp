// The earlier versions' dialog as the user meets it, offscreen: its words as the window logic
// has them, and the keyboard alone choosing a version or closing it, with each version's text
// asked for only as the selection comes to it.
#include "platform/qt/version_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/window/accessible_names.h"
#include "core/window/version_list.h"

namespace vokil {
namespace {

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

const std::vector<VersionRow> kRows = {
    {u"2027/01/03 14:52:07", u"自動保存", u"買い物 & 用事", u"1,234 文字"},
    {u"2027/01/03 12:00:00", u"置き換える前", u"会議のメモ", u"56 文字"},
    {u"2027/01/02 09:30:15", u"別のマシン (laptop)", u"昨日の予定", u"7 文字"},
};

// Row 1's text is "版1の一行目" and "二行目" on two lines, and so on.
std::u16string TextOf(std::size_t row) {
  return u"版" + std::u16string(1, static_cast<char16_t>(u'0' + row)) + u"の一行目\r\n二行目";
}

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// What came of the user's keys in the dialog.
struct Outcome {
  std::optional<std::size_t> answer;
  std::vector<std::size_t> asked;  // the rows whose text the dialog asked for, in order
  bool closed = true;              // the keys closed the dialog
};

// Opens the dialog on `rows`; once it is up and has the keyboard, `look` sees it and the keys
// go, one by one, where the keyboard's focus is. A dialog the keys leave open is closed after
// them (once a button they pressed had its time to click).
Outcome Use(const std::vector<VersionRow>& rows, const std::vector<Key>& keys,
            const std::function<void(VersionDialog&)>& look = {}) {
  Outcome outcome;
  VersionDialog dialog(
      rows,
      [&outcome](std::size_t row) {
        outcome.asked.push_back(row);
        return TextOf(row);
      },
      QIcon(), nullptr);
  QTimer::singleShot(0, &dialog, [&] {
    if (!QTest::qWaitForWindowActive(&dialog)) ADD_FAILURE() << "the dialog never came up";
    if (look) look(dialog);
    for (const Key& key : keys) {
      if (!dialog.isVisible()) break;
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus ? focus : &dialog, key.key, key.modifiers);
    }
    // A button's access key shows the button pressed for a moment before it clicks it.
    if (!keys.empty()) (void)QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 5000);
    if (dialog.isVisible()) {
      outcome.closed = false;
      dialog.reject();
    }
  });
  outcome.answer = dialog.Ask();
  return outcome;
}

struct KeysCase {
  const char* name;
  std::vector<Key> keys;
  std::optional<std::size_t> answer;
  std::vector<std::size_t> asked;
};

void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

class VersionDialogKeysTest : public testing::TestWithParam<KeysCase> {};

TEST_P(VersionDialogKeysTest, AnswersTheRowTheKeysChoseAndAsksOnlyForTheRowsShown) {
  const KeysCase& c = GetParam();
  const Outcome outcome = Use(kRows, c.keys);
  EXPECT_TRUE(outcome.closed) << "the keys left the dialog open";
  EXPECT_EQ(outcome.answer, c.answer);
  EXPECT_EQ(outcome.asked, c.asked);
}

const Key kDown{Qt::Key_Down};
const Key kReturn{Qt::Key_Return};
const Key kTab{Qt::Key_Tab};
const Key kAltR{Qt::Key_R, Qt::AltModifier};
const Key kAltT{Qt::Key_T, Qt::AltModifier};
const Key kAltV{Qt::Key_V, Qt::AltModifier};

INSTANTIATE_TEST_SUITE_P(
    Keys, VersionDialogKeysTest,
    testing::Values(
        KeysCase{"DownThenReturn", {kDown, kReturn}, 1, {0, 1}},
        KeysCase{"TwiceDownThenAltR", {kDown, kDown, kAltR}, 2, {0, 1, 2}},
        KeysCase{"UpAtTheTopStays", {{Qt::Key_Up}, kReturn}, 0, {0}},
        KeysCase{"EndThenAltR", {{Qt::Key_End}, kAltR}, 2, {0, 2}},
        KeysCase{"EscapeAfterMoving", {kDown, {Qt::Key_Escape}}, std::nullopt, {0, 1}},
        // Tab goes to the text, then to the buttons; Return in the text restores.
        KeysCase{"TabToTheTextThenReturn", {kDown, kTab, kReturn}, 1, {0, 1}},
        KeysCase{"TabToCloseThenSpace",
                 {kDown, kTab, kTab, kTab, {Qt::Key_Space}},
                 std::nullopt,
                 {0, 1}},
        KeysCase{"TabToCloseThenReturn", {kTab, kTab, kTab, kReturn}, std::nullopt, {0}},
        // The arrows move the caret in the text, not the list; Alt+V goes back to the list.
        KeysCase{"AltTThenDownStaysOnTheRow", {kAltT, kDown, kDown, kAltR}, 0, {0}},
        KeysCase{"AltTThenAltVThenDown", {kAltT, kAltV, kDown, kReturn}, 1, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionDialogTest, ShowsTheRowsAndTheFirstRowsTextInTheWordsOfTheLogic) {
  Use(kRows, {}, [](VersionDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), ToQString(kVersionsTitle));
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("versions"));
    auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("text"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), list) << "the list has not the keyboard";

    ASSERT_EQ(list->columnCount(), 4);
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(list->headerItem()->text(column), ToQString(kVersionColumns[column]));
    }
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const QTreeWidgetItem* first = list->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("2027/01/03 14:52:07"));
    EXPECT_EQ(first->text(1), QStringLiteral("自動保存"));
    EXPECT_EQ(first->text(2), QStringLiteral("買い物 & 用事"));
    EXPECT_EQ(first->text(3), QStringLiteral("1,234 文字"));
    EXPECT_EQ(list->selectedItems(), QList<QTreeWidgetItem*>{list->topLevelItem(0)});
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // At its first size every column shows whole, its heading too.
    const QFontMetrics metrics(list->font());
    for (int column = 0; column < 4; ++column) {
      int widest = QFontMetrics(list->header()->font()).horizontalAdvance(
          list->headerItem()->text(column));
      for (int row = 0; row < 3; ++row) {
        widest = std::max(widest, metrics.horizontalAdvance(list->topLevelItem(row)->text(column)));
      }
      EXPECT_GT(list->header()->sectionSize(column), widest) << column;
    }
    EXPECT_LE(list->header()->length(), list->viewport()->width());
    EXPECT_GE(dialog.width(), 640);
    EXPECT_GE(dialog.height(), 400);
    EXPECT_TRUE(dialog.isSizeGripEnabled());

    EXPECT_EQ(text->toPlainText(), QStringLiteral("版0の一行目\n二行目"));
    EXPECT_TRUE(text->isReadOnly());

    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
      labels << label->text();
      if (label->text() == ToQString(kVersionListLabel)) {
        EXPECT_EQ(label->buddy(), list);
      }
      if (label->text() == ToQString(kVersionTextLabel)) {
        EXPECT_EQ(label->buddy(), text);
      }
    }
    EXPECT_TRUE(labels.contains(ToQString(kVersionListLabel)));
    EXPECT_TRUE(labels.contains(ToQString(kVersionTextLabel)));

    QStringList buttons;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
      buttons << button->text() + u'|' + button->accessibleName();
      if (button->text() == ToQString(kRestoreVersionLabel)) {
        EXPECT_TRUE(button->isDefault());
      }
    }
    buttons.sort();
    EXPECT_EQ(buttons.join(u' ').toStdString(), "この版に戻す(&R)|この版に戻す 閉じる|");
    EXPECT_EQ(list->accessibleName(), ToQString(kVersionListName));
    EXPECT_EQ(text->accessibleName(), ToQString(kVersionTextName));
  });
}

TEST(VersionDialogTest, TheSecondRowsTextShowsOnceTheSelectionComesToIt) {
  Use(kRows, {}, [](VersionDialog& dialog) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    const auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("版1の一行目\n二行目"));
  });
}

TEST(VersionDialogTest, TheFramesCloseAnswersNothing) {
  const Outcome outcome = Use(kRows, {}, [](VersionDialog& dialog) { dialog.close(); });
  EXPECT_TRUE(outcome.closed);
  EXPECT_EQ(outcome.answer, std::nullopt);
}

// With no rows the dialog says so where the list would be, and only closing is offered.
TEST(VersionDialogTest, WithoutRowsSaysSoAndOffersOnlyToClose) {
  const Outcome restoring = Use({}, {kReturn}, [](VersionDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QTreeWidget*>(), nullptr);
    const auto* none = dialog.findChild<QLabel*>(QStringLiteral("none"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->text(), ToQString(kNoVersionsText));
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
      EXPECT_EQ(button->isEnabled(), button->text() == ToQString(kCloseVersionsLabel))
          << button->text().toStdString();
    }
  });
  EXPECT_TRUE(restoring.closed) << "Return did not close";
  EXPECT_EQ(restoring.answer, std::nullopt);
  EXPECT_TRUE(restoring.asked.empty());

  const Outcome escaping = Use({}, {{Qt::Key_Escape}});
  EXPECT_TRUE(escaping.closed);
  EXPECT_EQ(escaping.answer, std::nullopt);
}

}  // namespace
}  // namespace vokil

int main(int argc, char** argv) {
  // No X server: the dialog runs offscreen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
