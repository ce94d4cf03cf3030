#include "core/window/failure_text.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/window/text_format.h"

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
    {"BlankOnStart", u"起動時に空で始める設定",
     u"-32768 から 32767 までの整数（1 でオン、0 でオフ）"},
    {"StayOnTop", u"常に手前に表示する設定", u"-32768 から 32767 までの整数（1 でオン、0 でオフ）"},
    {"CornerFocus", u"左上の隅で呼び出す設定",
     u"-32768 から 32767 までの整数（1 でオン、0 でオフ）"},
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

// 「文字の大きさ（FontSize）」: the meaning, and the name as the file's first line spells it.
std::u16string FieldName(const NoteFileFailure& failure) {
  const FieldWords* words = WordsFor(failure.field);
  const std::u16string name = FromUtf8(failure.field ? failure.field : "?");
  return words ? words->meaning + (u'（' + name + u'）') : name;
}

std::u16string Allowed(const NoteFileFailure& failure) {
  const FieldWords* words = WordsFor(failure.field);
  return words ? words->allowed : u"正しい値";
}

std::u16string Where(const NoteFileFailure& failure) {
  return Format(u"%1 行目の%2", {Number(failure.line), FieldName(failure)});
}

// The folder that the failure names, as the note shows paths.
std::u16string FolderName(const NoteFileFailure& failure) {
  return Format(u"フォルダー「%1」", {DisplayPath(failure.path)});
}

// What the user can do about a folder that takes no new file.
constexpr char16_t kMakeFolderWritable[] =
    u"フォルダーを書き込めるようにするか、プログラムを vokil.dat と一緒に書き込めるフォルダーへ"
    u"移してください";

std::u16string Size(std::int64_t bytes) {
  return OneDecimal(double(bytes) / (1024.0 * 1024.0)) + u" MB";
}

}  // namespace

std::u16string DescribeSystemError(int error) {
  switch (error) {
    case ENOENT:
      return u"ファイルかフォルダーが見つかりません。";
    case EACCES:
    case EPERM:
      return u"読み書きする権限がありません。";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return u"ディスクに空きがありません。";
    case EROFS:
      return u"読み取り専用の場所です。";
    case EFBIG:
      return u"ファイルが大きすぎて書き込めません。";
    case EISDIR:
      return u"その名前はフォルダーです。";
    case ENAMETOOLONG:
      return u"ファイルの場所を表す名前が長すぎます。";
#ifdef ELOOP
    case ELOOP:
      return u"シンボリックリンクが循環しています。";
#endif
    case EIO:
      return u"ディスクの読み書きに失敗しました。";
    case ENOMEM:
      return u"メモリーが足りません。";
    default:
      return Format(u"システムのエラーです（%1：%2）。",
                    {Number(error), FromUtf8(std::strerror(error))});
  }
}

std::u16string DescribeFailure(const NoteFileFailure& failure) {
  switch (failure.problem) {
    case NoteFileProblem::kEndsEarly:
      return Format(u"%1の前でファイルが終わっています。1 行目に文字の大きさと 3 つの設定、"
                    u"2 行目にウィンドウの幅・高さ・上端・左端、3 行目に本文が必要です。",
                    {Where(failure)});
    case NoteFileProblem::kNotANumber:
      return Format(u"%1に「%2」と書かれていますが、ここには%3が入ります。",
                    {Where(failure), failure.found, Allowed(failure)});
    case NoteFileProblem::kOutOfRange:
      return Format(u"%1の「%2」は大きすぎるか小さすぎます。ここには%3が入ります。",
                    {Where(failure), failure.found, Allowed(failure)});
    case NoteFileProblem::kNotFinite:
      return Format(u"%1が数ではない値になっていて、ファイルに書けません。", {FieldName(failure)});
    case NoteFileProblem::kNotRegularFile:
      return u"ふつうのファイルではありません（フォルダーや装置、パイプなど）。";
    case NoteFileProblem::kTooLarge:
      return Format(u"ファイルが大きすぎます（%1。読める大きさは %2 までです）。",
                    {Size(failure.size), Size(kLargestNoteFile)});
    case NoteFileProblem::kReadOnly:
      return u"ファイルが書き込み禁止になっています。書き込めるようにすると保存できます。";
    case NoteFileProblem::kFolderReplaced:
      return Format(u"付箋のフォルダー（%1）が、この付箋の起動後に削除されたか、"
                    u"別のフォルダーに置き換えられました。この付箋の本文は保存されていません。"
                    u"本文をすべて選んでコピーし、ほかの場所に貼り付けて残してから、"
                    u"付箋を起動し直してください。",
                    {DisplayPath(failure.path.parent_path())});
    case NoteFileProblem::kFolderNotWritable:
      return Format(u"%1には新しいファイルを作れません（書き込みが許されていないか、読み取り専用の"
                    u"場所です）。%2。",
                    {FolderName(failure), kMakeFolderWritable});
    case NoteFileProblem::kSystem:
      break;
  }
  return DescribeSystemError(failure.systemError);
}

std::u16string SummarizeFailure(const NoteFileFailure& failure) {
  switch (failure.problem) {
    case NoteFileProblem::kEndsEarly:
      return Format(u"%1がありません", {Where(failure)});
    case NoteFileProblem::kNotANumber:
    case NoteFileProblem::kOutOfRange:
      return Format(u"%1が正しくありません", {Where(failure)});
    case NoteFileProblem::kFolderNotWritable:
      return Format(u"%1に書き込めません。%2", {FolderName(failure), kMakeFolderWritable});
    default:
      break;
  }
  std::u16string text = DescribeFailure(failure);
  if (!text.empty() && text.back() == u'。') text.pop_back();
  return text;
}

}  // namespace vokil
