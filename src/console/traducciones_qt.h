// Qt's own texts in the console (the file chooser, the Yes/No and OK buttons of its boxes) in the
// system's language, so that they do not show in English under the console's Spanish titles.
#pragma once

#include <QLocale>

class QTranslator;

namespace traducciones_qt {

// Installs Qt's translations for `idioma` in the application (Spanish when the system names no
// language, the C or POSIX locale). Returns the installed translator, owned by the application,
// or null when Qt has no translation for that language. REQUIRES: a QCoreApplication exists.
QTranslator* Instalar(const QLocale& idioma = QLocale::system());

}  // namespace traducciones_qt
