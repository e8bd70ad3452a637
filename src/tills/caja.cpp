/*
 * Maps a till to its CAJA row through one column declaration and looks up whether it was closed on
 * a given day. Clear, LoadFromDataSet and Assign share a pattern: the base version runs first,
 * then the code here deals with what the declaration leaves out or reads differently. ExisteCierre
 * searches by the till and series codes held in the object, so both must be loaded before it is
 * called.
 */
#include "tills/caja.h"

#include "portfolio/conjunto_importes_fp.h"
#include "tills/conjunto_movimientos_caja.h"
#include "tills/turno.h"

const Columnas<TCaja>& TCaja::Definicion() {
  // Built on the first call and then shared by all tills. The defaults for NUMINICIERRE and ACTIVO
  // match the initialisers in the class, so keep the two in step.
  static const Columnas<TCaja> c = Columnas<TCaja>()
                                       .Entero("CAJA_", &TCaja::CAJA_).Clave()
                                       .Relacion("ALMACEN_", &TCaja::Almacen, &TAlmacen::ALMACEN_)
                                       .Relacion("SERIE_", &TCaja::Serie, &TSerie::SERIE_)
                                       .Texto("NOMBRE", &TCaja::NOMBRE).Descripcion()
                                       .Texto("CTACONTABLE", &TCaja::CTACONTABLE)
                                       .Entero("NUMINICIERRE", &TCaja::NUMINICIERRE).Defecto(1)
                                       .Texto("FmtTicket", &TCaja::FmtTicket)
                                       .Texto("FmtTicketBorrador", &TCaja::FmtTicketBorrador)
                                       .Texto("FmtTicketRegalo", &TCaja::FmtTicketRegalo)
                                       .Texto("FmtResumenTicket", &TCaja::FmtResumenTicket)
                                       .Texto("FmtResumenCierre", &TCaja::FmtResumenCierre)
                                       .Texto("FmtResumenCierreTurno", &TCaja::FmtResumenCierreTurno)
                                       .Texto("FmtVale", &TCaja::FmtVale)
                                       .Texto("FmtFactura", &TCaja::FmtFactura)
                                       .Texto("FmtComanda", &TCaja::FmtComanda)
                                       .Texto("FmtResumenIVA", &TCaja::FmtResumenIVA)
                                       .Texto("FmtCita", &TCaja::FmtCita)
                                       .Texto("CCContado_Fac", &TCaja::CCContado_Fac)
                                       .Texto("CCTarjeta_Fac", &TCaja::CCTarjeta_Fac)
                                       .Texto("CCContado_Tic", &TCaja::CCContado_Tic)
                                       .Texto("CCTarjeta_Tic", &TCaja::CCTarjeta_Tic)
                                       .Texto("CCContado_Ing", &TCaja::CCContado_Ing)
                                       .Texto("CCTarjeta_Ing", &TCaja::CCTarjeta_Ing)
                                       .Texto("CCContado_Ret", &TCaja::CCContado_Ret)
                                       .Logico("ACTIVO", &TCaja::ACTIVO).Defecto(true);
  return c;
}

TCaja::TCaja() : MovimientosCaja(std::make_unique<TConjuntoMovimientosCaja>()) {
  Tabla = "CAJA";
  CamposClave = "CAJA_";
  CodigoSecuencial = true;
  NombreEntidad = "Caja";
  CodigoEntidad = "CAJA";
  // Clear and Assign dereference these sets without a null test, so all four must exist from
  // construction on.
  for (auto& importes : ImportesFP) importes = std::make_unique<TConjuntoImportesFP>();
  Inicializar();
}

// Defined here because unique_ptr needs the complete types of the shifts and sets to delete them.
// Clearing explicitly frees the shifts while the other members still exist; left to member
// destruction, ImportesFP would go before them.
TCaja::~TCaja() { ClearTurnos(); }

void TCaja::ClearTurnos() { Turnos.clear(); }

void TCaja::Clear() {
  TObjetoTabla<TCaja>::Clear();
  // The sets are emptied, not replaced, so pointers to them stay valid.
  for (auto& importes : ImportesFP) importes->Clear();
}

bool TCaja::LoadFromDataSet(db::DataSet& data) {
  // Must come first, since it also writes ACTIVO and would undo the stricter reading below. A
  // stored -1 is true after this call and false at the end.
  TObjetoTabla<TCaja>::LoadFromDataSet(data);
  // A till counts as active only with a positive value; the declaration reads any non-zero one.
  ACTIVO = data.FieldByName("ACTIVO").AsInteger() > 0;
  return true;
}

bool TCaja::ExisteCierre(db::Query& query, TDateTime fecha) {
  // The query is shared with other lookups, so any earlier result is closed before the text
  // changes.
  query.Close();
  query.SetSql("SELECT * FROM CAJACIERRE WHERE caja_ = :caja_ AND serie_ = :serie_ AND fecha = :fecha");
  query.ParamByName("caja_").SetInteger(CAJA_);
  query.ParamByName("serie_").SetInteger(Serie.GetSerie());
  // The SQL tests for equality, so the time of day has to go: a shift opened at 21:30 is looked up
  // as that day at 00:00.
  query.ParamByName("fecha").SetDateTime(fecha.DatePart());
  query.Prepare();
  query.Open();
  const bool cerrada = query.RecordCount() > 0;
  if (cerrada) {
    query.First();
    // Reached only when a closing exists; otherwise VendedorCierre keeps whatever seller it held
    // before the call.
    VendedorCierre.SetVendedor(query.FieldByName("VENDEDOR_CIERRE").AsString());
  }
  query.Close();
  return cerrada;
}

TCaja& TCaja::Assign(const TCaja& other) {
  TObjetoTabla<TCaja>::Assign(other);
  VendedorCierre.Assign(other.VendedorCierre);
  MovimientosCaja->Assign(*other.MovimientosCaja);
  // Copies contents into this till's own sets, so the two tills share no set afterwards.
  for (size_t i = 0; i < ImportesFP.size(); ++i) ImportesFP[i]->Assign(*other.ImportesFP[i]);
  return *this;
}
