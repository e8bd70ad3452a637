#include "customers/cliente.h"

#include <cmath>

#include "customers/contacto.h"
#include "customers/direccion_envio.h"
#include "customers/lectura.h"
#include "customers/municipio.h"
#include "customers/observacion_seguimiento.h"
#include "customers/pais.h"
#include "customers/posible_cliente.h"
#include "customers/provincia.h"
#include "foundation/ficheros.h"
#include "platform/db/error.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/lock_retry.h"
#include "platform/db/row_queue.h"
#include "platform/db/savepoint.h"
#include "platform/text.h"
#include "portfolio/banco.h"
#include "portfolio/cartera.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/forma_pago.h"

using clientes::LeerSiHay;

namespace {

// The hotel side's guest columns: a customer's update leaves them empty, as the customer screen
// has no say in them. NSOPORTE has no field here either.
constexpr const char* kColumnasHotel[] = {
    "NOMBREPILA",   "FECHA_EXPED_DOC", "LUGAR_NACIMIENTO", "PAIS_NACIMIENTO",   "NOMBRE_PADRE",
    "NOMBRE_MADRE", "ADULTO",          "IMG_DOC_A",        "IMG_DOC_B",         "IMG_DOC_CARA",
    "IMG_DOC_FIRMA", "DTO_ESTANCIA",   "DTO_GASTOS",       "DTO_SUPLEMENTOS",   "TIPO_TJTA_CREDITO",
    "NUM_TJTA_CREDITO", "CAD_TJTA_CREDITO", "TARIFAHOTEL_", "PASSWEB",          "HUESPED_",
    "NSOPORTE"};

// "COL=COALESCE(COL,0)+:COL": the column moves by the parameter, a stored NULL counting as 0
// (NULL plus anything stays NULL, and every later movement would be lost with it).
std::string Mover(const std::string& columna) {
  return columna + "=COALESCE(" + columna + ",0)+:" + columna;
}

// Turns the generated "COL=:COL" of the update into the relative form of Mover: the parameter
// then carries the change, not the value.
void Relativa(std::string& sql, const std::string& columna) {
  const std::string absoluta = ", " + columna + "=:" + columna + ",";
  const size_t pos = sql.find(absoluta);
  if (pos == std::string::npos) throw std::logic_error("CLIENTE: sin columna " + columna);
  sql.replace(pos, absoluta.size(), ", " + Mover(columna) + ",");
}

// Takes "COL=:COL" out of the SET list of the generated update.
void SinColumna(std::string& sql, const std::string& columna) {
  const std::string asignacion = columna + "=:" + columna;
  for (const std::string& forma : {", " + asignacion, asignacion + ", "}) {
    const size_t pos = sql.find(forma);
    if (pos != std::string::npos) {
      sql.erase(pos, forma.size());
      return;
    }
  }
  throw std::logic_error("CLIENTE: sin columna " + columna);
}

// Sets `sql` on `st` with the customer's code as :CLIENTE_ and the parameters `enlazar` binds.
template <class F>
void Preparar(db::Statement& st, const std::string& sql, int cliente, F&& enlazar) {
  st.Close();
  st.SetSql(sql);
  st.ParamByName("CLIENTE_").SetInteger(cliente);
  enlazar(st);
}

// Runs a statement with the customer's code as :CLIENTE_ and answers the rows affected.
template <class F>
int Ejecutar(db::Statement& st, const std::string& sql, int cliente, F&& enlazar) {
  Preparar(st, sql, cliente, enlazar);
  st.ExecQuery();
  const int rows = st.RowsAffected();
  st.Close();
  return rows;
}

// Whether the customer of :CLIENTE_ is there: an update of its balances that changed nothing ran
// while another till was moving them, and runs again (db::ExecuteOnExistingRow).
constexpr const char* kExisteCliente = "SELECT 1 FROM CLIENTE WHERE CLIENTE_ = :CLIENTE_";

void EnlazarDireccion(db::Statement& st, const std::string& provincia, const std::string& pais,
                      const TProvincia& p, const TPais& c, const TMunicipio& m) {
  st.ParamByName("Provincia").SetString(provincia);
  st.ParamByName("Pais").SetString(pais);
  st.ParamByName("Provincia_").Set(p.PROVINCIA_ == 0 ? Variant::Null() : Variant(p.PROVINCIA_));
  st.ParamByName("Pais_").Set(c.PAIS_ == 0 ? Variant::Null() : Variant(c.PAIS_));
  const bool hay = m.MUNICIPIO_ > 0;
  st.ParamByName("MUNICIPIO_").Set(hay ? Variant(m.MUNICIPIO_) : Variant::Null());
  st.ParamByName("MUNICIPIO").Set(hay ? Variant(m.MUNICIPIO) : Variant::Null());
}

}  // namespace

TCliente::TCliente()
    : Provincia(std::make_unique<TProvincia>()),
      Pais(std::make_unique<TPais>()),
      FormaPago(std::make_unique<TFormaPago>()),
      Banco(std::make_unique<TBanco>()),
      CuentaBancaria(std::make_unique<TCuentaBancaria>()),
      BancoCobro(std::make_unique<TBanco>()),
      CuentaCobro(std::make_unique<TCuentaBancaria>()),
      Centros(std::make_unique<TCentrosAdministrativos>()),
      Tarjeta(std::make_unique<TTarjetaFidelizacion>()),
      Municipio(std::make_unique<TMunicipio>()),
      Grupo(std::make_unique<TGrupoCliente>()),
      Ruta(std::make_unique<TRuta>()) {
  Tarjeta->Cliente = this;
  Cartera = std::make_unique<TCarteraCobros>();
  Cartera->Cliente = this;
  CuentaBancaria->Banco = Banco.get();
  CuentaCobro->Banco = BancoCobro.get();
  Tabla = "CLIENTE";
  CamposClave = "CLIENTE_";
  NombreEntidad = "Cliente";
  CodigoEntidad = "CLIEN";
  CodigoSecuencial = true;
  Ficheros = std::make_unique<TConjuntoFicherosObjeto>(this, "FICHERO_CLIENTE", "CLIENTE_");
  Inicializar();
  // A customer never cleared has no state of its own yet.
  ACTIVO.clear();
  CEE.clear();
  TIPOOPER.clear();
}

TCliente::~TCliente() = default;

const Columnas<TCliente>& TCliente::Definicion() {
  using C = TCliente;
  static const Columnas<C> c =
      Columnas<C>()
          .Entero("CLIENTE_", &C::CLIENTE_).Clave().Opcional()
          .Flag("CONRECARGO", &C::CONRECARGO).Opcional()
          .Flag("EXENTOIVA", &C::EXENTOIVA).Opcional()
          .Fecha("FECHAALTA", &C::FECHAALTA, Nulo::Nunca).DefectoAhora().Opcional()
          .Texto("NOMBRE", &C::NOMBRE).Descripcion().Opcional()
          .Texto("APELLIDO1", &C::APELLIDO1).Opcional()
          .Texto("APELLIDO2", &C::APELLIDO2).Opcional()
          .Texto("NIF", &C::NIF).Opcional()
          .Texto("DIRECCION", &C::DIRECCION).Opcional()
          .Texto("POBLACION", &C::POBLACION).Opcional()
          // The row stores the names of the province and country the customer is in.
          .Relacion("PROVINCIA", &C::Provincia, &TProvincia::PROVINCIA).Opcional()
          .Texto("CPOSTAL", &C::CPOSTAL).Opcional()
          .Relacion("PAIS", &C::Pais, &TPais::PAIS).Opcional()
          .Numero("DTO", &C::DTO).Opcional()
          .Texto("EMAIL", &C::EMAIL).Opcional()
          .Texto("WWW", &C::WWW).Opcional()
          .Texto("NOMCOMERCIAL", &C::NOMCOMERCIAL).Opcional()
          .Texto("TARIFA", &C::TARIFA).Defecto("1").Opcional()
          .Entero("DIAPAGO1", &C::DIAPAGO1).Opcional()
          .Entero("DIAPAGO2", &C::DIAPAGO2).Opcional()
          .Entero("DIAPAGO3", &C::DIAPAGO3).Opcional()
          .Relacion("FORMAPAGO_", &C::FormaPago, &TFormaPago::FORMAPAGO_, Nulo::Cero).Opcional()
          .Relacion("RUTA_", &C::Ruta, &TRuta::RUTA_).Opcional()
          .Texto("ORDENRUTA", &C::ORDENRUTA).Opcional()
          .Texto("TLFFIJO", &C::TLFFIJO).Opcional()
          .Texto("TLFMOVIL", &C::TLFMOVIL).Opcional()
          .Texto("FAX", &C::FAX).Opcional()
          .Fecha("FECHAULTFACTURA", &C::FECHAULTFACTURA, Nulo::Nunca).Opcional()
          .Relacion("GRUPO", &C::Grupo, &TGrupoCliente::GRUPO_CLIENTE_).Opcional()
          .Texto("ACTIVO", &C::ACTIVO).Defecto("S").Opcional()
          .Texto("CEE", &C::CEE).Defecto("N").Opcional()
          .Texto("TIPOOPER", &C::TIPOOPER).Defecto("01").Opcional()
          .Numero("IMPRIESGO", &C::IMPRIESGO).Opcional()
          .Texto("OBSERVACIONES", &C::OBSERVACIONES).Opcional()
          .Texto("CTACONTABLE", &C::CTACONTABLE).Opcional()
          // The own account: its number, and the entity and branch of its bank. A copy of the
          // customer keeps its own bank (Assign leaves the banks).
          .Unida("ENTIDAD", &C::Banco, &TBanco::ENTIDAD).Escrita().SinCopia()
          .Unida("SUCURSAL", &C::Banco, &TBanco::SUCURSAL).Escrita().SinCopia()
          .Relacion("CUENTA_", &C::CuentaBancaria, &TCuentaBancaria::CUENTA_, Nulo::Cero).Opcional()
          .Numero("SALDO", &C::SALDO).Opcional()
          .Numero("DEBE", &C::DEBE).Opcional()
          .Numero("HABER", &C::HABER).Opcional()
          .Numero("RECFINANCIERO", &C::RECFINANCIERO).Opcional()
          .Texto("VENDEDOR_CLI", &C::VENDEDOR_CLI, Nulo::Vacio).Opcional()
          .Texto("OBS_ESTADO", &C::OBS_ESTADO).Opcional()
          .Entero("TABLA_DTOS", &C::TABLA_DTOS, Nulo::Cero).Opcional()
          .Entero("NCOPIASDOCS", &C::NCOPIASDOCS).Defecto(1).Opcional()
          .Numero("PORRETENCION", &C::PORRETENCION).Opcional()
          .Flag("CLIVALIDADO", &C::CLIVALIDADO).Opcional()
          .Numero("INCREMENTO", &C::INCREMENTO).Opcional()
          .Texto("EAN13", &C::EAN13).Opcional()
          .Texto("CTACONANTICIPOS", &C::CTACONANTICIPOS).Opcional()
          .Numero("ANTICIPOS", &C::ANTICIPOS).Opcional()
          .Flag("EFACTURABLE", &C::EFACTURABLE).Opcional()
          .Entero("TIPOEFACTURA", &C::TIPOEFACTURA).Opcional()
          .Fecha("FECHA_NAC", &C::FECHA_NAC, Nulo::Nunca).Opcional()
          .Flag("AVISO_CUMPLE", &C::AVISO_CUMPLE).Opcional()
          .Flag("AGRUPAR_SCTA", &C::AGRUPAR_SCTA).Opcional()
          .Flag("ROMPER_ALB", &C::ROMPER_ALB).Opcional()
          .Texto("PATH_CARPETA_DOCUMENTACION", &C::PATH_CARPETA_DOCUMENTACION).Opcional()
          .Texto("CODIGO_KORSVALD", &C::CODIGO_KORSVALD).Opcional()
          .Texto("TIPOCLIENTE_KORSVALD", &C::TIPOCLIENTE_KORSVALD).Opcional()
          .Texto("TIPOESTABLECIMIENTO_KORSVALD", &C::TIPOESTABLECIMIENTO_KORSVALD).Opcional()
          .Texto("CODIGO_BRUMALOSTERVIAS", &C::CODIGO_BRUMALOSTERVIAS).Opcional()
          .Texto("TIPOCLIENTE_BRUMALOSTERVIAS", &C::TIPOCLIENTE_BRUMALOSTERVIAS).Opcional()
          .Texto("CATEGORIA_BRUMALOSTERVIAS", &C::CATEGORIA_BRUMALOSTERVIAS).Opcional()
          .Texto("CODIGO_CLAS", &C::CODIGO_CLAS).Opcional()
          .Numero("DTO_MAT", &C::DTO_MAT).Opcional()
          .Numero("DTO_MO", &C::DTO_MO).Opcional()
          .Numero("DTO_MAQ", &C::DTO_MAQ).Opcional()
          .Numero("DTO_ITEMS", &C::DTO_ITEMS).Opcional()
          .Flag("SINCRONIZADO", &C::SINCRONIZADO).Opcional()
          .Fecha("TIMEUPDATE", &C::TIMEUPDATE, Nulo::Nunca).DefectoAhora().Opcional()
          .Relacion("PROVINCIA_", &C::Provincia, &TProvincia::PROVINCIA_).Opcional()
          .Relacion("PAIS_", &C::Pais, &TPais::PAIS_).Opcional()
          .Relacion("MUNICIPIO_", &C::Municipio, &TMunicipio::MUNICIPIO_).Opcional()
          .Relacion("MUNICIPIO", &C::Municipio, &TMunicipio::MUNICIPIO).Opcional()
          .Texto("INTST_CONDICIONES_", &C::INTST_CONDICIONES_, Nulo::Vacio).Opcional()
          .Entero("INTST_NATURALEZA_", &C::INTST_NATURALEZA_, Nulo::Cero).Opcional()
          .Entero("INTST_TRANSPORTE_", &C::INTST_TRANSPORTE_, Nulo::Cero).Opcional()
          .Entero("INTST_PUERTO_", &C::INTST_PUERTO_, Nulo::Cero).Opcional()
          .Entero("INTST_REG_", &C::INTST_REG_, Nulo::Cero).Opcional()
          .Texto("CONTROL_RIESGO", &C::CONTROL_RIESGO).Defecto("N").Opcional()
          .Texto("CONTROL_RIESGO_EN", &C::CONTROL_RIESGO_EN).Defecto("F").Opcional()
          .Entero("TARIFA_REP", &C::TARIFA_REP).Defecto(1).Opcional()
          .Flag("ROMPER_POR_ORDEN", &C::ROMPER_POR_ORDEN).Opcional()
          .Flag("AGRUPAR_POR_MATRICULA", &C::AGRUPAR_POR_MATRICULA).Opcional()
          .Numero("LONGITUD", &C::LONGITUD).Opcional()
          .Numero("LATITUD", &C::LATITUD).Opcional()
          // The administrative centres read their codes themselves; CompletarParametros binds them.
          .Propia("OC_CODIGO")
          .Propia("OG_CODIGO")
          .Propia("UT_CODIGO")
          // The collection account, likewise.
          .Unida("ENTIDAD_COBRO", &C::BancoCobro, &TBanco::ENTIDAD).Escrita().SinCopia()
          .Unida("SUCURSAL_COBRO", &C::BancoCobro, &TBanco::SUCURSAL).Escrita().SinCopia()
          .Relacion("CUENTA_COBRO", &C::CuentaCobro, &TCuentaBancaria::CUENTA_, Nulo::Cero).Opcional()
          .Flag("ENVIO_DOCS_EMAIL", &C::ENVIO_DOCS_EMAIL).Opcional()
          // The loyalty card reads these itself; CompletarParametros binds them.
          .Propia("TFIDE_NUMERO_")
          .Propia("TFIDE_TIPO_")
          .Propia("TFIDE_SALDO")
          .Propia("TFIDE_ACTIVA")
          .Propia("TFIDE_SALDO_CONSOL")
          .Propia("TFIDE_FECHA_CONSOL")
          .Fecha("LOPD_FECFIRMA", &C::LOPD_FECFIRMA).Opcional()
          .Logico("LOPD_FIRMADO", &C::LOPD_FIRMADO).Opcional()
          .Texto("SEXO", &C::SEXO, Nulo::Vacio).Opcional()
          .Flag("ENVIO_FELICITACIONES", &C::ENVIO_FELICITACIONES).Defecto(true).Opcional()
          .Flag("ENVIO_PROMOCIONES", &C::ENVIO_PROMOCIONES).Opcional()
          .Flag("ENVIO_RECORDCITAS", &C::ENVIO_RECORDCITAS).Defecto(true).Opcional()
          .Fecha("ULT_FELICITACION", &C::ULT_FELICITACION, Nulo::Nunca).Opcional().SinCopia()
          .Texto("TIPODOCUMENTO", &C::TIPODOCUMENTO).Opcional()
          .Flag("ES_AGENCIA", &C::ES_AGENCIA).Opcional().SinCopia()
          .Texto("ROPO", &C::ROPO).Opcional()
          .Texto("RETO_TIPOPER", &C::RETO_TIPOPER).Opcional();
  return c;
}

void TCliente::Clear() {
  TObjetoTabla<TCliente>::Clear();
  Banco->Clear();
  BancoCobro->Clear();
  Tarjeta->Clear();
  Centros->Clear();
  ProvinciaTexto.clear();
  PaisTexto.clear();
  ClearObservaciones();
  ClearDireccionesEnvio();
  ClearContactos();
  ClearSubcuentas();
  ClearAutomoviles();
  Cartera->Clear();
  // A cleared record has read no balance: reused for another customer it must not move that
  // customer's balance by the figures of the one it held before.
  RecordarSaldos();
}

void TCliente::ClearSubcuentas() {
  for (const auto& s : Subcuentas) s->BeforeDestroy();
  Subcuentas.clear();
  SubcuentasModificadas = false;
}

bool TCliente::LoadFromDataSet(db::DataSet& data) {
  TObjetoTabla<TCliente>::LoadFromDataSet(data);
  // A joined row names the province and the country under these columns; the customer keeps
  // them as its own texts too.
  if (data.FindField("PROVINCIA")) ProvinciaTexto = Provincia->PROVINCIA;
  if (data.FindField("PAIS")) PaisTexto = Pais->PAIS;
  if (data.FindField("PAIS_")) Provincia->GetPais().SetCodigo(Pais->PAIS_);
  // The group and the route read their own joined columns; a customer whose group row is
  // missing has no group.
  if (data.FindField("GRUPO_CLIENTE_")) Grupo->LoadFromDataSet(data);
  if (data.FindField("DESCRIPCION_RUTA")) Ruta->LoadFromDataSet(data);
  // The payment method, the own account and its bank read themselves from the same row (the
  // select joins their tables); a row without their columns leaves them as they were.
  FormaPago->LoadFromDataSet(data);
  CuentaBancaria->LoadFromDataSet(data);
  Banco->LoadFromDataSet(data);
  LeerSiHay(data, "AUTONOMIA_", Provincia->AUTONOMIA_);
  LeerSiHay(data, "AUTONOMIA", Provincia->AUTONOMIA);
  LeerSiHay(data, "CLIENTE_CID", TextoAuxiliar);
  LeerSiHay(data, "IDSINQRO", IDSINQRO);
  if (data.FindField("TIPOOPER")) TIPOOPER = std::string(text::Trim(TIPOOPER, text::Blanks::Control));
  if (db::Field* f = data.FindField("CONTROL_RIESGO"); f && f->IsNull()) {
    CONTROL_RIESGO = "N";
    CONTROL_RIESGO_EN = "F";
  }
  INTST_TIPO = "E";
  Centros->LoadFromDataSet(data);
  Tarjeta->LoadFromDataSet(data);
  Tarjeta->Cliente = this;
  RecordarSaldos();
  return true;
}

void TCliente::RecordarSaldos() {
  saldoLeido_ = SALDO;
  debeLeido_ = DEBE;
  haberLeido_ = HABER;
  saldoPorGuardar_ = 0;
}

int TCliente::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT C.*, FP.*, RT.*, CB.*, B.*, GC.*, FTT.*, PR.AUTONOMIA_, A.AUTONOMIA, A3I.CLIENTE_CID");
  query.AddSql("FROM CLIENTE C ");
  query.AddSql("LEFT OUTER JOIN FORMAPAGO FP ON C.FORMAPAGO_=FP.FORMAPAGO_ ");
  query.AddSql("LEFT OUTER JOIN RUTA RT ON C.RUTA_=RT.RUTA_ ");
  query.AddSql(
      "LEFT OUTER JOIN CUENTABANCARIA CB ON C.CUENTA_=CB.CUENTA_ AND C.ENTIDAD=CB.ENTIDAD AND "
      "C.SUCURSAL=CB.SUCURSAL ");
  query.AddSql("LEFT OUTER JOIN BANCO B ON CB.ENTIDAD=B.ENTIDAD AND CB.SUCURSAL=B.SUCURSAL ");
  query.AddSql("LEFT OUTER JOIN GRUPO_CLIENTE GC ON GC.GRUPO_CLIENTE_=C.GRUPO");
  query.AddSql("LEFT OUTER JOIN FIDE_TIPO_TARJETA FTT ON FTT.FIDE_TT_TIPO_=C.TFIDE_TIPO_");
  // A province's code repeats across countries: the customer's country picks one.
  query.AddSql("LEFT OUTER JOIN PROVINCIA PR ON PR.PROVINCIA_=C.PROVINCIA_ AND PR.PAIS_=C.PAIS_");
  query.AddSql("LEFT OUTER JOIN AUTONOMIA A ON A.AUTONOMIA_=PR.AUTONOMIA_");
  query.AddSql("LEFT OUTER JOIN A3INNUVA_CLIENTE A3I ON A3I.CLIENTE_=C.CLIENTE_");
  query.AddSql("WHERE C.cliente_ = :cliente_");
  query.ParamByName("cliente_").SetInteger(CLIENTE_);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    LoadFromDataSet(query);
    query.Close();
    Centros->Select(query);
    Provincia->Select(query);
    Pais->Select(query);
    LoadDireccionesEnvio(query);
    LoadContactos(query);
    SubcuentasModificadas = AutomovilesModificados = false;
    LoadObservaciones(query);
    Ficheros->Load(query);
    Nuevo = Modificado = false;
  }
  query.Close();
  return count;
}

namespace {

template <class T, class F>
int CargarLista(db::Query& query, int cliente, const char* sql, std::vector<std::unique_ptr<T>>& lista,
                F&& despues) {
  lista.clear();
  query.Close();
  query.SetSql(sql);
  query.ParamByName("CLIENTE_").SetInteger(cliente);
  query.Open();
  const int count = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    lista.push_back(std::make_unique<T>());
    lista.back()->LoadFromDataSet(query);
    despues(*lista.back());
  }
  query.Close();
  return count;
}

}  // namespace

int TCliente::LoadDireccionesEnvio(db::Query& query) {
  return CargarLista(query, CLIENTE_,
                     "SELECT * FROM DIRECCIONENVIO WHERE CLIENTE_ = :CLIENTE_ ORDER BY NUMERO ASC",
                     DireccionesEnvio, [this](TDireccionEnvio& d) { d.Cliente = this; });
}

int TCliente::LoadContactos(db::Query& query) {
  return CargarLista(query, CLIENTE_,
                     "SELECT * FROM CONTACTOCLI WHERE CLIENTE_ = :CLIENTE_ ORDER BY NUMEROCONT_ ASC",
                     Contactos, [this](TContactoCliente& c) { c.CLIENTE_ = CLIENTE_; });
}

int TCliente::LoadObservaciones(db::Query& query) {
  return CargarLista(query, CLIENTE_,
                     "SELECT * FROM OBSERVACIONES WHERE CLIENTE_ = :CLIENTE_ ORDER BY FECHA DESC",
                     Observaciones, [this](TObservacionSeguimiento& o) { o.Cliente = this; });
}

void TCliente::CompletarParametros(db::Statement& st, bool insertando) const {
  auto nulo = [&st](const char* p) { st.ParamByName(p).SetNull(); };
  if (FormaPago->FORMAPAGO_ == -1 && insertando) nulo("FORMAPAGO_");
  if (Banco->ENTIDAD == 0 && Banco->SUCURSAL == 0) {
    nulo("ENTIDAD");
    nulo("SUCURSAL");
  }
  if (BancoCobro->ENTIDAD == 0) nulo("ENTIDAD_COBRO");
  if (BancoCobro->SUCURSAL == 0) nulo("SUCURSAL_COBRO");
  if (VENDEDOR_CLI == "0") nulo("VENDEDOR_CLI");
  if (Municipio->MUNICIPIO_ <= 0) nulo("MUNICIPIO");
  // The centres' codes, each NULL when empty.
  for (auto [p, u] : {std::pair{"OC_CODIGO", &Centros->OC}, std::pair{"OG_CODIGO", &Centros->OG},
                      std::pair{"UT_CODIGO", &Centros->UT}})
    st.ParamByName(p).Set(u->CODIGO.empty() ? Variant::Null() : Variant(u->CODIGO));
  // The card's columns as the card writes them (Propia binds them NULL until here), so that the
  // card's copy knows what the row holds. A store that writes the card through its copy carries
  // none of them.
  for (auto& [columna, valor] : Tarjeta->Escritos())
    if (db::Param* p = st.FindParam(columna)) p->Set(std::move(valor));
  if (!LOPD_FIRMADO) nulo("LOPD_FIRMADO");
  if (std::trunc(LOPD_FECFIRMA.value) < 1) nulo("LOPD_FECFIRMA");
}

int TCliente::Insert(db::Statement& statement) {
  if (FECHAALTA.IsZero()) FECHAALTA = TDateTime::Now();
  if (TIMEUPDATE.IsZero()) TIMEUPDATE = TDateTime::Now();
  db::Savepoint punto(statement.transaction());
  std::string sql = Definicion().SqlInsert(Tabla);
  clientes::AnadirAlInsert(sql, "INTST_TIPO, IDSINQRO", "'E', :IDSINQRO");
  statement.Close();
  statement.SetSql(sql);
  Definicion().Enlazar(*this, statement);
  statement.ParamByName("IDSINQRO").SetInteger(IDSINQRO);
  CompletarParametros(statement, true);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  InsertObservaciones(statement);
  Ficheros->Save(statement);
  punto.Release();
  Tarjeta->Escrita();
  INTST_TIPO = "E";
  RecordarSaldos();
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TCliente::Update(db::Statement& statement) {
  std::string sql = Definicion().SqlUpdate(Tabla);
  for (const char* col : {"SALDO", "DEBE", "HABER"}) Relativa(sql, col);
  // A card this copy loaded is written through its own copy, after the row (only what the copy
  // changed of it: a card another copy gave the customer, or points another screen or a till
  // gave, stay).
  const bool tarjetaDeCopia = Tarjeta->CopiaConocida();
  if (tarjetaDeCopia)
    for (const auto& [columna, valor] : Tarjeta->Escritos()) SinColumna(sql, columna);
  std::string fijas = ", INTST_TIPO='E'";
  for (const char* col : kColumnasHotel) fijas += std::string(", ") + col + "=NULL";
  sql.insert(sql.find(" WHERE "), fijas);
  // One write from the copy: the row, its card and the rows that hang from it, all or nothing. A
  // card found otherwise than the copy loaded it in a column the copy changed refuses the store
  // with the stale-copy warning; a customer whose row is gone stores nothing either.
  const int rows = db::EscribirDesdeCopia(statement.transaction(), [&] {
    statement.Close();
    statement.SetSql(sql);
    Definicion().Enlazar(*this, statement);
    statement.ParamByName("SALDO").SetDouble(SALDO - saldoLeido_);
    statement.ParamByName("DEBE").SetDouble(DEBE - debeLeido_);
    statement.ParamByName("HABER").SetDouble(HABER - haberLeido_);
    CompletarParametros(statement, false);
    // The balances move by what this screen changed: the update counts however many tills move
    // them.
    const int filas = db::ExecuteOnExistingRow(statement, kExisteCliente);
    statement.Close();
    if (filas == 0) return 0;
    if (tarjetaDeCopia)
      Tarjeta->GuardarCambios(statement);
    else
      Tarjeta->Escrita();
    DeleteObservaciones(statement);
    InsertObservaciones(statement);
    DeleteDireccionesEnvio(statement);
    InsertDireccionesEnvio(statement);
    DeleteContactos(statement);
    InsertContactos(statement);
    if (SubcuentasModificadas) {
      DeleteSubcuentas(statement);
      InsertSubcuentas(statement);
    }
    if (AutomovilesModificados) {
      DeleteAutomoviles(statement);
      InsertAutomoviles(statement);
    }
    // An account or bank edited with the customer keeps its IBAN or BIC.
    if (CuentaBancaria->Modificado) CuentaBancaria->UpdateIBAN(statement);
    if (Banco->Modificado) Banco->UpdateBIC(statement);
    Ficheros->Delete(statement);
    Ficheros->Save(statement);
    return filas;
  });
  if (rows == 0) return 0;
  INTST_TIPO = "E";
  RecordarSaldos();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

int TCliente::Delete(db::Statement& statement) {
  DeleteObservaciones(statement);
  return TObjetoTabla<TCliente>::Delete(statement);
}

int TCliente::DeleteObservaciones(db::Statement& st) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return Ejecutar(st, "DELETE FROM OBSERVACIONES WHERE cliente_ = :cliente_", CLIENTE_, [](auto&) {});
}
int TCliente::DeleteDireccionesEnvio(db::Statement& st) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return Ejecutar(st, "DELETE FROM DIRECCIONENVIO WHERE cliente_ = :cliente_", CLIENTE_, [](auto&) {});
}
int TCliente::DeleteContactos(db::Statement& st) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return Ejecutar(st, "DELETE FROM CONTACTOCLI WHERE cliente_ = :cliente_", CLIENTE_, [](auto&) {});
}

int TCliente::DeleteSubcuentas(db::Statement& st) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return Ejecutar(st, "DELETE FROM SUBCUENTA WHERE cliente_ = :cliente_", CLIENTE_, [](auto&) {});
}
int TCliente::DeleteAutomoviles(db::Statement& st) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  return Ejecutar(st, "DELETE FROM AUTOMOVIL WHERE cliente_ = :cliente_", CLIENTE_, [](auto&) {});
}

int TCliente::InsertSubcuentas(db::Statement& st) {
  int rows = 0;
  for (const auto& sc : Subcuentas)
    rows += Ejecutar(
        st,
        "INSERT INTO SUBCUENTA (NUMERO, DESCRIPCION, NIF, DIRECCION, POBLACION, PROVINCIA, CPOSTAL, "
        "PAIS, EMAIL, TLFFIJO, TLFMOVIL, FAX, OBSERVACIONES, EAN13, RUTA_, CLIENTE_, REFERENCIA, "
        "PROVINCIA_, PAIS_, MUNICIPIO_, MUNICIPIO, SCLONGITUD, SCLATITUD, HUESPED_) "
        "VALUES (:NUMERO,:DESCRIPCION,:NIF,:Direccion,:Poblacion,:Provincia,:CPostal,:Pais,:Email,"
        ":TLFFIJO,:TLFMOVIL,:FAX,:OBSERVACIONES, :EAN13, :RUTA_, :CLIENTE_, :REFERENCIA, :PROVINCIA_, "
        ":PAIS_, :MUNICIPIO_,:MUNICIPIO, :SCLONGITUD, :SCLATITUD, NULL)",
        CLIENTE_, [this, &sc](db::Statement& s) {
          s.ParamByName("NUMERO").SetInteger(sc->NUMERO);
          s.ParamByName("DESCRIPCION").SetString(sc->DESCRIPCION);
          s.ParamByName("NIF").SetString(sc->NIF);
          s.ParamByName("Direccion").SetString(sc->DIRECCION);
          s.ParamByName("Poblacion").SetString(sc->POBLACION);
          s.ParamByName("CPostal").SetString(sc->CPOSTAL);
          s.ParamByName("Email").SetString(sc->EMAIL);
          s.ParamByName("TLFFIJO").SetString(sc->TLFFIJO);
          s.ParamByName("TLFMOVIL").SetString(sc->TLFMOVIL);
          s.ParamByName("FAX").SetString(sc->FAX);
          s.ParamByName("OBSERVACIONES").SetString(sc->OBSERVACIONES);
          s.ParamByName("EAN13").SetString(sc->EAN13);
          s.ParamByName("RUTA_").Set(sc->Ruta->RUTA_.empty() ? Variant::Null() : Variant(sc->Ruta->RUTA_));
          s.ParamByName("REFERENCIA").SetString(sc->REFERENCIA);
          s.ParamByName("SCLONGITUD").SetDouble(LONGITUD);
          s.ParamByName("SCLATITUD").SetDouble(LATITUD);
          EnlazarDireccion(s, sc->Provincia->PROVINCIA, sc->Pais->PAIS, *sc->Provincia, *sc->Pais,
                           *sc->Municipio);
        });
  return rows;
}

int TCliente::InsertAutomoviles(db::Statement& st) {
  int rows = 0;
  for (const auto& a : Automoviles) rows += a->Insert(st);
  return rows;
}

int TCliente::InsertObservaciones(db::Statement& st) {
  int rows = 0;
  for (const auto& o : Observaciones)
    rows += Ejecutar(st,
                     "INSERT INTO OBSERVACIONES (cliente_, fecha, observaciones) "
                     "VALUES (:cliente_, :fecha, :observaciones)",
                     CLIENTE_, [&o](db::Statement& s) {
                       s.ParamByName("fecha").SetDateTime(o->FECHA);
                       s.ParamByName("observaciones").SetString(o->OBSERVACIONES);
                     });
  return rows;
}

int TCliente::InsertDireccionesEnvio(db::Statement& st) {
  int rows = 0;
  int numero = 0;
  for (const auto& d : DireccionesEnvio)
    rows += Ejecutar(
        st,
        "INSERT INTO DIRECCIONENVIO (cliente_,numero,ENVIO_Direccion,ENVIO_Poblacion,ENVIO_Provincia,"
        "ENVIO_CPostal,ENVIO_Pais,ENVIO_Telefono1,ENVIO_Telefono2,ENVIO_Fax,ENVIO_Email,ENVIO_Obra,"
        "Provincia_,Pais_,MUNICIPIO_, MUNICIPIO) VALUES (:cliente_,:numero,:Direccion,:Poblacion,"
        ":Provincia,:CPostal,:Pais,:Telefono1,:Telefono2,:Fax,:Email,:Obra,:Provincia_,:Pais_,"
        ":MUNICIPIO_, :MUNICIPIO)",
        CLIENTE_, [&d, &numero](db::Statement& s) {
          s.ParamByName("numero").SetInteger(++numero);
          s.ParamByName("Direccion").SetString(d->Direccion);
          s.ParamByName("Poblacion").SetString(d->Poblacion);
          s.ParamByName("CPostal").SetString(d->CPostal);
          s.ParamByName("Telefono1").SetString(d->Telefono1);
          s.ParamByName("Telefono2").SetString(d->Telefono2);
          s.ParamByName("Fax").SetString(d->Fax);
          s.ParamByName("Email").SetString(d->Email);
          s.ParamByName("Obra").SetString(d->Obra);
          EnlazarDireccion(s, d->Provincia->PROVINCIA, d->Pais->PAIS, *d->Provincia, *d->Pais,
                           *d->Municipio);
        });
  return rows;
}

int TCliente::InsertContactos(db::Statement& st) {
  int rows = 0;
  int numero = 0;
  for (const auto& c : Contactos)
    rows += Ejecutar(
        st,
        "INSERT INTO CONTACTOCLI (cliente_,numerocont_,CONTACTO_Nombre,CONTACTO_APELLIDO1,"
        "CONTACTO_APELLIDO2,CONTACTO_NIF,CONTACTO_Direccion,CONTACTO_Poblacion,CONTACTO_Provincia,"
        "CONTACTO_CPostal,CONTACTO_Pais,CONTACTO_Telefono1,CONTACTO_Telefono2,CONTACTO_Fax,"
        "CONTACTO_Email,Provincia_,Pais_,MUNICIPIO_, MUNICIPIO) "
        "VALUES (:cliente_,:numerocont_,:Nombre,:APELLIDO1,:APELLIDO2,:CONTACTO_NIF,:Direccion,"
        ":Poblacion,:Provincia,:CPostal,:Pais,:Telefono1,:Telefono2,:Fax,:Email,:Provincia_,:Pais_,"
        ":MUNICIPIO_, :MUNICIPIO)",
        CLIENTE_, [&c, &numero](db::Statement& s) {
          s.ParamByName("numerocont_").SetInteger(++numero);
          s.ParamByName("Nombre").SetString(c->Nombre);
          s.ParamByName("APELLIDO1").SetString(c->Apellido1);
          s.ParamByName("APELLIDO2").SetString(c->Apellido2);
          s.ParamByName("CONTACTO_NIF").SetString(c->NIF);
          s.ParamByName("Direccion").SetString(c->Direccion);
          s.ParamByName("Poblacion").SetString(c->Poblacion);
          s.ParamByName("CPostal").SetString(c->CPostal);
          s.ParamByName("Telefono1").SetString(c->Telefono1);
          s.ParamByName("Telefono2").SetString(c->Telefono2);
          s.ParamByName("Fax").SetString(c->Fax);
          s.ParamByName("Email").SetString(c->Email);
          EnlazarDireccion(s, c->Provincia->PROVINCIA, c->Pais->PAIS, *c->Provincia, *c->Pais,
                           *c->Municipio);
        });
  return rows;
}

template <class F>
int TCliente::MoverSaldos(db::Statement& st, const std::string& sql, double pendiente, F&& enlazar) {
  Preparar(st, sql + " WHERE CLIENTE_ = :CLIENTE_ RETURNING DEBE, HABER, SALDO", CLIENTE_, enlazar);
  const int rows = db::ExecuteOnExistingRow(st, kExisteCliente);
  if (rows > 0 && st.RecordCount() > 0) {
    DEBE = st.FieldByName("DEBE").AsDouble();
    HABER = st.FieldByName("HABER").AsDouble();
    SALDO = st.FieldByName("SALDO").AsDouble();
    RecordarSaldos();
    SALDO += pendiente;
    saldoPorGuardar_ = pendiente;
  }
  st.Close();
  return rows;
}

int TCliente::UpdateSaldo(db::Statement& st) {
  if (saldoPorGuardar_ == 0) return 0;
  const double importe = saldoPorGuardar_;
  // puerta-segura: relative: Mover() writes COL=COALESCE(COL,0)+:COL
  return MoverSaldos(st, "UPDATE CLIENTE SET " + Mover("SALDO"), 0,
                     [importe](db::Statement& s) { s.ParamByName("SALDO").SetDouble(importe); });
}

int TCliente::UpdateDebeHaber(db::Statement& st, double debe, double haber) {
  // SALDO becomes what is owed, DEBE - HABER, from the stored totals after this movement, in the
  // same statement: the SET expressions read the row as it was before the update, so nothing a
  // record read earlier reaches the row.
  // puerta-segura: relative: Mover() writes COL=COALESCE(COL,0)+:COL, and SALDO from the stored totals
  return MoverSaldos(st,
                     "UPDATE CLIENTE SET " + Mover("DEBE") + ", " + Mover("HABER") +
                         ", SALDO=(COALESCE(DEBE,0)+:DEBE)-(COALESCE(HABER,0)+:HABER)",
                     saldoPorGuardar_, [&](db::Statement& s) {
                       s.ParamByName("DEBE").SetDouble(debe);
                       s.ParamByName("HABER").SetDouble(haber);
                     });
}

double TCliente::LoadSaldo(db::Query& query) {
  query.Close();
  query.SetSql("SELECT SALDO, DEBE, HABER, IMPRIESGO FROM CLIENTE WHERE cliente_ = :cliente_");
  query.ParamByName("cliente_").SetInteger(CLIENTE_);
  query.Open();
  if (query.RecordCount() > 0) {
    query.First();
    SALDO = query.FieldByName("SALDO").AsFloat();
    DEBE = query.FieldByName("DEBE").AsFloat();
    HABER = query.FieldByName("HABER").AsFloat();
    IMPRIESGO = query.FieldByName("IMPRIESGO").AsFloat();
    RecordarSaldos();
  }
  query.Close();
  return SALDO;
}

int TCliente::GetNextCodigoEnRango(db::Query& query, int primero, int ultimo) {
  query.Close();
  query.SetSql(
      "SELECT cliente_ FROM cliente where cliente_>=:inicial and cliente_<=:final ORDER BY cliente_ ASC");
  query.ParamByName("inicial").SetInteger(primero);
  query.ParamByName("final").SetInteger(ultimo);
  query.Open();
  return clientes::PrimerHueco(query, primero, ultimo);
}

int TCliente::InsertConCodigoLibre(db::Statement& statement, db::Query& query, int primero, int ultimo) {
  db::QueueForRow(statement.transaction(), "CLIENTE nuevo");
  for (int desde = primero;;) {
    CLIENTE_ = GetNextCodigoEnRango(query, desde, ultimo);
    try {
      return Insert(statement);
    } catch (const db::Error& e) {
      if (!(e.IsDuplicateKey() || e.IsLockConflict()) || CLIENTE_ >= ultimo) throw;
      desde = CLIENTE_ + 1;
    }
  }
}

TCliente& TCliente::Assign(const TCliente& o) {
  if (&o == this) return *this;
  TObjetoTabla<TCliente>::Assign(o);
  ProvinciaTexto = o.ProvinciaTexto;
  PaisTexto = o.PaisTexto;
  INTST_TIPO = o.INTST_TIPO;
  Tarjeta->Assign(*o.Tarjeta);
  Centros->Assign(*o.Centros);
  DireccionesEnvio.clear();
  for (const auto& d : o.DireccionesEnvio) {
    DireccionesEnvio.push_back(std::make_unique<TDireccionEnvio>());
    DireccionesEnvio.back()->Assign(*d);
    DireccionesEnvio.back()->Cliente = this;
  }
  ClearSubcuentas();
  for (const auto& sc : o.Subcuentas) {
    Subcuentas.push_back(std::make_unique<TSubcuenta>());
    Subcuentas.back()->Assign(*sc);
    Subcuentas.back()->Cliente->SetCodigo(sc->Cliente->CLIENTE_);
  }
  ClearAutomoviles();
  for (const auto& a : o.Automoviles) {
    Automoviles.push_back(std::make_unique<TAutomovil>());
    Automoviles.back()->Assign(*a);
  }
  SubcuentasModificadas = o.SubcuentasModificadas;
  AutomovilesModificados = o.AutomovilesModificados;
  // What the other record took off its balance is for that record to store, not for the copy.
  saldoLeido_ = o.saldoLeido_ + o.saldoPorGuardar_;
  debeLeido_ = o.debeLeido_;
  haberLeido_ = o.haberLeido_;
  saldoPorGuardar_ = 0;
  return *this;
}

TCliente& TCliente::AssignPosibleCliente(const TPosibleCliente& p) {
  NIF = p.NIF;
  NOMBRE = p.NOMBRE;
  DIRECCION = p.DIRECCION;
  POBLACION = p.POBLACION;
  ProvinciaTexto = p.ProvinciaTexto;
  PaisTexto = p.PaisTexto;
  EMAIL = p.EMAIL;
  NOMCOMERCIAL = p.NOMCOMERCIAL;
  CPOSTAL = p.CPOSTAL;
  TLFFIJO = p.TLFFIJO;
  TLFMOVIL = p.TLFMOVIL;
  FAX = p.FAX;
  VENDEDOR_CLI = p.VENDEDOR_CLI;
  OBSERVACIONES = p.OBSERVACIONES;
  FECHAALTA = TDateTime::Today();
  Provincia->Assign(*p.Provincia);
  Pais->Assign(*p.Pais);
  TIPODOCUMENTO = p.TIPODOCUMENTO;
  return *this;
}
