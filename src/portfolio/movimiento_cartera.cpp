#include "portfolio/movimiento_cartera.h"

#include <stdexcept>

#include "platform/db/query.h"
#include "platform/notifier.h"
#include "portfolio/concepto_cartera.h"
#include "portfolio/vencimiento.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"

namespace {

char PrimeraLetra(const std::string& s) { return s.empty() ? '\0' : s[0]; }

}  // namespace

TMovimientoCartera::TMovimientoCartera() = default;

TMovimientoCartera::~TMovimientoCartera() = default;

TMvtoCarteraCobro::TMvtoCarteraCobro() {
  NombreEntidad = "Mvto Cartera Cliente";
  CodigoEntidad = "CARCLI";
  ConceptoCartera = std::make_unique<TConceptoCarteraCliente>();
  tipo_ = 'C';
}

TMvtoCarteraPago::TMvtoCarteraPago() {
  NombreEntidad = "Mvto Cartera Proveedor";
  CodigoEntidad = "CARPRV";
  ConceptoCartera = std::make_unique<TConceptoCarteraProveedor>();
  tipo_ = 'P';
}

TVencimiento& TMovimientoCartera::RequiereVencimiento() const {
  if (!Vencimiento) throw std::logic_error("Movimiento de cartera sin vencimiento");
  return *Vencimiento;
}

void TMovimientoCartera::Clear() {
  FECHA = TDateTime();
  CONCEPTO.clear();
  NUMERO = 0;
  DEBE = HABER = 0;
  CONTRAPARTIDA.clear();
  CONTABILIZADO = false;
  USADO = 0;
  if (ConceptoCartera) ConceptoCartera->Clear();
  VTO_REF = NUM_REF = 0;
  SUBTIPO = '\0';
  REMESA_ = 0;
  Nuevo = Modificado = Cargado = false;
}

void TMovimientoCartera::Assign(const TMovimientoCartera& other) {
  if (ConceptoCartera && other.ConceptoCartera) ConceptoCartera->Assign(*other.ConceptoCartera);
  FECHA = other.FECHA;
  CONCEPTO = other.CONCEPTO;
  NUMERO = other.NUMERO;
  DEBE = other.DEBE;
  HABER = other.HABER;
  CONTABILIZADO = other.CONTABILIZADO;
  CONTRAPARTIDA = other.CONTRAPARTIDA;
  USADO = other.USADO;
  SUBTIPO = other.SUBTIPO;
  VENDEDOR_ = other.VENDEDOR_;
  REMESA_ = other.REMESA_;
}

void TMovimientoCartera::SetImporte(double importe) {
  const char partida = ConceptoCartera ? ConceptoCartera->Partida : '\0';
  if (partida == 'D')
    DEBE = importe;
  else if (partida == 'H')
    HABER = importe;
}

void TMovimientoCartera::LoadFromDataSet(db::DataSet& data) {
  db::Field& concepto = data.FieldByName("CONCEPTO_");
  if (!concepto.IsNull() && ConceptoCartera) {
    ConceptoCartera->Codigo = concepto.AsInteger();
    if (db::Field* f = data.FindField("PARTIDA")) ConceptoCartera->Partida = PrimeraLetra(f->AsString());
    if (db::Field* f = data.FindField("DESCRIPCION")) ConceptoCartera->Descripcion = f->AsString();
  }
  FECHA = data.FieldByName("FECHA").AsDateTime();
  NUMERO = static_cast<uint16_t>(data.FieldByName("NUMERO").AsInteger());
  CONCEPTO = data.FieldByName("CONCEPTO").AsString();
  DEBE = data.FieldByName("DEBE").AsDouble();
  HABER = data.FieldByName("HABER").AsDouble();
  CONTRAPARTIDA = data.FieldByName("CONTRAPARTIDA").AsString();
  CONTABILIZADO = data.FieldByName("CONTABILIZADO").AsString() == "S";
  SUBTIPO = PrimeraLetra(data.FieldByName("SUBTIPO").AsString());
  USADO = data.FieldByName("USADO").AsDouble();
  if (db::Field& f = data.FieldByName("VTO_REF"); !f.IsNull()) VTO_REF = f.AsInteger();
  if (db::Field& f = data.FieldByName("NUM_REF"); !f.IsNull()) NUM_REF = f.AsInteger();
  if (db::Field& f = data.FieldByName("VENDEDOR_"); !f.IsNull()) VENDEDOR_ = f.AsString();
  db::Field* remesa = data.FindField("REMESA_");
  REMESA_ = remesa && !remesa->IsNull() ? remesa->AsInteger() : 0;
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

int TMovimientoCartera::Select(db::Query& query) {
  const TVencimiento& vto = RequiereVencimiento();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT *");
  query.AddSql("FROM MOVIMIENTOCARTERA M ");
  // A cash movement's number is unique only within its series.
  query.AddSql("left outer join movimientocaja caj on caj.movimiento_=m.movimientocaja_ and caj.serie_=m.serie_mov_");
  query.AddSql("left outer join conceptomovimientocaja cm on caj.concepto_=cm.concepto_");
  query.AddSql("WHERE m.tipo_=:tipo_ AND m.vencimiento_=:vencimiento_ AND m.numero=:numero");
  query.ParamByName("tipo_").SetString(std::string(1, GetTipo()));
  query.ParamByName("vencimiento_").SetInteger(vto.VENCIMIENTO_);
  query.ParamByName("numero").SetInteger(NUMERO);
  query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    LoadFromDataSet(query);
    Nuevo = false;
    Modificado = false;
  }
  query.Close();
  return count;
}

void TMovimientoCartera::EnlazarComun(db::Statement& s) const {
  const TVencimiento& vto = *Vencimiento;
  s.ParamByName("FECHA").SetDateTime(FECHA.DatePart());
  s.ParamByName("TIPO_").SetString(GetTipo() ? std::string(1, GetTipo()) : std::string());
  const int concepto = ConceptoCartera ? ConceptoCartera->Codigo : 0;
  s.ParamByName("CONCEPTO_") = concepto != 0 ? Variant(concepto) : Variant::Null();
  s.ParamByName("VENCIMIENTO_").SetInteger(vto.VENCIMIENTO_);
  s.ParamByName("NUMERO").SetInteger(NUMERO);
  s.ParamByName("CONCEPTO").SetString(CONCEPTO);
  s.ParamByName("DEBE").SetDouble(DEBE);
  s.ParamByName("HABER").SetDouble(HABER);
  s.ParamByName("CONTABILIZADO").SetString(CONTABILIZADO ? "S" : "N");
  s.ParamByName("CONTRAPARTIDA") = NuloSiVacio(CONTRAPARTIDA);
  // Movements of till and advance due dates always carry their due date's subtype.
  const char tipo = GetTipo(), clase = vto.GetTipo();
  Variant subtipo = Variant::Null();
  if (tipo == 'C' && clase == 'T')
    subtipo = Variant("T");
  else if ((tipo == 'C' && clase == 'A') || (tipo == 'P' && clase == 'B'))
    subtipo = Variant("A");
  else if (SUBTIPO == 'F')
    subtipo = Variant("F");
  s.ParamByName("SUBTIPO") = subtipo;
  s.ParamByName("USADO").SetDouble(USADO);
  s.ParamByName("VTO_REF") = NuloSiNoPositivo(VTO_REF);
  s.ParamByName("NUM_REF") = NuloSiNoPositivo(NUM_REF);
  s.ParamByName("REMESA_") = NuloSiNoPositivo(REMESA_);
}

int TMovimientoCartera::Insert(db::Statement& statement) {
  const TVencimiento& vto = RequiereVencimiento();
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "INSERT INTO MOVIMIENTOCARTERA (FECHA,TIPO_,CONCEPTO_,VENCIMIENTO_,NUMERO,CONCEPTO,DEBE,HABER,"
      "CONTABILIZADO,CONTRAPARTIDA, SUBTIPO, USADO, VTO_REF, NUM_REF, VENDEDOR_, ");
  statement.AddSql("serie_mov_, MOVIMIENTOCAJA_, REMESA_)");
  statement.AddSql(
      " VALUES (:FECHA,:TIPO_,:CONCEPTO_,:VENCIMIENTO_,:NUMERO,:CONCEPTO,:DEBE,:HABER,:CONTABILIZADO,"
      ":CONTRAPARTIDA,:SUBTIPO,:USADO, :VTO_REF, :NUM_REF, :VENDEDOR_, ");
  statement.AddSql(":serie_mov_, :MOVIMIENTOCAJA_, :REMESA_)");
  EnlazarComun(statement);
  // The due date's seller stands in for a movement without one.
  const std::string& vendedor =
      !VENDEDOR_.empty() ? VENDEDOR_ : vto.VENDEDOR_;
  statement.ParamByName("VENDEDOR_") = NuloSiVacio(vendedor);
  statement.ParamByName("serie_mov_") = SERIE_MOV_ ? Variant(*SERIE_MOV_) : Variant::Null();
  statement.ParamByName("MOVIMIENTOCAJA_") = MOVIMIENTOCAJA_ ? Variant(*MOVIMIENTOCAJA_) : Variant::Null();
  return EjecutarInsert(statement);
}

int TMovimientoCartera::Update(db::Statement& statement) {
  RequiereVencimiento();
  statement.Close();
  statement.SetSql(
      "UPDATE MOVIMIENTOCARTERA SET FECHA=:FECHA,TIPO_=:TIPO_,CONCEPTO_=:CONCEPTO_,CONCEPTO=:CONCEPTO,"
      "DEBE=:DEBE,HABER=:HABER,CONTABILIZADO=:CONTABILIZADO,CONTRAPARTIDA=:CONTRAPARTIDA,"
      "SUBTIPO=:SUBTIPO, USADO=:USADO, VTO_REF=:VTO_REF, NUM_REF=:NUM_REF, VENDEDOR_=:VENDEDOR_, "
      "REMESA_=:REMESA_ WHERE VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO=:NUMERO");
  EnlazarComun(statement);
  statement.ParamByName("VENDEDOR_") = NuloSiVacio(VENDEDOR_);
  statement.Prepare();
  return EjecutarUpdate(statement);
}

int TMovimientoCartera::Delete(db::Statement& statement) {
  const TVencimiento& vto = RequiereVencimiento();
  std::string rechazo;
  if (NUMERO == 1) {
    if (auto* c = dynamic_cast<const TVencimientoCobro*>(&vto); c && c->COBRADO == 'S')
      rechazo = "No se puede eliminar un movimiento de un vencimiento cobrado (" +
                SieteDigitos(vto.VENCIMIENTO_) + ")";
    else if (auto* p = dynamic_cast<const TVencimientoPago*>(&vto); p && p->PAGADO == 'S')
      rechazo = "No se puede eliminar un movimiento de un vencimiento pagado (" +
                SieteDigitos(vto.VENCIMIENTO_) + ")";
  }
  if (rechazo.empty() && vto.REMESADO && (!ConceptoCartera || ConceptoCartera->Codigo == 0))
    rechazo = "No se puede eliminar un movimiento de un vencimiento remesado (" +
              SieteDigitos(vto.VENCIMIENTO_) + ")";
  if (rechazo.empty() && CONTABILIZADO) rechazo = "No se puede eliminar un movimiento contabilizado";
  if (!rechazo.empty()) {
    Notifier::Current().Message(Notifier::Kind::Warning, "Eliminar movimiento", rechazo);
    return 0;
  }
  statement.Close();
  statement.SetSql("DELETE FROM MOVIMIENTOCARTERA WHERE vencimiento_ = :vencimiento_ AND numero=:numero");
  statement.ParamByName("vencimiento_").SetInteger(vto.VENCIMIENTO_);
  statement.ParamByName("numero").SetInteger(NUMERO);
  statement.Prepare();
  return EjecutarInsert(statement);
}

int TMovimientoCartera::GetNextNumero(db::Query& query) {
  const TVencimiento& vto = RequiereVencimiento();
  query.Close();
  query.SetSql("SELECT numero FROM movimientocartera WHERE vencimiento_=:vencimiento_ ORDER BY numero ASC;");
  query.ParamByName("vencimiento_").SetInteger(vto.VENCIMIENTO_);
  return PrimerNumeroLibre(query);
}

int TMovimientoCartera::UpdateUsado(db::Statement& statement, double importe) {
  const TVencimiento& vto = RequiereVencimiento();
  statement.Close();
  statement.ClearSql();
  statement.AddSql("UPDATE MOVIMIENTOCARTERA SET USADO=:USADO ");
  statement.AddSql("WHERE VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO = 2 AND SUBTIPO ='A'");
  statement.ParamByName("USADO").SetDouble(USADO + importe);
  statement.ParamByName("VENCIMIENTO_").SetInteger(vto.VENCIMIENTO_);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}
