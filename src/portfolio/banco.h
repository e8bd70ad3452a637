// A bank branch (entity and branch numbers) with its contact data, remittance identifiers and
// the bank accounts held at it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "customers/pais.h"
#include "customers/provincia.h"
#include "foundation/objeto_gestion.h"

class TCuentaBancaria;

class TBanco : public TObjetoGestion {
 public:
  TBanco();
  ~TBanco() override;

  void Locate() override;
  // Frees the accounts and returns every field to its construction value.
  void Clear() override;
  void TomarClaveNavegacion(db::DataSet& data) override;
  // Reads every bank column the dataset has; the country code goes to the bank and to the
  // province's country.
  void LoadFromDataSet(db::DataSet& data) override;
  // Stores the bank, then its account list (SaveCuentas). Errors reach the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  // Loads the bank, its accounts, its province and its country; the record count.
  int Select(db::Query& query) override;
  // Deletes the bank row; its accounts are not touched.
  int Delete(db::Statement& statement) override;
  // The composite key as the text "ENTIDAD;SUCURSAL"; SetKey takes the same form.
  Variant GetKey() override;
  void SetKey(const Variant& key) override;
  std::string GetDescripcion() override { return NOMBREENTIDAD; }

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

 private:
  void Enlazar(db::Statement& statement);
  void LeerClave(db::DataSet& ds);
};
