// How a payment was split over payment methods other than the fixed ones (cash, account, card,
// voucher): the amount paid with each method, in the order they were taken, and their total.
// Tickets, till invoices, cash movements and tills hold one each and store it in their own table.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace db {
class DataSet;
class Query;
class Statement;
}  // namespace db
class TFormaPago;

// One amount paid with one payment method; the method is the set's own copy.
struct TImporteFP {
  TImporteFP();
  ~TImporteFP();
  std::unique_ptr<TFormaPago> FormaPago;
  double Importe = 0;
};

// The table in which a holder keeps its amounts: one row per item, numbered from 0, keyed by the
// series and the holder's number column.
struct TTablaImportesFP {
  const char* Tabla;           // "TICKET_FP", "FACTURA_FP", "MOVIMIENTOCAJA_FP"
  const char* ColumnaNumero;   // "TICKET_", "FACTURA_", "MOVIMIENTO_"
  const char* Alias;           // "TFP", "FFP", "MFP"
  static const TTablaImportesFP Ticket;
  static const TTablaImportesFP Factura;
  static const TTablaImportesFP MovimientoCaja;
};

class TConjuntoImportesFP {
 public:
  TConjuntoImportesFP();
  ~TConjuntoImportesFP();
  TConjuntoImportesFP(const TConjuntoImportesFP&) = delete;
  TConjuntoImportesFP& operator=(const TConjuntoImportesFP&) = delete;

  // Appends a copy of `formaPago` (TFormaPago::Assign) with the amount; the total grows by it.
  void AddImporte(const TFormaPago& formaPago, double importe);
  // Appends a method read from the current row (the first column of each name wins)
  // with the amount; the row does not move. A failed read adds nothing.
  void AddFromDataSet(db::DataSet& fila, double importe);
  // Becomes a copy of `other`, item by item; the total is the sum of the copied amounts.
  void Assign(const TConjuntoImportesFP& other);
  void Clear();
  // The item at `index`; throws std::out_of_range outside 0 .. GetCount() - 1.
  const TImporteFP& GetItem(int index) const;
  int GetCount() const { return static_cast<int>(items_.size()); }
  double GetTotal() const { return Total; }
  // Overwrites the total; the items stay.
  void SetTotal(double total) { Total = total; }

  // Replaces the items by the holder's stored rows in their stored order, each method carrying
  // the description and account stored with the document; the total becomes their sum. Returns
  // the number of rows. Errors reach the caller.
  int Load(db::Query& query, const TTablaImportesFP& tabla, int serie, int numero);
  // Writes one row per item (NUMERO 0, 1, ...); the number of items. Errors reach the caller.
  int Insert(db::Statement& statement, const TTablaImportesFP& tabla, int serie, int numero) const;
  // Deletes the holder's stored rows; rows affected.
  static int Delete(db::Statement& statement, const TTablaImportesFP& tabla, int serie, int numero);

  double Total = 0;

 private:
  std::vector<std::unique_ptr<TImporteFP>> items_;
};
