// The stock of one breakdown of an article in one warehouse (a DESG_ALMACEN row), held in the
// breakdown's list.
#pragma once

#include <memory>

#include "platform/date_time.h"

namespace db {
class Statement;
}
class TAlmacen;
class TDesglose;
template <class T>
class Columnas;

class TStock {
 public:
  TStock();
  ~TStock();
  TStock(const TStock&) = delete;
  TStock& operator=(const TStock&) = delete;

  // The DESG_ALMACEN columns; the warehouse, breakdown and article codes and the date are
  // written from the objects (a date of 0 as now).
  static const Columnas<TStock>& Definicion();

  // Copies stock, minimum, maximum, date, the warehouse and the breakdown reference.
  void Assign(const TStock& other);
  // The three operations do nothing and give 0 when no breakdown is attached. They require the
  // breakdown's article. Errors reach the caller.
  // Creates the row; a date of 0 is written as the current date and time.
  int Insert(db::Statement& statement);
  // Rewrites minimum and maximum only; stock and date stay.
  int UpdateMinMax(db::Statement& statement);
  // Takes `cantidad` out of the row with one relative update (negative puts it back); the stock
  // held here is not changed. 0 when the row does not exist. A row held by another transaction
  // is retried for up to two seconds, then the lock conflict reaches the caller.
  int DescontarStock(db::Statement& statement, double cantidad);

  void SetStock(double v) { STOCK = v; }
  void SetExMin(double v) { EXMIN = v; }
  void SetExMax(double v) { EXMAX = v; }

  std::unique_ptr<TAlmacen> Almacen;  // only its code is used
  double STOCK = 0, EXMIN = 0, EXMAX = 0;
  TDateTime DESGFECHAALTA;  // 0: not set
  TDesglose* Desglose = nullptr;  // not owned
};
