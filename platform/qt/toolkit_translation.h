// The toolkit's own texts (the text area's context menu, the standard buttons) in Japanese,
// whatever the desktop's locale: the note's own texts are Japanese too.
#pragma once

class QCoreApplication;

namespace vokil {

// Installs Qt's Japanese translation (qtbase_ja.qm from Qt's translations folder) into `app`,
// which then owns it. Returns false, and leaves the toolkit's texts in English, when the file is
// not installed (Debian: qt6-translations-l10n) or cannot be read.
bool LoadToolkitTranslation(QCoreApplication& app);

}  // namespace vokil
