// What the direct invoices of both sides share: an invoice entered in one step with the one
// delivery note it covers, both owned. F is the side's invoice over notes, A its delivery note.
// Storing and rewriting are one piece of code over the side's description (LadoFacturaDirecta):
// its party, its numbering counter, the invoice's date, whether the invoice takes the note's
// discount and when its due dates are made again. Each side adds how the pair is loaded.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db/fila_de_copia.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/variant.h"
#include "sales/documento.h"
#include "stock/almacen.h"
#include "stock_documents/factura_almacen.h"
#include "stock_documents/vencimientos_con_pago.h"
#include "tills/serie.h"

// What differs between the two direct invoices, as data.
template <class F, class A>
struct LadoFacturaDirecta {
  const LadoFactura& factura;                       // the side of the invoice over notes
  bool (*existeParte)(A& nota, db::Query& query);   // whether the note's party exists
  const char* parteNoExiste;                        // the refusal when it does not
  bool almacenesErpMobile;                          // the warehouse is looked for among all of them
  Variant (F::*primerNumeroLibre)(db::Query& query);  // the series' first free invoice number
  int (TSerie::*ponerContador)(db::Statement& statement, int siguiente);  // the series' counter
  int TSerie::*contador;                                                   // as the series holds it
  void (F::*ponerFecha)(TDateTime fecha);           // the invoice's date (the note's, on storing)
  void (F::*ponerDescuento)(double porcentaje);     // the invoice takes the note's discount; or none
};

class TAlbaranCompra;
class TAlbaranVenta;
class TFacturaEntradaAlmacen;
class TFacturaSalidaAlmacen;

namespace factura_directa {
// The sales side: the customer, the series' next-invoice counter, the closing date, the note's
// discount, due dates made again by every rewrite.
extern const LadoFacturaDirecta<TFacturaSalidaAlmacen, TAlbaranVenta> Venta;
// The purchase side: the supplier, the series' purchase-invoice counter, the invoice date, due
// dates made again when a rewrite changes the total.
extern const LadoFacturaDirecta<TFacturaEntradaAlmacen, TAlbaranCompra> Compra;
}  // namespace factura_directa

template <class F, class A>
class TFacturaDirectaAlmacen : public TDocumento {
 public:
  TFacturaDirectaAlmacen(const char* clase, const LadoFacturaDirecta<F, A>& lado)
      : Factura(std::make_unique<F>()), Albaran(std::make_unique<A>()), lado_(lado) {
    Tipo = tipo_documento::Factura;
    NombreClase = clase;
  }
  ~TFacturaDirectaAlmacen() override {
    // The invoice's copies point to it, the note too: the note goes first.
    Albaran.reset();
    Factura.reset();
  }

  // Stores a new direct invoice. The note's series, party and warehouse must exist
  // (std::runtime_error with the side's message otherwise, before anything is written); the note
  // is stored (a refused note ends it quietly: 0, the invoice still new) and applied to stock; the
  // invoice takes the note (and its discount, where the side copies it), keeps its number or
  // takes the first free one of the series (whose counter then points past it), takes the note's
  // date, its totals and due dates, and is stored with FDIRECTA 1. An invoice that refuses its
  // store (its number is an invoice's whose due dates may not be replaced; it says why) leaves
  // nothing of the note either (EnUnPaso): 0, the direct invoice still new. The rows the
  // invoice's insert wrote.
  int Save(db::Statement& statement) override {
    db::Query query(statement.transaction());
    Comprobar(query);
    return EnUnPaso(statement, [&] {
      Albaran->SetFinalizado(false);
      if (Albaran->Save(statement) == 0) return 0;
      Albaran->ActualizarStock(statement);
      AsignarAlbaran(query);
      TomarDescuento();
      Factura->Serie->Select(query);
      if (Factura->Numero == 0) Numerar(statement, query);
      (Factura.get()->*lado_.ponerFecha)(Albaran->GetFecha());
      // The due dates split the invoice's total, which is computed here whoever called.
      Factura->CalcTotales(query);
      TomarDescuento();
      Factura->CalcVencimientos(query, factura_almacen::AgruparVencimientosFP(statement.transaction()));
      return InsertarFactura(statement);
    });
  }
  // Rewrites a stored direct invoice: the note stored, its stock moved by what the rewrite
  // changed (what the stored note applied taken back, what the note now holds applied), the
  // invoice rebuilt over it (dated now) and rewritten with FDIRECTA 1, its due dates made again
  // where the rewrite makes them (on the sales side always, taking the old ones off the customer's
  // balance first; on the purchase side when the total changes). A due date that holds a payment
  // (vencimientos_con_pago) refuses a rewrite that would make them again before anything is
  // written, with a warning: 0. Otherwise 1, or 0 with nothing written when the note refused its
  // store (which it reports) or the invoice's row was not rewritten.
  int Update(db::Statement& statement) override {
    // A rewrite that is refused or fails leaves nothing behind, the rows' locks included, so that
    // it makes no other copy stale.
    const int filas = db::EscribirDesdeCopia(statement.transaction(), [&] {
      // A stale copy of either the note or the invoice writes nothing of the pair.
      if (!Albaran->VersionAlDia(statement.transaction(), this) || !Factura->VersionAlDia(statement.transaction(), this))
        return 0;
      db::Query query(statement.transaction());
      // The rewrite's totals first, in memory: whether it makes the due dates again, and may.
      CalcTotales(query);
      const LadoFactura& lado = lado_.factura;
      const int serie = Factura->GetSerieCodigo();
      const bool rehacer = !lado.actualizarRehaceVencimientos ||
                           factura_almacen::ImporteCambiado(query, lado, serie, Factura->Numero, Factura->ImporteTotal);
      if (rehacer && !vencimientos_con_pago::PuedenQuitarse(query, lado, serie, Factura->Numero,
                                                            vencimientos_con_pago::Accion::Modificar))
        return 0;
      if (Reescribir(statement, query) == 0) return 0;
      // The purchase invoice's own update makes its due dates again; the sales one leaves it here.
      if (!lado.actualizarRehaceVencimientos) {
        Factura->CalcVencimientos(query, factura_almacen::AgruparVencimientosFP(statement.transaction()));
        Factura->GuardarVencimientos(statement, true);
      }
      return 1;
    });
    if (filas == 0) return 0;
    Nuevo = Modificado = false;
    return 1;
  }
  // Removes the invoice (refused, with nothing touched, when a due date holds a payment), then
  // takes back out of stock what the stored note applied and deletes the note; the invoice's
  // rows deleted.
  int Delete(db::Statement& statement) override {
    {
      // The note goes too: a payment its own advance carries refuses the delete before anything.
      db::Query query(statement.transaction());
      if (!Albaran->GetNuevo() && !Albaran->AnticiposSinPago(query, "Eliminar factura")) return 0;
    }
    // The note is this object's to delete, so the invoice is not asked about it.
    const int directa = Factura->FDirecta;
    Factura->FDirecta = 0;
    const int filas = Factura->Delete(statement);
    Factura->FDirecta = directa;
    if (filas == 0) return 0;
    // The note's delete takes back what it applied.
    Albaran->Delete(statement);
    return filas;
  }
  int ClearLineas() override { return 0; }
  // The note's totals, then the invoice's over it; the direct invoice's total is the invoice's.
  void CalcTotales(db::Query& query) override {
    Albaran->CalcTotales(query);
    const bool nuevo = Factura->GetNuevo();
    AsignarAlbaran(query);
    Factura->SetNuevo(nuevo);
    Factura->CalcTotales(query);
    ImporteTotal = Factura->ImporteTotal;
  }
  void Hook13() override {}
  std::string GetDescripcion() override { return Factura->GetDescripcion(); }

  std::unique_ptr<F> Factura;
  std::unique_ptr<A> Albaran;

 protected:
  // The steps of a rewrite without the checks or due dates: the note stored (inserted when new;
  // a refused note ends it: 0, nothing of it written) with its stock moved by what changed, the
  // invoice rebuilt over it and rewritten with FDIRECTA 1, its totals first; an invoice that
  // refuses its rewrite (a stale copy of it) leaves nothing of the note's either (EnUnPaso). The
  // rows of the invoice's update.
  int Reescribir(db::Statement& statement, db::Query& query) {
    return EnUnPaso(statement, [&] {
      Albaran->CalcTotales(query);
      // The note's own store keeps an applied note applied by what it stores. Its lines are this
      // invoice's to change: the invoice is rewritten over them next, in the same step.
      struct ConEstaFactura {
        A& nota;
        ~ConEstaFactura() { nota.ConFactura = {}; }
      } con{*Albaran};
      Albaran->ConFactura = {Factura->GetSerieCodigo(), Factura->Numero};
      if ((Albaran->GetNuevo() ? Albaran->Save(statement) : Albaran->Update(statement)) == 0) return 0;
      Albaran->ActualizarStock(statement);
      AsignarAlbaran(query);
      Factura->SetNuevo(false);
      Factura->FDirecta = 1;
      Factura->CalcTotales(query);
      const int filas = Factura->Update(statement);
      if (filas == 0) return 0;
      Nuevo = Modificado = false;
      return filas;
    });
  }
  // Stores note and invoice without the checks, the note's date or due dates: the note inserted
  // (a refused one ends it) and applied to stock, the invoice rebuilt over it, given the first free
  // number of the series when `numerar` (the counter then past it, whatever number it held) and
  // inserted with FDIRECTA 1; the direct invoice takes its key. An invoice that refuses its store
  // leaves nothing of the note either (EnUnPaso).
  void GuardarSinComprobar(db::Statement& statement, db::Query& query, bool numerar) {
    EnUnPaso(statement, [&] {
      if (Albaran->Save(statement) == 0) return 0;
      Albaran->ActualizarStock(statement);
      AsignarAlbaran(query);
      if (numerar) {
        Factura->Serie->Select(query);
        Numerar(statement, query);
      }
      return InsertarFactura(statement);
    });
  }
  // Inserts the invoice with FDIRECTA 1; once stored, the direct invoice takes its key and is
  // neither new nor modified. The invoice's rows (0 when it refused its store).
  int InsertarFactura(db::Statement& statement) {
    Factura->FDirecta = 1;
    const int filas = Factura->Save(statement);
    if (filas == 0) return 0;
    TomarClave();
    Nuevo = Modificado = false;
    return filas;
  }
  // Runs `pasos`, which stores the note (its stock moved) and then the invoice, as one step: when
  // it answers 0 (the note or the invoice refused its store, and said why) nothing it wrote stays,
  // the note's store and stock move and the series' counter included, and the note and the invoice
  // are again as they were before it: new or stored, numbered, applied and standing for the stored
  // versions they stood for. Errors reach the caller, with the same undoing. What `pasos` answers.
  int EnUnPaso(db::Statement& statement, const std::function<int()>& pasos) {
    struct Estado {
      bool nuevo, modificado, stock;
      int numero;
      TVersionGuardada version;
    };
    auto estado = [](const TDocumento& d) {
      return Estado{d.GetNuevo(), d.GetModificado(), d.GetStock(), d.Numero, d.Version};
    };
    auto volver = [](TDocumento& d, const Estado& e) {
      d.SetNuevo(e.nuevo);
      d.SetModificado(e.modificado);
      d.SetStock(e.stock);
      d.Numero = e.numero;
      d.Version = e.version;
    };
    const Estado nota = estado(*Albaran), factura = estado(*Factura);
    const auto numeros = Albaran->NumerosGuardados();
    auto deshacer = [&] {
      volver(*Albaran, nota);
      volver(*Factura, factura);
      Albaran->RestaurarNumerosGuardados(numeros);
    };
    db::Savepoint punto(statement.transaction());
    int filas = 0;
    try {
      filas = pasos();
    } catch (...) {
      deshacer();
      throw;
    }
    if (filas > 0) {
      punto.Release();
      return filas;
    }
    deshacer();
    return 0;
  }
  // The invoice emptied and given the note again (advance total 0, the note not invoiced yet).
  void AsignarAlbaran(db::Query& query) {
    Factura->ClearLineas();
    Factura->SetAnticipoTotal(0);
    Albaran->SetFacturado(false);
    Factura->AddAlbaran(Albaran.get(), &query);
  }
  // The direct invoice takes the stored invoice's series and number.
  void TomarClave() {
    Serie->SERIE_ = Factura->GetSerieCodigo();
    Numero = Factura->Numero;
  }

 private:
  // The series, party and warehouse of the note must exist; each refusal raises its message.
  void Comprobar(db::Query& query) {
    TSerie serie;
    serie.SERIE_ = Albaran->GetSerieCodigo();
    if (serie.Select(query) == 0) throw std::runtime_error("¡La serie indicada no existe!");
    if (!lado_.existeParte(*Albaran, query)) throw std::runtime_error(lado_.parteNoExiste);
    TAlmacen almacen;
    almacen.ALMACEN_ = Albaran->Almacen->ALMACEN_;
    const int almacenes = lado_.almacenesErpMobile ? almacen.Select(query, true) : almacen.Select(query);
    if (almacenes <= 0) throw std::runtime_error("¡El almacén indicado no existe!");
  }
  // The invoice takes the first free number of its series (loaded), whose counter then points
  // past it.
  void Numerar(db::Statement& statement, db::Query& query) {
    const int numero = (Factura.get()->*lado_.primerNumeroLibre)(query).ToInt();
    TSerie& serie = *Factura->Serie;
    (serie.*lado_.ponerContador)(statement, numero + 1);
    Factura->Numero = serie.*lado_.contador - 1;
  }
  void TomarDescuento() {
    if (lado_.ponerDescuento) (Factura.get()->*lado_.ponerDescuento)(Albaran->PORDTO);
  }

  const LadoFacturaDirecta<F, A>& lado_;
};
