/*
 * Shows notices and questions as modal boxes over the active window, so a call returns only after
 * the operator has closed the box; with no active window the box has no parent.
 */
#include "console/notificador_qt.h"

#include <QApplication>
#include <QMessageBox>

void NotificadorQt::Message(Kind kind, const std::string& caption, const std::string& text) {
  const QString c = QString::fromStdString(caption), t = QString::fromStdString(text);
  QWidget* padre = QApplication::activeWindow();
  switch (kind) {
    case Kind::Error: QMessageBox::critical(padre, c, t); break;
    case Kind::Warning: QMessageBox::warning(padre, c, t); break;
    case Kind::Information: QMessageBox::information(padre, c, t); break;
  }
}

bool NotificadorQt::Ask(const std::string& caption, const std::string& text, bool safeDefault) {
  // safeDefault only picks the preselected button, and the result is true only for Yes.
  const QMessageBox::StandardButton respuesta =
      QMessageBox::question(QApplication::activeWindow(), QString::fromStdString(caption), QString::fromStdString(text),
                            QMessageBox::Yes | QMessageBox::No, safeDefault ? QMessageBox::Yes : QMessageBox::No);
  return respuesta == QMessageBox::Yes;
}
