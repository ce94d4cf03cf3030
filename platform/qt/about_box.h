// The version box on Qt: a dialog titled kAboutTitle with the note's icon beside the text, the
// text in the lines it comes in (never broken again, so no word is cut in two, as a message
// box's word wrap cuts Japanese anywhere), and one OK button.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <memory>

namespace vokil {

[[nodiscard]] std::unique_ptr<QDialog> MakeAboutBox(const QString& text, const QIcon& icon,
                                                    QWidget* parent);

}  // namespace vokil
