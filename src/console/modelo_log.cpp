/*
 * Serves a file of fixed-size records as table rows, reading a record when a view asks for it.
 * Refrescar derives the row count from the file size, and data gets its texts through Fila, which
 * keeps the last record because views ask for several columns and roles of one row in succession.
 * The model has no rows until Refrescar is first called, and growth shows only after another call.
 */
#include "console/modelo_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <QPixmap>
#include <cerrno>
#include <stdexcept>

#include "console/recursos_consola.h"
#include "platform/folder_files.h"
#include "service/service_log.h"

ModeloLog::ModeloLog(const QString& fichero, QObject* parent) : QAbstractTableModel(parent), fichero_(fichero) {
  // Never through a link: the log's folder belongs to the service's user, and a console run as
  // root would otherwise show whatever file a link there names.
  const int fd = files::OpenInFolder(fichero.toStdString(), O_RDONLY);
  if (fd < 0)
    throw std::runtime_error("No se puede abrir el fichero de log " + fichero.toStdString() + ": " +
                             files::ReasonOf(errno));
  // With AutoCloseHandle the descriptor closes together with fichero_; when the open fails, the
  // branch below closes it.
  if (!fichero_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw std::runtime_error("No se puede abrir el fichero de log " + fichero.toStdString() + ": " +
                             fichero_.errorString().toStdString());
  }
}

void ModeloLog::Refrescar() {
  const qint64 tam = fichero_.size();
  // The division drops a record that is only partly written: with 500-byte records, 1250 bytes
  // give 2 rows.
  const int nuevas = static_cast<int>(tam / static_cast<qint64>(ServiceLog::kRecordSize));
  // Dropped even when the row count is unchanged, or a view refreshed by dataChanged could get the
  // old text again.
  filaCache_ = -1;
  if (nuevas == filas_) {
    if (filas_ > 0) emit dataChanged(index(0, 0), index(filas_ - 1, columnCount() - 1));
    return;
  }
  beginResetModel();
  filas_ = nuevas;
  endResetModel();
}

int ModeloLog::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : filas_; }

int ModeloLog::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

std::optional<consola::FilaLog> ModeloLog::Fila(int fila) const {
  if (fila == filaCache_) return cache_;
  // Remembered before reading, so a failure is cached as nullopt too and is not retried for each
  // column.
  filaCache_ = fila;
  cache_.reset();
  if (fila < 0 || !fichero_.seek(static_cast<qint64>(fila) * static_cast<qint64>(ServiceLog::kRecordSize)))
    return cache_;
  const QByteArray registro = fichero_.read(static_cast<qint64>(ServiceLog::kRecordSize));
  if (registro.size() != static_cast<int>(ServiceLog::kRecordSize)) return cache_;
  cache_ = consola::LeerRegistroLog(registro.toStdString());
  return cache_;
}

QVariant ModeloLog::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::optional<consola::FilaLog> f = Fila(index.row());
  if (!f) return {};
  if (role == Qt::DecorationRole && index.column() == 0) {
    const QPixmap p = recursos_consola::ImagenNivel(f->nivel);
    return p.isNull() ? QVariant() : QVariant(p);
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case 1: return QString::fromStdString(f->hora);
    case 2: return QString::fromStdString(f->baseDatos);
    case 3: return QString::fromStdString(f->usuario);
    case 4: return QString::fromStdString(f->mensaje);
    default: return {};
  }
}

QVariant ModeloLog::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitulos[] = {"", "Hora", "Base Datos", "Usuario", "Mensaje"};
  return section >= 0 && section < 5 ? QString(kTitulos[section]) : QVariant();
}
