// A sales tariff: a numbered, named list of special prices and discounts that a customer's
// TABLA_DTOS refers to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/linea_tarifa_venta.h"
#include "foundation/columnas.h"

class TTarifaVenta : public TObjetoTabla<TTarifaVenta> {
 public:
  TTarifaVenta();
  ~TTarifaVenta() override;
  static const Columnas<TTarifaVenta>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  // Also frees the lines.
  void Clear() override;
  // Key and description from the current row, then one line per row from the first while
  // "NUMLIN_" is there and not NULL.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Whether the key is stored; the key is not changed.
  bool Exists(db::Query& query) override;
  // The row and its lines (a row without lines still counts 1); the record count.
  int Select(db::Query& query) override;
  // The row, then the lines numbered 0 .. n-1, all or nothing.
  int Insert(db::Statement& statement) override;
  // The row, then every line rewritten (numbered 0 .. n-1), all or nothing.
  int Update(db::Statement& statement) override;
  // The row alone: the lines stored under the key stay (a new tariff of the key rewrites them).
  int Delete(db::Statement& statement) override;

  // Copies key and description and a copy of every line, which then belongs to this tariff.
  void Assign(const TTarifaVenta& other);
  TLineaTarifaVenta* GetLinea(int index) const { return Lineas.at(index).get(); }
  TLineaTarifaVenta* AddLinea();
  void NumerarLineas();
  // Numbers the lines, deletes the stored ones and inserts them again; the number of lines.
  int SaveLineas(db::Statement& statement);
  int DeleteLineas(db::Statement& statement);
  int ClearLineas();
  void SetCodigo(int codigo) { TARIFA_ = codigo; }

  int TARIFA_ = 0;
  std::string DESCTARIFA;
  std::vector<std::unique_ptr<TLineaTarifaVenta>> Lineas;

 private:
  // Runs the tariff row's statement, then rewrites the lines, all or nothing; the row's count.
  int GuardarConLineas(db::Statement& statement, const std::string& sql);
};
