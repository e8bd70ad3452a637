#include "portfolio/vencimiento.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "foundation/columnas.h"
#include "foundation/string_utils.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "portfolio/concepto_cartera.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/numero_vencimiento.h"
#include "portfolio/vencimiento_guardado.h"

namespace {

std::string Letra(char c) { return c ? std::string(1, c) : std::string(); }

// Money as the accounts show it, to compare two sides to the cent.
std::string Centimos(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", RoundDecimals(x, 2));
  return buf;
}

}  // namespace

std::string SieteDigitos(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7d", n);
  return buf;
}

char LetraDeMarca(const db::Field& field) {
  const std::string s = field.AsString();
  return s.empty() ? '\0' : s[0];
}

int PrimerNumeroLibre(db::Query& query, int desde) {
  query.Prepare();
  query.Open();
  int n = desde;
  if (!query.IsEmpty()) {
    query.First();
    while (n < INT_MAX && !query.Eof() && query.Fields(0).AsInteger() <= n) {
      query.Next();
      ++n;
    }
  }
  query.Close();
  return n;
}

const Columnas<TVencimiento>& TVencimiento::Definicion() {
  using V = TVencimiento;
  static const Columnas<V> c =
      Columnas<V>()
          .Entero("VENCIMIENTO_", &V::VENCIMIENTO_).Clave()
          .Calculada("TIPO", [](const V& v) { return Variant(Letra(v.GetTipo())); })
          .Fecha("FECHA", &V::FECHA, Nulo::Nunca)  // written as its day (EnlazarComun)
          .Entero16("NUMERO", &V::NUMERO).SoloLectura()
          .Texto("CONCEPTO", &V::CONCEPTO)
          .Numero("IMPORTE", &V::IMPORTE)
          .Letra("ESTADO", &V::ESTADO)
          .Flag("REMESADO", &V::REMESADO).SoloAlInsertar()
          .Texto("TIPOPAGO", &V::TIPOPAGO)
          .Flag("CONTABILIZADO", &V::CONTABILIZADO)
          .Texto("REFERENCIA", &V::REFERENCIA)
          .Flag("DEVUELTO", &V::DEVUELTO)
          .Texto("VENDEDOR_", &V::VENDEDOR_, Nulo::Vacio).Alias("MOV_VENDEDOR_").Opcional().ConservaNulo()
          .SinCopia()
          .Texto("CID", &V::CID).SoloLectura().Opcional().SinCopia();
  return c;
}

TVencimiento::TVencimiento() {
  Tabla = "VENCIMIENTO";
  CamposClave = "VENCIMIENTO_";
  CodigoSecuencial = true;
}

TVencimiento::~TVencimiento() = default;

int TVencimiento::ClearMovimientos() {
  const int n = static_cast<int>(Movimientos.size());
  Movimientos.clear();
  return n;
}

Variant TVencimiento::GetNextCode(db::Query& query) { return Variant(numero_vencimiento::PrimerLibre(query)); }

bool TVencimiento::Exists(db::Query& query) {
  query.Close();
  query.SetSql("SELECT VENCIMIENTO_ FROM VENCIMIENTO WHERE VENCIMIENTO_ = :VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  query.Open();
  const bool found = !query.IsEmpty();
  query.Close();
  return found;
}

void TVencimiento::LeerCid(db::DataSet& data) {
  if (db::Field* cid = data.FindField("CID")) CID = cid->AsString();
}

void TVencimiento::LeerImporte(db::DataSet& data) {
  VENCIMIENTO_ = data.FieldByName("VENCIMIENTO_").AsInteger();
  FECHA = data.FieldByName("FECHA").AsDateTime();
  NUMERO = static_cast<uint16_t>(data.FieldByName("NUMERO").AsInteger());
  CONCEPTO = data.FieldByName("CONCEPTO").AsString();
  IMPORTE = data.FieldByName("IMPORTE").AsDouble();
}

bool TVencimiento::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  copia_.Cargar(Escritos(), data);
  if (db::Field* version = data.FindField("VERSION_VTO"))
    versiones_ = version->IsNull() ? std::vector<int64_t>{} : std::vector<int64_t>{version->AsInt64()};
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return true;
}

void TVencimiento::RecordarCargado(db::DataSet& data) { copia_.Cargar(Escritos(), data); }

ValoresDeFila TVencimiento::Escritos() const {
  ValoresDeFila v = ValoresEscritos(Definicion(), *this);
  PonerValor(v, "FECHA", Variant(FECHA.DatePart()));
  return v;
}

void TVencimiento::EnlazarComun(db::Statement& s) const {
  Definicion().Enlazar(*this, s);
  s.ParamByName("FECHA").SetDateTime(FECHA.DatePart());
}

int TVencimiento::Insert(db::Statement& statement) {
  const int rows = numero_vencimiento::Insertar(statement.transaction(), VENCIMIENTO_, [&](int clave) {
    VENCIMIENTO_ = clave;
    statement.Close();
    statement.SetSql(Definicion().SqlInsert("VENCIMIENTO"));
    EnlazarComun(statement);
    return EjecutarInsert(statement);
  });
  versiones_.clear();
  ConocerVersion(statement.transaction());
  copia_.Olvidar();
  copia_.Escrita(Escritos());
  ClearMovimientos();
  Movimientos.push_back(NewMovimientoInicial());
  Movimientos.back()->Insert(statement);
  return rows;
}

int TVencimiento::Update(db::Statement& statement) {
  return db::EscribirDesdeCopia(statement.transaction(), [&] { return GuardarCambios(statement); });
}

int TVencimiento::GuardarCambios(db::Statement& statement) {
  db::Transaction& tr = statement.transaction();
  statement.Close();
  int filas = 0;
  if (copia_.Conocida()) {
    // The version decides whether this copy may write at all; what it writes is what it changed.
    // A copy that changed nothing writes nothing, holds nothing and learns nothing of the row.
    const bool escribe = !copia_.Cambiadas(Escritos()).empty();
    if (escribe && RetenerComoCopia(tr) != db::Retencion::Retenida)
      throw ECopiaAntigua("Vencimiento " + SieteDigitos(VENCIMIENTO_));
    filas = copia_.Escribir(tr, {"VENCIMIENTO", {{"VENCIMIENTO_", Variant(VENCIMIENTO_)}}}, Escritos(),
                            "Vencimiento " + SieteDigitos(VENCIMIENTO_));
    Cargado = true;
    Nuevo = Modificado = false;
    // What the copy wrote is the row as it knows it now: a later write from it holds the row at
    // the version this write left.
    if (escribe) ConocerVersion(tr);
    return filas;
  }
  statement.SetSql(Definicion().SqlUpdate("VENCIMIENTO"));
  EnlazarComun(statement);
  if (!statement.Prepared()) statement.Prepare();
  filas = EjecutarUpdate(statement);
  copia_.Escrita(Escritos());
  if (filas > 0) ConocerVersion(tr);
  return filas;
}

void TVencimiento::CargarVersion(db::Transaction& transaction) {
  versiones_.clear();
  ConocerVersion(transaction);
}

void TVencimiento::ConocerVersion(db::Transaction& transaction) {
  const int64_t version = vencimiento_guardado::Version(transaction, VENCIMIENTO_);
  if (version != 0 && std::find(versiones_.begin(), versiones_.end(), version) == versiones_.end())
    versiones_.push_back(version);
}

db::Retencion TVencimiento::RetenerComoCopia(db::Transaction& transaction) {
  const db::Retencion r = vencimiento_guardado::RetenerEnVersion(transaction, VENCIMIENTO_, versiones_);
  if (r == db::Retencion::Retenida) ConocerVersion(transaction);
  return r;
}

bool TVencimiento::RetenerParaEscribir(db::Transaction& transaction) {
  const db::Retencion r = RetenerComoCopia(transaction);
  if (r == db::Retencion::OtraVersion) return Retener(transaction, VENCIMIENTO_);
  return r == db::Retencion::Retenida;
}

int TVencimiento::Delete(db::Statement& statement) {
  // Decided from the stored rows under the due date's hold, taken only over the version this copy
  // knew; a refusal gives the hold back.
  return db::EscribirDesdeCopia(statement.transaction(), [&] {
    const EstadoVencimiento guardado = vencimiento_guardado::Retener(statement.transaction(), VENCIMIENTO_, versiones_);
    // What the stored rows forbid is said first, held or not: it is the reason the user can act on.
    if (guardado.guardado && RechazaBorrar(guardado)) return 0;
    if (guardado.otraVersion) {
      Notifier::Current().Message(Notifier::Kind::Warning, "Eliminar vencimiento",
                                  "El vencimiento " + SieteDigitos(VENCIMIENTO_) +
                                      " ha sido modificado por otro usuario desde que se cargó. Vuelva a cargarlo: "
                                      "no se ha eliminado nada.");
      return 0;
    }
    statement.Close();
    statement.SetSql(Definicion().SqlDelete("VENCIMIENTO"));
    Definicion().EnlazarClave(*this, statement);
    const int filas = EjecutarInsert(statement);
    // The versions stay known: the row they name is gone, and a due date that takes this number
    // carries none of them, so a later write from this copy is refused.
    copia_.Olvidar();
    return filas;
  });
}

bool TVencimiento::RechazaBorrar(const EstadoVencimiento& guardado) {
  const char* rechazo = guardado.remesado        ? "No se puede eliminar un vencimiento remesado ("
                        : guardado.contabilizado ? "No se puede eliminar un vencimiento contabilizado ("
                                                 : nullptr;
  if (!rechazo) return false;
  Notifier::Current().Message(Notifier::Kind::Warning, "Eliminar vencimiento",
                              rechazo + SieteDigitos(VENCIMIENTO_) + ")");
  return true;
}

std::unique_ptr<TMovimientoCartera> TVencimiento::NuevoMovimiento() {
  const char tipo = GetTipo();
  std::unique_ptr<TMovimientoCartera> m;
  if (tipo == 'P' || tipo == 'B')
    m = std::make_unique<TMvtoCarteraPago>();
  else
    m = std::make_unique<TMvtoCarteraCobro>();
  m->Vencimiento = this;
  return m;
}

std::unique_ptr<TMovimientoCartera> TVencimiento::MovimientoInicial(bool enDebe) {
  auto m = NuevoMovimiento();
  m->NUMERO = 1;
  m->FECHA = FECHA;
  m->CONCEPTO = CONCEPTO;
  (enDebe ? m->DEBE : m->HABER) = IMPORTE;
  return m;
}

int TVencimiento::LoadMovimientos(db::Query& query) {
  ClearMovimientos();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM MOVIMIENTOCARTERA M ");
  query.AddSql("LEFT OUTER JOIN CONCEPTOCARTERA C ");
  query.AddSql("ON M.CONCEPTO_=C.CONCEPTO_ AND M.TIPO_=C.TIPO_ ");
  query.AddSql("WHERE M.VENCIMIENTO_=:VENCIMIENTO_");
  query.AddSql("ORDER BY NUMERO ASC;");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    Movimientos.push_back(NuevoMovimiento());
    Movimientos.back()->LoadFromDataSet(query);
  }
  const int count = query.RecordCount();
  query.Close();
  return count;
}

bool TVencimiento::IsLiquidado(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT SUM(DEBE) AS DEBE, SUM(HABER) AS HABER");
  query.AddSql("FROM MOVIMIENTOCARTERA");
  query.AddSql("WHERE VENCIMIENTO_=:VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  query.Open();
  bool liquidado = false;
  if (!query.IsEmpty()) {
    query.First();
    db::Field& debe = query.FieldByName("DEBE");
    db::Field& haber = query.FieldByName("HABER");
    liquidado = !debe.IsNull() && !haber.IsNull() &&
                Centimos(debe.AsDouble()) == Centimos(haber.AsDouble());
  }
  query.Close();
  return liquidado;
}

double TVencimiento::SaldoMovimientos(db::Query& query, bool deudor) {
  query.Close();
  query.ClearSql();
  query.AddSql(deudor ? "SELECT SUM(DEBE) as suma_debe, SUM(HABER) AS suma_haber"
                      : "SELECT SUM(HABER) as suma_haber, SUM(DEBE) AS suma_debe");
  query.AddSql("FROM MOVIMIENTOCARTERA");
  query.AddSql("WHERE VENCIMIENTO_=:VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  query.Open();
  double saldo = 0;
  if (!query.IsEmpty()) {
    query.First();
    const double debe = RoundDecimals(query.FieldByName("suma_debe").AsDouble(), 2);
    const double haber = RoundDecimals(query.FieldByName("suma_haber").AsDouble(), 2);
    saldo = deudor ? debe - haber : haber - debe;
  }
  query.Close();
  return saldo;
}

int TVencimiento::BorrarMovimientos(db::Statement& statement, std::string_view sql) {
  statement.Close();
  statement.SetSql(sql);
  statement.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

int TVencimiento::GuardarMarca(db::Statement& statement, std::string_view sql, std::string_view campo,
                               char valor) {
  db::Transaction& tr = statement.transaction();
  return db::EscribirDesdeCopia(tr, [&] {
    // Nothing but its number names a due date, and numbers are drawn again: the mark goes only on
    // the row this copy knows, at a version it knows.
    if (RetenerComoCopia(tr) != db::Retencion::Retenida)
      throw ECopiaAntigua("Vencimiento " + SieteDigitos(VENCIMIENTO_));
    const int filas = EscribirMarca(statement, sql, campo, valor);
    ConocerVersion(tr);
    return filas;
  });
}

int TVencimiento::EscribirMarca(db::Statement& statement, std::string_view sql, std::string_view campo,
                                char valor) {
  statement.Close();
  statement.SetSql(sql);
  statement.ParamByName(campo).SetString(Letra(valor));
  statement.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  if (!statement.Prepared()) statement.Prepare();
  return EjecutarUpdate(statement);
}

void TVencimiento::AplicarAnticipo(db::Query& query, const TMovimientoCartera& anticipo, double importe) {
  TVencimiento& duenyo = *Movimientos.at(0)->Vencimiento;
  auto nuevo = duenyo.NuevoMovimiento();
  TMovimientoCartera& m = *nuevo;
  duenyo.Movimientos.push_back(std::move(nuevo));
  m.NUMERO = static_cast<uint16_t>(m.GetNextNumero(query));
  m.FECHA = anticipo.FECHA;
  if (m.ConceptoCartera && anticipo.ConceptoCartera)
    m.ConceptoCartera->Codigo = anticipo.ConceptoCartera->Codigo;
  m.CONCEPTO = anticipo.CONCEPTO;
  m.CONTRAPARTIDA = anticipo.CONTRAPARTIDA;
  m.SetImporte(importe);
  m.VTO_REF = anticipo.Vencimiento ? anticipo.Vencimiento->VENCIMIENTO_ : 0;
  m.NUM_REF = anticipo.NUMERO;
  m.SUBTIPO = 'F';
  db::Statement statement(query.transaction());
  m.Insert(statement);
  if (IsLiquidado(query)) MarcarLiquidado(statement);
}

double TVencimiento::GetSumaUsado(db::Query& query, int tipoDoc, int serie, int numDoc, int factura,
                                  char es) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT SUM(IMPORTE_REF) AS SUMA_USADO ");
  query.AddSql("FROM REFERENCIASVTO WHERE ");
  query.AddSql("VENCIMIENTO_=:VENCIMIENTO_ AND SERIE_REF=:SERIEDOC AND ES=:ES ");
  if (numDoc > 0) {
    query.AddSql("AND TIPO_REF=:TIPODOC AND NUMDOC_REF=:NUMDOC ");
    query.ParamByName("TIPODOC").SetInteger(tipoDoc);
    query.ParamByName("NUMDOC").SetInteger(numDoc);
  } else if (factura > 0) {
    query.AddSql("AND FACTURA_REF=:FACTURA ");
    query.ParamByName("FACTURA").SetInteger(factura);
  }
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  query.ParamByName("SERIEDOC").SetInteger(serie);
  query.ParamByName("ES").SetString(Letra(es));
  query.Open();
  double suma = 0;
  if (!query.IsEmpty()) {
    query.First();
    suma = query.FieldByName("SUMA_USADO").AsDouble();  // NULL reads as 0
  }
  query.Close();
  return suma;
}

bool TVencimiento::Retener(db::Transaction& transaction, int vencimiento) {
  return db::Retener(transaction, {"VENCIMIENTO", {{"VENCIMIENTO_", Variant(vencimiento)}}}) == db::Retencion::Retenida;
}

bool TVencimiento::Guardado(db::Transaction& transaction, int vencimiento) {
  db::Query q(transaction);
  q.SetSql("SELECT 1 FROM VENCIMIENTO WHERE VENCIMIENTO_=:VENCIMIENTO_");
  q.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  return db::AnyRow(q);
}
