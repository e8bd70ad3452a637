// What the Qt test programs share: their one application on the test display, waiting for the
// events of a window, and screenshots kept as artifacts. Header-only, so that the test programs
// without Qt neither compile nor link any of it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_support {

// The QApplication of the whole test program, made on first use on the test display with
// `programa` as its program name. Closing its last window does not quit it. It ends with the test
// program's environment, before the program's own teardown unloads the display's plug-ins.
inline QApplication& AplicacionPruebas(const char* programa) {
  struct EntornoQt : ::testing::Environment {
    QApplication* app = nullptr;
    void TearDown() override {
      delete app;
      app = nullptr;
    }
  };
  static std::string nombre = programa;
  static int argc = 1;
  static char* argv[] = {nombre.data(), nullptr};
  static QApplication* app = [] {
    if (auto* hecha = qobject_cast<QApplication*>(QCoreApplication::instance())) return hecha;
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    auto* entorno = new EntornoQt;
    entorno->app = a;
    ::testing::AddGlobalTestEnvironment(entorno);
    return a;
  }();
  return *app;
}

// Runs the application's events until `hecho` holds or `ms` milliseconds have passed; whether it
// holds.
inline bool EsperarEventos(const std::function<bool()>& hecho, int ms = 10000) {
  QElapsedTimer reloj;
  reloj.start();
  while (!hecho()) {
    if (reloj.elapsed() > ms) return hecho();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Takes a picture of `w` and, when the test command names an artifacts folder
// (MESAVANT_ARTIFACTS_DIR), saves it there as <nombre>.png; the file's path, empty when there is
// no folder. A picture that cannot be taken or saved throws.
inline std::string GuardarCaptura(QWidget& w, const std::string& nombre) {
  const QPixmap imagen = w.grab();
  if (imagen.isNull()) throw std::runtime_error("no picture of " + nombre);
  const char* carpeta = std::getenv("MESAVANT_ARTIFACTS_DIR");
  if (!carpeta || !*carpeta) return {};
  std::filesystem::create_directories(carpeta);
  const std::string fichero = (std::filesystem::path(carpeta) / (nombre + ".png")).string();
  if (!imagen.save(QString::fromStdString(fichero), "PNG")) throw std::runtime_error("cannot save " + fichero);
  return fichero;
}

}  // namespace testing_support
