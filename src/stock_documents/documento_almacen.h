// A stock document: a quotation, order or delivery note that takes goods out of a warehouse
// towards a customer (TSalidaAlmacen) or brings them in from a supplier (TEntradaAlmacen). Both
// sides share one base that runs every step over its side's description; each side adds its party
// and the rules its lines take from that party.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sales/documento.h"
#include "stock_documents/lado_almacen.h"

class TAlmacen;
class TCliente;
class TLineaAlmacen;
class TProveedor;

// What a line's amounts and Intrastat row take from its document's party and series.
struct CondicionesDocumento {
  bool sinIva = false;      // no VAT: an exempt customer, a supplier of VAT kind 2
  bool conRecargo = false;  // surcharge applies (the party's or the series' rule)
  bool retencionSobreTotal = false;  // exit side: retention on the amount with VAT
  int tipoRetencion = 0;    // entry side: the supplier's retention kind
  std::string tipoOper;     // entry side: the supplier's operation kind
  bool cee = false;         // the party trades inside the EU: lines get an Intrastat row
  std::string condiciones;
  int naturaleza = 0, transporte = 0, puerto = 0, reg = 0;
};

class TDocumentoAlmacen : public TDocumento {
 public:
  explicit TDocumentoAlmacen(const LadoAlmacen& lado);
  ~TDocumentoAlmacen() override;

  // The header is stored by each kind of document: nothing here.
  int Delete(db::Statement&) override { return 0; }
  int Update(db::Statement&) override { return 0; }
  int Save(db::Statement&) override { return 0; }
  int Select(db::Query&) override { return 0; }
  void Hook13() override {}
  // Frees every line and empties the list; the number of lines freed.
  int ClearLineas() override;

  // ---- the lines' rows ----
  // Deletes the document's Intrastat rows of its side and its line rows; the lines deleted.
  int DeleteLineas(db::Statement& statement);
  // Numbers the lines 0..n-1, gives each the document's warehouse and inserts it; n.
  virtual int InsertLineas(db::Statement& statement);
  // Brings the stored lines in line with the list: the lines are numbered 0..n-1, every stored
  // row at n or above goes (line, property values, Intrastat and extension rows), and each line
  // is updated over its row or inserted. A line removed from the list leaves nothing behind, and
  // no statement grows with the number of lines. Returns n.
  virtual int UpdateLineas(db::Statement& statement);

  // The rules the lines take from the party and the series as they are in memory.
  virtual CondicionesDocumento Condiciones() const = 0;
  // The series code (0 without a series).
  int GetSerieCodigo() const;

  const LadoAlmacen& Lado;
  std::unique_ptr<TAlmacen> Almacen;
  std::vector<std::unique_ptr<TLineaAlmacen>> Lineas;
};

class TSalidaAlmacen : public TDocumentoAlmacen {
 public:
  TSalidaAlmacen();
  ~TSalidaAlmacen() override;
  // "Albarán de Venta : 0001/0000012"
  std::string GetDescripcion() override;
  CondicionesDocumento Condiciones() const override;

  std::unique_ptr<TCliente> Cliente;
};

class TEntradaAlmacen : public TDocumentoAlmacen {
 public:
  TEntradaAlmacen();
  ~TEntradaAlmacen() override;
  // "Albarán de Compra : 0001/0000012"
  std::string GetDescripcion() override;
  CondicionesDocumento Condiciones() const override;

  std::unique_ptr<TProveedor> Proveedor;
};

// An empty document of the side and kind (8 quotation, 9 order, 10 delivery note) with its
// series code and number: the owner that stands for a stored document a line refers to.
std::unique_ptr<TDocumentoAlmacen> CrearDocumentoAlmacen(const LadoAlmacen& lado, int tipo,
                                                         int serie, int numero);
