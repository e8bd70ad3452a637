// A third party's portfolio: the read-only list of every movement of the due dates a customer
// owes (TCarteraCobros) or that are owed to a supplier (TCarteraPagos), each movement with its
// due date and the document that due date comes from.
#pragma once

#include <memory>
#include <vector>

#include "foundation/objeto_gestion.h"
#include "foundation/reciclado.h"

class TCliente;
class TMovimientoCartera;
class TProveedor;
class TVencimiento;

// The list and what it owns: every movement, and every movement's due date (with the document
// that due date keeps). The loads run on the caller's query, catch nothing, and leave in the list
// what was read before an error.
class TCartera : public TObjetoGestion {
 public:
  TCartera();
  ~TCartera() override;

  // A portfolio is never browsed, read or written as a row: these do nothing.
  void Locate() override {}
  bool FindFirst() override { return false; }
  bool Next() override { return false; }
  bool Prior() override { return false; }
  bool First() override { return false; }
  bool Last() override { return false; }
  bool LoadFromDataSet(db::DataSet&) override { return false; }
  int Select(db::Query&) override { return 0; }
  int Update(db::Statement&) override { return 0; }
  // Empties the list; all three flags false.
  void Clear() override;

  // Replaces the list with the invoice due dates' movements, then appends the advances' (and
  // the till due dates' for a customer); the rows of the invoice due dates alone.
  virtual int LoadVencimientos(db::Query&, bool /*soloPendientes*/) { return 0; }
  // Appends the movements of the advances after their origin; the rows read.
  virtual int LoadAnticipos(db::Query&, bool /*soloDisponibles*/) { return 0; }
  // Appends the movements of the till due dates; the rows read.
  virtual int LoadVencimientosTPV(db::Query&) { return 0; }
  // Frees every movement with its due date; the number of movements there were.
  int ClearMovimientos();

  // In the order read; each movement's Vencimiento is its own due date, kept by the list.
  std::vector<std::unique_ptr<TMovimientoCartera>> Movimientos;

 protected:
  // Lists `movimiento`, pointed at `vencimiento` (kept by the list), after loading it from the
  // current row of `fila`.
  void Anotar(std::unique_ptr<TVencimiento> vencimiento, std::unique_ptr<TMovimientoCartera> movimiento,
              db::DataSet& fila);

 private:
  std::vector<std::unique_ptr<TVencimiento>> vencimientos_;
};

class TCarteraCobros : public TCartera {
 public:
  ~TCarteraCobros() override;
  // The sales invoices' due dates (only those not collected with `soloPendientes`), then every
  // advance, then the till due dates.
  int LoadVencimientos(db::Query& query, bool soloPendientes) override;
  // With `soloDisponibles`, only the movements not yet used up (USADO below HABER).
  int LoadAnticipos(db::Query& query, bool soloDisponibles) override;
  int LoadVencimientosTPV(db::Query& query) override;

  // The customer whose portfolio this is (not owned); none lists every customer's.
  TCliente* Cliente = nullptr;
};

class TCarteraPagos : public TCartera, public Reciclado<TCarteraPagos> {
 public:
  ~TCarteraPagos() override;
  // The purchase invoices' due dates, then the advances; the flag is not used.
  int LoadVencimientos(db::Query& query, bool soloPendientes) override;
  // The advances' supplier movements, newest first; the flag is not used. Rows of other sides
  // are counted but not listed.
  int LoadAnticipos(db::Query& query, bool soloDisponibles) override;

  // The supplier whose portfolio this is (not owned); none lists every supplier's.
  TProveedor* Proveedor = nullptr;
};
