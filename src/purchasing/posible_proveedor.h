// A prospective supplier: a party that purchase quotations and orders may be addressed to before
// it is registered as a supplier, and that becomes one when goods are first received from it.
#pragma once

#include <memory>
#include <string>

#include "customers/pais.h"
#include "customers/provincia.h"
#include "foundation/columnas.h"
#include "platform/date_time.h"

class TProveedor;
class TVendedor;

class TPosibleProveedor : public TObjetoTabla<TPosibleProveedor> {
 public:
  TPosibleProveedor();
  ~TPosibleProveedor() override;
  static const Columnas<TPosibleProveedor>& Definicion();
  // No operation reports an error itself: they all reach the caller.
  static constexpr unsigned kLanzan = Errores::Lanzan;

  // Every text empty, the registration date now, the seller, the supplier it became, the
  // province and the country cleared. A new prospect.
  void Clear() override;
  // Every column of the row is required. PAIS_ is also the province's country; the seller takes
  // only its code; a NULL PROVEEDOR_ leaves the supplier it became as it was.
  bool LoadFromDataSet(db::DataSet& data) override;
  // The prospect of the code, with the supplier it became cleared first and then given the row's
  // code (that supplier is not loaded); the record count (0 leaves the prospect as it was).
  int Select(db::Query& query) override;
  // The row with the registration date stamped now (stored as the day); the province's and
  // country's codes NULL when 0, the seller NULL when empty or "0", the supplier it became NULL
  // while it has no code. All three flags end false.
  int Insert(db::Statement& statement) override;
  // The same values with the registration date as held; the row then counts as loaded.
  int Update(db::Statement& statement) override;

  // Assign (the generic one) copies every column, the seller, the supplier it became (its
  // Assign), the province and the country; not the flags.
  TPosibleProveedor& Assign(const TPosibleProveedor& other);

  // Gives `proveedor` the supplier this prospect stands for, making it first when there is none.
  // The prospect's row is locked for the caller's transaction and reread, so that two
  // connections never make two suppliers of one prospect: the second waits for nothing and fails
  // with the lock conflict while the first has not committed, and finds the supplier made once it
  // has. A prospect promoted earlier gives that supplier, loaded. Otherwise a supplier is built
  // from the prospect (AssignPosibleProveedor) under the prospect's code; while that code is
  // blank or held by a supplier (also one another connection is inserting), the notifier is
  // asked for another one; Cancel, the answer of the service, raises ECancelado and writes
  // nothing. The supplier is inserted, the prospect's row names it, and an information message
  // says so. True when a supplier was made. Database errors reach the caller.
  bool TraspasarAProveedor(db::Statement& statement, TProveedor& proveedor);

  void SetCodigo(const std::string& codigo) { POSIBLEPROVEEDOR_ = codigo; }
  void SetFechaAlta(TDateTime fecha) { FECHAALTA = fecha; }

  std::string POSIBLEPROVEEDOR_;  // the key, up to 8 characters
  std::string NIF;
  std::string NOMBRE;
  std::string DIRECCION;
  std::string POBLACION;
  std::string PROVINCIA;  // province and country names, stored as held
  std::string PAIS;
  std::string EMAIL;
  std::string CPOSTAL;
  std::string TLFFIJO;
  std::string TLFMOVIL;
  std::string FAX;
  std::string OBSERVACIONES;
  TDateTime FECHAALTA;
  TProvincia Provincia;
  TPais Pais;
  // Owned, never replaced.
  std::unique_ptr<TVendedor> Vendedor;
  std::unique_ptr<TProveedor> Proveedor;  // the supplier it became, by code; empty code: none

 private:
  void Enlazar(db::Statement& statement) const;
};
