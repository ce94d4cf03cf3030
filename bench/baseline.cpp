// The floor for the toolkit: a bare Qt 6 Widgets program that shows one QPlainTextEdit with the
// note's design client size and font, and nothing else. With a file argument it shows that
// file's text (UTF-8), read in one go, so a large note can be compared with the same text here.
// It neither reads nor writes anything on close.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPlainTextEdit>
#include <cstdio>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);

  QPlainTextEdit edit;
  edit.setWindowTitle(QStringLiteral("vokil baseline"));
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                    QStringLiteral("TakaoPGothic"), QStringLiteral("Source Han Sans JP")});
  font.setPointSize(12);
  edit.setFont(font);

  if (argc > 1) {
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "vokil_baseline: cannot open %s\n", argv[1]);
      return 1;
    }
    edit.setPlainText(QString::fromUtf8(file.readAll()));
  }

  // The note's design: client area 6780 x 4125 twips at (2295, 1755), 15 twips to a pixel.
  edit.setGeometry(153, 117, 452, 275);
  edit.show();
  return app.exec();
}
