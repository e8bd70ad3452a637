/*
 * Ties the ticket's own line list and payment set to inherited pointers, and returns a used ticket
 * to its starting state. The constructor aims Lineas and ImportesFP at private members, so code
 * working through the base reaches the same objects. Clear drops the lines through ClearLineas and
 * then resets fields one by one, in memory only.
 */
#include "tickets/ticket.h"

#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/vencimiento_tpv.h"
#include "sales/linea_venta.h"
#include "tills/caja.h"
#include "tills/ticket_bai.h"

TTicket::TTicket() : importesFP_(std::make_unique<TConjuntoImportesFP>()) {
  Tipo = tipo_documento::Ticket;
  NombreClase = "TTicket";
  Lineas = &lineas_;
  ImportesFP = importesFP_.get();
}

TTicket::~TTicket() { ClearLineas(); }

int TTicket::ClearLineas() {
  // Counted before the list is emptied, empty entries included: three entries with one empty give
  // 3 here but 2 from GetNumLineas.
  const int visitadas = static_cast<int>(lineas_.size());
  lineas_.clear();
  return visitadas;
}

TLineaVenta* TTicket::GetLinea(int index) const { return lineas_.at(index).get(); }

int TTicket::GetNumLineas() const {
  int n = 0;
  for (const auto& l : lineas_) n += l != nullptr;
  return n;
}

void TTicket::Clear() {
  ClearLineas();
  Vencimiento.reset();
  FechaCierre = TDateTime();
  // The shift keeps its opening day; its till goes back to a new one.
  Turno.TURNO = 0;
  Turno.Abierto = Turno.Cerrado = false;
  Turno.Caja->Clear();
  // The table keeps its code; the rest, its kind included, goes back to a new table's.
  Localizador.Clear();
  Localizador.TIPO.clear();
  Vendedor.Clear();
  Cliente.Clear();
  Numero = 0;
  NomCli.clear();
  NumLineas = 0;
  ImporteTotal = 0;
  PorDto = ImporteDto = PorComiVendedor = Base = CuantiaIva = CuantiaRecargo = 0;
  Base1 = Base2 = Base3 = BaseExenta = 0;
  ImporteIva1 = ImporteIva2 = ImporteIva3 = 0;
  Recargo1 = Recargo2 = Recargo3 = 0;
  Contado = Cambio = Cuenta = Tarjeta = Vale = 0;
  Bonificacion = APagar = 0;
  importesFP_->SetTotal(0);
  Validado = Sincronizado = false;
  Observaciones.clear();
  NumeroTemp = 0;
  FechaApertura = TDateTime();
  ImportePosarin = 0;
  HabitacionPosarin.clear();
  Impreso = true;
  ImpresoBorrador = false;
  // With this false, the next Aparcar inserts a new row under a fresh number instead of rewriting
  // the old one.
  Aparcado = false;
  HoraImpCuenta = TDateTime();
  HoraEnvOrden = TDateTime();
  EstadoPrep = "0";
  TicketDef = SerieDef = 0;
  NumeroAparcado = SerieAparcado = 0;
  MaxOrdenEnviado = 0;
  ValidadoAparcado = false;
}
