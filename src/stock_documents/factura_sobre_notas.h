// The invoice over delivery notes of either side, as one piece of code: Base is the side's
// document base (sales or purchase), Nota its stock document, V its due date and A its advance.
// It holds the notes, due dates and advances and runs the steps both invoices take the same way
// over the side's description (LadoFactura); each side adds its party, columns, totals and
// balance.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/variant.h"
#include "stock_documents/factura_almacen.h"
#include "stock_documents/vencimientos_almacen.h"
#include "tills/serie.h"

template <class Base, class Nota, class V, class A>
class TFacturaSobreNotas : public Base {
 public:
  explicit TFacturaSobreNotas(const LadoFactura& lado) : lado_(lado) {}
  ~TFacturaSobreNotas() override { ClearLineas(); }

  // The header of the series and number set; rows found (0 loads nothing).
  virtual int LoadByKey(db::Query& query) = 0;
  // Gives back what the stored due dates drew on advances and posted to the party, and deletes
  // them; rows deleted.
  virtual int DeleteVencimientos(db::Statement& statement) = 0;

  // Loads the invoice of the series and number set: header, notes, due dates; the rows of the
  // header. Neither new nor modified afterwards.
  int Select(db::Query& query) override {
    const int filas = LoadByKey(query);
    CargarNotas(query);
    LoadVencimientos(query);
    query.Close();
    this->Nuevo = this->Modificado = false;
    return filas;
  }
  // Frees the held notes (each forgets the invoice first); 0.
  int ClearLineas() override {
    for (auto& a : Albaranes) a->Factura = nullptr;
    Albaranes.clear();
    return 0;
  }
  int GetSerieCodigo() const { return this->Serie ? this->Serie->SERIE_ : 0; }

  // Rebuilds the due dates in memory from the notes' payment methods; with `agrupar` the notes
  // that share a payment method share their instalments, and an advance total becomes a due date
  // of its own, the last of the list. The instalments the notes made; the rounding direction is
  // put back afterwards.
  int CalcVencimientos(db::Query& query, bool agrupar) {
    ClearVencimientos();
    SincronizarDatosFactura();
    return factura_almacen::CalcularVencimientos<V>(
        Albaranes, &datosFactura_, this->ImporteTotal, ANTICIPOTOTAL, agrupar, query, Vencimientos,
        [this](double importe, int numero) { return NuevoVencimiento(importe, numero); },
        lado_.conceptoAnticipo);
  }
  int LoadVencimientos(db::Query& query) {
    ClearVencimientos();
    return factura_almacen::CargarVencimientos<V>(query, lado_, GetSerieCodigo(), this->Numero, Vencimientos,
                                                  [this](V& v, db::Query& fila) { LeerVencimiento(v, fila); });
  }
  // Frees the due dates and the advances gathered to store them.
  void ClearVencimientos() {
    Vencimientos.clear();
    AnticiposAplicar.clear();
  }
  // The advances booked against the invoice, each read once.
  void LoadAnticipos(db::Query& query) {
    factura_almacen::CargarAnticipos(query, lado_, GetSerieCodigo(), this->Numero, Anticipos);
  }
  int ClearAnticipos() {
    const int n = static_cast<int>(Anticipos.size());
    Anticipos.clear();
    return n;
  }
  void DeleteReferenciasVto(db::Statement& statement) {
    factura_almacen::BorrarReferencias(statement, lado_, GetSerieCodigo(), this->Numero);
  }
  // One reference per gathered advance with an amount; rows written.
  int InsertReferenciasVto(db::Statement& statement) {
    int filas = 0;
    for (const auto& a : AnticiposAplicar)
      if (a->IMPORTE_REF != 0)
        filas += factura_almacen::InsertarReferencia(statement, lado_, GetSerieCodigo(), this->Numero, *a);
    return filas;
  }

  double ANTICIPOTOTAL = 0;
  void SetAnticipoTotal(double v) { ANTICIPOTOTAL = v; }
  std::vector<std::unique_ptr<V>> Vencimientos;
  std::vector<std::unique_ptr<A>> AnticiposAplicar;  // gathered on storing
  std::vector<std::unique_ptr<A>> Anticipos;         // booked, as loaded
  std::vector<std::unique_ptr<Nota>> Albaranes;

 protected:
  // The invoice's date, which the notes' due dates count from.
  virtual TDateTime FechaFactura() const = 0;
  // A due date of the invoice carrying an amount (its party, date and concept).
  virtual std::unique_ptr<V> NuevoVencimiento(double importe, int numero) const = 0;
  // Completes a stored due date from its row (its party and settled mark).
  virtual void LeerVencimiento(V& v, db::Query& fila) const = 0;

  // Refreshes the date, series and number the held notes read.
  void SincronizarDatosFactura() {
    datosFactura_.Fecha = FechaFactura();
    datosFactura_.Serie = GetSerieCodigo();
    datosFactura_.Numero = this->Numero;
  }
  // The first free number from `inicio`, under the series lock; it becomes the number.
  Variant PrimerNumeroLibre(db::Query& query, int inicio) {
    this->Numero = factura_almacen::PrimerNumeroLibre(query, lado_, GetSerieCodigo(), inicio);
    return Variant(this->Numero);
  }
  // Paid when every held note is paid (so also when none is held).
  void RecalcularPagado() {
    bool pagado = true;
    for (const auto& a : Albaranes) pagado = pagado && a->GetCobrado();
    this->SetCobrado(pagado);
  }
  int CargarNotas(db::Query& query) {
    SincronizarDatosFactura();
    return factura_almacen::CargarNotas(query, lado_, GetSerieCodigo(), this->Numero, &datosFactura_, Albaranes);
  }
  int LiberarNotas(db::Statement& statement) {
    return factura_almacen::LiberarNotas(statement, lado_, GetSerieCodigo(), this->Numero);
  }
  int LigarNotas(db::Statement& statement) {
    int filas = 0;
    for (const auto& a : Albaranes)
      filas += factura_almacen::LigarNota(statement, lado_, GetSerieCodigo(), this->Numero, FechaFactura(),
                                          this->GetCobrado(), *a);
    return filas;
  }
  // Takes a note that fits into the invoice (see factura_almacen::TomarNota).
  void Tomar(Nota& albaran, TIva& ivaPortes) {
    SincronizarDatosFactura();
    factura_almacen::TomarNota(Albaranes, albaran, &datosFactura_, ivaPortes);
  }
  // Removes the invoice. A settled or remitted due date refuses it, with a warning and 0, before
  // anything is asked or touched. The notes go too with `siempreNotas`, or for a direct invoice
  // when the user says so ("No" being the safe answer); with `liberar` the note rows are
  // released. Then the due dates, the advance references and the row go; rows deleted.
  int Eliminar(db::Statement& statement, bool siempreNotas, bool liberar) {
    db::Query query(statement.transaction());
    if (!factura_almacen::ComprobarBorrable(query, lado_, GetSerieCodigo(), this->Numero)) return 0;
    const bool conNotas = siempreNotas || (this->FDirecta == 1 && factura_almacen::PreguntarBorrarNotas());
    if (conNotas) CargarNotas(query);
    factura_almacen::SoltarNotas(Albaranes, statement, conNotas);
    this->Nuevo = this->Modificado = false;
    if (liberar) LiberarNotas(statement);
    DeleteVencimientos(statement);
    DeleteReferenciasVto(statement);
    return factura_almacen::BorrarFila(statement, lado_, GetSerieCodigo(), this->Numero);
  }

  const LadoFactura& lado_;
  // The invoice as the held notes' due dates read it: date, series, number.
  TFacturaDocumento datosFactura_;
};
