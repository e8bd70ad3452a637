#include "tills/movimiento_caja.h"

#include <climits>
#include <stdexcept>
#include <string>

#include "customers/cliente.h"
#include "platform/db/error.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_tpv.h"
#include "tills/caja.h"
#include "tills/concepto_movimiento_caja.h"
#include "tills/conjunto_movimientos_caja.h"
#include "tills/recuento_saldo_final.h"
#include "tills/turno.h"

struct TMovimientoCaja::Situacion {
  TTurno& turno;
  TCaja& caja;
  int serie() const { return caja.Serie.GetSerie(); }
};

namespace {

// Ties a portfolio movement to the cash movement that pays it, by series and number (the series
// only while the movement belongs to a shift).
void Vincular(TMovimientoCartera& mc, const TMovimientoCaja& caja) {
  const TTurno* turno = caja.GetTurno();
  mc.SERIE_MOV_ = turno ? std::optional<int>(turno->Caja->Serie.GetSerie()) : std::nullopt;
  mc.MOVIMIENTOCAJA_ = caja.MOVIMIENTO_;
}

}  // namespace

TMovimientoCaja::TMovimientoCaja()
    : Concepto(std::make_unique<TConceptoMovimientoCaja>()),
      Recuento(std::make_unique<TRecuentoSaldoFinal>()),
      ImportesFP(std::make_unique<TConjuntoImportesFP>()) {}

TMovimientoCaja::~TMovimientoCaja() { ClearMovimientosCartera(); }

TTurno* TMovimientoCaja::GetTurno() const { return Conjunto ? Conjunto->Turno : nullptr; }

TMovimientoCaja::Situacion TMovimientoCaja::Situar() const {
  TTurno* turno = GetTurno();
  if (!turno) throw std::logic_error("El movimiento de caja no pertenece a ningún turno");
  return Situacion{*turno, *turno->Caja};
}

// --- Navigation --------------------------------------------------------------------------------

void TMovimientoCaja::Locate() { Navegacion().Locate("movimiento_", Variant(MOVIMIENTO_)); }

// --- Fields ------------------------------------------------------------------------------------

void TMovimientoCaja::TomarClaveNavegacion(db::DataSet& data) { MOVIMIENTO_ = data.FieldByName("movimiento_").AsInteger(); }

void TMovimientoCaja::Clear() {
  MOVIMIENTO_ = -1;
  FECHAHORA = TDateTime::Now();
  Concepto->Clear();
  DESCRIPCION.clear();
  REFERENCIA.clear();
  IMPORTE = 0;
  TipoMovimiento = 0;
  CTACONTABLE.clear();
  CONTABILIZADO = false;
  TPVPC_CECABANK.clear();
  TPVPC_REDSYS.clear();
  Recuento->Clear();
  ClearMovimientosCartera();
  ImportesFP->Clear();
  ImportesFP->SetTotal(0);
}

void TMovimientoCaja::SetTotalFP(double total) { ImportesFP->SetTotal(total); }

void TMovimientoCaja::ClearMovimientosCartera() {
  MovimientosCartera.clear();
  vencimientos_.clear();
}

void TMovimientoCaja::Assign(const TMovimientoCaja& other) {
  MOVIMIENTO_ = other.MOVIMIENTO_;
  FECHAHORA = other.FECHAHORA;
  Concepto->Assign(*other.Concepto);
  DESCRIPCION = other.DESCRIPCION;
  REFERENCIA = other.REFERENCIA;
  IMPORTE = other.IMPORTE;
  TipoMovimiento = other.TipoMovimiento;
  CONTADO = other.CONTADO;
  TARJETA = other.TARJETA;
  Recuento->Assign(*other.Recuento);
  for (const auto& mc : other.MovimientosCartera) {
    std::unique_ptr<TMovimientoCartera> copia;
    if (mc->GetTipo() == 'P')
      copia = std::make_unique<TMvtoCarteraPago>();
    else
      copia = std::make_unique<TMvtoCarteraCobro>();
    copia->Assign(*mc);
    Vincular(*copia, *this);
    MovimientosCartera.push_back(std::move(copia));
  }
  if (other.Cliente) {
    if (!Cliente) Cliente = std::make_unique<TCliente>();
    Cliente->Assign(*other.Cliente);
  }
  CTACONTABLE = other.CTACONTABLE;
  CONTABILIZADO = other.CONTABILIZADO;
  ImportesFP->Assign(*other.ImportesFP);
  TPVPC_CECABANK = other.TPVPC_CECABANK;
  TPVPC_REDSYS = other.TPVPC_REDSYS;
}

void TMovimientoCaja::LoadFromDataSet(db::DataSet& data) {
  MOVIMIENTO_ = data.FieldByName("Movimiento_").AsInteger();
  FECHAHORA = data.FieldByName("FechaHora").AsDateTime();
  Concepto->CONCEPTO_ = data.FieldByName("Concepto_").AsInteger();
  Concepto->LoadFromDataSet(data);
  TipoMovimiento = Concepto->TIPOMOVIMIENTO;
  DESCRIPCION = data.FieldByName("Descripcion").AsString();
  REFERENCIA = data.FieldByName("Referencia").AsString();
  IMPORTE = data.FieldByName("Importe").AsDouble();
  CONTADO = data.FieldByName("Contado").AsDouble();
  for (const auto& c : TRecuentoSaldoFinal::kColumnas)
    (*Recuento).*c.miembro = data.FieldByName(c.nombre).AsInteger();
  TARJETA = data.FieldByName("Tarjeta").AsDouble();
  CONTABILIZADO = data.FieldByName("CONTABILIZADO").AsString() == "S";
  CTACONTABLE = data.FieldByName("CTACONTABLE").AsString();
  if (!data.FieldByName("CLIENTE_").IsNull()) {
    Cliente = std::make_unique<TCliente>();
    Cliente->SetCodigo(data.FieldByName("cliente_").AsInteger());
    Cliente->NIF = data.FieldByName("NIF").AsString();
    Cliente->NOMBRE = data.FieldByName("nombre").AsString();
  }
  if (db::Field* f = data.FindField("TPVPC_CECABANK")) TPVPC_CECABANK = f->AsString();
  if (db::Field* f = data.FindField("TPVPC_REDSYS")) TPVPC_REDSYS = f->AsString();
}

// --- Numbering and storing ---------------------------------------------------------------------

Variant TMovimientoCaja::GetNextCode(db::Query& query) {
  const Situacion s = Situar();
  query.Close();
  query.SetSql("SELECT MOVIMIENTO_ FROM MOVIMIENTOCAJA WHERE SERIE_=:SERIE_ ORDER BY MOVIMIENTO_ ASC;");
  query.ParamByName("SERIE_").SetInteger(s.serie());
  query.Prepare();
  query.Open();
  // The first gap over the numbers from 1; after the last row, the row count plus one.
  int candidato = 1;
  if (!query.IsEmpty()) {
    query.First();
    while (candidato < INT_MAX) {
      if (candidato < query.FieldByName("movimiento_").AsInteger()) break;
      if (query.Eof()) break;
      query.Next();
      ++candidato;
    }
  }
  return Variant(candidato);
}

void TMovimientoCaja::Enlazar(db::Statement& st, const Situacion& s) const {
  st.ParamByName("CAJA_").SetInteger(s.caja.CAJA_);
  st.ParamByName("TURNO_").SetInteger(s.turno.TURNO);
  st.ParamByName("ALMACEN_").SetString(s.caja.Almacen.GetCodigo());
  st.ParamByName("SERIE_").SetInteger(s.serie());
  st.ParamByName("FECHA_APERTURA_").SetDateTime(s.turno.FECHA_APERTURA);
  st.ParamByName("MOVIMIENTO_").SetInteger(MOVIMIENTO_);
  st.ParamByName("FECHAHORA").SetDateTime(FECHAHORA);
  st.ParamByName("CONCEPTO_").SetInteger(Concepto->CONCEPTO_);
  st.ParamByName("DESCRIPCION").SetString(DESCRIPCION);
  st.ParamByName("REFERENCIA").SetString(REFERENCIA);
  st.ParamByName("IMPORTE").SetDouble(IMPORTE);
  st.ParamByName("contado").SetDouble(CONTADO);
  st.ParamByName("tarjeta").SetDouble(TARJETA);
  st.ParamByName("OTRASFP").SetDouble(ImportesFP->GetTotal());
  st.ParamByName("SINCRONIZADO").SetString("N");
  st.ParamByName("ctacontable").SetString(CTACONTABLE);
  st.ParamByName("contabilizado").SetString(CONTABILIZADO ? "S" : "N");
  st.ParamByName("CLIENTE_") = Cliente ? Variant(Cliente->CLIENTE_) : Variant::Null();
  st.ParamByName("TPVPC_CECABANK").SetString(TPVPC_CECABANK);
  st.ParamByName("TPVPC_REDSYS").SetString(TPVPC_REDSYS);
  for (const auto& c : TRecuentoSaldoFinal::kColumnas)
    st.ParamByName(c.nombre).SetInteger((*Recuento).*c.miembro);
}

int TMovimientoCaja::InsertarEnSerie(db::Statement& statement) {
  const Situacion s = Situar();
  TSerie& serie = s.caja.Serie;
  // Every movement of the series takes its number under the series lock.
  TSerie::Bloquear(statement, s.serie());
  {
    db::Query query(statement.transaction());
    const int libre = GetNextCode(query).ToInt();
    serie.SetSigMovimientoCaja(statement, libre + 1);
  }
  MOVIMIENTO_ = serie.SIGMOVIMIENTOCAJA - 1;

  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "INSERT INTO MOVIMIENTOCAJA (CAJA_, TURNO_, ALMACEN_, SERIE_, FECHA_APERTURA_, MOVIMIENTO_, "
      "FECHAHORA, CONCEPTO_, DESCRIPCION, REFERENCIA, IMPORTE, ");
  statement.AddSql(
      "contado, tarjeta, OTRASFP, SINCRONIZADO, ctacontable, contabilizado, CLIENTE_, "
      "TPVPC_CECABANK, TPVPC_REDSYS,");
  statement.AddSql(
      "CANT001C, CANT002C, CANT005C, CANT010C, CANT020C, CANT050C, CANT001E, CANT002E, CANT005E, "
      "CANT010E, CANT020E, CANT050E, CANT100E, CANT200E, CANT500E)");
  statement.AddSql(
      "VALUES (:CAJA_, :TURNO_, :ALMACEN_, :SERIE_, :FECHA_APERTURA_, :MOVIMIENTO_, :FECHAHORA, "
      ":CONCEPTO_, :DESCRIPCION, :REFERENCIA, :IMPORTE, ");
  statement.AddSql(
      ":contado, :tarjeta, :OTRASFP, :SINCRONIZADO, :ctacontable, :contabilizado, :CLIENTE_, "
      ":TPVPC_CECABANK, :TPVPC_REDSYS,");
  statement.AddSql(
      ":CANT001C, :CANT002C, :CANT005C, :CANT010C, :CANT020C, :CANT050C, :CANT001E, :CANT002E, "
      ":CANT005E, :CANT010E, :CANT020E, :CANT050E, :CANT100E, :CANT200E, :CANT500E)");
  Enlazar(statement, s);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();

  InsertMovimientosCartera(statement);
  InsertImportesFP(statement);
  return rows;
}

int TMovimientoCaja::Insert(db::Statement& statement) {
  Situar();
  db::Savepoint punto(statement.transaction());
  const int rows = InsertarEnSerie(statement);
  punto.Release();
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TMovimientoCaja::InsertMovimientosCartera(db::Statement& statement) {
  db::Query query(statement.transaction());
  int total = 0;
  for (const auto& mc : MovimientosCartera) {
    Vincular(*mc, *this);
    mc->NUMERO = static_cast<uint16_t>(mc->GetNextNumero(query));
    total += mc->Insert(statement);
  }
  return total;
}

int TMovimientoCaja::InsertImportesFP(db::Statement& statement) {
  const Situacion s = Situar();
  return ImportesFP->Insert(statement, TTablaImportesFP::MovimientoCaja, s.serie(), MOVIMIENTO_);
}

void TMovimientoCaja::DeleteImportesFP(db::Statement& statement) {
  const Situacion s = Situar();
  TConjuntoImportesFP::Delete(statement, TTablaImportesFP::MovimientoCaja, s.serie(), MOVIMIENTO_);
}

int TMovimientoCaja::Update(db::Statement& statement) {
  const Situacion s = Situar();
  db::Savepoint punto(statement.transaction());
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "UPDATE MOVIMIENTOCAJA SET FECHAHORA=:FECHAHORA, CONCEPTO_=:CONCEPTO_, DESCRIPCION=:DESCRIPCION, "
      "REFERENCIA=:REFERENCIA, IMPORTE=:IMPORTE, contado=:contado, ");
  statement.AddSql(
      "tarjeta=:tarjeta, OTRASFP=:OTRASFP, SINCRONIZADO=:SINCRONIZADO, ctacontable=:ctacontable, "
      "contabilizado=:contabilizado, cliente_=:cliente_, TPVPC_CECABANK=:TPVPC_CECABANK, "
      "TPVPC_REDSYS=:TPVPC_REDSYS,");
  statement.AddSql(
      "CANT001C = :CANT001C, CANT002C = :CANT002C,CANT005C = :CANT005C, CANT010C = :CANT010C, "
      "CANT020C = :CANT020C, CANT050C = :CANT050C, CANT001E = :CANT001E, CANT002E = :CANT002E, "
      "CANT005E = :CANT005E, CANT010E = :CANT010E, CANT020E = :CANT020E, CANT050E = :CANT050E, "
      "CANT100E = :CANT100E, CANT200E = :CANT200E, CANT500E = :CANT500E");
  statement.AddSql(
      "WHERE CAJA_=:CAJA_ AND TURNO_=:TURNO_ AND ALMACEN_=:ALMACEN_ AND SERIE_=:SERIE_ AND "
      "FECHA_APERTURA_=:FECHA_APERTURA_ AND MOVIMIENTO_=:MOVIMIENTO_");
  Enlazar(statement, s);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  DeleteImportesFP(statement);
  InsertImportesFP(statement);
  punto.Release();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

// --- Loading -----------------------------------------------------------------------------------

int TMovimientoCaja::Select(db::Query& query) {
  const Situacion s = Situar();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM MOVIMIENTOCAJA M ");
  query.AddSql(
      "JOIN CONCEPTOMOVIMIENTOCAJA CM ON (M.CONCEPTO_=CM.CONCEPTO_) LEFT JOIN CLIENTE C ON "
      "C.CLIENTE_=M.CLIENTE_ ");
  query.AddSql("WHERE M.SERIE_=:SERIE_ AND M.MOVIMIENTO_=:MOVIMIENTO_");
  query.ParamByName("SERIE_").SetInteger(s.serie());
  query.ParamByName("MOVIMIENTO_").SetInteger(MOVIMIENTO_);
  query.Prepare();
  query.Open();
  int result = 0;
  if (!query.IsEmpty()) {
    query.First();
    LoadFromDataSet(query);
    result = 1;
  }
  query.Close();
  LoadMovimientosCartera(query, s.serie());
  LoadImportesFP(query);
  return result;
}

int TMovimientoCaja::LoadMovimientosCartera(db::Query& query, int serie) {
  ClearMovimientosCartera();
  query.Close();
  query.ClearSql();
  query.AddSql(
      "SELECT * FROM MOVIMIENTOCARTERA M JOIN MOVIMIENTOCAJA CAJ ON CAJ.MOVIMIENTO_=M.MOVIMIENTOCAJA_ "
      "AND CAJ.SERIE_=M.SERIE_MOV_");
  query.AddSql(
      "JOIN CONCEPTOMOVIMIENTOCAJA CM ON (CM.CONCEPTO_=CAJ.CONCEPTO_) LEFT JOIN CLIENTE C ON "
      "C.CLIENTE_=CAJ.CLIENTE_ ");
  query.AddSql("WHERE M.MOVIMIENTOCAJA_=:MOV and m.serie_mov_=:serie_mov_");
  query.AddSql("ORDER BY M.VENCIMIENTO_, M.NUMERO ASC;");
  query.ParamByName("MOV").SetInteger(MOVIMIENTO_);
  query.ParamByName("serie_mov_").SetInteger(serie);
  query.Prepare();
  query.Open();
  const int filas = query.RecordCount();
  for (int i = 0; i < filas; ++i) {
    query.MoveTo(i);
    // Movements paid at the till settle till due dates: they are customer movements.
    auto mc = std::make_unique<TMvtoCarteraCobro>();
    mc->LoadFromDataSet(query);
    if (!mc->Vencimiento) {
      vencimientos_.push_back(std::make_unique<TVencimientoTPV>());
      mc->Vencimiento = vencimientos_.back().get();
    }
    mc->Vencimiento->VENCIMIENTO_ = query.FieldByName("VENCIMIENTO_").AsInteger();
    Vincular(*mc, *this);
    MovimientosCartera.push_back(std::move(mc));
  }
  query.Close();
  return filas;
}

int TMovimientoCaja::LoadImportesFP(db::Query& query) {
  const Situacion s = Situar();
  return ImportesFP->Load(query, TTablaImportesFP::MovimientoCaja, s.serie(), MOVIMIENTO_);
}
