#include "service/recuerdo_mesas.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <rapidjson/document.h>

#include "platform/folder_files.h"
#include "platform/rest/session.h"
#include "platform/sqlite_store.h"

namespace {

using Reloj = TRecuerdoMesas::Reloj;
using Fila = TRecuerdoMesas::Fila;

long long Milisegundos(Reloj::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

Reloj::time_point Momento(long long ms) {
  return Reloj::time_point(std::chrono::duration_cast<Reloj::duration>(std::chrono::milliseconds(ms)));
}

// One list of the store: its table, its key's and its value's columns (names fixed here; every
// value is bound), and what a note of it is called in a refusal.
struct ColumnaNota {
  const char* nombre;
  bool texto;
  // The version of the store that added it: a store of an earlier one gets it, with 0 or "".
  int64_t desde = 1;
};
// How long a list's notes live: kDuracion after they were put; as long as their table is parked
// (a device's view of it is on record) and kDuracion after; until the table leaves (no age);
// or until they are done (no age, and no bound either: a duty still due is never dropped).
enum class Vida { DoceHoras, ConSuMesa, MientrasAparcada, HastaHecho };
struct ListaNotas {
  const char* tabla;
  std::vector<ColumnaNota> clave;
  std::vector<ColumnaNota> valor;
  Vida vida = Vida::DoceHoras;
  // For a list whose notes live with their table: the columns that name the parked ticket's
  // number and series, in the row's database `bd` (0 and 0 when the note names no table; a
  // number below 0 while its table is not known yet: TRecuerdoMesas::kMesaPorSaber).
  std::array<const char*, 2> mesa{};
};

const std::array<ListaNotas, TRecuerdoMesas::kListas>& Listas() {
  static const std::array<ListaNotas, TRecuerdoMesas::kListas> listas{{
      {"retenidas", {{"bd", true}, {"numero", false}, {"serie", false}}, {{"login", true}, {"dispositivo", true}}},
      {"salidas",
       {{"bd", true}, {"numero", false}, {"serie", false}},
       {{"guid", true}, {"agrupada", false}, {"destino_n", false}, {"destino_s", false}, {"localizador", true}}},
      {"fallidos",
       {{"bd", true}, {"guid", true}},
       {{"mesa_numero", false, 2}, {"mesa_serie", false, 2}},
       Vida::ConSuMesa,
       {"mesa_numero", "mesa_serie"}},
      {"partes",
       {{"bd", true}, {"factura", false}, {"serie", false}, {"numero", false}},
       {{"dispositivo", true}, {"mesa_numero", false, 2}, {"mesa_serie", false, 2}},
       Vida::ConSuMesa,
       {"mesa_numero", "mesa_serie"}},
      {"vistas",
       {{"bd", true}, {"numero", false}, {"serie", false}, {"dispositivo", true}},
       {{"estado", true}},
       Vida::MientrasAparcada},
      {"cobros",
       {{"bd", true}, {"factura", false}, {"serie", false}, {"numero", false}},
       {{"recibo", false}, {"cargo", false}, {"detalle", true}},
       Vida::HastaHecho},
      {"cocinas",
       {{"bd", true}, {"numero", false}, {"serie", false}},
       {{"localizador", true}, {"tipo", true}},
       Vida::ConSuMesa,
       {"numero", "serie"}},
  }};
  return listas;
}

std::string Unir(const std::vector<ColumnaNota>& columnas, const char* formato, const char* separador) {
  std::string texto;
  for (const auto& c : columnas) {
    if (!texto.empty()) texto += separador;
    char parte[96];
    std::snprintf(parte, sizeof parte, formato, c.nombre);
    texto += parte;
  }
  return texto;
}

// "k1 = ?1 AND k2 = ?2 ..." over the first `n` key columns.
std::string DondeClave(const ListaNotas& l, size_t n) {
  std::string texto;
  for (size_t i = 0; i < n; ++i)
    texto += (i ? " AND " : "") + std::string(l.clave[i].nombre) + " = ?" + std::to_string(i + 1);
  return texto;
}

// The condition that a row of list `l`, which lives with its table, names a table still parked: a
// device's view of it is on record. A note whose table is not known yet is taken as one of a
// table still parked: kept, it answers only what the stored rows bear out; dropped, it would
// change a reply while its table may still be open.
std::string Aparcada(const ListaNotas& l) {
  const std::string t = l.tabla;
  return "(" + t + "." + l.mesa[0] + " < 0 OR EXISTS (SELECT 1 FROM vistas WHERE vistas.bd = " + t +
         ".bd AND vistas.numero = " + t + "." + l.mesa[0] + " AND vistas.serie = " + t + "." + l.mesa[1] + "))";
}

// "bd = ?1 AND <number> = ?2 AND <series> = ?3": the rows of list `l` of one parked table.
std::string DondeMesa(const ListaNotas& l) {
  return std::string("bd = ?1 AND ") + l.mesa[0] + " = ?2 AND " + l.mesa[1] + " = ?3";
}

// The condition that a row of list `l` has outlived its note, with `?<limite>` bound to the time
// kDuracion ago: never true for a list whose notes have no age. A note exactly that old is no
// longer read, and its row goes with the next note after it (`antesDe` " < ?").
std::string Caducada(const ListaNotas& l, int limite, const char* antesDe = " <= ?") {
  const std::string antes = l.tabla + std::string(".t") + antesDe + std::to_string(limite);
  switch (l.vida) {
    case Vida::DoceHoras:
      return antes;
    case Vida::ConSuMesa:
      return antes + " AND NOT " + Aparcada(l);
    case Vida::MientrasAparcada:
    case Vida::HastaHecho:
      break;
  }
  return "0 AND " + antes;
}

// Whether the notes of list `l` go by their age at all.
bool Envejece(const ListaNotas& l) { return l.vida == Vida::DoceHoras || l.vida == Vida::ConSuMesa; }

void Enlazar(sqlite::Statement& s, int desde, const Fila& fila) {
  for (size_t i = 0; i < fila.size(); ++i) {
    if (const auto* n = std::get_if<int64_t>(&fila[i]))
      s.Bind(desde + static_cast<int>(i), *n);
    else
      s.Bind(desde + static_cast<int>(i), std::get<std::string>(fila[i]));
  }
}

Fila LeerColumnas(const sqlite::Statement& s, int desde, const std::vector<ColumnaNota>& columnas) {
  Fila fila;
  for (size_t i = 0; i < columnas.size(); ++i) {
    const int c = desde + static_cast<int>(i);
    if (columnas[i].texto)
      fila.emplace_back(s.Text(c));
    else
      fila.emplace_back(s.Integer(c));
  }
  return fila;
}

const std::string& Texto(const TRecuerdoMesas::Valor& v) { return std::get<std::string>(v); }
int64_t Entero(const TRecuerdoMesas::Valor& v) { return std::get<int64_t>(v); }

Fila ClaveMesa(const TMesaAparcada& m) { return {m.bd, int64_t{m.numero}, int64_t{m.serie}}; }
// The columns that tie a note to its parked table (in the note's database).
Fila ValorMesa(const TMesaAparcada& m) { return {int64_t{m.numero}, int64_t{m.serie}}; }
// The same for a note whose table is not known yet.
Fila MesaPorSaber() { return {int64_t{TRecuerdoMesas::kMesaPorSaber}, int64_t{0}}; }
Fila ClaveDocumento(const TDocumentoFinal& d) {
  return {d.bd, int64_t{d.factura ? 1 : 0}, int64_t{d.serie}, int64_t{d.numero}};
}
Fila ClaveVista(const TVistaMesa& v) {
  return {v.mesa.bd, int64_t{v.mesa.numero}, int64_t{v.mesa.serie}, v.dispositivo};
}

// A row's columns as one text for the pending changes' table ("i<n>;" or "s<length>:<bytes>" each),
// and back.
std::string FilaEnTexto(const Fila& fila) {
  std::string texto;
  for (const auto& v : fila) {
    if (const auto* n = std::get_if<int64_t>(&v))
      texto += "i" + std::to_string(*n) + ";";
    else
      texto += "s" + std::to_string(std::get<std::string>(v).size()) + ":" + std::get<std::string>(v);
  }
  return texto;
}

Fila FilaDeTexto(const std::string& texto) {
  Fila fila;
  size_t i = 0;
  while (i < texto.size()) {
    const char tipo = texto[i++];
    size_t fin = 0;
    const long long n = std::stoll(texto.substr(i), &fin);
    i += fin;
    if (i >= texto.size()) throw std::runtime_error("fila ilegible");
    if (tipo == 'i' && texto[i] == ';') {
      fila.emplace_back(int64_t{n});
      ++i;
    } else if (tipo == 's' && texto[i] == ':' && n >= 0 && i + 1 + static_cast<size_t>(n) <= texto.size()) {
      fila.emplace_back(texto.substr(i + 1, static_cast<size_t>(n)));
      i += 1 + static_cast<size_t>(n);
    } else {
      throw std::runtime_error("fila ilegible");
    }
  }
  return fila;
}

// The table of the notes whose change's end is not settled yet: the note's number, list and key,
// what its row held before (`hay_previa`, its value columns, time and number) and the row that
// tells the end (TTestigo). Added beside the lists' tables: a store without it gets it empty,
// and a program that does not know it leaves it alone.
constexpr const char* kCrearCambios =
    "CREATE TABLE IF NOT EXISTS cambios (nota INTEGER PRIMARY KEY, lista INTEGER NOT NULL, clave TEXT NOT NULL, "
    "hay_previa INTEGER NOT NULL, previa TEXT NOT NULL, t_previa INTEGER NOT NULL, nota_previa INTEGER NOT NULL, "
    "t INTEGER NOT NULL, fila INTEGER NOT NULL, bd TEXT NOT NULL, numero INTEGER NOT NULL, serie INTEGER NOT NULL, "
    "guid TEXT NOT NULL, cambio INTEGER NOT NULL, antes INTEGER NOT NULL)";

// The members of one entry of the earlier version's file, each checked for its kind.
struct MiembrosFichero {
  const rapidjson::Value& v;
  std::string Texto(const char* nombre) const {
    const auto it = v.FindMember(nombre);
    if (it == v.MemberEnd() || !it->value.IsString()) throw std::runtime_error(std::string("falta ") + nombre);
    return {it->value.GetString(), it->value.GetStringLength()};
  }
  int64_t Entero(const char* nombre) const {
    const auto it = v.FindMember(nombre);
    if (it == v.MemberEnd() || !it->value.IsInt64()) throw std::runtime_error(std::string("falta ") + nombre);
    return it->value.GetInt64();
  }
};

const rapidjson::Value& ListaFichero(const rapidjson::Document& d, const char* nombre) {
  static const rapidjson::Value vacia(rapidjson::kArrayType);
  const auto it = d.FindMember(nombre);
  if (it == d.MemberEnd()) return vacia;
  if (!it->value.IsArray()) throw std::runtime_error(std::string(nombre) + " no es una lista");
  return it->value;
}

// The earlier version's writer left "<file>.XXXXXX" behind when killed.
bool TemporalAnterior(const std::string& nombre) {
  const std::string prefijo = std::string(TRecuerdoMesas::kFicheroAnterior) + ".";
  if (nombre.size() != prefijo.size() + 6 || nombre.compare(0, prefijo.size(), prefijo) != 0) return false;
  return std::all_of(nombre.begin() + static_cast<long>(prefijo.size()), nombre.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A store whose tables are another version's: put aside as a damaged one is.
class AlmacenDeOtraVersion : public sqlite::Damaged {
 public:
  using sqlite::Damaged::Damaged;
};

int64_t VersionDe(sqlite::Database& db) {
  sqlite::Statement& s = db.Prepared("PRAGMA user_version");
  const int64_t version = s.Step() ? s.Integer(0) : 0;
  s.Reset();
  return version;
}

// The columns of `tabla`; none when there is no such table.
std::vector<std::string> ColumnasDe(sqlite::Database& db, const char* tabla) {
  sqlite::Statement& s = db.Prepared("SELECT name FROM pragma_table_info(?1)");
  s.Bind(1, std::string(tabla));
  std::vector<std::string> columnas;
  while (s.Step()) columnas.push_back(s.Text(0));
  return columnas;
}

}  // namespace

TRecuerdoMesas::TRecuerdoMesas(FuenteReloj reloj, size_t maximo)
    : reloj_(std::move(reloj)), maximo_(static_cast<int64_t>(maximo)) {
  std::lock_guard lock(escritura_);
  db_ = sqlite::Database::InMemory();
  PrepararTablas(Ahora());
}

TRecuerdoMesas::~TRecuerdoMesas() = default;

std::unique_ptr<TRecuerdoMesas> TRecuerdoMesas::SinAlmacen(const std::string& razon) {
  auto r = std::make_unique<TRecuerdoMesas>();
  std::lock_guard lock(r->escritura_);
  // No connection and no file: Almacen() throws `razon`, and every note and read is refused.
  r->db_.reset();
  r->problema_ = razon;
  return r;
}

Reloj::time_point TRecuerdoMesas::Ahora() const { return reloj_ ? reloj_() : Reloj::now(); }

void TRecuerdoMesas::Avisar(const std::string& texto) const noexcept {
  try {
    if (registro_) registro_(texto);
  } catch (...) {
  }
}

void TRecuerdoMesas::Rechazar(const char* que, const std::string& razon) const {
  Avisar(std::string("No se ha podido anotar ") + que + " en " + (almacen_.empty() ? "memoria" : almacen_) + ": " +
         razon + ". No se ha hecho el cambio.");
  throw ENotaNoAnotada(std::string("No se ha podido anotar ") + que +
                       " en el almacén del servicio; no se ha hecho nada.");
}

sqlite::Database& TRecuerdoMesas::Almacen() const {
  if (!db_) {
    if (almacen_.empty()) throw sqlite::Error(problema_);
    // Opened again as it is, nothing put aside: what stopped it may have been mended.
    db_ = sqlite::Database::Open(almacen_, registro_);
    problema_.clear();
    const_cast<TRecuerdoMesas*>(this)->PrepararTablas(Ahora());
    std::lock_guard lectura(lectura_);
    lector_ = sqlite::Database::OpenReader(almacen_);
  }
  return *db_;
}

void TRecuerdoMesas::PrepararTablas(Reloj::time_point inicio) {
  sqlite::Database& db = *db_;
  const sqlite::Database::Reading lectura(db);
  const int64_t version = VersionDe(db);
  if (version < 0 || version > kVersionAlmacen)
    throw AlmacenDeOtraVersion(db.path() + ": es de la versión " + std::to_string(version) +
                               " del almacén y este programa usa la " + std::to_string(kVersionAlmacen));
  // A store made before versions were kept has the first version's tables. An earlier version's
  // store is brought to this one in place: its tables get the columns added since, and its notes
  // stay. A table this version's rows do not fit otherwise is another version's: found before
  // anything is made.
  const int64_t de = std::max<int64_t>(version, 1);
  std::vector<std::string> anadir;
  // The notes of a list that gets the columns of its table: written when no table was noted,
  // their table is not known yet (kMesaPorSaber) until AtarNotas ties them.
  std::vector<std::string> porSaber;
  for (const ListaNotas& l : Listas()) {
    const std::vector<std::string> tiene = ColumnasDe(db, l.tabla);
    if (tiene.empty()) continue;
    std::vector<ColumnaNota> columnas = {{"t", false}, {"nota", false}};
    for (const auto* grupo : {&l.clave, &l.valor}) columnas.insert(columnas.end(), grupo->begin(), grupo->end());
    for (const ColumnaNota& c : columnas) {
      if (std::find(tiene.begin(), tiene.end(), c.nombre) != tiene.end()) continue;
      if (c.desde <= de)
        throw AlmacenDeOtraVersion(db.path() + ": a la tabla " + l.tabla + " le falta la columna " + c.nombre);
      anadir.push_back("ALTER TABLE " + std::string(l.tabla) + " ADD COLUMN " + c.nombre +
                       (c.texto ? " TEXT NOT NULL DEFAULT ''" : " INTEGER NOT NULL DEFAULT 0"));
      if (l.vida == Vida::ConSuMesa && std::string(c.nombre) == l.mesa[0])
        porSaber.push_back("UPDATE " + std::string(l.tabla) + " SET " + c.nombre + " = " +
                           std::to_string(kMesaPorSaber));
    }
  }
  if (!anadir.empty()) {
    // The columns, their values and the version in one transaction: a start cut off meanwhile
    // finds it as it was.
    sqlite::Database::Transaction tr(db);
    for (const std::string& sql : anadir) db.Exec(sql);
    for (const std::string& sql : porSaber) db.Exec(sql);
    db.Exec("PRAGMA user_version = " + std::to_string(kVersionAlmacen));
    tr.Commit();
  }
  notas_ = 0;
  for (size_t i = 0; i < kListas; ++i) {
    const ListaNotas& l = Listas()[i];
    std::string columnas;
    for (const auto* grupo : {&l.clave, &l.valor})
      for (const auto& c : *grupo) columnas += std::string(c.nombre) + (c.texto ? " TEXT NOT NULL, " : " INTEGER NOT NULL, ");
    db.Exec("CREATE TABLE IF NOT EXISTS " + std::string(l.tabla) + " (" + columnas +
            "t INTEGER NOT NULL, nota INTEGER NOT NULL, PRIMARY KEY (" + Unir(l.clave, "%s", ", ") + "))");
    db.Exec("CREATE INDEX IF NOT EXISTS " + std::string(l.tabla) + "_edad ON " + l.tabla + " (t, nota)");
    // A clock that went back across a restart: what it dated in the future is taken as made now.
    db.Prepared("UPDATE " + std::string(l.tabla) + " SET t = ?1 WHERE t > ?1").Bind(1, Milisegundos(inicio)).Run();
    sqlite::Statement& cuenta = db.Prepared("SELECT count(*), coalesce(max(nota), 0) FROM " + std::string(l.tabla));
    cuenta.Step();
    cuentas_[i] = cuenta.Integer(0);
    notas_ = std::max(notas_, cuenta.Integer(1));
  }
  db.Exec("CREATE INDEX IF NOT EXISTS salidas_guid ON salidas (bd, guid)");
  db.Exec(kCrearCambios);
  {
    // A pending note's number is never given again, whatever became of its row.
    sqlite::Statement& mayor = db.Prepared("SELECT coalesce(max(nota), 0) FROM cambios");
    mayor.Step();
    notas_ = std::max(notas_, mayor.Integer(0));
    mayor.Reset();
  }
  // The notes of one table, found when it leaves.
  for (const ListaNotas& l : Listas())
    if (l.vida == Vida::ConSuMesa && std::string(l.mesa[0]) != l.clave[1].nombre)
      db.Exec("CREATE INDEX IF NOT EXISTS " + std::string(l.tabla) + "_mesa ON " + l.tabla + " (bd, " + l.mesa[0] +
              ", " + l.mesa[1] + ")");
  // The store says which version's it is (one made before versions were kept has the first's rows).
  if (VersionDe(db) != kVersionAlmacen) db.Exec("PRAGMA user_version = " + std::to_string(kVersionAlmacen));
}

void TRecuerdoMesas::Abrir(const std::string& carpeta, std::function<void(const std::string&)> registro) noexcept {
  std::lock_guard escritura(escritura_);
  std::lock_guard lectura(lectura_);
  {
    std::lock_guard lock(mutex_);
    retenidas_ = {};
  }
  registro_ = std::move(registro);
  almacen_ = carpeta + "/" + kAlmacen;
  lector_.reset();
  db_.reset();
  const Reloj::time_point ahora = Ahora();
  {
    // An empty file is taken by SQLite as a new store: whatever it noted is gone, and said so.
    const files::Folder folder(carpeta);
    struct stat st, diario;
    if (folder.Stat(kAlmacen, st) && S_ISREG(st.st_mode) && st.st_size == 0 &&
        !(folder.Stat(std::string(kAlmacen) + "-wal", diario) && diario.st_size > 0))
      Avisar("El almacén " + almacen_ +
             " está vacío (0 bytes): las notas que guardaba se han perdido y se empieza uno nuevo.");
  }
  const auto abrir = [&] {
    db_ = sqlite::Database::Open(almacen_, registro_);
    PrepararTablas(ahora);
    // The tables the opening made (or brought to this version) are in the file before any call is
    // served: a journal lost before the first note leaves none of them behind.
    db_->MoveJournalIntoFile();
    lector_ = sqlite::Database::OpenReader(almacen_);
  };
  try {
    try {
      abrir();
    } catch (const sqlite::Damaged& e) {
      lector_.reset();
      db_.reset();
      const std::string aparte = sqlite::KeepAside(almacen_);
      Avisar("El almacén " + almacen_ +
             (dynamic_cast<const AlmacenDeOtraVersion*>(&e) ? " es de otra versión (" : " está dañado (") + e.what() +
             "): se ha apartado como " + aparte + " y se empieza uno nuevo; las notas que guardaba no se leen.");
      abrir();
    }
  } catch (const std::exception& e) {
    lector_.reset();
    db_.reset();
    problema_ = e.what();
    Avisar("No se puede abrir el almacén " + almacen_ + ": " + problema_ +
           ". Los cambios que deben anotarse se rechazan hasta que se pueda.");
    return;
  }
  try {
    Migrar(carpeta, ahora);
  } catch (const std::exception& e) {
    Avisar(std::string("El fichero ") + kFicheroAnterior + " no se ha podido pasar al almacén: " + e.what());
  }
}

void TRecuerdoMesas::Migrar(const std::string& carpeta, Reloj::time_point ahora) {
  const files::Folder folder(carpeta);
  for (const auto& e : folder.Entries())
    if (TemporalAnterior(e.name) && !S_ISDIR(e.st.st_mode)) folder.Remove(e.name);
  const std::string fichero = carpeta + "/" + kFicheroAnterior;
  const auto apartar = [&](const std::string& razon) {
    try {
      Avisar("El fichero " + fichero + " no se ha podido leer (" + razon + "): se ha apartado como " +
             sqlite::KeepAside(fichero) + ".");
    } catch (const std::exception& e) {
      Avisar("El fichero " + fichero + " no se ha podido leer (" + razon + ") ni apartar: " + e.what());
    }
  };
  std::optional<std::string> texto;
  try {
    texto = files::ReadInFolder(fichero, kMaximoFichero);
  } catch (const std::exception& e) {
    apartar(e.what());
    return;
  }
  if (!texto) return;
  rapidjson::Document d;
  d.Parse(texto->c_str(), texto->size());
  if (d.HasParseError() || !d.IsObject()) {
    apartar("no es un documento JSON");
    return;
  }
  const int64_t limite = Milisegundos(ahora - kDuracion), hoy = Milisegundos(ahora);
  try {
    sqlite::Database& db = Almacen();
    sqlite::Database::Transaction tr(db);
    // Each entry as a row of its list (one the store holds already is kept), dated as the file
    // dates it, never after now.
    const auto pasar = [&](Lista lista, const char* nombre, auto&& fila) {
      const ListaNotas& l = Listas()[lista];
      const size_t n = l.clave.size() + l.valor.size();
      std::string marcas;
      for (size_t i = 1; i <= n + 2; ++i) marcas += (i > 1 ? ", ?" : "?") + std::to_string(i);
      for (const auto& v : ListaFichero(d, nombre).GetArray()) {
        const MiembrosFichero m{v};
        const int64_t t = std::min(m.Entero("t"), hoy);
        if (t < limite) continue;
        std::optional<Fila> valores = fila(m);
        if (!valores) continue;
        sqlite::Statement& s = db.Prepared("INSERT OR IGNORE INTO " + std::string(l.tabla) + " (" +
                                           Unir(l.clave, "%s", ", ") + (l.valor.empty() ? "" : ", ") +
                                           Unir(l.valor, "%s", ", ") + ", t, nota) VALUES (" + marcas + ")");
        Enlazar(s, 1, *valores);
        s.Bind(static_cast<int>(n + 1), t).Bind(static_cast<int>(n + 2), ++notas_).Run();
        cuentas_[lista] += db.Changes();
      }
    };
    pasar(kRetenidas, "retenidas", [](const MiembrosFichero& m) -> std::optional<Fila> {
      return Fila{m.Texto("bd"), m.Entero("n"), m.Entero("s"), m.Texto("login"), m.Texto("dispositivo")};
    });
    pasar(kSalidas, "salidas", [](const MiembrosFichero& m) -> std::optional<Fila> {
      return Fila{m.Texto("bd"), m.Entero("n"),         m.Entero("s"),          m.Texto("guid"),
                  m.Entero("agrupada"), m.Entero("destino_n"), m.Entero("destino_s"), m.Texto("localizador")};
    });
    pasar(kFallidos, "fallidos", [](const MiembrosFichero& m) -> std::optional<Fila> {
      if (m.Texto("guid").empty()) return std::nullopt;
      Fila fila{m.Texto("bd"), m.Texto("guid")};
      for (auto& v : MesaPorSaber()) fila.push_back(v);
      return fila;
    });
    pasar(kPartes, "partes", [](const MiembrosFichero& m) -> std::optional<Fila> {
      if (m.Texto("dispositivo").empty()) return std::nullopt;
      Fila fila{m.Texto("bd"), int64_t{m.Entero("factura") != 0 ? 1 : 0}, m.Entero("s"), m.Entero("n"),
                m.Texto("dispositivo")};
      for (auto& v : MesaPorSaber()) fila.push_back(v);
      return fila;
    });
    tr.Commit();
    TrasConfirmar();
  } catch (const std::exception& e) {
    // The counts as the store holds them again.
    try {
      PrepararTablas(ahora);
    } catch (...) {
    }
    // A store that cannot take it leaves the file for the next start; a file that is not what
    // this version wrote is put aside.
    if (dynamic_cast<const sqlite::Error*>(&e))
      Avisar("El fichero " + fichero + " no se ha podido pasar al almacén " + almacen_ + ": " + e.what());
    else
      apartar(e.what());
    return;
  }
  if (!folder.Remove(kFicheroAnterior))
    Avisar("El fichero " + fichero + " se ha pasado al almacén pero no se ha podido borrar: " +
           files::ReasonOf(errno));
}

template <class F>
auto TRecuerdoMesas::Leyendo(F&& f) const {
  try {
    {
      std::lock_guard lock(lectura_);
      if (lector_) {
        const sqlite::Database::Reading lectura(*lector_);
        return f(*lector_);
      }
    }
    std::lock_guard lock(escritura_);
    // In memory the one connection reads; a store's file that is not open is opened again.
    sqlite::Database& db = Almacen();
    if (!almacen_.empty()) {
      std::lock_guard lectura(lectura_);
      if (lector_) {
        const sqlite::Database::Reading leyendo(*lector_);
        return f(*lector_);
      }
    }
    const sqlite::Database::Reading lectura(db);
    return f(db);
  } catch (const sqlite::Error& e) {
    Avisar(std::string("No se ha podido leer el almacén ") + (almacen_.empty() ? "en memoria" : almacen_) + ": " +
           e.what());
    throw ENotaNoAnotada("No se ha podido leer el almacén del servicio; no se ha hecho nada.");
  }
}

void TRecuerdoMesas::TrasConfirmar() {
  if (!db_->JournalMoved()) return;
  // What the nameless journal held is in the file: the connections start over on a journal of
  // the folder's own, before anything more is written.
  Avisar("El diario " + almacen_ + "-wal " + db_->JournalFate() +
         " mientras el servicio lo usaba: lo que guardaba se ha pasado al almacén y se empieza uno nuevo.");
  {
    std::lock_guard lectura(lectura_);
    lector_.reset();
  }
  db_.reset();
  try {
    Almacen();
  } catch (const std::exception& e) {
    problema_ = e.what();
    Avisar("No se puede abrir el almacén " + almacen_ + ": " + problema_ +
           ". Los cambios que deben anotarse se rechazan hasta que se pueda.");
  }
}

std::optional<TRecuerdoMesas::Leida> TRecuerdoMesas::Leer(Lista lista, const Fila& clave) const {
  return Leyendo([&](sqlite::Database& db) { return Leer(db, lista, clave); });
}

std::optional<TRecuerdoMesas::Leida> TRecuerdoMesas::Leer(sqlite::Database& db, Lista lista, const Fila& clave) const {
  const ListaNotas& l = Listas()[lista];
  sqlite::Statement& s =
      db.Prepared("SELECT " + (l.valor.empty() ? std::string() : Unir(l.valor, "%s", ", ") + ", ") + "t FROM " +
                   l.tabla + " WHERE " + DondeClave(l, l.clave.size()) + " AND NOT (" +
                    Caducada(l, static_cast<int>(l.clave.size() + 1)) + ")");
  Enlazar(s, 1, clave);
  s.Bind(static_cast<int>(clave.size() + 1), Milisegundos(Ahora() - kDuracion));
  if (!s.Step()) return std::nullopt;
  Leida leida{LeerColumnas(s, 0, l.valor), Momento(s.Integer(static_cast<int>(l.valor.size())))};
  s.Reset();
  return leida;
}

int64_t TRecuerdoMesas::Poner(Lista lista, const Fila& clave, const Fila& valor, std::optional<Anterior>& antes,
                              const char* que, const std::function<int64_t(sqlite::Database&)>& ademas) {
  const ListaNotas& l = Listas()[lista];
  const std::string tabla = l.tabla;
  const int64_t ahora = Milisegundos(Ahora());
  try {
    sqlite::Database& db = Almacen();
    sqlite::Database::Transaction tr(db);
    std::array<int64_t, kListas> cuentas = cuentas_;
    // What is past its time goes first, from every list whose notes age, through the index by time.
    for (size_t i = 0; i < kListas; ++i) {
      if (!Envejece(Listas()[i])) continue;
      db.Prepared("DELETE FROM " + std::string(Listas()[i].tabla) + " WHERE " + Caducada(Listas()[i], 1, " < ?"))
          .Bind(1, ahora - std::chrono::duration_cast<std::chrono::milliseconds>(kDuracion).count())
          .Run();
      cuentas[i] -= db.Changes();
    }
    std::vector<int64_t> asentadas;
    {
      std::lock_guard lock(mutex_);
      asentadas = asentadas_;
    }
    for (const int64_t n : asentadas) db.Prepared("DELETE FROM cambios WHERE nota = ?1").Bind(1, n).Run();
    antes.reset();
    sqlite::Statement& leer = db.Prepared("SELECT " + (l.valor.empty() ? std::string() : Unir(l.valor, "%s", ", ") + ", ") +
                                          "t, nota FROM " + tabla + " WHERE " + DondeClave(l, l.clave.size()));
    Enlazar(leer, 1, clave);
    if (leer.Step()) {
      const int n = static_cast<int>(l.valor.size());
      antes = Anterior{LeerColumnas(leer, 0, l.valor), leer.Integer(n), leer.Integer(n + 1)};
    }
    leer.Reset();
    const size_t n = clave.size() + valor.size();
    std::string marcas;
    for (size_t i = 1; i <= n + 2; ++i) marcas += (i > 1 ? ", ?" : "?") + std::to_string(i);
    sqlite::Statement& poner =
        db.Prepared("INSERT OR REPLACE INTO " + tabla + " (" + Unir(l.clave, "%s", ", ") +
                    (l.valor.empty() ? "" : ", ") + Unir(l.valor, "%s", ", ") + ", t, nota) VALUES (" + marcas + ")");
    Enlazar(poner, 1, clave);
    Enlazar(poner, static_cast<int>(clave.size() + 1), valor);
    const int64_t nota = notas_ + 1;
    poner.Bind(static_cast<int>(n + 1), ahora).Bind(static_cast<int>(n + 2), nota).Run();
    if (!antes) ++cuentas[lista];
    if (ademas) cuentas[lista] -= ademas(db);
    // Past its count the oldest go, through the same index: but a duty still due. Of a list whose
    // notes live with their table, those of tables that left go first (but the note just put).
    if (cuentas[lista] > maximo_ && l.vida == Vida::ConSuMesa) {
      db.Prepared("DELETE FROM " + tabla + " WHERE rowid IN (SELECT rowid FROM " + tabla + " WHERE nota <> ?2 AND NOT " +
                  Aparcada(l) + " ORDER BY t, nota LIMIT ?1)")
          .Bind(1, cuentas[lista] - maximo_)
          .Bind(2, nota)
          .Run();
      cuentas[lista] -= db.Changes();
    }
    if (cuentas[lista] > maximo_ && l.vida != Vida::HastaHecho) {
      db.Prepared("DELETE FROM " + tabla + " WHERE rowid IN (SELECT rowid FROM " + tabla +
                  " ORDER BY t, nota LIMIT ?1)")
          .Bind(1, cuentas[lista] - maximo_)
          .Run();
      cuentas[lista] -= db.Changes();
    }
    tr.Commit();
    cuentas_ = cuentas;
    notas_ = nota;
    if (!asentadas.empty()) {
      std::lock_guard lock(mutex_);
      std::erase_if(asentadas_, [&](int64_t n) { return std::find(asentadas.begin(), asentadas.end(), n) != asentadas.end(); });
    }
    TrasConfirmar();
    return nota;
  } catch (const std::exception& e) {
    Rechazar(que, e.what());
  }
}

void TRecuerdoMesas::Quitar(Lista lista, const Fila& clave, const char* que,
                            const std::function<void(sqlite::Database&)>& ademas) {
  const ListaNotas& l = Listas()[lista];
  try {
    sqlite::Database& db = Almacen();
    sqlite::Database::Transaction tr(db);
    if (ademas) ademas(db);
    sqlite::Statement& s = db.Prepared("DELETE FROM " + std::string(l.tabla) + " WHERE " + DondeClave(l, clave.size()));
    Enlazar(s, 1, clave);
    s.Run();
    const int64_t quitadas = db.Changes();
    tr.Commit();
    cuentas_[lista] -= quitadas;
    TrasConfirmar();
  } catch (const std::exception& e) {
    Rechazar(que, e.what());
  }
}

// The note goes in with what its row held before (when anything) and the row that tells its
// change's end, in the same write of the store, so that settling it needs only the store.
TNotaDeCambio TRecuerdoMesas::Previa(Lista lista, const Fila& clave, const Fila& valor, const char* que,
                                     const TTestigo& testigo) {
  std::lock_guard lock(escritura_);
  std::optional<Anterior> antes;
  if (testigo.fila == TTestigo::Fila::Ninguna) {
    Poner(lista, clave, valor, antes, que);
    return {};
  }
  const int64_t nota = notas_ + 1;
  Poner(lista, clave, valor, antes, que, [&](sqlite::Database& db) -> int64_t {
    db.Prepared("INSERT OR REPLACE INTO cambios (nota, lista, clave, hay_previa, previa, t_previa, nota_previa, t, fila, "
                "bd, numero, serie, guid, cambio, antes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                "?13, ?14, ?15)")
        .Bind(1, nota)
        .Bind(2, int64_t{lista})
        .Bind(3, FilaEnTexto(clave))
        .Bind(4, int64_t{antes ? 1 : 0})
        .Bind(5, antes ? FilaEnTexto(antes->valor) : std::string())
        .Bind(6, antes ? antes->t : int64_t{0})
        .Bind(7, antes ? antes->nota : int64_t{0})
        .Bind(8, Milisegundos(Ahora()))
        .Bind(9, static_cast<int64_t>(testigo.fila))
        .Bind(10, testigo.bd)
        .Bind(11, int64_t{testigo.numero})
        .Bind(12, int64_t{testigo.serie})
        .Bind(13, testigo.guid)
        .Bind(14, testigo.cambio)
        .Bind(15, testigo.antes)
        .Run();
    return 0;
  });
  return TNotaDeCambio(this, nota, testigo);
}

void TRecuerdoMesas::Asentar(int64_t nota, FinCambio fin) noexcept {
  if (nota == 0 || fin == FinCambio::NoSe) return;
  if (fin == FinCambio::Hecho) {
    try {
      std::lock_guard lock(mutex_);
      asentadas_.push_back(nota);
    } catch (...) {
      // Left pending: the next start reads its rows again.
    }
    return;
  }
  std::lock_guard lock(escritura_);
  try {
    sqlite::Database& db = Almacen();
    sqlite::Database::Transaction tr(db);
    sqlite::Statement& leer =
        db.Prepared("SELECT lista, clave, hay_previa, previa, t_previa, nota_previa FROM cambios WHERE nota = ?1");
    leer.Bind(1, nota);
    if (!leer.Step()) {
      leer.Reset();
      return;
    }
    const int64_t numeroLista = leer.Integer(0);
    const Fila clave = FilaDeTexto(leer.Text(1));
    const bool hayPrevia = leer.Integer(2) != 0;
    const std::string previa = leer.Text(3);
    const int64_t tPrevia = leer.Integer(4), notaPrevia = leer.Integer(5);
    leer.Reset();
    if (numeroLista < 0 || numeroLista >= kListas) throw std::runtime_error("lista desconocida");
    const Lista lista = static_cast<Lista>(numeroLista);
    const ListaNotas& l = Listas()[lista];
    db.Prepared("DELETE FROM cambios WHERE nota = ?1").Bind(1, nota).Run();
    sqlite::Statement& quitar = db.Prepared("DELETE FROM " + std::string(l.tabla) + " WHERE " +
                                            DondeClave(l, l.clave.size()) + " AND nota = ?" +
                                            std::to_string(l.clave.size() + 1));
    Enlazar(quitar, 1, clave);
    quitar.Bind(static_cast<int>(clave.size() + 1), nota).Run();
    // A note another change put since is that change's, and stays; what that change would put
    // back, were it never committed either, is what this one replaced.
    int64_t cuenta = 0;
    if (db.Changes() == 0) {
      db.Prepared("UPDATE cambios SET hay_previa = ?1, previa = ?2, t_previa = ?3, nota_previa = ?4 "
                  "WHERE lista = ?5 AND clave = ?6 AND hay_previa = 1 AND nota_previa = ?7")
          .Bind(1, int64_t{hayPrevia ? 1 : 0})
          .Bind(2, previa)
          .Bind(3, tPrevia)
          .Bind(4, notaPrevia)
          .Bind(5, numeroLista)
          .Bind(6, FilaEnTexto(clave))
          .Bind(7, nota)
          .Run();
    } else {
      cuenta = -1;
      if (hayPrevia) {
        const Fila valor = FilaDeTexto(previa);
        const size_t n = clave.size() + valor.size();
        std::string marcas;
        for (size_t i = 1; i <= n + 2; ++i) marcas += (i > 1 ? ", ?" : "?") + std::to_string(i);
        sqlite::Statement& poner = db.Prepared("INSERT OR REPLACE INTO " + std::string(l.tabla) + " (" +
                                               Unir(l.clave, "%s", ", ") + (l.valor.empty() ? "" : ", ") +
                                               Unir(l.valor, "%s", ", ") + ", t, nota) VALUES (" + marcas + ")");
        Enlazar(poner, 1, clave);
        Enlazar(poner, static_cast<int>(clave.size() + 1), valor);
        poner.Bind(static_cast<int>(n + 1), tPrevia).Bind(static_cast<int>(n + 2), notaPrevia).Run();
        cuenta = 0;
      }
    }
    tr.Commit();
    cuentas_[lista] += cuenta;
    TrasConfirmar();
  } catch (const std::exception& e) {
    // Left pending: the next start settles it again, and the readers look at the rows first.
    Avisar(std::string("No se ha podido retirar la nota de un cambio no hecho: ") + e.what());
  }
}

std::vector<TRecuerdoMesas::CambioPendiente> TRecuerdoMesas::CambiosPendientes() const {
  std::vector<int64_t> asentadas;
  {
    std::lock_guard lock(mutex_);
    asentadas = asentadas_;
  }
  return Leyendo([&](sqlite::Database& db) {
    std::vector<CambioPendiente> pendientes;
    sqlite::Statement& s =
        db.Prepared("SELECT nota, t, fila, bd, numero, serie, guid, cambio, antes FROM cambios ORDER BY nota");
    while (s.Step()) {
      const int64_t nota = s.Integer(0);
      if (std::find(asentadas.begin(), asentadas.end(), nota) != asentadas.end()) continue;
      TTestigo t;
      t.fila = static_cast<TTestigo::Fila>(s.Integer(2));
      t.bd = s.Text(3);
      t.numero = static_cast<int>(s.Integer(4));
      t.serie = static_cast<int>(s.Integer(5));
      t.guid = s.Text(6);
      t.cambio = s.Integer(7);
      t.antes = s.Integer(8);
      pendientes.push_back({nota, std::move(t), Momento(s.Integer(1))});
    }
    s.Reset();
    return pendientes;
  });
}

void TRecuerdoMesas::Retener(const TMesaAparcada& mesa, Titular titular, std::chrono::milliseconds duracion) {
  const Reloj::time_point ahora = Ahora();
  titular.desde = ahora;
  titular.deAntes = false;
  std::lock_guard escritura(escritura_);
  const PorNumero clave{mesa.bd, mesa.numero, mesa.serie};
  Reloj::time_point escrita = ahora;
  bool escribir = true;
  {
    std::lock_guard lock(mutex_);
    retenidas_.OlvidarAntesDe(ahora - std::min<Reloj::duration>(duracion, kDuracion));
    if (const auto* e = retenidas_.Buscar(clave)) {
      const Titular& antes = e->valor.titular;
      // The same holder again: the store learns its new time only now and then.
      if (antes.login == titular.login && antes.dispositivo == titular.dispositivo &&
          ahora - e->valor.escrita < kRefrescoRetencion) {
        escrita = e->valor.escrita;
        escribir = false;
      }
    }
  }
  // Written without holding up the readers of the holds.
  if (escribir) {
    std::optional<Anterior> antes;
    Poner(kRetenidas, ClaveMesa(mesa), {titular.login, titular.dispositivo}, antes, "la retención de la mesa");
  }
  std::lock_guard lock(mutex_);
  retenidas_.Poner(clave, Retenida{std::move(titular), escrita}, ahora, static_cast<size_t>(maximo_));
}

std::optional<TRecuerdoMesas::Titular> TRecuerdoMesas::Retencion(const TMesaAparcada& mesa) const {
  {
    std::lock_guard lock(mutex_);
    if (const auto* e = retenidas_.Buscar({mesa.bd, mesa.numero, mesa.serie})) return e->valor.titular;
  }
  const auto fila = Leer(kRetenidas, ClaveMesa(mesa));
  if (!fila) return std::nullopt;
  return Titular{{}, Texto(fila->valor[0]), Texto(fila->valor[1]), fila->cuando, true};
}

void TRecuerdoMesas::AnotarSalida(const TMesaAparcada& mesa, const std::string& guid, const Salida& salida) {
  (void)SalidaPrevia(mesa, guid, salida, {});
}

TNotaDeCambio TRecuerdoMesas::SalidaPrevia(const TMesaAparcada& mesa, const std::string& guid, const Salida& salida,
                                           const TTestigo& testigo) {
  return Previa(kSalidas, ClaveMesa(mesa),
                {guid, int64_t{salida.destino == Destino::Agrupada ? 1 : 0}, int64_t{salida.numero},
                 int64_t{salida.serie}, salida.localizador},
                "la salida de la mesa", testigo);
}

namespace {
TRecuerdoMesas::Salida SalidaDeFila(const Fila& valor) {
  return {Entero(valor[1]) ? TRecuerdoMesas::Destino::Agrupada : TRecuerdoMesas::Destino::Anulada,
          static_cast<int>(Entero(valor[2])), static_cast<int>(Entero(valor[3])), Texto(valor[4])};
}
}  // namespace

std::optional<TRecuerdoMesas::Salida> TRecuerdoMesas::SalidaPorNumero(const TMesaAparcada& mesa) const {
    const auto fila = Leer(kSalidas, ClaveMesa(mesa));
  if (!fila) return std::nullopt;
  return SalidaDeFila(fila->valor);
}

std::optional<TRecuerdoMesas::Salida> TRecuerdoMesas::SalidaPorGUID(const TMesaGUID& mesa) const {
  if (mesa.guid.empty()) return std::nullopt;
  return Leyendo([&](sqlite::Database& db) -> std::optional<Salida> {
  // The table's newest exit: an older one of the same GUID comes back when the newer is taken back.
  sqlite::Statement& s = db.Prepared(
      "SELECT guid, agrupada, destino_n, destino_s, localizador FROM salidas WHERE bd = ?1 AND guid = ?2 AND "
      "t > ?3 ORDER BY t DESC, nota DESC LIMIT 1");
  s.Bind(1, mesa.bd).Bind(2, mesa.guid).Bind(3, Milisegundos(Ahora() - kDuracion));
  if (!s.Step()) return std::nullopt;
  const Salida salida = SalidaDeFila(LeerColumnas(s, 0, Listas()[kSalidas].valor));
  s.Reset();
  return salida;
  });
}

void TRecuerdoMesas::AnotarEnvio(const TMesaGUID& mesa, bool fallido, const TMesaAparcada& aparcada) noexcept {
  if (mesa.guid.empty()) return;
  try {
    std::lock_guard lock(escritura_);
    if (fallido) {
      std::optional<Anterior> antes;
      Poner(kFallidos, {mesa.bd, mesa.guid}, ValorMesa(aparcada), antes, "el envío a cocina fallido");
    } else {
      // Forgetting a failure late only warns a collection for nothing.
      Quitar(kFallidos, {mesa.bd, mesa.guid}, "el envío a cocina hecho");
    }
  } catch (...) {
    // Reported by the refusal; the note in progress stands.
  }
}

TNotaDeCambio TRecuerdoMesas::EnvioEnCursoPrevio(const TMesaGUID& mesa, const TMesaAparcada& aparcada,
                                                 const TTestigo& testigo) {
  if (mesa.guid.empty()) return {};
  // A send that is to park a new table learns its number only as it stores it.
  return Previa(kFallidos, {mesa.bd, mesa.guid}, aparcada.numero > 0 ? ValorMesa(aparcada) : MesaPorSaber(),
                "el envío a cocina en curso", testigo);
}

bool TRecuerdoMesas::EnvioFallido(const TMesaGUID& mesa) const {
  if (mesa.guid.empty()) return false;
    return Leer(kFallidos, {mesa.bd, mesa.guid}).has_value();
}

void TRecuerdoMesas::AnotarParte(const TDocumentoFinal& documento, const std::string& dispositivo,
                                 const TMesaAparcada& mesa) {
  (void)PartePrevia(documento, dispositivo, mesa, {});
}

TNotaDeCambio TRecuerdoMesas::PartePrevia(const TDocumentoFinal& documento, const std::string& dispositivo,
                                          const TMesaAparcada& mesa, const TTestigo& testigo) {
  if (dispositivo.empty()) return {};
  Fila valor = ValorMesa(mesa);
  valor.insert(valor.begin(), dispositivo);
  return Previa(kPartes, ClaveDocumento(documento), valor, "la parte cobrada por este dispositivo", testigo);
}

std::optional<std::string> TRecuerdoMesas::CobradorDeParte(const TDocumentoFinal& documento) const {
    const auto fila = Leer(kPartes, ClaveDocumento(documento));
  if (!fila) return std::nullopt;
  return Texto(fila->valor[0]);
}

void TRecuerdoMesas::AnotarVista(const TVistaMesa& vista, const std::string& valor,
                                 const std::function<std::optional<std::string>(const std::string&)>& otras) {
  std::lock_guard lock(escritura_);
  const char* que = "lo que el dispositivo ha visto de la mesa";
  std::vector<std::pair<std::string, std::optional<std::string>>> cambios;  // device -> its note, none: removed
  if (otras) {
    try {
      sqlite::Database& db = Almacen();
      sqlite::Statement& leer =
          db.Prepared("SELECT dispositivo, estado FROM vistas WHERE " + DondeClave(Listas()[kVistas], 3));
      Enlazar(leer, 1, ClaveMesa(vista.mesa));
      while (leer.Step()) {
        std::string dispositivo = leer.Text(0), antes = leer.Text(1);
        if (dispositivo == vista.dispositivo) continue;
        std::optional<std::string> despues = otras(antes);
        if (despues != antes) cambios.emplace_back(std::move(dispositivo), std::move(despues));
      }
      leer.Reset();
    } catch (const std::exception& e) {
      Rechazar(que, e.what());
    }
  }
  std::optional<Anterior> antes;
  Poner(kVistas, ClaveVista(vista), {valor}, antes, que, [&](sqlite::Database& db) {
    int64_t quitadas = 0;
    for (const auto& [dispositivo, nota] : cambios) {
      sqlite::Statement& s = db.Prepared(nota ? "UPDATE vistas SET estado = ?5 WHERE " + DondeClave(Listas()[kVistas], 4)
                                              : "DELETE FROM vistas WHERE " + DondeClave(Listas()[kVistas], 4));
      Enlazar(s, 1, ClaveVista({vista.mesa, dispositivo}));
      if (nota) s.Bind(5, *nota);
      s.Run();
      if (!nota) quitadas += db.Changes();
    }
    return quitadas;
  });
}

std::optional<std::string> TRecuerdoMesas::Vista(const TVistaMesa& vista) const {
    const auto fila = Leer(kVistas, ClaveVista(vista));
  if (!fila) return std::nullopt;
  return Texto(fila->valor[0]);
}

void TRecuerdoMesas::OlvidarVistas(const TMesaAparcada& mesa) {
  std::lock_guard lock(escritura_);
  Quitar(kVistas, ClaveMesa(mesa), "la salida de la mesa de lo que han visto los dispositivos",
         [&](sqlite::Database& db) {
           // The notes that live with their table live their hours from its exit on.
           for (const ListaNotas& l : Listas())
             if (l.vida == Vida::ConSuMesa) {
               sqlite::Statement& fecha =
                   db.Prepared("UPDATE " + std::string(l.tabla) + " SET t = ?4 WHERE " + DondeMesa(l));
               Enlazar(fecha, 1, ClaveMesa(mesa));
               fecha.Bind(4, Milisegundos(Ahora())).Run();
             }
         });
}

std::vector<TRecuerdoMesas::NotaPorAtar> TRecuerdoMesas::NotasPorAtar() const {
  return Leyendo([&](sqlite::Database& db) {
    std::vector<std::pair<std::pair<int64_t, int64_t>, NotaPorAtar>> notas;
    for (const Lista lista : {kFallidos, kPartes}) {
      const ListaNotas& l = Listas()[lista];
      sqlite::Statement& s = db.Prepared("SELECT " + Unir(l.clave, "%s", ", ") + ", t, nota FROM " + l.tabla +
                                         " WHERE " + l.mesa[0] + " < 0");
      while (s.Step()) {
        const Fila clave = LeerColumnas(s, 0, l.clave);
        const int n = static_cast<int>(l.clave.size());
        NotaPorAtar nota;
        nota.lista = lista;
        if (lista == kFallidos)
          nota.envio = {Texto(clave[0]), Texto(clave[1])};
        else
          nota.documento = {Texto(clave[0]), Entero(clave[1]) != 0, static_cast<int>(Entero(clave[2])),
                            static_cast<int>(Entero(clave[3]))};
        notas.push_back({{s.Integer(n), s.Integer(n + 1)}, std::move(nota)});
      }
    }
    std::stable_sort(notas.begin(), notas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NotaPorAtar> porAtar;
    for (auto& n : notas) porAtar.push_back(std::move(n.second));
    return porAtar;
  });
}

void TRecuerdoMesas::AtarNotas(const std::vector<std::pair<NotaPorAtar, TMesaAparcada>>& atar) {
  if (atar.empty()) return;
  std::lock_guard lock(escritura_);
  try {
    sqlite::Database& db = Almacen();
    sqlite::Database::Transaction tr(db);
    for (const auto& [nota, mesa] : atar) {
      const ListaNotas& l = Listas()[nota.lista];
      const Fila clave =
          nota.lista == kFallidos ? Fila{nota.envio.bd, nota.envio.guid} : ClaveDocumento(nota.documento);
      const int n = static_cast<int>(clave.size());
      // Dated now: tied to a table that is parked, its age does not count until the table leaves;
      // to none, its table left by now at the latest.
      sqlite::Statement& s = db.Prepared("UPDATE " + std::string(l.tabla) + " SET " + l.mesa[0] + " = ?" +
                                         std::to_string(n + 1) + ", " + l.mesa[1] + " = ?" + std::to_string(n + 2) +
                                         ", t = ?" + std::to_string(n + 3) + " WHERE " + DondeClave(l, clave.size()) +
                                         " AND " + l.mesa[0] + " < 0");
      Enlazar(s, 1, clave);
      Enlazar(s, n + 1, mesa.numero > 0 ? ValorMesa(mesa) : Fila{int64_t{0}, int64_t{0}});
      s.Bind(n + 3, Milisegundos(Ahora())).Run();
    }
    tr.Commit();
    TrasConfirmar();
  } catch (const std::exception& e) {
    Rechazar("la mesa de las notas anteriores", e.what());
  }
}

TNotaDeCambio TRecuerdoMesas::CobroPendientePrevio(const TDocumentoFinal& documento, const TCobroPendiente& pendiente,
                                                   const TTestigo& testigo) {
  return Previa(kCobros, ClaveDocumento(documento),
                {int64_t{pendiente.recibo ? 1 : 0}, int64_t{pendiente.cargoHabitacion ? 1 : 0}, pendiente.detalle},
                "lo que falta por hacer del cobro", testigo);
}

void TRecuerdoMesas::CobroTerminado(const TDocumentoFinal& documento) {
  std::lock_guard lock(escritura_);
  Quitar(kCobros, ClaveDocumento(documento), "el cobro terminado");
}

namespace {

// What a collection still has to do: none when nothing is left.
std::optional<TCobroPendiente> SiQuedaAlgo(const TCobroPendiente& p) {
  if (!p.recibo && !p.cargoHabitacion) return std::nullopt;
  return p;
}

}  // namespace

void TRecuerdoMesas::CobroQueda(const TDocumentoFinal& documento, const TCobroPendiente& queda) {
  const Fila clave = ClaveDocumento(documento);
  try {
    if (!SiQuedaAlgo(queda))
      CobroTerminado(documento);
    else
      (void)CobroPendientePrevio(documento, queda, {});
  } catch (const ENotaNoAnotada&) {
    std::lock_guard lock(mutex_);
    cobrosSinAnotar_[clave] = queda;
    throw;
  }
  std::lock_guard lock(mutex_);
  cobrosSinAnotar_.erase(clave);
}

std::optional<TCobroPendiente> TRecuerdoMesas::CobroPendiente(const TDocumentoFinal& documento) const {
  const Fila clave = ClaveDocumento(documento);
  {
    std::lock_guard lock(mutex_);
    if (const auto it = cobrosSinAnotar_.find(clave); it != cobrosSinAnotar_.end()) return SiQuedaAlgo(it->second);
  }
  const auto fila = Leer(kCobros, clave);
  if (!fila) return std::nullopt;
  return TCobroPendiente{Entero(fila->valor[0]) != 0, Entero(fila->valor[1]) != 0, Texto(fila->valor[2])};
}

std::string TRecuerdoMesas::Dispositivo(const std::string& id, const std::string& sesion) {
  if (!id.empty()) return id;
  // The session's id is its key: only its digest is written down.
  return sesion.empty() ? std::string() : "sesión " + rest::SessionDigest(sesion);
}

std::vector<std::pair<TDocumentoFinal, TCobroPendiente>> TRecuerdoMesas::CobrosPendientes() const {
  std::vector<std::pair<TDocumentoFinal, TCobroPendiente>> enAlmacen = Leyendo([&](sqlite::Database& db) {
  std::vector<std::pair<TDocumentoFinal, TCobroPendiente>> pendientes;
  sqlite::Statement& s = db.Prepared(
      "SELECT bd, factura, serie, numero, recibo, cargo, detalle FROM cobros ORDER BY t, nota");
  while (s.Step())
    pendientes.push_back({{s.Text(0), s.Integer(1) != 0, static_cast<int>(s.Integer(2)), static_cast<int>(s.Integer(3))},
                          {s.Integer(4) != 0, s.Integer(5) != 0, s.Text(6)}});
  return pendientes;
  });
  std::vector<std::pair<TDocumentoFinal, TCobroPendiente>> pendientes;
  std::lock_guard lock(mutex_);
  for (auto& [documento, pendiente] : enAlmacen) {
    const auto it = cobrosSinAnotar_.find(ClaveDocumento(documento));
    const std::optional<TCobroPendiente> queda =
        it == cobrosSinAnotar_.end() ? std::optional<TCobroPendiente>(std::move(pendiente)) : SiQuedaAlgo(it->second);
    if (queda) pendientes.emplace_back(std::move(documento), *queda);
  }
  return pendientes;
}

TNotaDeCambio TRecuerdoMesas::CocinaPrevia(const TMesaAparcada& mesa, const MesaEnCocina& enCocina,
                                           const TTestigo& testigo) {
  return Previa(kCocinas, ClaveMesa(mesa), {enCocina.localizador, enCocina.tipo},
                "la mesa de la que sabe la cocina", testigo);
}

void TRecuerdoMesas::CocinaAvisada(const TMesaAparcada& mesa) {
  std::lock_guard lock(escritura_);
  Quitar(kCocinas, ClaveMesa(mesa), "el cambio de mesa avisado a la cocina");
}

std::optional<TRecuerdoMesas::MesaEnCocina> TRecuerdoMesas::Cocina(const TMesaAparcada& mesa) const {
  const auto fila = Leer(kCocinas, ClaveMesa(mesa));
  if (!fila) return std::nullopt;
  return MesaEnCocina{Texto(fila->valor[0]), Texto(fila->valor[1])};
}

std::array<size_t, TRecuerdoMesas::kListas> TRecuerdoMesas::Cuentas() const {
  std::lock_guard lock(escritura_);
  std::array<size_t, kListas> cuentas{};
  for (size_t i = 0; i < kListas; ++i) cuentas[i] = static_cast<size_t>(std::max<int64_t>(cuentas_[i], 0));
  return cuentas;
}
