// The log list's rows, read from the service's log file on demand: row n is the 500-byte record
// n, and the row count follows the file's size when refreshed. The log is never held in memory.
#pragma once

#include <QAbstractTableModel>
#include <QFile>
#include <optional>
#include <string>

#include "console/reglas_consola.h"

class ModeloLog : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Opens `fichero` for reading; throws std::runtime_error when it cannot.
  explicit ModeloLog(const QString& fichero, QObject* parent = nullptr);

  // Brings the row count up to the whole records the file holds now. Never throws.
  void Refrescar();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The record of row `fila` as shown; nullopt when it cannot be read or split.
  std::optional<consola::FilaLog> Fila(int fila) const;

 private:
  mutable QFile fichero_;
  int filas_ = 0;
  mutable int filaCache_ = -1;
  mutable std::optional<consola::FilaLog> cache_;
};
