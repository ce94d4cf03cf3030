// The version box as the user meets it: titled, with the program's icon, and each line of its
// text shown whole on a line of its own, however narrow the desktop would make a message box.
#include "platform/qt/about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <filesystem>

#include "core/window/note_menu.h"

namespace vokil {
namespace {

QIcon TestIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::yellow);
  return QIcon(pixmap);
}

TEST(AboutBoxTest, IsTitledWithTheIconAndShowsEveryLineWholeAsTheTextBreaksIt) {
  QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 10));
  const QString text = QString::fromStdU16String(
      AboutText(u"0.1.0", std::filesystem::path("/home/user/.local/opt/vokil/vokil.dat")));
  const std::unique_ptr<QDialog> box = MakeAboutBox(text, TestIcon(), nullptr);
  box->show();
  QApplication::processEvents();

  EXPECT_EQ(box->windowTitle(), QStringLiteral("ヴォキルのバージョン情報"));
  const auto* picture = box->findChild<QLabel*>(QStringLiteral("icon"));
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->pixmap().isNull());
  EXPECT_GE(picture->pixmap().width(), 32);

  const auto* words = box->findChild<QLabel*>(QStringLiteral("text"));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->text(), text);
  EXPECT_FALSE(words->wordWrap()) << "a wrapping label breaks Japanese inside words";
  // Every line of the text fits the label's width: the label breaks none of them.
  const QFontMetrics metrics(words->font());
  const QStringList lines = text.split(u'\n');
  for (const QString& line : lines) {
    EXPECT_LE(metrics.horizontalAdvance(line), words->contentsRect().width()) << line.toStdString();
  }
  EXPECT_GE(words->contentsRect().height(), metrics.lineSpacing() * (lines.size() - 1));
}

}  // namespace
}  // namespace vokil

int main(int argc, char** argv) {
  // No X server: the box is laid out offscreen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
