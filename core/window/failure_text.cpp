#include "core/window/failure_text.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vokil {
namespace {

// A field of the data file as the user edits it: what it means and what it may hold.
struct FieldWords {
  const char* name;
  const char16_t* meaning;
  const char16_t* allowed;
};

constexpr FieldWords kFieldWords[] = {
    {"FontSize", u"文字の大きさ", u"0 より大きい数字（例：12）"},
    {"BlankOnStart", u"起動時に空で始める設定", u"-32768 から 32767 までの整数（1 でオン、0 でオフ）"},
    {"StayOnTop", u"常に手前に表示する設定", u"-32768 から 32767 までの整数（1 でオン、0 でオフ）"},
    {"CornerFocus", u"左上の隅で呼び出す設定", u"-32768 から 32767 までの整数（1 でオン、0 でオフ）"},
    {"Width", u"ウィンドウの幅", u"数字（twip 単位。例：6810）"},
    {"Height", u"ウィンドウの高さ", u"数字（twip 単位。例：4500）"},
    {"Top", u"ウィンドウの上端の位置", u"数字（twip 単位。例：1455）"},
    {"Left", u"ウィンドウの左端の位置", u"数字（twip 単位。例：2280）"},
    {"Text", u"本文", u"二重引用符で囲んだ文章"},
};

const FieldWords* WordsFor(const char* field) {
  if (!field) return nullptr;
  for (const FieldWords& words : kFieldWords) {
    if (std::string_view(words.name) == field) return &words;
  }
  return nullptr;
}

QString U(const char16_t* text) { return QString::fromUtf16(text); }

// 「文字の大きさ（FontSize）」: the meaning, and the name as the file's first line spells it.
QString FieldName(const NoteFileFailure& failure) {
  const FieldWords* words = WordsFor(failure.field);
  const QString name = QString::fromLatin1(failure.field ? failure.field : "?");
  return words ? U(words->meaning) + u'（' + name + u'）' : name;
}

QString Allowed(const NoteFileFailure& failure) {
  const FieldWords* words = WordsFor(failure.field);
  return words ? U(words->allowed) : U(u"正しい値");
}

QString Where(const NoteFileFailure& failure) {
  return QStringLiteral("%1 行目の%2").arg(failure.line).arg(FieldName(failure));
}

QString Size(std::int64_t bytes) {
  return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1));
}

}  // namespace

QString DescribeSystemError(int error) {
  switch (error) {
    case ENOENT:
      return U(u"ファイルかフォルダーが見つかりません。");
    case EACCES:
    case EPERM:
      return U(u"読み書きする権限がありません。");
    case ENOSPC:
    case EDQUOT:
      return U(u"ディスクに空きがありません。");
    case EROFS:
      return U(u"読み取り専用の場所です。");
    case EFBIG:
      return U(u"ファイルが大きすぎて書き込めません。");
    case EISDIR:
      return U(u"その名前はフォルダーです。");
    case ENAMETOOLONG:
      return U(u"ファイルの場所を表す名前が長すぎます。");
    case ELOOP:
      return U(u"シンボリックリンクが循環しています。");
    case EIO:
      return U(u"ディスクの読み書きに失敗しました。");
    case ENOMEM:
      return U(u"メモリーが足りません。");
    default:
      return U(u"システムのエラーです（%1：%2）。")
          .arg(error)
          .arg(QString::fromLocal8Bit(std::strerror(error)));
  }
}

QString DescribeFailure(const NoteFileFailure& failure) {
  switch (failure.problem) {
    case NoteFileProblem::kEndsEarly:
      return U(u"%1の前でファイルが終わっています。1 行目に文字の大きさと 3 つの設定、2 行目に"
               u"ウィンドウの幅・高さ・上端・左端、3 行目に本文が必要です。")
          .arg(Where(failure));
    case NoteFileProblem::kNotANumber:
      return U(u"%1に「%2」と書かれていますが、ここには%3が入ります。")
          .arg(Where(failure),
               QStringView(failure.found).toString(), Allowed(failure));
    case NoteFileProblem::kOutOfRange:
      return U(u"%1の「%2」は大きすぎるか小さすぎます。ここには%3が入ります。")
          .arg(Where(failure),
               QStringView(failure.found).toString(), Allowed(failure));
    case NoteFileProblem::kNotFinite:
      return U(u"%1が数ではない値になっていて、ファイルに書けません。").arg(FieldName(failure));
    case NoteFileProblem::kNotRegularFile:
      return U(u"ふつうのファイルではありません（フォルダーや装置、パイプなど）。");
    case NoteFileProblem::kTooLarge:
      return U(u"ファイルが大きすぎます（%1。読める大きさは %2 までです）。")
          .arg(Size(failure.size), Size(kLargestNoteFile));
    case NoteFileProblem::kReadOnly:
      return U(u"ファイルが書き込み禁止になっています。書き込めるようにすると保存できます。");
    case NoteFileProblem::kSystem:
      break;
  }
  return DescribeSystemError(failure.systemError);
}

QString SummarizeFailure(const NoteFileFailure& failure) {
  switch (failure.problem) {
    case NoteFileProblem::kEndsEarly:
      return U(u"%1がありません").arg(Where(failure));
    case NoteFileProblem::kNotANumber:
    case NoteFileProblem::kOutOfRange:
      return U(u"%1が正しくありません").arg(Where(failure));
    default:
      break;
  }
  QString text = DescribeFailure(failure);
  if (text.endsWith(u'。')) text.chop(1);
  return text;
}

}  // namespace vokil
