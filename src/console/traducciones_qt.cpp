/*
 * Loads Qt's own "qtbase" catalogue for a locale and installs it in the application.
 */
#include "console/traducciones_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace traducciones_qt {

QTranslator* Instalar(const QLocale& idioma) {
  const QLocale elegido =
      idioma.language() == QLocale::C ? QLocale(QLocale::Spanish, QLocale::Spain) : idioma;
  auto* traductor = new QTranslator(QCoreApplication::instance());
  if (!traductor->load(elegido, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(traductor)) {
    // The application already owns the object as its child; deleting it here keeps failed attempts
    // from piling up until exit.
    delete traductor;
    return nullptr;
  }
  return traductor;
}

}  // namespace traducciones_qt
