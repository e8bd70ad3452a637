// What one server call works with: the caller's HTTP session, the working database the caller
// chose at login with the call's transactions, queries and statements, the user, the main till
// and the terminal configuration. Made for one call, on the thread that serves it, and freed
// before the call returns; what lasts between calls lives in the HTTP session's keys.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <rapidjson/document.h>

#include "foundation/config_file.h"
#include "foundation/version.h"
#include "platform/db/pool.h"
#include "platform/report/report_engine.h"
#include "service/plazas_bd.h"
#include "tills/usuario.h"

class TCaja;
class TConexionBD;
class TConfigStorage;
class TGuardaLlamada;
class TMesavantServerData;
class TRecuerdoMesas;
class TSistemaBD;
namespace db {
class Query;
class Statement;
class Transaction;
}  // namespace db
namespace rest {
class Session;
}

// A call refused before it reaches a database: its login object names another user than the one
// logged in on its HTTP session, or another database than the session's, or it asks to rebuild a
// lost session that it may not rebuild.
class ESesionRechazada : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMesavantSessionData {
 public:
  // What the device registry records of a successful login, so that a lost session is rebuilt
  // only for the user and the database of that login.
  static std::string ClaveLogin(int bd, const std::string& login);

  // Finds the calling thread's HTTP session and opens the working database it names; with a
  // login object and a session that lost its database, rebuilds the session when the device
  // logged in as that user before. Throws ESesionRechazada when the login object names another
  // user or another database ("FIELD_BD") than the session's, or when a lost session may not be rebuilt. Any other failure leaves
  // the container without a database (its accessors then throw db::Error).
  // REQUIRES: a data module exists (TMesavantServerData::Instance()).
  explicit TMesavantSessionData(const rapidjson::Value* jsonLogin = nullptr);
  // Rolls back what the call left uncommitted and hands the attachment back.
  ~TMesavantSessionData();
  TMesavantSessionData(const TMesavantSessionData&) = delete;
  TMesavantSessionData& operator=(const TMesavantSessionData&) = delete;

  // Chooses and opens the working database: from the address cached in the session, or (when
  // none is cached or `force`) from the CONEXIONBD row `identificador` of the system database.
  // Reopening the database already open keeps its attachment; the call's work on it is rolled
  // back either way.
  // Null when no database is found (the database then stays as it was). A failure to open is
  // logged and the entry still returned; the database stays closed.
  std::unique_ptr<TConexionBD> setMesavantBD(int identificador, bool force);
  // Writes the chosen database and the terminal's options into the HTTP session (and registers
  // the database for change notices). Never throws.
  void setSessionBD(const TConexionBD& entrada);
  // Removes "FIELD_BD" and "FIELD_BD_NAME" from the session.
  void ClearSessionBD();
  // Loads Config for configuration prefix `prefijo` with both storages; a failure leaves Config
  // as far as it got, silently.
  void LoadConfigFile(int prefijo);
  // The main till when the session says the terminal's till is the main one; else an empty till.
  // Database errors reach the caller.
  void LoadCajaPrincipal();
  // Printer look-ups by code: 0 or the empty text when the printer is missing or a look-up fails.
  int GetCopiasTicket(const std::string& impresora);
  std::string GetFormatoComanda(const std::string& impresora);
  std::string GetFormatoComandaEnvioOrden(const std::string& impresora);
  std::string GetFormatoComandaCambioLoc(const std::string& impresora);

  // The working database's schema version and the minimum this service needs; both 7.0.0.0
  // when either cannot be read (logged). Reads in TransactionLectura() and leaves it open for
  // the call's further reads. Never throws.
  void CheckDBVersion();
  // The report engine reads its rows through this call's own connection, so there is no data
  // source to register and no password to store: this only records which database the report
  // layer prints from (ReportDatabase). Never throws.
  void CreateODBCDataSource();
  // Opens the hotel database named by the session's "POSARIN_*" keys (nothing when its path is
  // empty). Never throws; failures are logged and leave it closed.
  void ConnectPosarinDB();
  // Adds or refreshes the calling device in the device registry. Never throws.
  void SaveDeviceData(const rapidjson::Value& device);
  // The same for a call that has no container: `session` is the call's HTTP session (or null).
  static void SaveDeviceData(TMesavantServerData& data, rest::Session* session, const rapidjson::Value& device);

  // What the service remembers of its tables (its data module's store, TMesavantServerData::Recuerdo),
  // handed to what the call does.
  TRecuerdoMesas& Recuerdo() const { return recuerdo_; }

  // Whether the working database is open.
  bool Connected() const { return static_cast<bool>(mesavantDB_); }
  // The name the working database was opened with (path, or address/port:path); empty before.
  const std::string& DatabaseName() const { return databaseName_; }
  const std::string& ReportDatabase() const { return reportDatabase_; }

  // The call's database objects. Each throws db::Error when the working database is not open:
  // "No se puede abrir la base de datos " + its name and file + ": " + why, when opening it
  // failed, else "No hay conexión con la base de datos de trabajo.".
  db::Database& MesavantDB();
  db::Transaction& Transaction();
  db::Transaction& TransactionAux();
  db::Transaction& TransactionTPV();
  db::Transaction& TransactionTemp();
  db::Transaction& TranCfgBD();
  // A read-only read-committed transaction for the call's reads that change nothing (the
  // version and user checks at login, the tills and shifts of a day, the working database's
  // settings, which DBStorage reads in it): each read sees what is committed when it runs, and
  // the engine ends such a transaction without the synchronous write of its state that ending a
  // read-write one costs under forced writes. Started by its first query, rolled back with the
  // call's other transactions.
  db::Transaction& TransactionLectura();
  db::Query& Query();
  db::Statement& SQL();
  db::Query& QueryAux();
  db::Statement& SQLAux();
  db::Query& QueryTPV();
  db::Statement& SQLTPV();
  db::Query& QueryTemp();
  db::Statement& SQLTemp();
  db::Query& QComanda();
  db::Query& QCambioLoc();
  db::Query& QEnvioOrden();
  db::Query& QueryConfig();
  TConfigStorage& DBStorage();
  // The hotel database's query; throws db::Error ("No hay conexión con la base de datos del
  // hotel.") when ConnectPosarinDB has not opened it.
  db::Query& QueryPosarin();
  bool PosarinConnected() const { return static_cast<bool>(posarinDB_); }

  // Runs `espera`, a wait that uses no database, without keeping this call's place and attachment
  // meanwhile when it can give them back: it holds the thread's place itself, the working
  // database is open and nothing of it is uncommitted. The call's reads still open are rolled
  // back (each read sees what is committed when it runs), its transactions, queries and
  // statements are made again afterwards on an attachment of the pool, and the place is taken
  // again in the lane of the calls coming back (TPlazasBD). Otherwise it only waits; with
  // `detrasDeOtra` (a wait for something another call of this service holds, such as a ticket's
  // turn) the place it keeps meanwhile does not hold back calls coming back for theirs. Should
  // the database not open again, the container is left without it, as a failed open at the start
  // of a call leaves it (its accessors then throw db::Error); references to its transactions,
  // queries and statements taken before the wait are not to be used after it.
  void EsperarSinPlaza(const std::function<void()>& espera, bool detrasDeOtra = false);

  // What this call may write of the tables that devices hold open (the guard every write of a
  // parked ticket asks while the container lives).
  TGuardaLlamada& Guarda() { return *guarda_; }

  rest::Session* DSSession = nullptr;  // not owned; null outside an HTTP call
  TUsuario Usuario;
  std::unique_ptr<TCaja> Caja;
  std::unique_ptr<TConfigFile> Config;
  std::unique_ptr<TNuevaComanda> FtNuevaComanda;
  // The rows of a course-order or table-change print: every row of its query, and those of the
  // printer being printed. Without columns until a print copies a query into them.
  report::RowSet Comandas;
  report::RowSet ComandasAux;
  TVersion BDVersion;
  TVersion MinVersion;
  std::string StressText = "9999";

 private:
  struct Componentes;
  void Abrir(const std::string& nombre);
  std::string TextoSinBD(const std::string& descripcion, const std::string& nombre, const std::exception& e) const;
  // Rolls back and frees the call's transactions and queries; hands the attachment back unless
  // `conservar` and that went cleanly.
  void Cerrar(bool conservar = false) noexcept;
  void Recuperar(const rapidjson::Value& jsonLogin);
  Componentes& C();
  // The transaction of this call's reads on the system database (the connection's row, the
  // system settings): one loan and one read-only read-committed transaction for the whole call,
  // started by its first read, so that a login starts one transaction there instead of one per
  // read. Throws db::Error when the system database cannot be reached.
  db::Transaction& LecturaSistema();
  // Ends the system reads and hands their loan back; the next system read starts them again.
  void SoltarSistema() noexcept;

  TMesavantServerData& data_;
  TRecuerdoMesas& recuerdo_;
  // Taken first and given back last: everything below may hold an attachment.
  TPlazasBD::Plaza plaza_;
  db::PooledDatabase mesavantDB_;
  std::unique_ptr<Componentes> c_;
  std::string databaseName_;
  std::string reportDatabase_;
  std::string sinBD_;  // why the working database could not be opened, for the device
  std::unique_ptr<db::Database> posarinDB_;
  std::unique_ptr<db::Transaction> transactionPosarin_;
  std::unique_ptr<db::Query> queryPosarin_;
  std::unique_ptr<TSistemaBD> sistema_;
  std::unique_ptr<db::Transaction> lecturaSistema_;  // ends before sistema_ is handed back
  std::unique_ptr<TGuardaLlamada> guarda_;  // last: it goes first, while what it reads is there
};
