#include "engine/cobro_pendiente.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/cartova_methods.h"
#include "engine/hotel.h"
#include "foundation/conexion_bd.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/rest/session.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/sesion_dispositivo.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

void RegistrarPendiente(LogLevel nivel, const std::string& mensaje) noexcept {
  try {
    if (TMesavantServerData* d = TMesavantServerData::Instance()) d->WriteLog(nivel, "Sistema", mensaje);
  } catch (...) {
  }
}

// How the log names a collection's document: "ticket 1/22", "factura 1/5".
std::string Nombre(const TDocumentoFinal& d) {
  return std::string(d.factura ? "factura " : "ticket ") + std::to_string(d.serie) + "/" + std::to_string(d.numero);
}

// The documents whose duties a finisher holds now: one finisher per document in the service.
class TurnosDeCobro {
 public:
  static TurnosDeCobro& Servicio() {
    static TurnosDeCobro turnos;
    return turnos;
  }
  // Takes the turn of `clave`; waits for its holder when `esperar`, else false when it is held.
  bool Tomar(const std::string& clave, bool esperar) {
    std::unique_lock lock(mutex_);
    if (!esperar && tomados_.count(clave)) return false;
    libre_.wait(lock, [&] { return !tomados_.count(clave); });
    tomados_.insert(clave);
    return true;
  }
  void Dejar(const std::string& clave) noexcept {
    {
      std::lock_guard lock(mutex_);
      tomados_.erase(clave);
    }
    libre_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable libre_;
  std::set<std::string> tomados_;
};

std::string ClaveDeCobro(const TDocumentoFinal& d) {
  return d.bd + '\n' + (d.factura ? "F" : "T") + std::to_string(d.serie) + "/" + std::to_string(d.numero);
}

// A finisher's hold on a document's turn while it lives.
class TurnoDeCobro {
 public:
  TurnoDeCobro(const TDocumentoFinal& d, bool esperar)
      : clave_(ClaveDeCobro(d)), tomado_(TurnosDeCobro::Servicio().Tomar(clave_, esperar)) {}
  ~TurnoDeCobro() {
    if (tomado_) TurnosDeCobro::Servicio().Dejar(clave_);
  }
  TurnoDeCobro(const TurnoDeCobro&) = delete;
  TurnoDeCobro& operator=(const TurnoDeCobro&) = delete;
  bool Tomado() const { return tomado_; }

 private:
  std::string clave_;
  bool tomado_;
};

// Whether the till holds `d` committed, read in an attachment of its own. Throws db::Error.
bool CobroGuardadoEnCaja(const TDocumentoFinal& d, TMesavantServerData& datos) {
  const std::unique_ptr<db::Database> bd = db::Database::Attach(datos.Credentials(d.bd));
  db::Transaction tr(*bd, {.readOnly = true});
  tr.Start();
  db::Query q(tr);
  q.SetSql(d.factura ? "SELECT 1 FROM FACTURA WHERE FACTURA_ = :NUMERO AND SERIE_ = :SERIE"
                     : "SELECT 1 FROM TICKET WHERE TICKET_ = :NUMERO AND SERIE_ = :SERIE");
  q.ParamByName("NUMERO").SetInteger(d.numero);
  q.ParamByName("SERIE").SetInteger(d.serie);
  q.Open();
  const bool hay = q.RecordCount() > 0;
  q.Close();
  tr.Commit();
  return hay;
}

// The note's `detalle` of a collection: the charge's text (hotel::Cargo::Texto, an object; nothing
// without a charge) with "entrada" added when the receipt has an entry to print on. Without one it
// is what a note was before notes named their entry.
std::string DetalleDelCobro(const hotel::Cargo* cargo, std::optional<int> entrada) {
  std::string texto = cargo ? cargo->Texto() : std::string();
  if (!entrada) return texto;
  rapidjson::Document d;
  d.Parse<rapidjson::kParseFullPrecisionFlag>(texto.empty() ? "{}" : texto.c_str());
  if (d.HasParseError() || !d.IsObject()) throw ENotaNoAnotada("No se ha podido anotar el cobro: cargo ilegible");
  d.AddMember("entrada", *entrada, d.GetAllocator());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  d.Accept(w);
  return {buffer.GetString(), buffer.GetSize()};
}

// The database entry whose terminal settings print a note's receipt; none in a note written before
// notes named it (the charge's text alone, or nothing).
std::optional<int> EntradaDelRecibo(const TCobroPendiente& pendiente) {
  if (!pendiente.recibo || pendiente.detalle.empty()) return std::nullopt;
  rapidjson::Document d;
  d.Parse(pendiente.detalle.c_str(), pendiente.detalle.size());
  if (d.HasParseError() || !d.IsObject()) return std::nullopt;
  const auto it = d.FindMember("entrada");
  if (it == d.MemberEnd() || !it->value.IsInt()) return std::nullopt;
  return it->value.GetInt();
}

// A call of the service's own, for a receipt still due: an HTTP session of its own (no device's)
// holds the terminal settings of the entry its note names, which the print reads as it reads a
// device's. Made before the document's turn is taken, so that its database place comes first, as
// a device's call takes its place before any turn.
class LlamadaDelServicio {
 public:
  LlamadaDelServicio() { TSesionDispositivo(&http_).MarcarDelServicio(); }
  // Prints the receipt of `documento`, stored in the till, as its collection would have: on the
  // settings of entry `entrada`, with the document's till, series and table. The print's failure
  // text (empty when printed). Throws what opening the database throws.
  std::string Imprimir(const TDocumentoFinal& documento, int entrada) {
    const std::string cual = "la conexión " + std::to_string(entrada) + " con la que se cobró";
    const std::unique_ptr<TConexionBD> conexion = sesion_.setMesavantBD(entrada, true);
    if (!conexion) return "no existe " + cual;
    sesion_.MesavantDB();  // throws why it did not open
    // An entry moved to another database since would print another document under that number.
    if (sesion_.DatabaseName() != documento.bd) return cual + " ya no abre la base de datos del cobro";
    sesion_.setSessionBD(*conexion);
    TCartovaMethods motor(sesion_);
    TTicket ticket;
    db::Query& q = sesion_.Query();
    q.Close();
    q.SetSql(documento.factura ? "SELECT CAJA_, LOCALIZADOR FROM FACTURA WHERE FACTURA_ = :NUMERO AND SERIE_ = :SERIE"
                               : "SELECT CAJA_, LOCALIZADOR FROM TICKET WHERE TICKET_ = :NUMERO AND SERIE_ = :SERIE");
    q.ParamByName("NUMERO").SetInteger(documento.numero);
    q.ParamByName("SERIE").SetInteger(documento.serie);
    q.Open();
    if (q.RecordCount() == 0) return "no existe en la caja";
    ticket.Caja().CAJA_ = q.FieldByName("CAJA_").AsInteger();
    ticket.Localizador.SetLocalizador(q.FieldByName("LOCALIZADOR").AsString());
    q.Close();
    ticket.Caja().Serie.SERIE_ = documento.serie;
    ticket.Numero = documento.numero;
    std::string fallo;
    if (documento.factura)
      motor.ImprimeFactura(documento.numero, ticket, fallo);
    else
      motor.ImprimeTicket(ticket, fallo);
    return fallo;
  }

 private:
  rest::Session http_{"servicio"};
  rest::ScopedCurrentSession actual_{&http_};
  TMesavantSessionData sesion_;
};

// How a finisher prints a note's receipt: the print's failure text (empty when printed), or
// nothing when this finisher cannot print it (the service, for a note that names no entry).
using ImpresionDeRecibo = std::function<std::optional<std::string>(const TCobroPendiente&)>;

// Posts the noted charge unless the hotel holds it; logs which. Throws what posting throws.
void PublicarCargo(const TDocumentoFinal& documento, const std::string& detalle, TMesavantServerData& datos) {
  if (hotel::Terminar(hotel::Cargo::DeTexto(detalle), datos))
    RegistrarPendiente(kLogWarning, "Cargo a la habitación del " + Nombre(documento) +
                                        " guardado en el hotel después del cobro, que no llegó a guardarlo.");
  else
    RegistrarPendiente(kLogInformation, "El cargo a la habitación del " + Nombre(documento) + " ya constaba en el hotel.");
}

// What is left of `documento` after a finisher: the note cleared, or rewritten with only the duties
// left (its detail kept: what a duty done named there is read no more); kept in memory for this
// run when the store cannot write it (TRecuerdoMesas::CobroQueda), so that what was done is not
// done again at every tick. Never throws.
void Dejar(TRecuerdoMesas& recuerdo, const TDocumentoFinal& documento, const TCobroPendiente& antes, bool recibo,
           bool cargo) noexcept {
  try {
    if ((!recibo && !cargo) || recibo != antes.recibo || cargo != antes.cargoHabitacion)
      recuerdo.CobroQueda(documento, {recibo, cargo, antes.detalle});
  } catch (const std::exception& e) {
    RegistrarPendiente(kLogError, "No se ha podido anotar lo que queda del cobro del " + Nombre(documento) + ": " +
                                      e.what());
  }
}

// The one finisher of `documento`'s duties, REQUIRES: its turn held. Reads the note under the
// turn; the service (the start, the timer: `delServicio`) first asks the till whether the document
// is stored, and drops the note of one that is not. Posts the charge, then prints the receipt
// through `imprimir` (or logs it as due for the repeat when this finisher cannot print it).
// `error` gets what could not be done, which stays noted and is logged.
void TerminarCobro(TRecuerdoMesas& recuerdo, TMesavantServerData* datos, const TDocumentoFinal& documento,
                   bool delServicio, const ImpresionDeRecibo& imprimir, std::string& error) noexcept {
  std::optional<TCobroPendiente> pendiente;
  try {
    pendiente = recuerdo.CobroPendiente(documento);
    if (pendiente && delServicio && datos && !CobroGuardadoEnCaja(documento, *datos)) {
      RegistrarPendiente(kLogWarning, "El cobro del " + Nombre(documento) +
                                          " no llegó a guardarse: no queda nada suyo por terminar.");
      recuerdo.CobroQueda(documento, {});
      return;
    }
  } catch (const std::exception& e) {
    if (pendiente)
      RegistrarPendiente(kLogError, "No se ha podido comprobar el cobro del " + Nombre(documento) + ": " + e.what());
    return;
  }
  if (!pendiente) return;
  bool cargo = pendiente->cargoHabitacion, recibo = pendiente->recibo;
  if (cargo) {
    try {
      if (!datos) throw std::runtime_error("sin servicio");
      PublicarCargo(documento, pendiente->detalle, *datos);
      cargo = false;
    } catch (const std::exception& e) {
      error = CargoNoGuardado(Nombre(documento), e);
      RegistrarPendiente(kLogError, "El " + Nombre(documento) +
                                        " se ha cobrado pero el cargo a la habitación no se ha podido guardar: " +
                                        e.what());
    }
  }
  // The receipt follows the charge, as in the collection itself.
  if (recibo && !cargo) {
    std::optional<std::string> fallo;
    try {
      fallo = imprimir(*pendiente);
    } catch (const std::exception& e) {
      fallo = e.what();
    }
    if (!fallo) {
      RegistrarPendiente(kLogWarning, "El recibo del " + Nombre(documento) +
                                          " no consta impreso: se imprime cuando el dispositivo repita el cobro.");
    } else if (fallo->empty()) {
      recibo = false;
      const char* quien = delServicio ? " impreso por el servicio" : " impreso al repetirse el cobro";
      RegistrarPendiente(kLogWarning,
                         "Recibo del " + Nombre(documento) + quien + ": el cobro no llegó a imprimirlo.");
    } else {
      error = *fallo;
      RegistrarPendiente(kLogError, "El recibo del " + Nombre(documento) + " sigue sin imprimirse: " + *fallo);
    }
  }
  Dejar(recuerdo, documento, *pendiente, recibo, cargo);
}

// Every note on record (with `soloHacederos`, only those that name a room charge, or a receipt with
// its entry), each finished by the service under its turn; `esperar` waits for a turn held
// elsewhere, else that document is left to its holder.
// The notes whose change's end could not be read when it ended (a database out of reach) are
// settled by their rows before any duty is read again, as the start settles them: a collection's
// duty whose document was never committed goes, one whose commit lost its reply stands.
void AsentarNotas(TMesavantServerData& datos) noexcept {
  AsentarPendientes(datos.Recuerdo(), [&](const std::string& bd) { return db::Database::Attach(datos.Credentials(bd)); });
}

void TerminarTodos(TMesavantServerData& datos, bool esperar, bool soloHacederos) noexcept {
  std::vector<std::pair<TDocumentoFinal, TCobroPendiente>> pendientes;
  try {
    pendientes = datos.Recuerdo().CobrosPendientes();
  } catch (const std::exception& e) {
    datos.WriteLog(kLogError, "Sistema", std::string("No se han podido leer los cobros por terminar: ") + e.what());
    return;
  }
  for (const auto& [documento, visto] : pendientes) {
    const bool imprimible = EntradaDelRecibo(visto).has_value();
    if (soloHacederos && !visto.cargoHabitacion && !imprimible) continue;
    try {
      std::optional<LlamadaDelServicio> llamada;
      if (imprimible) llamada.emplace();
      const TurnoDeCobro turno(documento, esperar);
      if (!turno.Tomado()) continue;
      std::string error;
      TerminarCobro(datos.Recuerdo(), &datos, documento, true,
                    [&](const TCobroPendiente& pendiente) -> std::optional<std::string> {
                      const std::optional<int> entrada = EntradaDelRecibo(pendiente);
                      if (!entrada) return std::nullopt;
                      if (!llamada) llamada.emplace();
                      return llamada->Imprimir(documento, *entrada);
                    },
                    error);
    } catch (const std::exception& e) {
      datos.WriteLog(kLogError, "Sistema",
                     "No se ha podido terminar el cobro del " + Nombre(documento) + ": " + e.what());
    }
  }
}

}  // namespace

TCobroPorTerminar::TCobroPorTerminar(TRecuerdoMesas& recuerdo, TDocumentoFinal documento, bool recibo,
                                     std::optional<int> entrada, const hotel::Cargo* cargo, db::Transaction& caja,
                                     const std::function<TTestigo()>& testigo)
    : recuerdo_(recuerdo), documento_(std::move(documento)), recibo_(recibo), cargo_(cargo != nullptr), anotado_(false) {
  if (!recibo_ && !cargo_) return;
  TurnosDeCobro::Servicio().Tomar(ClaveDeCobro(documento_), true);
  anotado_ = true;
  try {
    nota_ = {recibo_, cargo_, DetalleDelCobro(cargo, recibo_ ? entrada : std::nullopt)};
    recuerdo_.CobroPendientePrevio(documento_, nota_, testigo()).Seguir(caja);
  } catch (...) {
    TurnosDeCobro::Servicio().Dejar(ClaveDeCobro(documento_));
    throw;
  }
}

TCobroPorTerminar::~TCobroPorTerminar() {
  if (anotado_) TurnosDeCobro::Servicio().Dejar(ClaveDeCobro(documento_));
}

void TCobroPorTerminar::Cerrar() noexcept {
  if (anotado_) Dejar(recuerdo_, documento_, nota_, recibo_, cargo_);
}

void TerminarAlRepetir(TRecuerdoMesas& recuerdo, const TDocumentoFinal& documento,
                       const std::function<std::string()>& imprimir, std::string& error) noexcept {
  const TurnoDeCobro turno(documento, true);
  TerminarCobro(recuerdo, TMesavantServerData::Instance(), documento, false,
                [&](const TCobroPendiente&) { return std::optional<std::string>(imprimir()); }, error);
}

std::string CargoNoGuardado(const std::string& documento, const std::exception& e) {
  const auto* bd = dynamic_cast<const db::Error*>(&e);
  return "El " + documento + " se ha cobrado pero el cargo a la habitación no se ha podido guardar: " +
         (bd && bd->code() != 0 ? "la base de datos del hotel no lo ha admitido. Queda pendiente y se guardará más tarde."
                                : e.what());
}

void TerminarAlArrancar(TMesavantServerData& datos) noexcept { TerminarTodos(datos, true, false); }

void TerminarDebidos(TMesavantServerData& datos) noexcept {
  AsentarNotas(datos);
  TerminarTodos(datos, false, true);
}
