// The floor for the toolkit: a bare Qt 6 Widgets program that shows one QPlainTextEdit with the
// note's design client size and font, and nothing else. With a file argument it shows that
// file's text (UTF-8), read in one go, so a large note can be compared with the same text here.
// It neither reads nor writes anything on close.
//
//   vokil_baseline [--families "A,B,..."] [FILE]
//
// --families replaces the font list, for measuring what the font list costs; an empty list
// leaves the application's default font.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);

  QStringList families = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                           QStringLiteral("Noto Sans CJK JP"),  QStringLiteral("Noto Sans JP"),
                           QStringLiteral("IPAPGothic"),        QStringLiteral("VL PGothic"),
                           QStringLiteral("TakaoPGothic"),
                           QStringLiteral("Source Han Sans JP")};
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--families") == 0 && i + 1 < argc) {
      families = QString::fromUtf8(argv[++i]).split(u',', Qt::SkipEmptyParts);
    } else {
      path = argv[i];
    }
  }

  QPlainTextEdit edit;
  edit.setWindowTitle(QStringLiteral("vokil baseline"));
  if (!families.isEmpty()) {
    QFont font;
    font.setFamilies(families);
    font.setPointSize(12);
    edit.setFont(font);
  }

  if (path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "vokil_baseline: cannot open %s\n", path);
      return 1;
    }
    edit.setPlainText(QString::fromUtf8(file.readAll()));
  }

  // The note's design: client area 6780 x 4125 twips at (2295, 1755), 15 twips to a pixel.
  edit.setGeometry(153, 117, 452, 275);
  edit.show();
  return app.exec();
}
