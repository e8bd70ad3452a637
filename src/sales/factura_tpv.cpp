#include "sales/factura_tpv.h"

#include <stdexcept>

#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/vencimiento_tpv.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/ticket_bai.h"

namespace {
[[noreturn]] void SinHacer() { throw std::logic_error("not built yet"); }
}  // namespace

TFacturaTPV::TFacturaTPV() : importesFP_(std::make_unique<TConjuntoImportesFP>()) {
  Tipo = tipo_documento::FacturaTPV;
  NombreClase = "TFacturaTPV";
  Lineas = &lineas_;
  ImportesFP = importesFP_.get();
}

TFacturaTPV::~TFacturaTPV() = default;

void TFacturaTPV::PrestarLineas(TListaLineas& lista) { Lineas = &lista; }

void TFacturaTPV::DevolverLineas() { Lineas = &lineas_; }

TLineaVenta* TFacturaTPV::GetLinea(int index) const { return Lineas->at(index).get(); }

int TFacturaTPV::GetNumLineas() const {
  int n = 0;
  for (const auto& l : *Lineas) n += l != nullptr;
  return n;
}

int TFacturaTPV::ClearLineas() {
  const int visitadas = static_cast<int>(Lineas->size());
  Lineas->clear();
  return visitadas;
}

TFacturaTPV& TFacturaTPV::AssignTicket(const TTicket&) { SinHacer(); }
int TFacturaTPV::Save(db::Statement&) { SinHacer(); }
int TFacturaTPV::Update(db::Statement&) { SinHacer(); }
int TFacturaTPV::Select(db::Query&) { SinHacer(); }
void TFacturaTPV::SetDatos(db::DataSet&) { SinHacer(); }
bool TFacturaTPV::Exists(db::Query&) { SinHacer(); }
int TFacturaTPV::Delete(db::Statement&) { SinHacer(); }
int TFacturaTPV::DeleteLineas(db::Statement&) { SinHacer(); }
int TFacturaTPV::InsertLineas(db::Statement&) { SinHacer(); }
int TFacturaTPV::LoadLineas(db::Query&) { SinHacer(); }
int TFacturaTPV::LoadFormasPago(db::Query&) { SinHacer(); }
int TFacturaTPV::InsertFormasPago(db::Statement&) { SinHacer(); }
void TFacturaTPV::DeleteFormasPago(db::Statement&) { SinHacer(); }
int TFacturaTPV::Validar(db::Statement&) { SinHacer(); }
int TFacturaTPV::UpdateContado(db::Statement&) { SinHacer(); }
int TFacturaTPV::UpdateCambio(db::Statement&) { SinHacer(); }
int TFacturaTPV::UpdateEnviadoEmail(db::Statement&) { SinHacer(); }
int TFacturaTPV::UpdateTicketBaiId(db::Statement&) { SinHacer(); }
Variant TFacturaTPV::GetPrimerNumeroLibre(db::Query&) { SinHacer(); }
void TFacturaTPV::CalcTotales(db::Query&) { SinHacer(); }
void TFacturaTPV::CrearVencimiento(db::Query&, double) { SinHacer(); }
int TFacturaTPV::InsertVencimiento(db::Statement&) { SinHacer(); }
void TFacturaTPV::DeleteVencimientos(db::Statement&) { SinHacer(); }
int TFacturaTPV::LoadVencimiento(db::Query&) { SinHacer(); }
void TFacturaTPV::ActualizarStock(db::Statement&) { SinHacer(); }
void TFacturaTPV::RevertirStock(db::Statement&) { SinHacer(); }
void TFacturaTPV::AplicarRapeles(db::Statement&) { SinHacer(); }
void TFacturaTPV::RevertirRapeles(db::Statement&) { SinHacer(); }
