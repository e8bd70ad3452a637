// Small reads and writes that tests make on their own transaction to look at what the code
// under test stored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/db/query.h"

namespace testing_support {

// The first column of the first row as an integer (a COUNT(*), say).
inline int Contar(db::Transaction& tr, const std::string& sql) {
  db::Query c(tr);
  c.SetSql(sql);
  c.Open();
  return c.Fields(0).AsInteger();
}

// The values of the first row, each followed by ";" (NULL as "-"); empty without a row. Reads
// a stored row, or a LIST(...) of rows, in one comparable text.
inline std::string FilaTexto(db::Transaction& tr, const std::string& sql) {
  db::Query c(tr);
  c.SetSql(sql);
  c.Open();
  std::string out;
  for (int i = 0; c.RecordCount() > 0 && i < c.FieldCount(); ++i)
    out += (c.Fields(i).IsNull() ? "-" : c.Fields(i).AsString()) + ";";
  return out;
}

// DEBE, HABER and SALDO of a customer as stored now.
inline std::vector<double> SaldosCliente(db::Transaction& tr, int cliente) {
  db::Query c(tr);
  c.SetSql("SELECT DEBE, HABER, SALDO FROM CLIENTE WHERE CLIENTE_ = :CLIENTE_");
  c.ParamByName("CLIENTE_").SetInteger(cliente);
  c.Open();
  return {c.Fields(0).AsDouble(), c.Fields(1).AsDouble(), c.Fields(2).AsDouble()};
}

// Runs one statement.
inline void Ejecutar(db::Transaction& tr, const std::string& sql) {
  db::Statement x(tr);
  x.SetSql(sql);
  x.ExecQuery();
}

// The stock of every article of a warehouse, by article code.
inline std::map<std::string, double> StockAlmacen(db::Transaction& tr, const std::string& almacen) {
  std::map<std::string, double> out;
  db::Query c(tr);
  c.SetSql("SELECT ARTICULO_, STOCK FROM ARTALMACEN WHERE ALMACEN_ = :ALMACEN_");
  c.ParamByName("ALMACEN_").SetString(almacen);
  c.Open();
  for (c.First(); !c.Eof(); c.Next())
    out[c.FieldByName("ARTICULO_").AsString()] = c.FieldByName("STOCK").AsDouble();
  return out;
}

// Records the engine has read in table order (MON$RECORD_SEQ_READS) on this attachment since it
// was made. A call that reaches its rows by key reads none; the monitoring read itself adds a few
// dozen.
inline int64_t LecturasEnOrden(db::Database& base) {
  db::Transaction tr(base);
  db::Query q(tr);
  q.SetSql(
      "SELECT R.MON$RECORD_SEQ_READS FROM MON$ATTACHMENTS A JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = "
      "A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
  q.Open();
  const int64_t n = q.Fields(0).AsInt64();
  tr.Commit();
  return n;
}

}  // namespace testing_support
