/*
 * Reclamar starts as a client: if a process answers under the per-user name, it sends "mostrar"
 * and returns false; otherwise this process becomes the listener. The constructor's handlers serve
 * later starts, so OnMostrar runs from the event loop of the first process.
 */
#include "console/instancia_unica.h"

#include <QLocalSocket>
#include <unistd.h>

InstanciaUnica::InstanciaUnica(const QString& nombre, QObject* parent)
    : QObject(parent), nombre_(nombre + "-" + QString::number(::getuid())) {
  connect(&servidor_, &QLocalServer::newConnection, this, [this] {
    // One newConnection signal may cover several waiting connections, so the queue is drained.
    while (QLocalSocket* s = servidor_.nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        if (s->readAll().contains("mostrar") && OnMostrar) OnMostrar();
      });
    }
  });
}

InstanciaUnica::~InstanciaUnica() { servidor_.close(); }

bool InstanciaUnica::Reclamar() {
  QLocalSocket otra;
  otra.connectToServer(nombre_);
  if (otra.waitForConnected(1000)) {
    otra.write("mostrar\n");
    otra.waitForBytesWritten(1000);
    otra.disconnectFromServer();
    return false;
  }
  // Nobody answers: a name left by a console that ended abruptly is taken over.
  QLocalServer::removeServer(nombre_);
  servidor_.setSocketOptions(QLocalServer::UserAccessOption);
  return servidor_.listen(nombre_);
}
