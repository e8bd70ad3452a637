// One console per user's desktop: the first one listens under a name of the user's session, a
// second one finds it, asks it to come to the front, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

class InstanciaUnica : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kNombre = "Mesavant Server GUI";

  // `nombre` is made unique per user.
  explicit InstanciaUnica(const QString& nombre = kNombre, QObject* parent = nullptr);
  ~InstanciaUnica() override;

  // True when this is the first console (it now listens); false when another one runs, which
  // has then been asked to show its window.
  bool Reclamar();

  // Called in the first console when a later start asks it to show itself.
  std::function<void()> OnMostrar;

 private:
  QString nombre_;
  QLocalServer servidor_;
};
