#include "tills/caja.h"

#include "portfolio/conjunto_importes_fp.h"
#include "tills/conjunto_movimientos_caja.h"
#include "tills/turno.h"

const Columnas<TCaja>& TCaja::Definicion() {
  static const Columnas<TCaja> c = Columnas<TCaja>()
                                       .Entero("CAJA_", &TCaja::CAJA_).Clave()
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
                                       .Texto("CCContado_Ret", &TCaja::CCContado_Ret);
  return c;
}

TCaja::TCaja() : MovimientosCaja(std::make_unique<TConjuntoMovimientosCaja>()) {
  Tabla = "CAJA";
  CamposClave = "CAJA_";
  CodigoSecuencial = true;
  NombreEntidad = "Caja";
  CodigoEntidad = "CAJA";
  for (auto& importes : ImportesFP) importes = std::make_unique<TConjuntoImportesFP>();
  Inicializar();
}

TCaja::~TCaja() { ClearTurnos(); }

void TCaja::ClearTurnos() { Turnos.clear(); }

void TCaja::Clear() {
  TObjetoTabla<TCaja>::Clear();
  Serie.Clear();
  Almacen.Clear();
  ACTIVO = true;
  for (auto& importes : ImportesFP) importes->Clear();
}

void TCaja::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  Almacen.SetCodigo(data.FieldByName("ALMACEN_").AsString());
  Serie.SetSerie(data.FieldByName("SERIE_").AsInteger());
  ACTIVO = data.FieldByName("ACTIVO").AsInteger() > 0;
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

void TCaja::EnlazarPropios(db::Statement& statement) const {
  Definicion().Enlazar(*this, statement);
  statement.ParamByName("ALMACEN_").SetString(Almacen.GetCodigo());
  statement.ParamByName("SERIE_").SetInteger(Serie.GetSerie());
  statement.ParamByName("ACTIVO").SetInteger(ACTIVO ? 1 : 0);
}

int TCaja::Insert(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "INSERT INTO CAJA (CAJA_, ALMACEN_, SERIE_, NOMBRE, CTACONTABLE, NUMINICIERRE,FmtTicket,"
      "FmtTicketBorrador,FmtTicketRegalo,FmtResumenTicket,FmtResumenCierre,");
  statement.AddSql("FmtResumenCierreTurno,FmtVale,FmtFactura,FmtComanda,FmtResumenIVA,FmtCita, ");
  statement.AddSql(
      "CCContado_Fac, CCTarjeta_Fac, CCContado_Tic, CCTarjeta_Tic, cccontado_ing, cctarjeta_ing, "
      "cccontado_ret, ACTIVO)");
  statement.AddSql(
      "VALUES (:CAJA_, :ALMACEN_, :SERIE_, :NOMBRE, :CTACONTABLE, :NUMINICIERRE, :FmtTicket,"
      ":FmtTicketBorrador,:FmtTicketRegalo,:FmtResumenTicket,:FmtResumenCierre,");
  statement.AddSql(
      ":FmtResumenCierreTurno,:FmtVale,:FmtFactura,:FmtComanda,:FmtResumenIVA,:FmtCita, ");
  statement.AddSql(
      ":CCContado_Fac, :CCTarjeta_Fac, :CCContado_Tic, :CCTarjeta_Tic, :cccontado_ing, "
      ":cctarjeta_ing, :cccontado_ret, :ACTIVO)");
  EnlazarPropios(statement);
  return EjecutarInsert(statement);
}

int TCaja::Update(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "UPDATE CAJA SET ALMACEN_ = :ALMACEN_, SERIE_ = :SERIE_, NOMBRE = :NOMBRE, CTACONTABLE = "
      ":CTACONTABLE, NUMINICIERRE = :NUMINICIERRE, FmtTicket=:FmtTicket,");
  statement.AddSql(
      "FmtTicketBorrador=:FmtTicketBorrador,FmtTicketRegalo=:FmtTicketRegalo,FmtResumenTicket="
      ":FmtResumenTicket,FmtResumenCierre=:FmtResumenCierre,");
  statement.AddSql(
      "FmtResumenCierreTurno=:FmtResumenCierreTurno,FmtVale=:FmtVale,FmtFactura=:FmtFactura,"
      "FmtComanda=:FmtComanda,FmtResumenIVA=:FmtResumenIVA,");
  statement.AddSql("FmtCita=:FmtCita, CCContado_Fac=:CCContado_Fac, CCTarjeta_Fac=:CCTarjeta_Fac, ");
  statement.AddSql("CCContado_Tic=:CCContado_Tic, CCTarjeta_Tic=:CCTarjeta_Tic,");
  statement.AddSql(
      "CCContado_Ing=:CCContado_Ing, CCTarjeta_Ing=:CCTarjeta_Ing, CCContado_Ret=:CCContado_Ret, "
      "ACTIVO=:ACTIVO");
  statement.AddSql("WHERE CAJA_=:CAJA_");
  EnlazarPropios(statement);
  return EjecutarUpdate(statement);
}

bool TCaja::ExisteCierre(db::Query& query, TDateTime fecha) {
  query.Close();
  query.SetSql("SELECT * FROM CAJACIERRE WHERE caja_ = :caja_ AND serie_ = :serie_ AND fecha = :fecha");
  query.ParamByName("caja_").SetInteger(CAJA_);
  query.ParamByName("serie_").SetInteger(Serie.GetSerie());
  query.ParamByName("fecha").SetDateTime(fecha.DatePart());
  query.Prepare();
  query.Open();
  const bool cerrada = query.RecordCount() > 0;
  if (cerrada) {
    query.First();
    VendedorCierre.SetVendedor(query.FieldByName("VENDEDOR_CIERRE").AsString());
  }
  query.Close();
  return cerrada;
}

TCaja& TCaja::Assign(const TCaja& other) {
  Definicion().Copiar(*this, other);
  ACTIVO = other.ACTIVO;
  VendedorCierre.Assign(other.VendedorCierre);
  Serie.Assign(other.Serie);
  Almacen.Assign(other.Almacen);
  MovimientosCaja->Assign(*other.MovimientosCaja);
  for (size_t i = 0; i < ImportesFP.size(); ++i) ImportesFP[i]->Assign(*other.ImportesFP[i]);
  return *this;
}
