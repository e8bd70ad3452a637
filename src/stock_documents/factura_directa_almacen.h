// What the direct invoices of both sides share: an invoice entered in one step with the one
// delivery note it covers, both owned. F is the side's invoice over notes, A its delivery note.
// The side adds how the pair is stored (checks, numbering counter, date) and loaded.
#pragma once

#include <memory>
#include <string>

#include "platform/db/query.h"
#include "sales/documento.h"
#include "tills/serie.h"

template <class F, class A>
class TFacturaDirectaAlmacen : public TDocumento {
 public:
  explicit TFacturaDirectaAlmacen(const char* clase)
      : Factura(std::make_unique<F>()), Albaran(std::make_unique<A>()) {
    Tipo = tipo_documento::Factura;
    NombreClase = clase;
  }
  ~TFacturaDirectaAlmacen() override {
    // The invoice's copies point to it, the note too: the note goes first.
    Albaran.reset();
    Factura.reset();
  }

  // Removes the invoice (refused, with nothing touched, when a due date is settled or
  // remitted), then takes the note back out of stock and deletes it; the invoice's rows deleted.
  int Delete(db::Statement& statement) override {
    // The note is this object's to delete, so the invoice is not asked about it.
    const int directa = Factura->FDirecta;
    Factura->FDirecta = 0;
    const int filas = Factura->Delete(statement);
    Factura->FDirecta = directa;
    if (filas == 0) return 0;
    Albaran->RevertirStock(statement);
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
};
