// A voucher: a numbered credit issued to a customer at a till, with its issue, expiry and
// cancellation days.
#pragma once

#include <string>

#include "foundation/columnas.h"

class TVale : public TObjetoTabla<TVale> {
 public:
  TVale();
  static const Columnas<TVale>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  // The first free number from 1, at most 9999.
  Variant GetNextCode(db::Query& query) override;
  // The issue day without its time; expiry and cancellation stored empty; a change time of 0
  // stamped now. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;

  int VALE_ = 0;
  int CLIENTE_ = 0;
  double IMPORTE = 0;
  TDateTime FECHAEXPED;
  TDateTime CADUCIDAD;         // read only
  TDateTime FECHACANCELACION;  // read only
  int CAJA_ = 0;               // the till that issued it
  bool SINCRONIZADO = false;
  TDateTime TIMEUPDATE;
  int DELEGACION = 0;
  std::string OBSERVACIONES;

 private:
  void Preparar(db::Statement& statement, std::string sql);
};
