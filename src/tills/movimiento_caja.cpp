/*
 * Stores and loads a cash movement of a till shift together with its portfolio movements and its
 * amounts by payment method. The movement reaches its shift through Conjunto, and Situar turns
 * that into shift, till and series, which numbering, storing and loading all need. Insert locks
 * the series, takes the first free number, writes the row and then the dependent rows that carry
 * that number. Update rewrites the row and the payment amounts but not the portfolio movements.
 * Select reads all three parts back.
 */
#include "tills/movimiento_caja.h"

#include <climits>
#include <stdexcept>
#include <string>

#include "customers/cliente.h"
#include "foundation/columnas.h"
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

// Holds references, not copies, so use it only while the shift and its till exist.
struct TMovimientoCaja::Situacion {
  TTurno& turno;
  TCaja& caja;
  int serie() const { return caja.Serie.GetSerie(); }
};

namespace {

// Ties a portfolio movement to the cash movement that pays it, by series and number (the series
// only while the movement belongs to a shift).
void Vincular(TMovimientoCartera& mc, const TMovimientoCaja& caja) {
  // Copies the number as it is at this moment, so it has to be called again once a new movement
  // receives its definitive number.
  const TTurno* turno = caja.GetTurno();
  mc.SERIE_MOV_ = turno ? std::optional<int>(turno->Caja->Serie.GetSerie()) : std::nullopt;
  mc.MOVIMIENTOCAJA_ = caja.MOVIMIENTO_;
}

}  // namespace

const Columnas<TMovimientoCaja>& TMovimientoCaja::Definicion() {
  using M = TMovimientoCaja;
  static const Columnas<M> c = [] {
    Columnas<M> d;
    // The calculated key columns go through Situar, so binding a movement that has no shift
    // throws. They have no field here to load into: till, shift, warehouse, series and opening
    // date belong to the shift.
    d.Calculada("CAJA_", [](const M& m) { return Variant(m.Situar().caja.CAJA_); }, TipoColumna::Entero).Clave()
        .Calculada("TURNO_", [](const M& m) { return Variant(m.Situar().turno.TURNO); }, TipoColumna::Entero).Clave()
        .Calculada("ALMACEN_", [](const M& m) { return Variant(m.Situar().caja.Almacen.GetCodigo()); }).Clave()
        .Calculada("SERIE_", [](const M& m) { return Variant(m.Situar().serie()); }, TipoColumna::Entero).Clave()
        .Calculada("FECHA_APERTURA_", [](const M& m) { return Variant(m.Situar().turno.FECHA_APERTURA); },
                   TipoColumna::Fecha).Clave()
        .Entero("MOVIMIENTO_", &M::MOVIMIENTO_).Clave().Defecto(-1)
        .Fecha("FECHAHORA", &M::FECHAHORA, Nulo::Nunca).DefectoAhora()
        .Relacion("CONCEPTO_", &M::Concepto, &TConceptoMovimientoCaja::CONCEPTO_, Nulo::Nunca)
        .Texto("DESCRIPCION", &M::DESCRIPCION)
        .Texto("REFERENCIA", &M::REFERENCIA)
        .Numero("IMPORTE", &M::IMPORTE)
        // Clear leaves the cash and card amounts as they are.
        .Numero("CONTADO", &M::CONTADO).DefectoPropio()
        .Numero("TARJETA", &M::TARJETA).DefectoPropio()
        .Calculada("OTRASFP", [](const M& m) { return Variant(m.ImportesFP->GetTotal()); }, TipoColumna::Numero)
        .Calculada("SINCRONIZADO", [](const M&) { return Variant("N"); })
        .Texto("CTACONTABLE", &M::CTACONTABLE)
        .Flag("CONTABILIZADO", &M::CONTABILIZADO)
        .Calculada("CLIENTE_", [](const M& m) { return m.Cliente ? Variant(m.Cliente->CLIENTE_) : Variant::Null(); },
                   TipoColumna::Entero)
        .Texto("TPVPC_CECABANK", &M::TPVPC_CECABANK).Opcional()
        .Texto("TPVPC_REDSYS", &M::TPVPC_REDSYS).Opcional();
    // Adds one column for each entry of kColumnas, reached through Recuento, so a new entry there
    // also becomes a column of this table.
    for (const auto& cuenta : TRecuentoSaldoFinal::kColumnas)
      d.Relacion(cuenta.nombre, &M::Recuento, cuenta.miembro, Nulo::Nunca);
    return d;
  }();
  return c;
}

// Concept, final count and payment amounts exist from the start because other methods use them
// without a null check. The customer starts out null and is created when one is loaded or
// assigned.
TMovimientoCaja::TMovimientoCaja()
    : Concepto(std::make_unique<TConceptoMovimientoCaja>()),
      Recuento(std::make_unique<TRecuentoSaldoFinal>()),
      ImportesFP(std::make_unique<TConjuntoImportesFP>()) {}

TMovimientoCaja::~TMovimientoCaja() { ClearMovimientosCartera(); }

TTurno* TMovimientoCaja::GetTurno() const { return Conjunto ? Conjunto->Turno : nullptr; }

TMovimientoCaja::Situacion TMovimientoCaja::Situar() const {
  TTurno* turno = GetTurno();
  // Stops work before any key is built from a missing shift. The line below follows Caja
  // unchecked, so a shift must already have its till.
  if (!turno) throw std::logic_error("El movimiento de caja no pertenece a ningún turno");
  return Situacion{*turno, *turno->Caja};
}

// --- Navigation --------------------------------------------------------------------------------

void TMovimientoCaja::Locate() { Navegacion().Locate("movimiento_", Variant(MOVIMIENTO_)); }

// --- Fields ------------------------------------------------------------------------------------

void TMovimientoCaja::TomarClaveNavegacion(db::DataSet& data) { MOVIMIENTO_ = data.FieldByName("movimiento_").AsInteger(); }

void TMovimientoCaja::Clear() {
  Definicion().Reiniciar(*this);
  // TipoMovimiento is not a declared column, so Reiniciar does not cover it.
  TipoMovimiento = 0;
  ClearMovimientosCartera();
  ImportesFP->Clear();
  ImportesFP->SetTotal(0);
}

void TMovimientoCaja::SetTotalFP(double total) { ImportesFP->SetTotal(total); }

void TMovimientoCaja::ClearMovimientosCartera() {
  // Movements go first: their Vencimiento may point at an object owned by vencimientos_, and the
  // reverse order would leave that pointer dangling.
  MovimientosCartera.clear();
  vencimientos_.clear();
}

void TMovimientoCaja::Assign(const TMovimientoCaja& other) {
  Definicion().Copiar(*this, other);
  TipoMovimiento = other.TipoMovimiento;
  // The portfolio movements are added to this movement's own, which stay.
  for (const auto& mc : other.MovimientosCartera) {
    std::unique_ptr<TMovimientoCartera> copia;
    // The concrete class follows the source's type: 'P' gives a payment, anything else a
    // collection.
    if (mc->GetTipo() == 'P')
      copia = std::make_unique<TMvtoCarteraPago>();
    else
      copia = std::make_unique<TMvtoCarteraCobro>();
    copia->Assign(*mc);
    // The copy must refer to this movement's series and number, not to those of the source it was
    // assigned from.
    Vincular(*copia, *this);
    MovimientosCartera.push_back(std::move(copia));
  }
  // A customer of this movement stays when the other has none.
  if (other.Cliente) {
    if (!Cliente) Cliente = std::make_unique<TCliente>();
    Cliente->Assign(*other.Cliente);
  }
  ImportesFP->Assign(*other.ImportesFP);
}

bool TMovimientoCaja::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  // The joined concept row, under the movement's own columns where names repeat.
  Concepto->LoadFromDataSet(data);
  TipoMovimiento = Concepto->TIPOMOVIMIENTO;
  // Without a customer on the row the movement's own stays.
  if (!data.FieldByName("CLIENTE_").IsNull()) {
    // A new object rather than the old one refilled, so nothing of an earlier customer survives
    // beside the four fields set here.
    Cliente = std::make_unique<TCliente>();
    Cliente->SetCodigo(data.FieldByName("cliente_").AsInteger());
    Cliente->NIF = data.FieldByName("NIF").AsString();
    Cliente->NOMBRE = data.FieldByName("nombre").AsString();
  }
  return true;
}

// --- Numbering and storing ---------------------------------------------------------------------

Variant TMovimientoCaja::GetNextCode(db::Query& query) {
  const Situacion s = Situar();
  query.Close();
  // Numbers run per series, not per shift, so the search covers every movement of the series. The
  // ascending order is what makes the walk below work.
  query.SetSql("SELECT MOVIMIENTO_ FROM MOVIMIENTOCAJA WHERE SERIE_=:SERIE_ ORDER BY MOVIMIENTO_ ASC;");
  query.ParamByName("SERIE_").SetInteger(s.serie());
  query.Prepare();
  query.Open();
  // The first gap over the numbers from 1; after the last row, the row count plus one.
  int candidato = 1;
  if (!query.IsEmpty()) {
    query.First();
    // Row and candidate advance together. For 1, 2, 4 the candidate is 3 when the row says 4, and
    // 3 is the answer; for 1, 2, 3 it ends at 4. An empty series gives 1. The walk finds the first
    // gap only while numbers are not repeated within the series. The INT_MAX bound keeps the
    // increment from overflowing.
    while (candidato < INT_MAX) {
      if (candidato < query.FieldByName("movimiento_").AsInteger()) break;
      if (query.Eof()) break;
      query.Next();
      ++candidato;
    }
  }
  return Variant(candidato);
}

int TMovimientoCaja::InsertarEnSerie(db::Statement& statement) {
  const Situacion s = Situar();
  TSerie& serie = s.caja.Serie;
  // Every movement of the series takes its number under the series lock.
  TSerie::Bloquear(statement, s.serie());
  {
    // The query shares the statement's transaction and ends with this block, before the statement
    // is used for the insert.
    db::Query query(statement.transaction());
    const int libre = GetNextCode(query).ToInt();
    serie.SetSigMovimientoCaja(statement, libre + 1);
  }
  // The counter holds the next number to give out: with 3 free it is set to 4, and this movement
  // is 3.
  MOVIMIENTO_ = serie.SIGMOVIMIENTOCAJA - 1;

  statement.Close();
  statement.SetSql(Definicion().SqlInsert("MOVIMIENTOCAJA"));
  Definicion().Enlazar(*this, statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();

  // Both calls write the number assigned above into their rows, so they cannot run earlier. Their
  // row counts are not part of the result, which counts only the cash movement.
  InsertMovimientosCartera(statement);
  InsertImportesFP(statement);
  return rows;
}

int TMovimientoCaja::Insert(db::Statement& statement) {
  // Called for its exception alone: without a shift it fails before a savepoint is opened.
  Situar();
  db::Savepoint punto(statement.transaction());
  const int rows = InsertarEnSerie(statement);
  // Row, portfolio movements and payment amounts are all written before the release, and the state
  // flags change only after it.
  punto.Release();
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TMovimientoCaja::InsertMovimientosCartera(db::Statement& statement) {
  db::Query query(statement.transaction());
  int total = 0;
  for (const auto& mc : MovimientosCartera) {
    // Linked again here because the number was not known when the movement was added or assigned.
    Vincular(*mc, *this);
    // Asked for inside the loop, after the previous movement was inserted in the same transaction,
    // so that row is there when the next number is looked up.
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
  // Deletes the stored rows by series and number and leaves the ImportesFP object in memory alone,
  // which lets Update write them back right afterwards.
  TConjuntoImportesFP::Delete(statement, TTablaImportesFP::MovimientoCaja, s.serie(), MOVIMIENTO_);
}

int TMovimientoCaja::Update(db::Statement& statement) {
  Situar();
  db::Savepoint punto(statement.transaction());
  statement.Close();
  statement.SetSql(Definicion().SqlUpdate("MOVIMIENTOCAJA"));
  Definicion().Enlazar(*this, statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  // Replaces the stored amounts as a whole. The delete goes by series and number, so after the
  // insert it would remove the new rows as well.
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
  // The inner join means a movement whose concept row does not exist is not found; the outer join
  // keeps one without a customer.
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
  // Runs even when no row was found, so portfolio movements of a previous load do not stay behind.
  // The query is closed first because it is reused here.
  LoadMovimientosCartera(query, s.serie());
  LoadImportesFP(query);
  return result;
}

int TMovimientoCaja::LoadMovimientosCartera(db::Query& query, int serie) {
  ClearMovimientosCartera();
  query.Close();
  query.ClearSql();
  // The join pairs number and series together, since the same movement number can occur in several
  // series.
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
    // The object made here is owned by vencimientos_ and only borrowed by the movement. It is held
    // through a unique_ptr, so its address stays valid when the vector grows.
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
  // Uses the current MOVIMIENTO_ and the shift's series as key, the same pair InsertImportesFP
  // writes under.
  const Situacion s = Situar();
  return ImportesFP->Load(query, TTablaImportesFP::MovimientoCaja, s.serie(), MOVIMIENTO_);
}
