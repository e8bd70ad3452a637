/*
 * Gives one device call its working database, with the transactions and queries on it, and drops
 * them when the call ends. The constructor takes a place, checks the login object against the
 * session and opens the database the session points to, or tries to recover a session that has
 * none. setMesavantBD finds the address, Abrir borrows an attachment and builds Componentes on it,
 * and Cerrar rolls back and returns it. The accessors reach Componentes through C(), which throws
 * while no database is open. The system database is a separate loan, made at the first read, and
 * the hotel database a separate attachment.
 */
#include "service/mesavant_session_data.h"

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>

#include "foundation/conexion_bd.h"
#include "foundation/config_file_storage.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/rest/json_text.h"
#include "platform/rest/session.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "service/app_version_info.h"
#include "service/bloqueos_aparcados.h"
#include "service/device_registry.h"
#include "service/mesavant_server_data.h"
#include "service/sesion_dispositivo.h"
#include "tills/caja.h"
#include "tills/impresora.h"
#include "tills/registros_caja.h"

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
// Takes :TICKET, :CAJA and :SERIE. Unlike kQComanda it has no test on quantities, so lines already
// sent to the kitchen count too, and it gives one row per subfamily, printer and order group
// instead of one per sale line.
const char* const kQCambioLoc[] = {
    " SELECT T.TICKET_,T.CAJA_,T.SERIE_,T.REFERENCIA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,FECHA_APERTURA,CLIENTE_,LOCALIZADOR,TIPOLOCALIZADOR,T.NCOMENSALES,FECHAAPERTURA,FECHACIERRE,NUMLINEAS,NOMCLI,PORDTO,IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,IMPORTETOTAL,T.NUMCOMANDA,LV.SUBFAMILIA_,I.CODIMPRE_,I.IMPSISTEMA AS IMPRESORA,LV.LORDART AS ORDEN,RIGHT(100 + extract(day from FECHACIERRE),2)||'-'||RIGHT(100 + extract(month from FECHACIERRE),2)||'-'||extract(year from FECHACIERRE) as fechacierre2_f, LEFT(CAST (CAST (FECHACIERRE as time) as varchar(50)), 8) as fechacierre2_h",
    " FROM TICKET_TEMP T JOIN LINEAVENTA_TEMP LV ON T.SERIE_=LV.SERIE_ AND T.TICKET_=LV.TICKET_",
    " JOIN ARTIMPRE AI ON LV.ARTICULO_=AI.ARTICULO_ JOIN IMPRESORA I ON AI.CODIMPRE_=I.CODIMPRE_",
    " LEFT OUTER JOIN LOCALIZADOR L ON L.LOCALIZADOR_=T.LOCALIZADOR LEFT OUTER JOIN SALON S ON S.SALON_=L.SALON",
    " WHERE (T.TICKET_ = :TICKET AND T.CAJA_ = :CAJA AND T.SERIE_ = :SERIE) AND (I.SALON_ IS NULL OR I.SALON_=L.SALON)",
    " GROUP BY T.TICKET_,T.CAJA_,T.SERIE_,T.REFERENCIA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,FECHA_APERTURA,CLIENTE_,LOCALIZADOR,TIPOLOCALIZADOR,T.NCOMENSALES,FECHAAPERTURA,FECHACIERRE,NUMLINEAS,NOMCLI,PORDTO,IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,IMPORTETOTAL,T.NUMCOMANDA,LV.SUBFAMILIA_,I.CODIMPRE_,I.IMPSISTEMA,LV.LORDART",
    " ORDER BY LV.LORDART;",
};
// The parameter names here end in an underscore (:TICKET_, :CAJA_, :SERIE_), unlike those of the
// two queries above, so code that fills one query cannot be reused unchanged for the other. :ORDEN
// picks one order group, and only lines with ORDENVIADO = 0 are taken.
const char* const kQEnvioOrden[] = {
    " SELECT T.TICKET_,T.CAJA_,T.SERIE_,T.REFERENCIA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,FECHA_APERTURA,CLIENTE_,LOCALIZADOR,TIPOLOCALIZADOR,T.NCOMENSALES,FECHAAPERTURA,FECHACIERRE,NUMLINEAS,NOMCLI,PORDTO,IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,IMPORTETOTAL,T.NUMCOMANDA,LV.SUBFAMILIA_,I.CODIMPRE_,I.IMPSISTEMA AS IMPRESORA,LV.LORDART AS ORDEN,RIGHT(100 + extract(day from FECHACIERRE),2)||'-'||RIGHT(100 + extract(month from FECHACIERRE),2)||'-'||extract(year from FECHACIERRE) as fechacierre2_f, LEFT(CAST (CAST (FECHACIERRE as time) as varchar(50)), 8) as fechacierre2_h ",
    " FROM TICKET_TEMP T JOIN LINEAVENTA_TEMP LV ON T.SERIE_=LV.SERIE_ AND T.TICKET_=LV.TICKET_ ",
    " JOIN ARTIMPRE AI ON LV.ARTICULO_=AI.ARTICULO_ JOIN IMPRESORA I ON AI.CODIMPRE_=I.CODIMPRE_",
    " LEFT OUTER JOIN LOCALIZADOR L ON L.LOCALIZADOR_=T.LOCALIZADOR LEFT OUTER JOIN SALON S ON S.SALON_=L.SALON",
    " WHERE (T.TICKET_ = :TICKET_ AND T.CAJA_ = :CAJA_ AND T.SERIE_ = :SERIE_) AND (I.SALON_ IS NULL OR I.SALON_=L.SALON) AND LV.ORDENVIADO = 0 AND LV.LORDART=:ORDEN ",
    " GROUP BY T.TICKET_,T.CAJA_,T.SERIE_,T.REFERENCIA,T.VENDEDOR_,T.NOMVENDEDOR,TURNO,ALMACEN_,FECHA_APERTURA,CLIENTE_,LOCALIZADOR,TIPOLOCALIZADOR,T.NCOMENSALES,FECHAAPERTURA,FECHACIERRE,NUMLINEAS,NOMCLI,PORDTO,IMPORTEDTO,PORCOMI_VENDEDOR,T.BASE,T.CUANTIAIVA,T.CUANTIARECARGO,IMPORTETOTAL,T.NUMCOMANDA,LV.SUBFAMILIA_,I.CODIMPRE_,I.IMPSISTEMA,LV.LORDART ",
    " ORDER BY LV.LORDART; ",
};

// Blanks, tabs and line ends around a value go.
std::string TrimSesion(const std::string& s) { return std::string(text::Trim(s, text::Blanks::Whitespace)); }

// A decimal integer text, blanks, tabs and line ends around it allowed; anything else is an
// error whose text says which value was refused.
int ToInt(const std::string& valor) {
  const std::optional<int> v = text::ParseInteger<int>(valor, text::NumberRules{text::Blanks::Whitespace, true});
  // setMesavantBD and Recuperar turn this exception into a log entry, while LoadCajaPrincipal lets
  // it through to its caller.
  if (!v) throw std::invalid_argument("'" + valor + "' no es un valor entero válido");
  return *v;
}

// Used for the TPV and Temp transactions; the others keep the default setting for waiting.
db::Transaction::Options Espera() {
  db::Transaction::Options o;
  o.wait = true;
  return o;
}

// Used for the call's reading transaction on the working database and for the one on the system
// database.
db::Transaction::Options SoloLectura() {
  db::Transaction::Options o;
  o.readOnly = true;
  return o;
}

// The pieces are added in array order, which must stay that of the SQL clauses. The blank at the
// start of each piece keeps two clauses from running together.
void Lineas(db::Query& q, const char* const* lineas, size_t n) {
  for (size_t i = 0; i < n; ++i) q.AddSql(lineas[i]);
}

}  // namespace

// The call's transactions, queries, statements and the working database's option store, made
// once the database is open and freed before it is handed back (queries before transactions).
struct TMesavantSessionData::Componentes {
  // The queries and statements are tied here to their transaction for life. The three ticket
  // queries share transactionAux with queryAux and sqlAux, so ending that transaction ends the
  // work of all five.
  explicit Componentes(db::Database& d)
      : transaction(d), transactionAux(d), tranCfgBD(d), transactionTPV(d, Espera()),
        transactionTemp(d, Espera()), query(transaction), sql(transaction), queryAux(transactionAux),
        sqlAux(transactionAux), queryTPV(transactionTPV), sqlTPV(transactionTPV), queryTemp(transactionTemp),
        sqlTemp(transactionTemp), qComanda(transactionAux), qCambioLoc(transactionAux),
        qEnvioOrden(transactionAux), queryConfig(tranCfgBD), transactionLectura(d, SoloLectura()), dbStorage(d) {
    // The working settings are read the way every read of the call that changes nothing is.
    dbStorage.LeerDentroDe(&transactionLectura);
    // kQComanda returns what is still to be sent: a line with CANTIDAD 5 and UDS_COMANDA 3 passes
    // the test 3 < 5 and yields 2. The absolute values let returns through as well: -3 with -1
    // sent gives -2. DISTINCT keeps repeated join rows inside a group from multiplying the
    // difference.
    Lineas(qComanda, kQComanda, std::size(kQComanda));
    Lineas(qCambioLoc, kQCambioLoc, std::size(kQCambioLoc));
    Lineas(qEnvioOrden, kQEnvioOrden, std::size(kQEnvioOrden));
  }
  // C++ builds members in the order they are declared and destroys them in reverse. The
  // transactions must therefore stay above the queries and statements that are built on them.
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
  // Must stay above dbStorage, which is given a pointer to it and so has to be destroyed first.
  db::Transaction transactionLectura;
  // Every transaction of the call.
  std::array<db::Transaction*, 6> Transacciones() {
    // Cerrar rolls back from this list and EsperarSinPlaza looks for pending work in it. A
    // transaction added to the struct must be added here too, with the array size raised, or both
    // will miss it.
    return {&transaction, &transactionTPV, &transactionAux, &transactionTemp, &tranCfgBD, &transactionLectura};
  }
  TConfigStorage dbStorage;
};

namespace {

// Throws rather than returning null because the constructor binds its data_ reference to the
// result.
TMesavantServerData& Modulo() {
  TMesavantServerData* d = TMesavantServerData::Instance();
  if (!d) throw std::logic_error("No data module");
  return *d;
}

}  // namespace

// There are three outcomes. A session with a database opens it, after checking the login object if
// one came. A session without a database but with a login object goes through Recuperar. Otherwise
// the container is made without a working database and C() will throw. A refused login leaves as
// ESesionRechazada, so no container exists.
TMesavantSessionData::TMesavantSessionData(const rapidjson::Value* jsonLogin)
    : data_(Modulo()), recuerdo_(data_.Recuerdo()), plaza_(data_.PlazasBD().Tomar()) {
  DSSession = rest::CurrentSession();
  guarda_ = std::make_unique<TGuardaLlamada>(
      data_.Bloqueos(), *this, jsonLogin ? rest::MemberText(*jsonLogin, "id") : std::string());
  // A container is made: the devices are getting through, so the connection attempts start over.
  struct Reinicio {
    TMesavantServerData& d;
    // Done in a destructor so that the counter is also cleared when the checks below leave the
    // constructor with an exception.
    ~Reinicio() { d.ConnectionAttempts = 0; }
  } reinicio{data_};

  const TSesionDispositivo claves(DSSession);
  if (claves.TieneBD()) {
    if (jsonLogin) {
      // The login object must name the user who logged in on this session.
      const std::string login = rest::MemberText(*jsonLogin, "FIELD_LOGIN");
      const std::string usuario = claves.Usuario();
      // A session that has a database but no stored user is refused as well, whatever name the
      // login object gives.
      if (usuario.empty() || login != usuario) {
        data_.WriteLog(kLogError, login, "Llamada rechazada: el usuario \"" + login +
                                     "\" no es el usuario con el que se hizo login en esta sesión.");
        throw ESesionRechazada("El usuario " + login +
                               " no es el de esta sesión. Vuelva a hacer login desde Mesavant.");
      }
      // A call works in the database its session logged in to, never in another one it names.
      if (rest::HasMember(*jsonLogin, "FIELD_BD")) {
        const std::string bd = rest::MemberText(*jsonLogin, "FIELD_BD");
        const std::optional<int> id =
            text::ParseInteger<int>(bd, text::NumberRules{text::Blanks::Whitespace, true});
        // Text that is not an integer is refused like a different number: with session database 3,
        // "3" passes while "4" and "abc" do not. A login object without FIELD_BD skips this test.
        if (!id || *id != claves.BD()) {
          data_.WriteLog(kLogError, login, "Llamada rechazada: la base de datos " + bd +
                                               " no es la de esta sesión (" + std::to_string(claves.BD()) + ").");
          throw ESesionRechazada("La base de datos " + bd +
                                 " no es la de esta sesión. Vuelva a hacer login desde Mesavant.");
        }
      }
    }
    // Without force, the address stored in the session is used and the system database is read
    // only if that address has no path. A failed open does not throw here; its text waits in
    // sinBD_ until something asks for the database.
    setMesavantBD(claves.BD(), false);
  } else if (DSSession && jsonLogin) {
    Recuperar(*jsonLogin);
  }
}

void TMesavantSessionData::Recuperar(const rapidjson::Value& jsonLogin) {
  // Stays empty until FIELD_LOGIN has been read, so errors found before that are logged without a
  // user name.
  std::string login;
  try {
    if (!rest::HasMember(jsonLogin, "FIELD_BD"))
      throw std::runtime_error("El objeto de login no tiene FIELD_BD");
    const int id = ToInt(rest::MemberText(jsonLogin, "FIELD_BD"));
    if (!rest::HasMember(jsonLogin, "FIELD_LOGIN"))
      throw std::runtime_error("El objeto de login no tiene FIELD_LOGIN");
    login = rest::MemberText(jsonLogin, "FIELD_LOGIN");
    // Only a device that logged in as this user on this database before, from the same address,
    // gets its session back without a password.
    const std::string dispositivo = rest::MemberText(jsonLogin, "id");
    const std::string ip = DSSession->RemoteAddress();
    if (!device_registry::KnownLogin(data_.DeviceRegistryFileName, dispositivo, ip, ClaveLogin(id, login))) {
      data_.WriteLog(kLogError, login, "Sesión no recuperada: el dispositivo \"" + dispositivo + "\" (" + ip +
                                           ") no ha hecho login antes como \"" + login + "\" en la base de datos " +
                                           std::to_string(id) + ".");
      throw ESesionRechazada("No se ha podido recuperar la sesión. Vuelva a hacer login desde Mesavant.");
    }
    // Forced, because the address has to come from the CONEXIONBD row of this id and not from the
    // session. The row is also what setSessionBD then writes into the session.
    std::unique_ptr<TConexionBD> entrada = setMesavantBD(id, true);
    if (entrada) {
      setSessionBD(*entrada);
      TSesionDispositivo(DSSession).SetUsuario(login);
      data_.WriteLog(kLogRecoveredSession, login, "Se ha recuperado la sesión correctamente.");
    }
  } catch (const ESesionRechazada&) {
    // Must come before the general handler so that a refusal reaches the caller. Other errors end
    // as log entries and the container goes on without a recovered session.
    throw;
  } catch (const std::exception& e) {
    data_.WriteLog(kLogError, login, e.what());
    data_.WriteLog(kLogError, login, "No se ha podido recuperar la sesión. Vuelva a hacer login desde Mesavant.");
  }
}

TMesavantSessionData::~TMesavantSessionData() {
  // Work left uncommitted on the working database is rolled back here, in contrast to the hotel
  // transaction below, which is committed.
  Cerrar();
  SoltarSistema();
  try {
    // What a call left open on the hotel database is kept, as the hotel connection always did.
    if (transactionPosarin_ && transactionPosarin_->InTransaction()) transactionPosarin_->Commit();
  } catch (...) {
  }
  try {
    // The query uses the transaction and the transaction uses the database, so they go in this
    // order.
    queryPosarin_.reset();
    transactionPosarin_.reset();
    posarinDB_.reset();
  } catch (...) {
  }
}

// The key under which the device registry knows a login: database 3 and user "ana" give "3:ana".
// The same name in two databases gives two keys, and since the number comes first, the first colon
// is the separator even if the name contains one.
std::string TMesavantSessionData::ClaveLogin(int bd, const std::string& login) {
  return std::to_string(bd) + ":" + login;
}

// What the device shows when its working database does not open: the database, by its
// description when there is one, and why, in its user's words.
std::string TMesavantSessionData::TextoSinBD(const std::string& descripcion, const std::string& nombre,
                                             const std::exception& e) const {
  // With description "Bar" and name "N" the text says "Bar (N)". Without a description the
  // session's database name takes its place, and if that is empty too, "N" stands alone.
  std::string cual = descripcion.empty() ? TSesionDispositivo(DSSession).NombreBD() : descripcion;
  cual = cual.empty() ? nombre : cual + " (" + nombre + ")";
  return "No se puede abrir la base de datos " + cual + ": " + DescribeOpenFailure(nombre, e) + ".";
}

// Returns nullptr only when no path is known for the database. A failed open is logged and still
// returns the entry, so a result that is not null does not mean the database is open; c_ tells
// that. The entry is filled only if the CONEXIONBD row was read, and is otherwise left as
// constructed.
std::unique_ptr<TConexionBD> TMesavantSessionData::setMesavantBD(int identificador, bool force) {
  auto entrada = std::make_unique<TConexionBD>();
  try {
    const TSesionDispositivo::Direccion cache = TSesionDispositivo(DSSession).DireccionBD();
    std::string ip = cache.ip, port = cache.port, path = cache.path;
    if (path.empty() || force) {
      // The query lives only inside this block. It is therefore gone before the handler at the end
      // calls SoltarSistema, which destroys the transaction it runs on.
      db::Query q(LecturaSistema());
      q.AddSql("SELECT * FROM CONEXIONBD ");
      q.AddSql("WHERE ID = :ID");
      q.ParamByName("ID").SetInteger(identificador);
      q.Open();
      if (q.RecordCount() > 0) {
        entrada->LoadFromDataSet(q);
        ip = TrimSesion(entrada->IP);
        port = std::to_string(entrada->Port);
        path = entrada->GetPath();
      } else {
        // On a forced read the path may still hold the session's old address. Clearing it keeps an
        // id that has no row from opening that earlier database.
        path.clear();
      }
      q.Close();
    }
    if (path.empty()) return nullptr;
    const std::string nombre = NombreConexionBD(ip, ToInt(port), path);
    try {
      Abrir(nombre);
      sinBD_.clear();
    } catch (const std::exception& e) {
      // The reason is kept for C(), which throws it when the call first needs the database, and
      // the exception goes on to the outer handler to be logged.
      sinBD_ = TextoSinBD(entrada->Descripcion, nombre, e);
      throw;
    }
  } catch (const std::exception& e) {
    data_.WriteLog(kLogError, "Sistema", std::string("Error en setMesavantBD ") + e.what());
    // A later system read of this call takes a loan that the pool has checked again.
    SoltarSistema();
  }
  return entrada;
}

void TMesavantSessionData::Abrir(const std::string& nombre) {
  // Reopening the database this call already holds (a login reads its database's address again)
  // keeps the attachment: handing it back and taking another costs an attach under load, when
  // the pool has none idle.
  const bool misma = c_ && mesavantDB_ && mesavantDB_->connected() && databaseName_ == nombre;
  // Even when the attachment is kept, the components are torn down and open work is rolled back.
  // References taken from the accessors before this point are no longer valid.
  Cerrar(misma);
  // Set before the attachment is acquired, so the name is known even if that fails; setSessionBD
  // relies on it when c_ is empty.
  databaseName_ = nombre;
  // Tested again instead of trusting misma, because Cerrar gives the attachment up when the
  // rollback or the teardown failed.
  if (!mesavantDB_) mesavantDB_ = db::ConnectionPool::Shared().Acquire(data_.Credentials(nombre));
  c_ = std::make_unique<Componentes>(*mesavantDB_);
}

// With conservar the attachment stays for Abrir to build on again; the components go in either
// case. Being noexcept, it can be called from the destructor and from error handlers.
void TMesavantSessionData::Cerrar(bool conservar) noexcept {
  // Config may point to the option store inside c_, so it is detached before c_ is destroyed.
  if (Config) Config->SetAppStorage(nullptr, nullptr);
  if (c_) {
    bool limpio = true;
    try {
      for (db::Transaction* t : c_->Transacciones())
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
    if (!limpio) {
      mesavantDB_.MarkBroken();
      conservar = false;
    }
  }
  if (!conservar) mesavantDB_.Release();
}

// Runs espera while the call holds neither its place nor its attachments, so that other calls can
// use them, then takes the place again and reopens the same database. If the call cannot let go,
// espera runs with everything kept. A failed reopening is not thrown: it is logged and its text
// stored for C().
void TMesavantSessionData::EsperarSinPlaza(const std::function<void()>& espera, bool detrasDeOtra) {
  const auto conTrabajo = [&] {
    for (db::Transaction* t : c_->Transacciones())
      if (t->MayHoldWork()) return true;
    return false;
  };
  // A container inside another call's, one with the hotel database open or one with work to
  // commit keeps what it holds.
  if (!plaza_.Sola() || !c_ || !mesavantDB_ || posarinDB_ || conTrabajo()) {
    if (!detrasDeOtra) {
      espera();
      return;
    }
    // Held only while espera runs, and only when this call waits behind another one.
    const TPlazasBD::Retenida retenida(data_.PlazasBD());
    espera();
    return;
  }
  const std::string nombre = databaseName_;
  // The terminal's options read the working database through the call's option store, which goes
  // with the attachment and is made again with it.
  TConfigStorage* const storage = Config ? Config->StorageTrabajo : nullptr;
  // Has to be worked out before Cerrar, which destroys the store this address is compared with.
  const bool propio = storage == &c_->dbStorage;
  const TRegistrosTerminal* const registros = Config ? Config->Registros : nullptr;
  Cerrar();
  SoltarSistema();
  plaza_.Devolver();
  {
    struct Vuelta {
      TPlazasBD::Plaza& plaza;
      // In a destructor so that the place is taken again even if espera throws. The inner block
      // ends before Abrir, so the place is held by the time the database is opened.
      ~Vuelta() { plaza.Retomar(); }
    } vuelta{plaza_};
    espera();
  }
  try {
    Abrir(nombre);
    sinBD_.clear();
    // The old store went with c_, so a Config that used it gets the new one. A store from
    // elsewhere, or none, is put back as it was.
    if (Config) Config->SetAppStorage(propio ? &DBStorage() : storage, registros);
  } catch (const std::exception& e) {
    Cerrar();  // nothing half made stays: the container is without its database
    sinBD_ = TextoSinBD("", nombre, e);
    data_.WriteLog(kLogError, "Sistema", std::string("Error en setMesavantBD ") + e.what());
  }
}

// Made at the first system read and reused until SoltarSistema. The two members are set only after
// each step has worked, so a failure leaves both empty and the next call starts afresh.
db::Transaction& TMesavantSessionData::LecturaSistema() {
  if (!lecturaSistema_) {
    TSistemaBD sistema = data_.SystemDB();
    auto tr = std::make_unique<db::Transaction>(sistema.Database(), SoloLectura());
    sistema.Storage().LeerDentroDe(tr.get());
    sistema_ = std::make_unique<TSistemaBD>(std::move(sistema));
    lecturaSistema_ = std::move(tr);
  }
  return *lecturaSistema_;
}

void TMesavantSessionData::SoltarSistema() noexcept {
  // The system reads end before their loan goes back.
  try {
    // The storage holds a bare pointer to the transaction, so it is cleared before the transaction
    // is destroyed below.
    if (sistema_) sistema_->Storage().LeerDentroDe(nullptr);
    if (lecturaSistema_ && lecturaSistema_->InTransaction()) lecturaSistema_->Rollback();
  } catch (...) {
    // An attachment whose reads could not be ended is not handed to another call.
    if (sistema_) sistema_->MarkBroken();
  }
  lecturaSistema_.reset();
  sistema_.reset();
}

// The gate to the working database for the accessors below. The error carries the reason kept from
// the last failed open, or a general text if there is none.
TMesavantSessionData::Componentes& TMesavantSessionData::C() {
  if (!c_) throw db::Error(sinBD_.empty() ? "No hay conexión con la base de datos de trabajo." : sinBD_);
  return *c_;
}

db::Database& TMesavantSessionData::MesavantDB() {
  // Called for its check alone: it throws before an empty mesavantDB_ can be dereferenced.
  C();
  return *mesavantDB_;
}
// References from these accessors last only until Abrir, Cerrar or EsperarSinPlaza rebuilds the
// components; fetch them again afterwards. A query and its statement share a transaction, so a
// commit through Transaction() covers the work of both Query() and SQL().
db::Transaction& TMesavantSessionData::Transaction() { return C().transaction; }
db::Transaction& TMesavantSessionData::TransactionAux() { return C().transactionAux; }
db::Transaction& TMesavantSessionData::TransactionTPV() { return C().transactionTPV; }
db::Transaction& TMesavantSessionData::TransactionTemp() { return C().transactionTemp; }
db::Transaction& TMesavantSessionData::TranCfgBD() { return C().tranCfgBD; }
db::Transaction& TMesavantSessionData::TransactionLectura() { return C().transactionLectura; }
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

// Throws until ConnectPosarinDB has succeeded in this container.
db::Query& TMesavantSessionData::QueryPosarin() {
  if (!queryPosarin_ || !posarinDB_) throw db::Error("No hay conexión con la base de datos del hotel.");
  return *queryPosarin_;
}

// Changes the session only. A database already open in this container stays open until the
// container ends or closes it.
void TMesavantSessionData::ClearSessionBD() { TSesionDispositivo(DSSession).QuitarBD(); }

void TMesavantSessionData::LoadConfigFile(int prefijo) {
  try {
    // With folder "D", prefix 2 and product name "P" the file is "D/2P.ini".
    const std::string ini = data_.DataFolder + "/" + std::to_string(prefijo) + data_.TillProductName + ".ini";
    // The old Config keeps a bare pointer to the old FtNuevaComanda, so it must go before that
    // object is replaced on the next line.
    Config.reset();
    FtNuevaComanda = std::make_unique<TNuevaComanda>();
    Config = std::make_unique<TConfigFile>(ini);
    Config->CarpetaDatos = data_.DataFolder;
    Config->NuevaComanda = FtNuevaComanda.get();
    // Static because its address is handed to Config, which outlives this method.
    static const TRegistrosCaja registros;
    Config->SetAppStorage(&DBStorage(), &registros);
    // Called for its effect: it makes sure that sistema_ exists before the next line uses it.
    LecturaSistema();
    Config->StorageSistema = &sistema_->Storage();
    struct Suelta {  // the system storage lives only while the loan of the system database lasts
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
  const TSesionDispositivo claves(DSSession);
  if (claves.CajaPrincipal()) {
    // Only a session marked as main till fills the object; otherwise Caja is new and not loaded.
    // Nothing is caught here, so a bad till number or a missing database reaches the caller.
    Caja->SetCaja(ToInt(claves.Caja()));
    Caja->Select(Query());
  }
}

namespace {

// Looks the printer up by its code and returns the field that campo picks. No query, no row or an
// exception all give the empty value of the field's type, 0 or "", so a caller cannot tell an
// unknown printer from an empty setting.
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
  // Passes a pointer instead of calling Query(), which would throw without a working database;
  // this way the answer is 0. The three format getters do the same with queryConfig, which runs in
  // its own transaction.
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

// Stores the opened database in the session so that later calls can find it. The order counts: the
// address is written first, then the terminal's settings are loaded, and only then can the options
// taken from Config be written.
void TMesavantSessionData::setSessionBD(const TConexionBD& entrada) {
  // Comes before the session test, so the events are registered even for a call without a session.
  data_.RegisterDBEvents(c_ ? mesavantDB_->settings() : data_.Credentials(databaseName_));
  if (!DSSession) return;
  TSesionDispositivo claves(DSSession);
  try {
    claves.EscribirBD(entrada);
    LoadConfigFile(entrada.PrefijoCfg);
    // Config is empty only if loading failed before the object was made. A later failure inside
    // LoadConfigFile leaves it in place and the options are still written from it.
    if (!Config) throw std::runtime_error("No se ha podido cargar la configuración del terminal");
    if (!claves.EscribirOpciones(*Config))
      data_.WriteLog(kLogWarning, "Posarin", "Los cargos a Posarin son compatibles con Posarin v5 y superiores");
  } catch (const std::exception& e) {
    data_.WriteLog(kLogError, "Sistema", std::string("Error en setSessionBD ") + e.what());
  }
}

void TMesavantSessionData::CheckDBVersion() {
  try {
    // Read in the call's reading transaction, which the login's user check and settings then go
    // on with.
    db::Query q(TransactionLectura());
    q.AddSql("SELECT V_MAYOR, V_MENOR, V_RELEASE, V_COMPILACION");
    q.AddSql("FROM APP_VERSION");
    q.Open();
    if (q.RecordCount() == 0) throw db::Error("APP_VERSION no tiene ninguna fila");
    BDVersion = TVersion(q.FieldByName("V_MAYOR").AsInteger(), q.FieldByName("V_MENOR").AsInteger(),
                         q.FieldByName("V_RELEASE").AsInteger(), q.FieldByName("V_COMPILACION").AsInteger());
    q.Close();

    TAppVersionInfo info;
    info.SetEnabled(true);
    // Four dotted integers; line ends around a part count as blanks, as they do in every number
    // of this service's settings.
    std::string minima = info.QueryStringValue("DBMinVersion");
    for (char& c : minima)
      if (c == '\r' || c == '\n') c = ' ';
    const std::optional<TVersion> v = TVersion::Parse(minima, TVersion::Reading::Strict);
    // The setting is read again for the message because minima has had its line ends replaced.
    if (!v) throw std::runtime_error("Versión mínima no válida: " + info.QueryStringValue("DBMinVersion"));
    MinVersion = *v;
  } catch (const std::exception& e) {
    BDVersion = TVersion(7, 0, 0, 0);
    MinVersion = TVersion(7, 0, 0, 0);
    data_.WriteLog(kLogError, "Sistema", std::string("Error recuperando versiones de bds ") + e.what());
  }
}

// Despite its name it registers nothing; it only notes the current database name for the reports.
void TMesavantSessionData::CreateODBCDataSource() { reportDatabase_ = databaseName_; }

void TMesavantSessionData::ConnectPosarinDB() {
  try {
    // The previous hotel connection is dropped first, query before transaction before database, so
    // a session without a hotel path ends up with none.
    queryPosarin_.reset();
    transactionPosarin_.reset();
    posarinDB_.reset();
    const TSesionDispositivo::Hotel hotel = TSesionDispositivo(DSSession).DireccionHotel();
    const std::string ip = TrimSesion(hotel.ip);
    const std::string port = hotel.port;
    const std::string path = hotel.rutaBD;
    if (path.empty()) return;
    const std::string nombre = NombreConexionBD(ip, ToInt(port), path);
    try {
      // Attached directly rather than borrowed from the pool. While it is open, EsperarSinPlaza
      // keeps the call's place and attachments.
      posarinDB_ = db::Database::Attach(data_.Credentials(nombre));
    } catch (const db::Error& e) {
      data_.WriteLog(kLogError, "Sistema", "No se puede conectar con la BBDD de Posar@n");
      data_.WriteLog(kLogError, "Sistema", path);
      data_.WriteLog(kLogError, "Sistema", e.what());
      return;
    }
    transactionPosarin_ = std::make_unique<db::Transaction>(*posarinDB_);
    queryPosarin_ = std::make_unique<db::Query>(*transactionPosarin_);
    data_.WriteLog(kLogInformation, "Sistema", "Creada conexión con BBDD Posar@n correctamente.");
  } catch (...) {
  }
}

void TMesavantSessionData::SaveDeviceData(const rapidjson::Value& device) { SaveDeviceData(data_, DSSession, device); }

// Static form that works without a container. The session may be null, and the registry is told
// whether there was one. Failures are logged and not passed on, so saving device data does not
// make the call fail.
void TMesavantSessionData::SaveDeviceData(TMesavantServerData& data, rest::Session* session,
                                          const rapidjson::Value& device) {
  try {
    device_registry::SaveDevice(data.DeviceRegistryFileName, device, session != nullptr,
                                TSesionDispositivo(session).NombreBD());
  } catch (const std::exception& e) {
    data.WriteLog(kLogError, "Sistema", "Error guardando datos de un dispositivo.");
    data.WriteLog(kLogError, "Sistema", e.what());
  }
}
