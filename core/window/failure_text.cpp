/*
 * Turns a NoteFileFailure, or a bare errno value, into Japanese sentences for the user.
 * DescribeFailure picks a sentence by the kind of problem and fills it through small helpers,
 * which look the field up in one table so that its name and permitted values read the same in each
 * message. A problem that is the system's own goes on to DescribeSystemError.
 */
#include "core/window/failure_text.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/store/kept_copies.h"
#include "core/window/text_format.h"

namespace vokil {
namespace {

// A field of the data file as the user edits it: what it means and what it may hold.
struct FieldWords {
  // The key that WordsFor matches exactly, case included, against a failure's field.
  const char* name;
  const char16_t* meaning;
  const char16_t* allowed;
};

// One rule for Latin words and numbers among Japanese words, as in every message of the note: a
// space between a Latin word (vokil.dat, MB) and kana or kanji, none beside full-width
// punctuation, and none between a number and the Japanese word it counts, so that no line
// breaks between 「2」 and 「行目」.
constexpr char16_t kOnOff[] = u"0（オフ）または1（オン）";

// A field without a row here still gets a message: FieldName falls back to the bare name and
// Allowed to a general phrase.
constexpr FieldWords kFieldWords[] = {
    {"FontSize", u"文字の大きさ", u"0より大きい数（例：12）"},
    {"BlankOnStart", u"起動時に本文を空にする設定", kOnOff},
    {"StayOnTop", u"常に手前に表示する設定", kOnOff},
    {"CornerFocus", u"画面の左上隅で呼び出す設定", kOnOff},
    {"Width", u"ウィンドウの幅", u"整数（例：6810）"},
    {"Height", u"ウィンドウの高さ", u"整数（例：4500）"},
    {"Top", u"ウィンドウの上端の位置", u"整数（例：1455）"},
    {"Left", u"ウィンドウの左端の位置", u"整数（例：2280）"},
    {"Text", u"本文", u"二重引用符（\"）で囲んだ文章"},
};

const FieldWords* WordsFor(const char* field) {
  if (!field) return nullptr;
  for (const FieldWords& words : kFieldWords) {
    // The string_view makes this compare characters; two plain pointers would compare addresses.
    if (std::string_view(words.name) == field) return &words;
  }
  return nullptr;
}

// 「文字の大きさ（FontSize）」: the meaning, and the name as the file's first line spells it.
std::u16string FieldName(const NoteFileFailure& failure) {
  const FieldWords* words = WordsFor(failure.field);
  const std::u16string name = FromUtf8(failure.field ? failure.field : "?");
  // The inner parentheses build a string first. Without them, `meaning` plus a character would be
  // pointer arithmetic, not joined text.
  return words ? words->meaning + (u'（' + name + u'）') : name;
}

std::u16string Allowed(const NoteFileFailure& failure) {
  const FieldWords* words = WordsFor(failure.field);
  return words ? words->allowed : u"正しい値";
}

std::u16string Where(const NoteFileFailure& failure) {
  return Format(u"%1行目の%2", {Number(failure.line), FieldName(failure)});
}

// The folder that the failure names, as the note shows paths.
std::u16string FolderName(const NoteFileFailure& failure) {
  return Format(u"フォルダー「%1」", {DisplayPath(failure.path)});
}

std::u16string Size(std::int64_t bytes) {
  // Counts in units of 1024 × 1024 bytes: 1,572,864 bytes reach OneDecimal as 1.5.
  return OneDecimal(double(bytes) / (1024.0 * 1024.0)) + u" MB";
}

}  // namespace

std::u16string DescribeSystemError(int error) {
  switch (error) {
    case ENOENT:
      return u"ファイルかフォルダーが見つかりません。";
    case EACCES:
    case EPERM:
      return u"アクセスする権限がありません。";
    case EBUSY:
      return u"ほかのプログラムがファイルを開いたまま使っているため、読み書きできません。"
             u"そのプログラムでファイルを閉じてください。";
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines this value. Where it exists, a used-up quota reads as a full
    // disk.
    case EDQUOT:
#endif
      return u"ディスクの空き容量が足りません。";
    case EROFS:
      return u"読み取り専用の場所なので書き込めません。";
    case EFBIG:
      return u"ファイルが大きすぎて書き込めません。";
    case EISDIR:
      return u"同じ名前のフォルダーがあります。";
    case ENAMETOOLONG:
      return u"ファイルのパスが長すぎます。";
#ifdef ELOOP
    case ELOOP:
      return u"シンボリックリンクが循環しています。";
#endif
    case EIO:
      return u"ディスクの読み書きでエラーが起きました。";
    case ENOMEM:
      return u"メモリーが足りません。";
    default:
      // An unlisted error keeps its number and the C library's own text, so that it can still be
      // looked up.
      return Format(u"システムエラーが起きました（%1：%2）。",
                    {Number(error), FromUtf8(std::strerror(error))});
  }
}

std::u16string DescribeFailure(const NoteFileFailure& failure) {
  switch (failure.problem) {
    case NoteFileProblem::kEndsEarly:
      return Format(u"%1がありません。ファイルがその手前で終わっています。1行目には文字の大きさと"
                    u"3つの設定、2行目にはウィンドウの幅・高さ・上端・左端、3行目には本文が"
                    u"必要です。",
                    {Where(failure)});
    case NoteFileProblem::kNotANumber:
      return Format(u"%1が「%2」になっています。ここには%3を書いてください。",
                    {Where(failure), failure.found, Allowed(failure)});
    case NoteFileProblem::kOutOfRange:
      return Format(u"%1の「%2」は、扱える範囲を超えています。ここには%3を書いてください。",
                    {Where(failure), failure.found, Allowed(failure)});
    // This concerns a value about to be written, so the message names the field but no line.
    case NoteFileProblem::kNotFinite:
      return Format(u"%1の値が正しい数ではない（無限大など）ため、ファイルに書き込めません。",
                    {FieldName(failure)});
    case NoteFileProblem::kNotRegularFile:
      return u"通常のファイルではありません（フォルダー、デバイス、パイプなど）。";
    case NoteFileProblem::kTooLarge:
      return Format(u"ファイルが大きすぎます（%1）。読み込めるのは%2 までです。",
                    {Size(failure.size), Size(kLargestNoteFile)});
    case NoteFileProblem::kReadOnly:
      return u"ファイルが読み取り専用になっています。書き込みを許可すると保存できます。";
    case NoteFileProblem::kFolderReplaced:
      // The path here names something inside the folder, hence parent_path(); for
      // kFolderNotWritable the path is shown as the folder itself.
      return Format(u"付箋のフォルダー（%1）が、起動後に削除されたか、別のフォルダーに"
                    u"置き換えられました。本文は保存されていません。本文をすべて選択してコピーし、"
                    u"別の場所に貼り付けて残してから、付箋を起動し直してください。",
                    {DisplayPath(failure.path.parent_path())});
    case NoteFileProblem::kFolderNotWritable:
      return Format(u"%1に新しいファイルを作れません（書き込みの権限がないか、読み取り専用の"
                    u"場所です）。フォルダーへの書き込みを許可するか、プログラムを vokil.dat と"
                    u"一緒に書き込めるフォルダーへ移してください。",
                    {FolderName(failure)});
    case NoteFileProblem::kLink:
      return u"リンク（シンボリックリンクやジャンクション）か、ほかの名前も持つファイル"
             u"（ハードリンク）です。ほかのファイルを指していることがあるため、読み込みません。";
    // Leaves the switch for the errno description below. With no default case, a compiler can warn
    // when a new problem is not handled here.
    case NoteFileProblem::kSystem:
      break;
  }
  return DescribeSystemError(failure.systemError);
}

std::u16string DescribeKeptCopiesPilingUp(std::size_t beyond) {
  // The second number is the excess, not the total: with `beyond` at 2, the text says the cap is
  // exceeded by 2.
  return Format(u"別のファイルに残した内容が、残しておく上限の%1個を%2個超えています。"
                u"付箋にもvokil.datにもない文章を含むため、消していません。中身を確かめて、"
                u"要らないものを消してください。",
                {Number(kKeptCopiesPerKind), Number(static_cast<std::int64_t>(beyond))});
}

std::u16string DescribeSkippedConflictCopy(const NoteFileFailure& skipped) {
  // DescribeFailure returns whole sentences, so the reason stands after the full stop instead of
  // inside the first sentence.
  return Format(u"同期ツールが残す別の版と同じ名前の「%1」は、本文に取り込みませんでした。%2",
                {DisplayPath(skipped.path), DescribeFailure(skipped)});
}

}  // namespace vokil
