// A bank branch (entity and branch numbers) with its contact data, remittance identifiers and
// the bank accounts held at it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "customers/pais.h"
#include "customers/provincia.h"
#include "foundation/columnas.h"

class TCuentaBancaria;

class TBanco : public TObjetoTabla<TBanco> {
 public:
  TBanco();
  ~TBanco() override;
  // The key is the text "ENTIDAD;SUCURSAL". Every column is read only when the dataset has it;
  // the country code goes to the bank and to the province's country.
  static const Columnas<TBanco>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // Frees the accounts and returns every field to its construction value.
  void Clear() override;
  bool LoadFromDataSet(db::DataSet& data) override;
  // Stores the bank, then its account list (SaveCuentas). Errors reach the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  // Loads the bank, its accounts, its province and its country; the record count. Delete
  // removes the bank row only; its accounts are not touched.
  int Select(db::Query& query) override;

  void SetClave(int entidad, int sucursal) {
    ENTIDAD = entidad;
    SUCURSAL = sucursal;
  }
  // Frees every account of the list.
  void ClearCuentas();
  // Replaces the list by the stored accounts (only the bank's own ones when `soloPropias`).
  int LoadCuentas(db::Query& query, bool soloPropias);
  // Makes the stored accounts of the branch those of the list: deletes the others, inserts the
  // new ones and updates the modified ones. The deletion runs only when the list is known to be
  // complete (CuentasCargadas); a bank whose accounts were never loaded keeps its stored ones.
  void SaveCuentas(db::Statement& statement);
  int UpdateBIC(db::Statement& statement);

  int ENTIDAD = 0;
  int SUCURSAL = 0;
  std::string NOMBREENTIDAD, NOMBRESUCURSAL, DIRECCION, POBLACION, PROVINCIA, TELEFONO, FAX, EMAIL;
  std::string NOMBRECONTACTO1, CARGOCONTACTO1, TELEFONOCONTACTO1, EMAILCONTACTO1;
  std::string NOMBRECONTACTO2, CARGOCONTACTO2, TELEFONOCONTACTO2, EMAILCONTACTO2;
  int IDCEDENTECUADERNO32 = 0;
  std::string SUFIJOCUADERNO19, SUFIJOCUADERNO58;
  std::string CTACONTABLE, BIC;
  int CODIGO_ABA = 0;
  TProvincia Provincia;
  TPais Pais;
  std::vector<std::unique_ptr<TCuentaBancaria>> Cuentas;
  // True once the list holds every stored account of the branch: set by LoadCuentas (and by a
  // caller that builds the complete list itself), cleared by Clear.
  bool CuentasCargadas = false;
};
