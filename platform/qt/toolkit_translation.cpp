#include "platform/qt/toolkit_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vokil {

bool LoadToolkitTranslation(QCoreApplication& app) {
  // One file by its full name: a locale-driven search would look for many names, and the
  // qt_ja catalogue would pull in translations of modules the note does not use.
  auto translator = std::make_unique<QTranslator>(&app);
  if (!translator->load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  QCoreApplication::installTranslator(translator.release());
  return true;
}

}  // namespace vokil
