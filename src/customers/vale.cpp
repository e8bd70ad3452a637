/*
 * Stores vouchers through their column table and proposes the number for a new one. Insert and
 * Update share Preparar, which leaves the statement bound and ready for the base to execute.
 */
#include "customers/vale.h"

#include <cmath>

#include "customers/lectura.h"

TVale::TVale() {
  Tabla = "VALE";
  CamposClave = "VALE_";
  Inicializar();
}

const Columnas<TVale>& TVale::Definicion() {
  static const Columnas<TVale> c = Columnas<TVale>()
      .Entero("VALE_", &TVale::VALE_).Clave()
      .Numero("IMPORTE", &TVale::IMPORTE)
      .Fecha("FECHAEXPED", &TVale::FECHAEXPED, Nulo::Nunca)
      .Fecha("FECHACANCELACION", &TVale::FECHACANCELACION).SoloLectura()
      .Fecha("CADUCIDAD", &TVale::CADUCIDAD).SoloLectura()
      .Entero("CLIENTE_", &TVale::CLIENTE_)
      .Entero("CAJA_", &TVale::CAJA_)
      .Flag("SINCRONIZADO", &TVale::SINCRONIZADO)
      .Fecha("TIMEUPDATE", &TVale::TIMEUPDATE, Nulo::Nunca)
      .Entero("DELEGACION", &TVale::DELEGACION)
      .Texto("OBSERVACIONES", &TVale::OBSERVACIONES);
  return c;
}

Variant TVale::GetNextCode(db::Query& query) {
  query.Close();
  query.SetSql("SELECT vale_ FROM vale WHERE vale_>0 ORDER BY vale_ ASC");
  query.Open();
  // Gaps are filled before the sequence grows: with 1, 2 and 4 stored, the result is 3.
  return Variant(clientes::PrimerHueco(query, 1, 9999));
}

void TVale::Preparar(db::Statement& statement, std::string sql) {
  // Must precede Enlazar, which binds the value. The stamp is also kept in the object.
  if (TIMEUPDATE.IsZero()) TIMEUPDATE = TDateTime::Now();
  statement.Close();
  statement.SetSql(sql);
  Definicion().Enlazar(*this, statement);
  // Replaces the value Enlazar bound, so it has to follow it: 45000.6 is stored as 45000, while
  // the object keeps its time.
  statement.ParamByName("FECHAEXPED").SetDateTime(TDateTime(std::trunc(FECHAEXPED.value)));
}

int TVale::Insert(db::Statement& statement) {
  Preparar(statement, Definicion().SqlInsert(Tabla));
  return EjecutarInsert(statement);
}

int TVale::Update(db::Statement& statement) {
  Preparar(statement, Definicion().SqlUpdate(Tabla));
  return EjecutarUpdate(statement);
}
