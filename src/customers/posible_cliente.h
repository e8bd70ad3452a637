// A prospective customer: someone offered quotations or placing orders before being registered
// as a customer, and who may become one.
#pragma once

#include <memory>
#include <string>

#include "foundation/columnas.h"

class TCliente;
class TPais;
class TProvincia;

class TPosibleCliente : public TObjetoTabla<TPosibleCliente> {
 public:
  TPosibleCliente();
  ~TPosibleCliente() override;
  static const Columnas<TPosibleCliente>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  // Code 0, texts empty, province, country and customer cleared; the registration date is
  // stamped when the prospect is stored.
  void Clear() override;
  // The first code from 1 that no prospect holds, at most 9999.
  Variant GetNextCode(db::Query& query) override;
  // The row's columns; PROVINCIA and PAIS also give the texts handed on to a customer.
  bool LoadFromDataSet(db::DataSet& data) override;
  // A registration date of 0 is stamped now first.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;

  // Every column, the province, country and customer; not the flags.
  TPosibleCliente& Assign(const TPosibleCliente& other);
  void SetCodigo(int codigo) { POSIBLECLIENTE_ = codigo; }
  void SetFechaAlta(TDateTime fecha) { FECHAALTA = fecha; }

  int POSIBLECLIENTE_ = 0;
  std::string NIF;
  std::string NOMBRE;
  std::string DIRECCION;
  std::string POBLACION;
  std::string ProvinciaTexto;
  std::string PaisTexto;
  std::string EMAIL;
  std::string CPOSTAL;
  std::string TLFFIJO;
  std::string TLFMOVIL;
  std::string FAX;
  std::string OBSERVACIONES;
  std::string NOMCOMERCIAL;
  TDateTime FECHAALTA;
  std::unique_ptr<TProvincia> Provincia;
  std::unique_ptr<TPais> Pais;
  std::string TIPODOCUMENTO;
  std::string VENDEDOR_CLI;           // the seller's code; NULL when empty or "0"
  std::unique_ptr<TCliente> Cliente;  // the customer it became, by code

 private:
  void CompletarParametros(db::Statement& statement) const;
};
