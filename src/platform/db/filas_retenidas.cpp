#include "platform/db/filas_retenidas.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/text.h"

namespace db {

namespace {

struct RegistroFilas {
  std::mutex mutex;
  uint64_t siguiente = 0;
  std::map<uint64_t, FilaEsperada> esperas;
};

RegistroFilas& Filas() {
  static RegistroFilas registro;
  return registro;
}

// This program's path, as the engine names a client program.
std::string EstePrograma() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

int64_t TransaccionQueRetiene(const std::string& conflict) {
  static constexpr std::string_view kDice = "concurrent transaction number is ";
  const size_t at = conflict.find(kDice);
  if (at == std::string::npos) return 0;
  int64_t numero = 0;
  for (size_t i = at + kDice.size(); i < conflict.size() && conflict[i] >= '0' && conflict[i] <= '9'; ++i)
    numero = numero * 10 + (conflict[i] - '0');
  return numero;
}

EsperandoFila::EsperandoFila(const Database& database, const Error& conflict) {
  RegistroFilas& r = Filas();
  FilaEsperada espera{database.settings(), TransaccionQueRetiene(conflict.what()), std::chrono::steady_clock::now()};
  std::lock_guard lock(r.mutex);
  id_ = ++r.siguiente;
  r.esperas.emplace(id_, std::move(espera));
}

EsperandoFila::~EsperandoFila() {
  RegistroFilas& r = Filas();
  std::lock_guard lock(r.mutex);
  r.esperas.erase(id_);
}

std::vector<FilaEsperada> FilasEsperadas() {
  RegistroFilas& r = Filas();
  std::vector<FilaEsperada> todas;
  {
    std::lock_guard lock(r.mutex);
    for (const auto& [id, espera] : r.esperas) todas.push_back(espera);
  }
  std::stable_sort(todas.begin(), todas.end(), [](const FilaEsperada& a, const FilaEsperada& b) { return a.since < b.since; });
  return todas;
}

std::string QuienRetiene::Texto(int64_t transaction) const {
  std::string texto = "la transacción " + std::to_string(transaction) + " de " +
                      (programa.empty() ? std::string("un programa desconocido") : programa) + " (";
  if (proceso != 0) texto += "proceso " + std::to_string(proceso) + ", ";
  texto += "usuario " + usuario;
  if (!direccion.empty()) texto += ", desde " + direccion;
  return texto + (esteProceso ? ", este servicio)" : ")");
}

std::optional<QuienRetiene> QuienRetieneLaTransaccion(const ConnectionSettings& database, int64_t transaction) {
  std::unique_ptr<Database> propia = Database::Attach(database);
  Transaction tr(*propia, {.readOnly = true});
  Query q(tr);
  q.SetSql(
      "SELECT a.MON$REMOTE_PROCESS, a.MON$REMOTE_PID, a.MON$USER, a.MON$REMOTE_ADDRESS, a.MON$REMOTE_PROTOCOL, "
      "a.MON$SERVER_PID FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
      "WHERE t.MON$TRANSACTION_ID = :T");
  q.ParamByName("T").SetInteger(transaction);
  q.Open();
  if (q.Eof()) return std::nullopt;
  const auto texto = [&](const char* campo) {
    return std::string(text::Trim(q.FieldByName(campo).AsString(), text::Blanks::SpaceTab));
  };
  QuienRetiene quien;
  quien.programa = texto("MON$REMOTE_PROCESS");
  quien.proceso = q.FieldByName("MON$REMOTE_PID").AsInt64();
  quien.usuario = texto("MON$USER");
  quien.direccion = texto("MON$REMOTE_ADDRESS");
  const bool remota = !texto("MON$REMOTE_PROTOCOL").empty();
  const int64_t servidor = q.FieldByName("MON$SERVER_PID").AsInt64();
  const int64_t yo = ::getpid();
  // An attachment of the engine inside this process, or a client attachment of this program's
  // process on this machine.
  quien.esteProceso = remota ? quien.proceso == yo && (quien.programa.empty() || quien.programa == EstePrograma())
                             : servidor == yo;
  if (!remota && quien.proceso == 0) quien.proceso = servidor;
  return quien;
}

}  // namespace db
