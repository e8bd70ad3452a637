#include "portfolio/movimiento_cartera.h"

#include <stdexcept>

#include "foundation/columnas.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "portfolio/concepto_cartera.h"
#include "portfolio/vencimiento.h"
#include "portfolio/vencimiento_guardado.h"

namespace {

char PrimeraLetra(const std::string& s) { return s.empty() ? '\0' : s[0]; }

}  // namespace

const Columnas<TMovimientoCartera>& TMovimientoCartera::Definicion() {
  using M = TMovimientoCartera;
  auto opcional = [](const std::optional<int>& v) { return v ? Variant(*v) : Variant::Null(); };
  static const Columnas<M> c =
      Columnas<M>()
          .Fecha("FECHA", &M::FECHA, Nulo::Nunca)  // written as its day (Enlazar)
          .Calculada("TIPO_", [](const M& m) { return Variant(m.GetTipo() ? std::string(1, m.GetTipo()) : ""); })
          .Calculada("CONCEPTO_", [](const M& m) {
            const int concepto = m.ConceptoCartera ? m.ConceptoCartera->Codigo : 0;
            return concepto != 0 ? Variant(concepto) : Variant::Null();
          }, TipoColumna::Entero)
          .Calculada("VENCIMIENTO_", [](const M& m) {
            return m.Vencimiento ? Variant(m.Vencimiento->VENCIMIENTO_) : Variant();
          }, TipoColumna::Entero).Clave()
          .Entero16("NUMERO", &M::NUMERO).Clave()
          .Texto("CONCEPTO", &M::CONCEPTO)
          .Numero("DEBE", &M::DEBE)
          .Numero("HABER", &M::HABER)
          .Flag("CONTABILIZADO", &M::CONTABILIZADO)
          .Texto("CONTRAPARTIDA", &M::CONTRAPARTIDA, Nulo::Vacio)
          .Letra("SUBTIPO", &M::SUBTIPO)  // written by the due date's kind (Enlazar)
          .Numero("USADO", &M::USADO)
          .Entero("VTO_REF", &M::VTO_REF, Nulo::NoPositivo).ConservaNulo().SinCopia()
          .Entero("NUM_REF", &M::NUM_REF, Nulo::NoPositivo).ConservaNulo().SinCopia()
          // Clear keeps the seller; an insert without one writes the due date's.
          .Texto("VENDEDOR_", &M::VENDEDOR_, Nulo::Vacio).ConservaNulo().DefectoPropio()
          .Calculada("SERIE_MOV_", [opcional](const M& m) { return opcional(m.SERIE_MOV_); }, TipoColumna::Entero)
          .SoloAlInsertar()
          .Calculada("MOVIMIENTOCAJA_", [opcional](const M& m) { return opcional(m.MOVIMIENTOCAJA_); },
                     TipoColumna::Entero)
          .SoloAlInsertar()
          .Entero("REMESA_", &M::REMESA_, Nulo::NoPositivo).Opcional();
  return c;
}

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
  Definicion().Reiniciar(*this);
  if (ConceptoCartera) ConceptoCartera->Clear();
  Nuevo = Modificado = Cargado = false;
}

void TMovimientoCartera::Assign(const TMovimientoCartera& other) {
  if (ConceptoCartera && other.ConceptoCartera) ConceptoCartera->Assign(*other.ConceptoCartera);
  Definicion().Copiar(*this, other);
}

void TMovimientoCartera::SetImporte(double importe) {
  const char partida = ConceptoCartera ? ConceptoCartera->Partida : '\0';
  if (partida == 'D')
    DEBE = importe;
  else if (partida == 'H')
    HABER = importe;
}

bool TMovimientoCartera::LoadFromDataSet(db::DataSet& data) {
  // The concept, with its side and text when the row joins them; a NULL code keeps it.
  db::Field& concepto = data.FieldByName("CONCEPTO_");
  if (!concepto.IsNull() && ConceptoCartera) {
    ConceptoCartera->Codigo = concepto.AsInteger();
    if (db::Field* f = data.FindField("PARTIDA")) ConceptoCartera->Partida = PrimeraLetra(f->AsString());
    if (db::Field* f = data.FindField("DESCRIPCION")) ConceptoCartera->Descripcion = f->AsString();
  }
  Definicion().Cargar(*this, data);
  if (!data.FindField("REMESA_")) REMESA_ = 0;  // a row without remittances has none
  if (Vencimiento)
    copia_.Cargar(Escritos(), data);
  else
    copia_.Olvidar();
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return true;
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

namespace {

// The subtype a movement is written with: movements of till and advance due dates always carry
// their due date's.
Variant SubtipoEscrito(char tipo, char clase, char subtipo) {
  if (tipo == 'C' && clase == 'T') return Variant("T");
  if ((tipo == 'C' && clase == 'A') || (tipo == 'P' && clase == 'B')) return Variant("A");
  if (subtipo == 'F') return Variant("F");
  return Variant::Null();
}

}  // namespace

void TMovimientoCartera::EnlazarComun(db::Statement& s) const {
  Definicion().Enlazar(*this, s);
  s.ParamByName("FECHA").SetDateTime(FECHA.DatePart());
  s.ParamByName("SUBTIPO") = SubtipoEscrito(GetTipo(), Vencimiento->GetTipo(), SUBTIPO);
}

ValoresDeFila TMovimientoCartera::Escritos() const {
  ValoresDeFila v = ValoresEscritos(Definicion(), *this);
  PonerValor(v, "FECHA", Variant(FECHA.DatePart()));
  PonerValor(v, "SUBTIPO", SubtipoEscrito(GetTipo(), Vencimiento->GetTipo(), SUBTIPO));
  return v;
}

db::Fila TMovimientoCartera::Fila() const {
  return {"MOVIMIENTOCARTERA", {{"VENCIMIENTO_", Variant(Vencimiento->VENCIMIENTO_)}, {"NUMERO", Variant(NUMERO)}}};
}

std::string TMovimientoCartera::Descripcion() const {
  return "Movimiento " + std::to_string(NUMERO) + " del vencimiento " + SieteDigitos(Vencimiento->VENCIMIENTO_);
}

int TMovimientoCartera::Insert(db::Statement& statement) {
  TVencimiento& vto = RequiereVencimiento();
  // A movement after the origin (a payment, a collection, a drawing) on a stored due date holds
  // that due date until the transaction ends: a removal in progress (an invoice's delete) is
  // waited for, and a due date it removed takes nothing. The hold is the due date copy's own: a
  // copy that knew its row goes on knowing it.
  if (NUMERO > 1 && TVencimiento::Guardado(statement.transaction(), vto.VENCIMIENTO_) &&
      !vto.RetenerParaEscribir(statement.transaction()))
    throw std::runtime_error("El vencimiento " + SieteDigitos(vto.VENCIMIENTO_) +
                             " ya no existe: no se ha anotado el movimiento");
  statement.Close();
  statement.SetSql(Definicion().SqlInsert("MOVIMIENTOCARTERA"));
  EnlazarComun(statement);
  // The due date's seller stands in for a movement without one.
  if (VENDEDOR_.empty()) statement.ParamByName("VENDEDOR_") = NuloSiVacio(vto.VENDEDOR_);
  const int filas = EjecutarInsert(statement);
  copia_.Olvidar();
  ValoresDeFila escritos = Escritos();
  if (VENDEDOR_.empty()) PonerValor(escritos, "VENDEDOR_", NuloSiVacio(vto.VENDEDOR_));
  copia_.Escrita(escritos);
  return filas;
}

int TMovimientoCartera::Update(db::Statement& statement) {
  RequiereVencimiento();
  return db::EscribirDesdeCopia(statement.transaction(), [&] { return GuardarCambios(statement); });
}

int TMovimientoCartera::GuardarCambios(db::Statement& statement) {
  TVencimiento& vto = RequiereVencimiento();
  statement.Close();
  // A movement written from a copy holds its due date first, as its insert and delete do: every
  // write of a due date's movements moves the due date's version on, which a copy of the due date
  // (or of the document it was paid on) compares before it writes or removes it.
  if ((!copia_.Conocida() || !copia_.Cambiadas(Escritos()).empty()) &&
      TVencimiento::Guardado(statement.transaction(), vto.VENCIMIENTO_))
    vto.RetenerParaEscribir(statement.transaction());
  if (copia_.Conocida()) {
    const int filas = copia_.Escribir(statement.transaction(), Fila(), Escritos(), Descripcion());
    Cargado = true;
    Nuevo = Modificado = false;
    return filas;
  }
  statement.SetSql(Definicion().SqlUpdate("MOVIMIENTOCARTERA"));
  EnlazarComun(statement);
  statement.Prepare();
  const int filas = EjecutarUpdate(statement);
  copia_.Escrita(Escritos());
  return filas;
}

int TMovimientoCartera::Delete(db::Statement& statement) {
  TVencimiento& vto = RequiereVencimiento();
  // Decided from the due date's and this movement's stored rows, read under the due date's hold
  // (which a payment, a remittance and a posting of the due date wait for), never from the copies'
  // marks; a refusal gives the hold back.
  db::Transaction& tr = statement.transaction();
  return db::EscribirDesdeCopia(tr, [&] {
    const EstadoVencimiento guardado = vto.RetenerParaEscribir(tr) ? vencimiento_guardado::Leer(tr, vto.VENCIMIENTO_)
                                                                   : EstadoVencimiento{};
    const EstadoMovimiento movimiento = vencimiento_guardado::LeerMovimiento(tr, vto.VENCIMIENTO_, NUMERO);
    std::string rechazo;
    if (NUMERO == 1 && guardado.liquidado && (guardado.tipo == 'C' || guardado.tipo == 'P'))
      rechazo = std::string("No se puede eliminar un movimiento de un vencimiento ") +
                (guardado.tipo == 'C' ? "cobrado (" : "pagado (") + SieteDigitos(vto.VENCIMIENTO_) + ")";
    if (rechazo.empty() && guardado.remesado && movimiento.guardado && movimiento.concepto == 0)
      rechazo = "No se puede eliminar un movimiento de un vencimiento remesado (" +
                SieteDigitos(vto.VENCIMIENTO_) + ")";
    if (rechazo.empty() && movimiento.contabilizado) rechazo = "No se puede eliminar un movimiento contabilizado";
    if (!rechazo.empty()) {
      Notifier::Current().Message(Notifier::Kind::Warning, "Eliminar movimiento", rechazo);
      return 0;
    }
    statement.Close();
    if (copia_.Conocida()) {
      copia_.Borrar(tr, Fila(), Descripcion());
      Nuevo = Modificado = Cargado = false;
      return 1;
    }
    statement.SetSql(Definicion().SqlDelete("MOVIMIENTOCARTERA"));
    Definicion().EnlazarClave(*this, statement);
    statement.Prepare();
    return EjecutarInsert(statement);
  });
}

int TMovimientoCartera::GetNextNumero(db::Query& query) {
  const TVencimiento& vto = RequiereVencimiento();
  query.Close();
  query.SetSql("SELECT numero FROM movimientocartera WHERE vencimiento_=:vencimiento_ ORDER BY numero ASC;");
  query.ParamByName("vencimiento_").SetInteger(vto.VENCIMIENTO_);
  return PrimerNumeroLibre(query);
}

namespace {

// Adds `importe` to USADO of the movement of :VENCIMIENTO_ that `fila` picks, in the database, so
// that what another connection has used meanwhile is kept (a NULL counts as nothing used); runs
// again when it changed nothing while the movement is there, so that every use counts however
// many connections draw on it at once. The statement is left open on the stored result. The rows.
int SumarAlUsado(db::Statement& statement, const std::string& fila, int vencimiento, const int* numero,
                 double importe) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql("UPDATE MOVIMIENTOCARTERA SET USADO=COALESCE(USADO, 0)+:IMPORTE ");
  statement.AddSql("WHERE VENCIMIENTO_=:VENCIMIENTO_ AND " + fila + " RETURNING USADO");
  statement.ParamByName("IMPORTE").SetDouble(importe);
  statement.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  if (numero) statement.ParamByName("NUMERO").SetInteger(*numero);
  return db::ExecuteOnExistingRow(statement, "SELECT 1 FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=:VENCIMIENTO_ AND " + fila);
}

}  // namespace

int TMovimientoCartera::UpdateUsado(db::Statement& statement, double importe) {
  const TVencimiento& vto = RequiereVencimiento();
  const int rows = SumarAlUsado(statement, "NUMERO = 2 AND SUBTIPO ='A'", vto.VENCIMIENTO_, nullptr, importe);
  if (rows > 0 && NUMERO == 2 && statement.RecordCount() > 0) USADO = statement.FieldByName("USADO").AsDouble();
  statement.Close();
  return rows;
}

int TMovimientoCartera::SumarUsado(db::Statement& statement, int vencimiento, int numero, double importe) {
  const int rows = SumarAlUsado(statement, "NUMERO=:NUMERO", vencimiento, &numero, importe);
  statement.Close();
  return rows;
}
