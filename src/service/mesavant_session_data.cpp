#include "service/mesavant_session_data.h"

#include <charconv>
#include <filesystem>
#include <mutex>

#include "foundation/conexion_bd.h"
#include "foundation/config_file_storage.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/rest/session.h"
#include "platform/variant.h"
#include "service/app_version_info.h"
#include "service/device_registry.h"
#include "service/mesavant_server_data.h"
#include "tills/caja.h"
#include "tills/impresora.h"

namespace {

// The kitchen-order queries of the ticket engine. Each line begins with a blank.
const char* const kQComanda[] = {
    " SELECT T.TICKET_,T.CAJA_,T.SERIE_,LV.NUM_LIN,T.REFERENCIA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,FECHA_APERTURA,CLIENTE_,NOMCLI,LOCALIZADOR,TIPOLOCALIZADOR,T.NCOMENSALES,FECHAAPERTURA,FECHACIERRE,NUMLINEAS,NOMCLI,PORDTO,IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,IMPORTETOTAL,CONTADO,CUENTA,TARJETA,VALE,POSARIN,HABITACION_POSARIN,BASE1,BASE2,BASE3,BASEEXENTA,IMPORTEIVA1,IMPORTEIVA2,IMPORTEIVA3,RECARGO1,RECARGO2,RECARGO3,CAMBIO,IMPRESO,VALIDADO,T.NUMCOMANDA,LV.TICKET_,LV.CAJA_,LV.SERIE_,LV.HORA,LV.ARTICULO_,LV.MAGNITUD_,LV.IVA_,LV.SUBFAMILIA_,LV.FAMILIA_,LV.PROVEEDOR_,LV.VENDEDOR_,CAST (SUBSTRING(LV.COMENTARIO FROM 1 FOR 20) AS VARCHAR(20)) AS COMENTARIO, CAST (SUBSTRING(LV.COMENTARIO FROM 1 FOR 255) AS VARCHAR(255)) AS COMENTARIO_C255, LV.COMENTARIO AS COMENTARIO_EXT,LV.PARTEDEMENU,LV.GRUPO,LV.CODIGOMENU,LV.CONCEPTO,LV.DTO,LV.CANTIDAD AS CANTIDAD_TOTAL, LV.UDS_COMANDA,SUM(DISTINCT(LV.CANTIDAD-LV.UDS_COMANDA)) AS CANTIDAD,LV.INVITACION,LV.PRECIO,LV.PRECIOCOSTE,LV.BASE,IVA,LV.CUANTIAIVA,LV.RECARGO,LV.ENOFERTA,LV.CUANTIADTO,LV.COMISION,I.CODIMPRE_,I.IMPSISTEMA AS IMPRESORA,LV.CAJAS,LV.LORDART AS ORDEN, NUM_LIN_REF, ESEXTRA, RIGHT(100 + extract(day from FECHACIERRE),2)||'-'||RIGHT(100 + extract(month from FECHACIERRE),2)||'-'||extract(year from FECHACIERRE) AS fechacierre2_f, LEFT(CAST (CAST (FECHACIERRE as time) as varchar(50)), 8) AS fechacierre2_h",
    " FROM TICKET_TEMP T JOIN LINEAVENTA_TEMP LV ON T.SERIE_=LV.SERIE_ AND T.TICKET_=LV.TICKET_",
    " JOIN ARTIMPRE AI ON LV.CODBARRAS=AI.ARTICULO_ JOIN IMPRESORA I ON AI.CODIMPRE_=I.CODIMPRE_",
    " LEFT OUTER JOIN LOCALIZADOR L ON L.LOCALIZADOR_=T.LOCALIZADOR LEFT OUTER JOIN SALON S ON S.SALON_=L.SALON",
    " WHERE (T.TICKET_ = :TICKET AND T.CAJA_ = :CAJA AND T.SERIE_ = :SERIE) AND (I.SALON_ IS NULL OR I.SALON_=L.SALON) AND (LV.TICKET_ = T.TICKET_ AND LV.CAJA_ = T.CAJA_ AND LV.SERIE_ = T.SERIE_ AND ((CODIGOMENU = '0' AND PARTEDEMENU = 'N') OR (GRUPO IS NOT NULL)) AND (ABS(UDS_COMANDA) < ABS(CANTIDAD)))",
    " GROUP BY T.TICKET_,T.CAJA_,T.SERIE_,LV.NUM_LIN,T.REFERENCIA,LV.HORA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,T.FECHA_APERTURA,T.CLIENTE_,T.NOMCLI,T.LOCALIZADOR,T.TIPOLOCALIZADOR,T.NCOMENSALES,T.FECHAAPERTURA,T.FECHACIERRE,T.NUMLINEAS,T.NOMCLI,T.PORDTO,T.IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,T.IMPORTETOTAL,T.CONTADO,T.CUENTA,T.TARJETA,T.VALE,T.POSARIN,T.HABITACION_POSARIN,BASE1,BASE2,BASE3,BASEEXENTA,IMPORTEIVA1,IMPORTEIVA2,IMPORTEIVA3,RECARGO1,RECARGO2,RECARGO3,T.CAMBIO,T.IMPRESO,T.VALIDADO,T.NUMCOMANDA,LV.TICKET_,LV.CAJA_,LV.SERIE_,LV.ARTICULO_,LV.MAGNITUD_,LV.IVA_,LV.SUBFAMILIA_,LV.FAMILIA_,LV.PROVEEDOR_,LV.VENDEDOR_,LV.COMENTARIO,LV.PARTEDEMENU,LV.GRUPO,LV.CODIGOMENU,LV.COMBINADO_,LV.CONCEPTO,LV.DTO,LV.CANTIDAD, LV.UDS_COMANDA,LV.INVITACION,LV.PRECIO,LV.PRECIOCOSTE,LV.BASE,LV.IVA,LV.CUANTIAIVA,LV.RECARGO,LV.ENOFERTA,LV.CUANTIADTO,LV.COMISION,I.CODIMPRE_,I.IMPSISTEMA,LV.CAJAS,LV.LORDART,NUM_LIN_REF,ESEXTRA",
    " ORDER BY 4;",
};
const char* const kQCambioLoc[] = {
    " SELECT T.TICKET_,T.CAJA_,T.SERIE_,T.REFERENCIA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,FECHA_APERTURA,CLIENTE_,LOCALIZADOR,TIPOLOCALIZADOR,T.NCOMENSALES,FECHAAPERTURA,FECHACIERRE,NUMLINEAS,NOMCLI,PORDTO,IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,IMPORTETOTAL,T.NUMCOMANDA,LV.SUBFAMILIA_,I.CODIMPRE_,I.IMPSISTEMA AS IMPRESORA,LV.LORDART AS ORDEN,RIGHT(100 + extract(day from FECHACIERRE),2)||'-'||RIGHT(100 + extract(month from FECHACIERRE),2)||'-'||extract(year from FECHACIERRE) as fechacierre2_f, LEFT(CAST (CAST (FECHACIERRE as time) as varchar(50)), 8) as fechacierre2_h",
    " FROM TICKET_TEMP T JOIN LINEAVENTA_TEMP LV ON T.SERIE_=LV.SERIE_ AND T.TICKET_=LV.TICKET_",
    " JOIN ARTIMPRE AI ON LV.ARTICULO_=AI.ARTICULO_ JOIN IMPRESORA I ON AI.CODIMPRE_=I.CODIMPRE_",
    " LEFT OUTER JOIN LOCALIZADOR L ON L.LOCALIZADOR_=T.LOCALIZADOR LEFT OUTER JOIN SALON S ON S.SALON_=L.SALON",
    " WHERE (T.TICKET_ = :TICKET AND T.CAJA_ = :CAJA AND T.SERIE_ = :SERIE) AND (I.SALON_ IS NULL OR I.SALON_=L.SALON)",
    " GROUP BY T.TICKET_,T.CAJA_,T.SERIE_,T.REFERENCIA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,FECHA_APERTURA,CLIENTE_,LOCALIZADOR,TIPOLOCALIZADOR,T.NCOMENSALES,FECHAAPERTURA,FECHACIERRE,NUMLINEAS,NOMCLI,PORDTO,IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,IMPORTETOTAL,T.NUMCOMANDA,LV.SUBFAMILIA_,I.CODIMPRE_,I.IMPSISTEMA,LV.LORDART",
    " ORDER BY LV.LORDART;",
};
const char* const kQEnvioOrden[] = {
    " SELECT T.TICKET_,T.CAJA_,T.SERIE_,T.REFERENCIA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,FECHA_APERTURA,CLIENTE_,LOCALIZADOR,TIPOLOCALIZADOR,T.NCOMENSALES,FECHAAPERTURA,FECHACIERRE,NUMLINEAS,NOMCLI,PORDTO,IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,IMPORTETOTAL,T.NUMCOMANDA,LV.SUBFAMILIA_,I.CODIMPRE_,I.IMPSISTEMA AS IMPRESORA,LV.LORDART AS ORDEN,RIGHT(100 + extract(day from FECHACIERRE),2)||'-'||RIGHT(100 + extract(month from FECHACIERRE),2)||'-'||extract(year from FECHACIERRE) as fechacierre2_f, LEFT(CAST (CAST (FECHACIERRE as time) as varchar(50)), 8) as fechacierre2_h ",
    " FROM TICKET_TEMP T JOIN LINEAVENTA_TEMP LV ON T.SERIE_=LV.SERIE_ AND T.TICKET_=LV.TICKET_ ",
    " JOIN ARTIMPRE AI ON LV.ARTICULO_=AI.ARTICULO_ JOIN IMPRESORA I ON AI.CODIMPRE_=I.CODIMPRE_",
    " LEFT OUTER JOIN LOCALIZADOR L ON L.LOCALIZADOR_=T.LOCALIZADOR LEFT OUTER JOIN SALON S ON S.SALON_=L.SALON",
    " WHERE (T.TICKET_ = :TICKET_ AND T.CAJA_ = :CAJA_ AND T.SERIE_ = :SERIE_) AND (I.SALON_ IS NULL OR I.SALON_=L.SALON) AND LV.ORDENVIADO = 0 AND LV.LORDART=:ORDEN ",
    " GROUP BY T.TICKET_,T.CAJA_,T.SERIE_,T.REFERENCIA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,FECHA_APERTURA,CLIENTE_,LOCALIZADOR,TIPOLOCALIZADOR,T.NCOMENSALES,FECHAAPERTURA,FECHACIERRE,NUMLINEAS,NOMCLI,PORDTO,IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,IMPORTETOTAL,T.NUMCOMANDA,LV.SUBFAMILIA_,I.CODIMPRE_,I.IMPSISTEMA,LV.LORDART ",
    " ORDER BY LV.LORDART; ",
};

std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A decimal integer text, blanks around it allowed; anything else is an error whose text says
// which value was refused.
int ToInt(const std::string& text) {
  const std::string t = Trim(text);
  int value = 0;
  const char* end = t.data() + t.size();
  const char* first = t.data();
  if (!t.empty() && t[0] == '+') ++first;
  auto [p, ec] = std::from_chars(first, end, value);
  if (t.empty() || ec != std::errc() || p != end)
    throw std::invalid_argument("'" + text + "' no es un valor entero válido");
  return value;
}

const char* SN(bool b) { return b ? "S" : "N"; }

// A date-time as the session keeps it: the time alone below one day, the date alone on a whole
// day, otherwise both.
std::string TextoFechaHora(TDateTime t) {
  if (t.value < 1.0 && t.value >= 0.0) return t.FormatTime();
  if (t.DatePart() == t) return t.FormatDate();
  return t.FormatDateTime();
}

db::Transaction::Options Espera() {
  db::Transaction::Options o;
  o.wait = true;
  return o;
}

void Lineas(db::Query& q, const char* const* lineas, size_t n) {
  for (size_t i = 0; i < n; ++i) q.AddSql(lineas[i]);
}

}  // namespace

// The call's transactions, queries, statements and the working database's option store, made
// once the database is open and freed before it is handed back (queries before transactions).
struct TMesavantSessionData::Componentes {
  explicit Componentes(db::Database& d)
      : transaction(d), transactionAux(d), tranCfgBD(d), transactionTPV(d, Espera()),
        transactionTemp(d, Espera()), query(transaction), sql(transaction), queryAux(transactionAux),
        sqlAux(transactionAux), queryTPV(transactionTPV), sqlTPV(transactionTPV), queryTemp(transactionTemp),
        sqlTemp(transactionTemp), qComanda(transactionAux), qCambioLoc(transactionAux),
        qEnvioOrden(transactionAux), queryConfig(tranCfgBD), dbStorage(d) {
    Lineas(qComanda, kQComanda, std::size(kQComanda));
    Lineas(qCambioLoc, kQCambioLoc, std::size(kQCambioLoc));
    Lineas(qEnvioOrden, kQEnvioOrden, std::size(kQEnvioOrden));
  }
  db::Transaction transaction, transactionAux, tranCfgBD, transactionTPV, transactionTemp;
  db::Query query;
  db::Statement sql;
  db::Query queryAux;
  db::Statement sqlAux;
  db::Query queryTPV;
  db::Statement sqlTPV;
  db::Query queryTemp;
  db::Statement sqlTemp;
  db::Query qComanda, qCambioLoc, qEnvioOrden, queryConfig;
  TConfigStorage dbStorage;
};

namespace {

TMesavantServerData& Modulo() {
  TMesavantServerData* d = TMesavantServerData::Instance();
  if (!d) throw std::logic_error("No data module");
  return *d;
}

// Holds the shared system database from connect to disconnect.
class SistemaConectado {
 public:
  explicit SistemaConectado(TMesavantServerData& data) : data_(data), lock_(data.SystemDBMutex()) {
    connected_ = data_.ConnectSystemDB();
  }
  ~SistemaConectado() { data_.DisconnectSystemDB(); }
  bool connected() const { return connected_; }

 private:
  TMesavantServerData& data_;
  std::lock_guard<std::recursive_mutex> lock_;
  bool connected_ = false;
};

}  // namespace

TMesavantSessionData::TMesavantSessionData(const rapidjson::Value* jsonLogin) : data_(Modulo()) {
  DSSession = rest::CurrentSession();
  // A container is made: the devices are getting through, so the connection attempts start over.
  struct Reinicio {
    TMesavantServerData& d;
    ~Reinicio() { d.ConnectionAttempts = 0; }
  } reinicio{data_};

  if (DSSession && DSSession->Has("FIELD_BD")) {
    if (jsonLogin) {
      // The login object must name the user who logged in on this session.
      const std::string login = device_registry::MemberText(*jsonLogin, "FIELD_LOGIN");
      const std::string usuario = DSSession->Get(kUsuarioSesion);
      if (usuario.empty() || login != usuario) {
        data_.WriteLog(0, login, "Llamada rechazada: el usuario \"" + login +
                                     "\" no es el usuario con el que se hizo login en esta sesión.");
        throw ESesionRechazada("El usuario " + login +
                               " no es el de esta sesión. Vuelva a hacer login desde Mesavant.");
      }
    }
    int id = 0;
    try {
      id = ToInt(DSSession->Get("FIELD_BD"));
    } catch (const std::exception&) {
    }
    setMesavantBD(id, false);
  } else if (DSSession && jsonLogin) {
    Recuperar(*jsonLogin);
  }
}

void TMesavantSessionData::Recuperar(const rapidjson::Value& jsonLogin) {
  std::string login;
  try {
    if (!device_registry::HasMember(jsonLogin, "FIELD_BD"))
      throw std::runtime_error("El objeto de login no tiene FIELD_BD");
    const int id = ToInt(device_registry::MemberText(jsonLogin, "FIELD_BD"));
    if (!device_registry::HasMember(jsonLogin, "FIELD_LOGIN"))
      throw std::runtime_error("El objeto de login no tiene FIELD_LOGIN");
    login = device_registry::MemberText(jsonLogin, "FIELD_LOGIN");
    // Only a device that logged in as this user before, from the same address, gets its session
    // back without a password.
    const std::string dispositivo = device_registry::MemberText(jsonLogin, "id");
    const std::string ip = DSSession->RemoteAddress();
    if (!device_registry::KnownLogin(data_.DeviceRegistryFileName, dispositivo, ip, login)) {
      data_.WriteLog(0, login, "Sesión no recuperada: el dispositivo \"" + dispositivo + "\" (" + ip +
                                   ") no ha hecho login antes como \"" + login + "\".");
      throw ESesionRechazada("No se ha podido recuperar la sesión. Vuelva a hacer login desde Mesavant.");
    }
    std::unique_ptr<TConexionBD> entrada = setMesavantBD(id, true);
    if (entrada) {
      setSessionBD(*entrada);
      DSSession->Put(kUsuarioSesion, login);
      data_.WriteLog(3, login, "Se ha recuperado la sesión correctamente.");
    }
  } catch (const ESesionRechazada&) {
    throw;
  } catch (const std::exception& e) {
    data_.WriteLog(0, login, e.what());
    data_.WriteLog(0, login, "No se ha podido recuperar la sesión. Vuelva a hacer login desde Mesavant.");
  }
}

TMesavantSessionData::~TMesavantSessionData() {
  Cerrar();
  try {
    // What a call left open on the hotel database is kept, as the hotel connection always did.
    if (transactionPosarin_ && transactionPosarin_->InTransaction()) transactionPosarin_->Commit();
  } catch (...) {
  }
  try {
    queryPosarin_.reset();
    transactionPosarin_.reset();
    posarinDB_.reset();
  } catch (...) {
  }
}

std::string TMesavantSessionData::Session(const char* key) const {
  return DSSession ? DSSession->Get(key) : std::string();
}

std::unique_ptr<TConexionBD> TMesavantSessionData::setMesavantBD(int identificador, bool force) {
  auto entrada = std::make_unique<TConexionBD>();
  try {
    std::string ip = Session("FIELD_BD_IP");
    std::string port = Session("FIELD_BD_PORT");
    std::string path = Session("FIELD_BD_PATH");
    if (path.empty() || force) {
      SistemaConectado sistema(data_);
      db::Transaction tr(data_.SystemDB());
      db::Query q(tr);
      q.AddSql("SELECT * FROM CONEXIONBD ");
      q.AddSql("WHERE ID = :ID");
      q.ParamByName("ID").SetInteger(identificador);
      q.Open();
      if (q.RecordCount() > 0) {
        entrada->LoadFromDataSet(q);
        ip = Trim(entrada->IP);
        port = std::to_string(entrada->Port);
        path = entrada->GetPath();
      } else {
        path.clear();
      }
      q.Close();
      tr.Rollback();
    }
    if (path.empty()) return nullptr;
    const std::string nombre = (ip == "0.0.0.0" || ip.empty())
                                   ? path
                                   : ip + "/" + std::to_string(ToInt(port)) + ":" + path;
    Abrir(nombre);
  } catch (const std::exception& e) {
    data_.WriteLog(0, "Sistema", std::string("Error en setMesavantBD ") + e.what());
  }
  return entrada;
}

void TMesavantSessionData::Abrir(const std::string& nombre) {
  Cerrar();
  databaseName_ = nombre;
  mesavantDB_ = db::ConnectionPool::Shared().Acquire(data_.Credentials(nombre));
  c_ = std::make_unique<Componentes>(*mesavantDB_);
}

void TMesavantSessionData::Cerrar() noexcept {
  if (Config) Config->SetAppStorage(nullptr);
  if (c_) {
    bool limpio = true;
    try {
      for (db::Transaction* t : {&c_->transaction, &c_->transactionTPV, &c_->transactionAux,
                                 &c_->transactionTemp, &c_->tranCfgBD})
        if (t->InTransaction()) t->Rollback();
    } catch (...) {
      limpio = false;
    }
    try {
      c_.reset();
    } catch (...) {
      limpio = false;
    }
    // An attachment whose work could not be undone is not handed to another call.
    if (!limpio) mesavantDB_.MarkBroken();
  }
  mesavantDB_.Release();
}

TMesavantSessionData::Componentes& TMesavantSessionData::C() {
  if (!c_) throw db::Error("Database not connected");
  return *c_;
}

db::Database& TMesavantSessionData::MesavantDB() {
  C();
  return *mesavantDB_;
}
db::Transaction& TMesavantSessionData::Transaction() { return C().transaction; }
db::Transaction& TMesavantSessionData::TransactionAux() { return C().transactionAux; }
db::Transaction& TMesavantSessionData::TransactionTPV() { return C().transactionTPV; }
db::Transaction& TMesavantSessionData::TransactionTemp() { return C().transactionTemp; }
db::Transaction& TMesavantSessionData::TranCfgBD() { return C().tranCfgBD; }
db::Query& TMesavantSessionData::Query() { return C().query; }
db::Statement& TMesavantSessionData::SQL() { return C().sql; }
db::Query& TMesavantSessionData::QueryAux() { return C().queryAux; }
db::Statement& TMesavantSessionData::SQLAux() { return C().sqlAux; }
db::Query& TMesavantSessionData::QueryTPV() { return C().queryTPV; }
db::Statement& TMesavantSessionData::SQLTPV() { return C().sqlTPV; }
db::Query& TMesavantSessionData::QueryTemp() { return C().queryTemp; }
db::Statement& TMesavantSessionData::SQLTemp() { return C().sqlTemp; }
db::Query& TMesavantSessionData::QComanda() { return C().qComanda; }
db::Query& TMesavantSessionData::QCambioLoc() { return C().qCambioLoc; }
db::Query& TMesavantSessionData::QEnvioOrden() { return C().qEnvioOrden; }
db::Query& TMesavantSessionData::QueryConfig() { return C().queryConfig; }
TConfigStorage& TMesavantSessionData::DBStorage() { return C().dbStorage; }

db::Query& TMesavantSessionData::QueryPosarin() {
  if (!queryPosarin_ || !posarinDB_) throw db::Error("Database not connected");
  return *queryPosarin_;
}

void TMesavantSessionData::ClearSessionBD() {
  if (DSSession && DSSession->Has("FIELD_BD")) {
    DSSession->Remove("FIELD_BD");
    DSSession->Remove("FIELD_BD_NAME");
  }
}

void TMesavantSessionData::LoadConfigFile(int prefijo) {
  try {
    const std::string ini = data_.DataFolder + "/" + std::to_string(prefijo) + data_.TillProductName + ".ini";
    Config.reset();
    FtNuevaComanda = std::make_unique<TNuevaComanda>();
    Config = std::make_unique<TConfigFile>(ini);
    Config->CarpetaDatos = data_.DataFolder;
    Config->NuevaComanda = FtNuevaComanda.get();
    Config->SetAppStorage(&DBStorage());
    SistemaConectado sistema(data_);
    Config->StorageSistema = &data_.APPStorage();
    struct Suelta {  // the system storage lives only while the system database is connected
      TConfigFile& c;
      ~Suelta() { c.StorageSistema = nullptr; }
    } suelta{*Config};
    // A data folder without the new-order file has no new-order articles; that is no reason to
    // leave the terminal without its database settings.
    if (std::filesystem::exists(data_.DataFolder + "/nucom.dat")) Config->LoadNuevaComanda();
    Config->Load();
  } catch (...) {
  }
}

void TMesavantSessionData::LoadCajaPrincipal() {
  Caja = std::make_unique<TCaja>();
  if (Session("CAJA_PRINCIPAL") == "S") {
    Caja->SetCaja(ToInt(Session("CAJA")));
    Caja->Select(Query());
  }
}

namespace {

template <class F>
auto Impresora(const std::string& codigo, db::Query* query, F campo) -> decltype(campo(std::declval<TImpresora&>())) {
  try {
    TImpresora impresora;
    impresora.Codigo = codigo;
    if (query && impresora.Select(*query) > 0) return campo(impresora);
  } catch (...) {
  }
  return {};
}

}  // namespace

int TMesavantSessionData::GetCopiasTicket(const std::string& codigo) {
  return Impresora(codigo, c_ ? &c_->query : nullptr, [](TImpresora& i) { return i.CopiasTicket; });
}
std::string TMesavantSessionData::GetFormatoComanda(const std::string& codigo) {
  return Impresora(codigo, c_ ? &c_->queryConfig : nullptr, [](TImpresora& i) { return i.FmtComanda; });
}
std::string TMesavantSessionData::GetFormatoComandaEnvioOrden(const std::string& codigo) {
  return Impresora(codigo, c_ ? &c_->queryConfig : nullptr, [](TImpresora& i) { return i.FmtComandaEnvioOrden; });
}
std::string TMesavantSessionData::GetFormatoComandaCambioLoc(const std::string& codigo) {
  return Impresora(codigo, c_ ? &c_->queryConfig : nullptr, [](TImpresora& i) { return i.FmtComandaCambioLoc; });
}

void TMesavantSessionData::setSessionBD(const TConexionBD& entrada) {
  data_.RegisterDBEvents(c_ ? mesavantDB_->settings() : data_.Credentials(databaseName_));
  if (!DSSession) return;
  rest::Session& s = *DSSession;
  try {
    for (const char* k : {"FIELD_BD", "FIELD_BD_NAME", "FIELD_BD_CONFIG", "FIELD_BD_IP", "FIELD_BD_PORT", "FIELD_BD_PATH"})
      s.Remove(k);
    s.Put("FIELD_BD", std::to_string(entrada.Id));
    s.Put("FIELD_BD_NAME", entrada.Descripcion);
    s.Put("FIELD_BD_CONFIG", std::to_string(entrada.PrefijoCfg));
    s.Put("FIELD_BD_IP", Trim(entrada.IP));
    s.Put("FIELD_BD_PORT", std::to_string(entrada.Port));
    s.Put("FIELD_BD_PATH", entrada.GetPath());

    LoadConfigFile(entrada.PrefijoCfg);
    if (!Config) throw std::runtime_error("No se ha podido cargar la configuración del terminal");
    TConfigFile& c = *Config;
    s.Put("CLIENTE_CONTADO", std::to_string(c.Caja.ClienteContado));
    s.Put("LOCALIZADOR_DEFECTO", c.Localizadores.LocalizadorPorDefecto);
    s.Put("IVA_INCLUIDO", SN(c.General.IvaIncPrecios));
    s.Put("REC_INCLUIDO", SN(c.General.RecIncPrecios));
    s.Put("USAR_OFERTAS", SN(c.Varios.ActivarOfertas));
    s.Put("NUM_DECIMALES", std::to_string(static_cast<uint16_t>(c.General.NDecimales)));
    s.Put("COBRO_MISMO_EMPLEADO", SN(c.General.PermitirCobroSoloMismoEmpleado));
    s.Put("GENERAR_NUM_COMANDA", SN(c.Comanda.GenerarNumComanda));
    s.Put("PEDIR_TARIFA_LIBRE", SN(c.Varios.PedirTarifaLibre));
    s.Put("ELIMINAR_COMANDA_CERRAR_VENTA", SN(c.General.EliminarComandaCerrarVenta));
    s.Put("MAX_CANTIDAD", FormatNumber(static_cast<double>(c.Varios.MaxCantidad)));
    s.Put("STOCK_PROP_DIN", std::to_string(static_cast<int16_t>(c.Stock.StockPropDinTPV)));
    s.Put("FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI", SN(c.Varios.AcumulaCantidadesLineaTicket));
    s.Put("HORA_FINAL_TS", TextoFechaHora(c.Varios.HoraFinalTS));
    s.Put("HORA_INICIAL_TS", TextoFechaHora(c.Varios.HoraInicialTS));
    s.Put("TARIFAS_ESPECIALES", SN(c.Varios.TarifasEspeciales));
    s.Put("CLIENTE_CONTADO", std::to_string(c.Caja.ClienteContado));
    s.Put("TARIFA_CLIENTE", SN(c.Varios.TarifaCliente));
    s.Put("IMPRIMIR_CAMBIO_LOCALIZADOR", SN(c.Comanda.ImprimirCambioLocalizador));
    s.Put("CAJA", std::to_string(c.Caja.Codigo));
    s.Put("CAJA_PRINCIPAL", SN(c.Caja.CajaPrincipal));
    s.Put("IMPRESORA_FACTURAS", c.GetImpresoraFacturas());
    s.Put("FORMATO_FACTURA", c.GetFormatoFactura());
    s.Put("IMPRESORA_TICKETS", c.GetImpresoraTickets());
    s.Put("FORMATO_TICKET", c.GetFormatoTicket());
    s.Put("COPIAS_TICKET", std::to_string(c.GetCopiasTicket()));
    s.Put("CONSOLIDAR_TICKET_AL_IMPRIMIR", SN(c.General.ConsolidarTicketAlImprimirCuenta));
    s.Put("FORMATO_BORRADOR", c.GetFormatoTicketBorrador());
    s.Put("PEDIR_TARIFA", SN(c.Varios.PedirTarifaLibre));
    s.Put("COMANDA_AUTO_PEDIR_COMENSALES", SN(c.General.NuevaComandaArtAutoPedirCom));
    s.Put("CAMBIAR_TARIFA_CAMBIO_LOCALIZADOR", SN(c.General.UpdateTarifaCambioLoc));

    s.Put("POSARIN_ACTIVADO", SN(c.Posarin.CargosHotel_Activos));
    if (c.Posarin.CargosHotel_Activos && c.Posarin.CargosHotel_V5) {
      s.Put("POSARIN_ACTIVADO", "S");
      s.Put("POSARIN_IP", c.Posarin.IPServidorBD);
      s.Put("POSARIN_PORT", std::to_string(c.Posarin.PortServidorBD));
      s.Put("POSARIN_RUTA_BD", Trim(c.Posarin.RutaBD));
      s.Put("POSARIN_MASK", c.Posarin.Mascara_Cargo);
    } else if (c.Posarin.CargosHotel_Activos) {
      s.Put("POSARIN_ACTIVADO", "N");
      data_.WriteLog(1, "Posarin", "Los cargos a Posarin son compatibles con Posarin v5 y superiores");
    } else {
      s.Put("POSARIN_ACTIVADO", "N");
    }

    s.Put("LOG_ENABLED", SN(c.Log.Enabled));
    s.Put("LOG_OPER", JoinCommaText(c.Log.LogOper));
    s.Put("LOG_OBJ", JoinCommaText(c.Log.LogObj));
    s.Put("USAR_PIN", SN(c.Seguridad.UsarIdPIN));
    s.Put("VOSTREL_API_KEY", c.ReservasOnline.ApiKey);
  } catch (const std::exception& e) {
    data_.WriteLog(0, "Sistema", std::string("Error en setSessionBD ") + e.what());
  }
}

void TMesavantSessionData::CheckDBVersion() {
  try {
    db::Query q(TransactionAux());
    q.AddSql("SELECT V_MAYOR, V_MENOR, V_RELEASE, V_COMPILACION");
    q.AddSql("FROM APP_VERSION");
    q.Open();
    if (q.RecordCount() == 0) throw db::Error("APP_VERSION no tiene ninguna fila");
    BDVersion = TVersion(q.FieldByName("V_MAYOR").AsInteger(), q.FieldByName("V_MENOR").AsInteger(),
                         q.FieldByName("V_RELEASE").AsInteger(), q.FieldByName("V_COMPILACION").AsInteger());
    q.Close();

    TAppVersionInfo info;
    info.SetEnabled(true);
    std::string resto = info.QueryStringValue("DBMinVersion");
    int partes[4];
    for (int i = 0; i < 3; ++i) {
      const auto punto = resto.find('.');
      if (punto == std::string::npos) throw std::runtime_error("Versión mínima no válida: " + resto);
      partes[i] = ToInt(resto.substr(0, punto));
      resto = resto.substr(punto + 1);
    }
    partes[3] = ToInt(resto);
    MinVersion = TVersion(partes[0], partes[1], partes[2], partes[3]);
  } catch (const std::exception& e) {
    BDVersion = TVersion(7, 0, 0, 0);
    MinVersion = TVersion(7, 0, 0, 0);
    data_.WriteLog(0, "Sistema", std::string("Error recuperando versiones de bds ") + e.what());
  }
}

void TMesavantSessionData::CreateODBCDataSource() { reportDatabase_ = databaseName_; }

void TMesavantSessionData::ConnectPosarinDB() {
  try {
    queryPosarin_.reset();
    transactionPosarin_.reset();
    posarinDB_.reset();
    const std::string ip = Trim(Session("POSARIN_IP"));
    const std::string port = Session("POSARIN_PORT");
    const std::string path = Session("POSARIN_RUTA_BD");
    if (path.empty()) return;
    const std::string nombre =
        (ip == "0.0.0.0" || ip.empty()) ? path : ip + "/" + std::to_string(ToInt(port)) + ":" + path;
    try {
      posarinDB_ = db::Database::Attach(data_.Credentials(nombre));
    } catch (const db::Error& e) {
      data_.WriteLog(0, "Sistema", "No se puede conectar con la BBDD de Posar@n");
      data_.WriteLog(0, "Sistema", path);
      data_.WriteLog(0, "Sistema", e.what());
      return;
    }
    transactionPosarin_ = std::make_unique<db::Transaction>(*posarinDB_);
    queryPosarin_ = std::make_unique<db::Query>(*transactionPosarin_);
    data_.WriteLog(2, "Sistema", "Creada conexión con BBDD Posar@n correctamente.");
  } catch (...) {
  }
}

void TMesavantSessionData::SaveDeviceData(const rapidjson::Value& device) {
  try {
    device_registry::SaveDevice(data_.DeviceRegistryFileName, device, DSSession != nullptr,
                                DSSession ? DSSession->Get("FIELD_BD_NAME") : std::string());
  } catch (const std::exception& e) {
    data_.WriteLog(0, "Sistema", "Error guardando datos de un dispositivo.");
    data_.WriteLog(0, "Sistema", e.what());
  }
}
