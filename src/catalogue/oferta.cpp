/*
 * Stores, reads and checks sales offers of three kinds: discount, volume and X for Y. TOferta
 * handles the common OFERTA row, the detail lines and the time bands; TOfertaDe adds the kind's
 * own table, driven by that kind's column definition. A write first looks for another offer
 * covering the same code in overlapping dates and throws if there is one, then writes the common
 * row, the kind's row and the detail inside a savepoint. A read goes the same way: main row,
 * detail, then time bands. The lists of articles, subfamilies and brands are shared by the
 * conflict search, the detail and the lookups.
 */
#include "catalogue/oferta.h"

#include <cmath>

#include "platform/db/query.h"
#include "platform/db/savepoint.h"

namespace {

// 23:59:59, the end time of a new offer.
constexpr double kFinDia = (23 * 3600 + 59 * 60 + 59) / 86400.0;

// Every table whose lines may refer to an offer, in the order they are asked.
constexpr const char* kTablasLinea[] = {"LINEASALIDA",          "LINEAVENTA",      "LINEAFACTURA",
                                        "LINEAVENTA_APARCADO", "LINEAVENTA_RESERVADO", "LINEAVENTA_TEMP",
                                        "LINEACOMANDA"};
constexpr const char* kTablasTipo[] = {"OFERTA_DTO", "OFERTA_VOL", "OFERTA_XY"};

// Runs `sql` (its parameters bound by `enlazar`) on `statement`, closes it; rows affected.
template <class F>
int Ejecutar(db::Statement& statement, const std::string& sql, F enlazar) {
  // The callback runs after the new SQL is set, because the parameters it binds are named in that
  // text.
  statement.Close();
  statement.SetSql(sql);
  enlazar(statement);
  if (!statement.Prepared()) statement.Prepare();
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

// ":A, :B" for the column list "A, B".
std::string Parametros(const std::string& columnas) {
  // A colon follows each space, so the list must be separated by a comma and exactly one space:
  // "OFERTA_, DTO" gives ":OFERTA_, :DTO".
  std::string out = ":";
  for (char c : columnas) {
    out += c;
    if (c == ' ') out += ':';
  }
  return out;
}

// "B=:B, C=:C" for the column list "OFERTA_, B, C" (the key left out).
std::string Asignaciones(const std::string& columnas) {
  std::string out;
  size_t inicio = 0;
  while (inicio < columnas.size()) {
    size_t fin = columnas.find(',', inicio);
    if (fin == std::string::npos) fin = columnas.size();
    const std::string nombre = columnas.substr(inicio, fin - inicio);
    if (nombre != "OFERTA_") out += (out.empty() ? "" : ", ") + nombre + "=:" + nombre;
    // Skips the comma and the single space after it. For "OFERTA_, DTO" the first name ends at 7
    // and is left out, the next starts at 9 and gives "DTO=:DTO", and the start then becomes 14,
    // past the length of 12, which ends the loop.
    inicio = fin + 2;
  }
  return out;
}

// Asks Firebird's system catalogue, so that EstaAplicada can pass over a line table the database
// lacks instead of failing on it.
bool TablaExiste(db::Query& query, const char* tabla) {
  query.Close();
  query.SetSql("SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :TABLA");
  query.ParamByName("TABLA").SetString(tabla);
  query.Open();
  const bool existe = query.FieldByName("N").AsInteger() > 0;
  query.Close();
  return existe;
}

// Exact comparison, first match; null when the code is not listed. The list keeps ownership of the
// entry returned.
template <class E>
E* Buscar(const std::vector<std::unique_ptr<E>>& lista, const std::string& codigo,
          const std::string& (*clave)(const E&)) {
  for (const auto& e : lista)
    if (clave(*e) == codigo) return e.get();
  return nullptr;
}
const std::string& CodigoDe(const TArticulo& a) { return a.articulo_; }
const std::string& CodigoDe(const TSubFamilia& s) { return s.SUBFAMILIA_; }
const std::string& CodigoDe(const TMarca& m) { return m.MARCA_; }

// Appends without looking for duplicates. DatoAuxiliar carries the mark that InsertDetalle stores
// as APLICADTO and ContieneXY tests, with any value above 0 meaning yes. The returned reference
// survives later additions, as the list holds pointers.
template <class E>
E& Anadir(std::vector<std::unique_ptr<E>>& lista, const std::string& codigo, const std::string& nombre,
          int aplicaDto, double incOfer) {
  auto e = std::make_unique<E>();
  e->SetCodigo(codigo);
  e->SetNombre(nombre);
  e->DatoAuxiliar = aplicaDto;
  e->IncPrecio = incOfer;
  lista.push_back(std::move(e));
  return *lista.back();
}

}  // namespace

// ---- TOferta -----------------------------------------------------------------------------------

TOferta::TOferta() {
  // The constructor of a kind runs after this one and puts its own table name here, which is why
  // the statements on the common row spell out OFERTA instead of using this field.
  Tabla = "OFERTA";
  CamposClave = "OFERTA_";
  CodigoSecuencial = true;
  FECHAINI = FECHAFIN = TDateTime::Now();
  HORAFIN = TDateTime(kFinDia);
}

TOferta::~TOferta() = default;

// The copy is of the same kind but takes just the code and the promotion code: no dates, detail or
// time bands. A null source or an unknown kind gives null.
std::unique_ptr<TOferta> TOferta::CopiarClave(const TOferta* o) {
  if (!o) return nullptr;
  std::unique_ptr<TOferta> copia = Crear(o->Tipo());
  if (copia) {
    copia->SetCodigo(o->GetCodigo());
    copia->SetCodigoPromocion(o->CODIGO_PROMOCION);
  }
  return copia;
}

// Takes the kind's text, as stored in the detail's TIPO, while CrearTipo takes its number. Both
// answer null for a value they do not know, so callers must test the result.
std::unique_ptr<TOferta> TOferta::Crear(const std::string& tipo) {
  if (tipo == "XY") return std::make_unique<TOfertaXY>();
  if (tipo == "VOL") return std::make_unique<TOfertaVol>();
  if (tipo == "DTO") return std::make_unique<TOfertaDto>();
  return nullptr;
}

std::unique_ptr<TOferta> TOferta::CrearTipo(int tipo) {
  switch (tipo) {
    case TOfertaDto::kTipo: return std::make_unique<TOfertaDto>();
    case TOfertaXY::kTipo: return std::make_unique<TOfertaXY>();
    case TOfertaVol::kTipo: return std::make_unique<TOfertaVol>();
  }
  return nullptr;
}

// Gives the lowest unused code: with 1, 2 and 4 taken it answers 3, and with no offers 1. The
// answer never goes above 9999.
Variant TOferta::GetNextCode(db::Query& query) {
  query.Close();
  query.ClearSql();
  // Codes are unique across the kinds; the common table is asked too, so that a code whose kind
  // row is missing is never handed out again.
  query.AddSql("SELECT OFERTA_XY.oferta_ FROM OFERTA_XY WHERE OFERTA_XY.oferta_ > 0");
  // UNION also removes duplicates, which the walk below needs. A code present in OFERTA and in its
  // kind's table would otherwise come twice, and the second 1 would be compared with 2 and stop
  // the search at a code possibly in use.
  query.AddSql("UNION");
  query.AddSql("SELECT OFERTA_VOL.oferta_");
  query.AddSql("FROM OFERTA_VOL WHERE OFERTA_VOL.oferta_ > 0");
  query.AddSql("UNION");
  query.AddSql("SELECT OFERTA_DTO.oferta_");
  query.AddSql("FROM OFERTA_DTO WHERE OFERTA_DTO.oferta_ > 0");
  query.AddSql("UNION");
  query.AddSql("SELECT OFERTA.oferta_ FROM OFERTA WHERE OFERTA.oferta_ > 0");
  query.AddSql("ORDER BY 1");
  if (!query.Prepared()) query.Prepare();
  query.Open();
  int codigo = 1;
  for (query.First(); codigo < 9999 && !query.Eof() && query.FieldByName("oferta_").AsInteger() == codigo;
       query.Next())
    ++codigo;
  query.Close();
  return Variant(codigo);
}

// Uses a query of its own on the statement's transaction, so rows written earlier in that
// transaction are taken into account while the caller's statement stays untouched.
void TOferta::ComprobarConflicto(db::Statement& statement) {
  db::Query query(statement.transaction());
  if (EntraEnConflicto(query)) throw EOfertaConflicto(kMensajeConflicto);
}

// Serves the insert and the update, so both SQL texts must name these same six parameters. An
// empty promotion code is stored as NULL.
int TOferta::EscribirFilaOferta(db::Statement& statement, const char* sql) {
  return Ejecutar(statement, sql, [this](db::Statement& s) {
    s.ParamByName("OFERTA_").SetInteger(OFERTA_);
    s.ParamByName("TIPO_").SetInteger(TIPO_);
    if (CODIGO_PROMOCION.empty())
      s.ParamByName("CODIGO_PROMOCION").SetNull();
    else
      s.ParamByName("CODIGO_PROMOCION").SetString(CODIGO_PROMOCION);
    s.ParamByName("ACUMULA_POR_ART").SetString(ACUMULA_POR_ART ? "S" : "N");
    s.ParamByName("TEXTO_MAILING").SetString(TEXTO_MAILING);
    s.ParamByName("ENVIADA").SetString(ENVIADA ? "S" : "N");
  });
}

int TOferta::Insert(db::Statement& statement) {
  ComprobarConflicto(statement);
  return InsertarComun(statement);
}

// Leaves the conflict check to its callers: the kinds' Insert and Update make it once, before
// their savepoint, and then call this.
int TOferta::InsertarComun(db::Statement& statement) {
  const int rows = EscribirFilaOferta(
      statement,
      "INSERT INTO OFERTA (OFERTA_, TIPO_, CODIGO_PROMOCION, ACUMULA_POR_ART, TEXTO_MAILING, ENVIADA) \n"
      "VALUES (:OFERTA_, :TIPO_, :CODIGO_PROMOCION, :ACUMULA_POR_ART, :TEXTO_MAILING, :ENVIADA)");
  InsertHorario(statement);
  return rows;
}

int TOferta::Update(db::Statement& statement) {
  ComprobarConflicto(statement);
  return ActualizarComun(statement);
}

int TOferta::ActualizarComun(db::Statement& statement) {
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  const int rows = EscribirFilaOferta(
      statement,
      "UPDATE OFERTA SET TIPO_=:TIPO_, CODIGO_PROMOCION=:CODIGO_PROMOCION, ACUMULA_POR_ART=:ACUMULA_POR_ART, \n"
      "TEXTO_MAILING=:TEXTO_MAILING, ENVIADA=:ENVIADA WHERE OFERTA_=:OFERTA_");
  // The time bands have no key of their own to match by, so they are removed and written again
  // from memory.
  DeleteHorario(statement);
  InsertHorario(statement);
  return rows;
}

int TOferta::Delete(db::Statement& statement) {
  // puerta-segura: a delete by key of master data: it puts back nothing a copy loaded
  const int rows = Ejecutar(statement, "DELETE FROM OFERTA WHERE oferta_ = :oferta_",
                            [this](db::Statement& s) { s.ParamByName("oferta_").SetInteger(OFERTA_); });
  Nuevo = Modificado = false;
  Cargado = true;
  return rows;
}

int TOferta::DeleteDetalle(db::Statement& statement) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  const int rows = Ejecutar(statement, "DELETE FROM OFERTADETALLE WHERE OFERTA_ = :OFERTA_",
                            [this](db::Statement& s) { s.ParamByName("OFERTA_").SetInteger(OFERTA_); });
  Nuevo = Modificado = false;
  Cargado = true;
  return rows;
}

void TOferta::InsertDetalle(db::Statement& statement) {
  const auto comunes = [this](db::Statement& s) {
    s.ParamByName("OFERTA_").SetInteger(OFERTA_);
    s.ParamByName("TIPO").SetString(Tipo());
    s.ParamByName("TIPO_").SetInteger(TIPO_);
  };
  // An offer that names nothing still gets one row with the three codes null. SelectDetalle needs
  // it, because it loads the time bands when it finds at least one detail row.
  if (SubFamilias.empty() && Articulos.empty() && Marcas.empty())
    Ejecutar(statement,
             "INSERT INTO OFERTADETALLE (OFERTA_, TIPO, SUBFAMILIA, ARTICULO, MARCA_, TIPO_) "
             "VALUES (:OFERTA_, :TIPO, NULL, NULL, NULL, :TIPO_)",
             comunes);
  // Writes one entry. Each SQL text below fills one of the three code columns and leaves the other
  // two null, so a detail row never mixes an article with a brand or subfamily.
  const auto fila = [&](const char* sql, const char* parametro, const std::string& codigo,
                        const TObjetoGestion& entrada, double incOfer) {
    Ejecutar(statement, sql, [&](db::Statement& s) {
      comunes(s);
      s.ParamByName(parametro).SetString(codigo);
      s.ParamByName("APLICADTO").SetInteger(entrada.DatoAuxiliar > 0 ? 1 : 0);
      s.ParamByName("INCOFER").SetDouble(incOfer);
    });
  };
  for (const auto& e : SubFamilias)
    fila("INSERT INTO OFERTADETALLE (OFERTA_, TIPO, SUBFAMILIA, ARTICULO, MARCA_, TIPO_, APLICADTO, INCOFER) "
         "VALUES (:OFERTA_, :TIPO, :SUBFAMILIA, NULL, NULL, :TIPO_, :APLICADTO, :INCOFER)",
         "SUBFAMILIA", e->SUBFAMILIA_, *e, e->IncPrecio);
  for (const auto& e : Marcas)
    fila("INSERT INTO OFERTADETALLE (OFERTA_, TIPO, SUBFAMILIA, ARTICULO, MARCA_, TIPO_, APLICADTO, INCOFER) "
         "VALUES (:OFERTA_, :TIPO, NULL, NULL, :MARCA_, :TIPO_, :APLICADTO, :INCOFER)",
         "MARCA_", e->MARCA_, *e, e->IncPrecio);
  for (const auto& e : Articulos)
    fila("INSERT INTO OFERTADETALLE (OFERTA_, TIPO, SUBFAMILIA, ARTICULO, MARCA_, TIPO_, APLICADTO, INCOFER) "
         "VALUES (:OFERTA_, :TIPO, NULL, :ARTICULO, NULL, :TIPO_, :APLICADTO, :INCOFER)",
         "ARTICULO", e->articulo_, *e, e->IncPrecio);
}

// Changes the stored row alone; the ENVIADA field of this object keeps its value.
int TOferta::SetEnviada(db::Statement& statement, bool enviada) {
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (sent)
  return Ejecutar(statement, "UPDATE OFERTA SET ENVIADA=:ENVIADA\nWHERE OFERTA_=:OFERTA_", [&](db::Statement& s) {
    s.ParamByName("OFERTA_").SetInteger(OFERTA_);
    s.ParamByName("ENVIADA").SetString(enviada ? "S" : "N");
  });
}

TArticulo* TOferta::GetArticulo(const std::string& codigo) const {
  // The explicit type lets the compiler choose among the overloads of CodigoDe.
  return Buscar<TArticulo>(Articulos, codigo, CodigoDe);
}
TSubFamilia* TOferta::GetSubFamilia(const std::string& codigo) const {
  return Buscar<TSubFamilia>(SubFamilias, codigo, CodigoDe);
}
TMarca* TOferta::GetMarca(const std::string& codigo) const { return Buscar<TMarca>(Marcas, codigo, CodigoDe); }

TArticulo& TOferta::AddArticulo(const std::string& codigo, const std::string& nombre, int aplicaDto,
                                double incOfer) {
  return Anadir(Articulos, codigo, nombre, aplicaDto, incOfer);
}
TSubFamilia& TOferta::AddSubFamilia(const std::string& codigo, const std::string& nombre, int aplicaDto,
                                    double incOfer) {
  return Anadir(SubFamilias, codigo, nombre, aplicaDto, incOfer);
}
TMarca& TOferta::AddMarca(const std::string& codigo, const std::string& nombre, int aplicaDto, double incOfer) {
  return Anadir(Marcas, codigo, nombre, aplicaDto, incOfer);
}

void TOferta::CopiarDetalle(const TOferta& otra) {
  // Without this, copying onto itself would empty the lists before reading them.
  if (&otra == this) return;
  ClearSubFamilias();
  ClearArticulos();
  ClearMarcas();
  // Entries are made anew through the Add methods, so they carry code, name, discount mark and
  // offer price, and nothing else of the source's objects.
  for (const auto& e : otra.SubFamilias) AddSubFamilia(e->SUBFAMILIA_, e->NOMBRE, e->DatoAuxiliar, e->IncPrecio);
  for (const auto& e : otra.Articulos) AddArticulo(e->articulo_, e->nombre, e->DatoAuxiliar, e->IncPrecio);
  for (const auto& e : otra.Marcas) AddMarca(e->MARCA_, e->MARCA, e->DatoAuxiliar, e->IncPrecio);
  Horario = otra.Horario;
  DiasSemana = otra.DiasSemana;
}

bool TOferta::EnHorario(TDateTime momento) const {
  // No time bands means no restriction: the offer holds at any hour.
  if (Horario.empty()) return true;
  // Compared in whole milliseconds of the day: a moment built from a date and a time of day
  // differs from the same time alone in the last bits of the double.
  const auto ms = [](TDateTime d) {
    const TDateTime::Parts p = d.Decode();
    return ((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  };
  const int t = ms(momento);
  for (const THorarioOferta& h : Horario)
    if (ms(h.DESDE) <= t && t <= ms(h.HASTA)) return true;
  return false;
}

std::string TOferta::GetDiasSemana() const {
  std::string out;
  for (bool d : DiasSemana) out += d ? '1' : '0';
  return out;
}

void TOferta::SetDiasSemana(const std::string& dias) {
  // A short text changes just the first days and leaves the rest as they were; extra characters
  // are ignored. Any character other than '1' switches the day off.
  for (size_t i = 0; i < dias.size() && i < DiasSemana.size(); ++i) DiasSemana[i] = dias[i] == '1';
}

// Appends to the list without emptying it; SelectDetalle clears it beforehand. Without that, a
// second load would double the bands.
int TOferta::LoadHorario(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT *");
  query.AddSql("FROM OFERTAHORARIO");
  query.AddSql("WHERE oferta_ = :OFERTA_");
  query.AddSql("ORDER BY DESDE,HASTA");
  query.ParamByName("OFERTA_").SetInteger(OFERTA_);
  query.Open();
  const int count = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next())
    Horario.push_back({query.FieldByName("DESDE").AsDateTime(), query.FieldByName("HASTA").AsDateTime()});
  query.Close();
  return count;
}

void TOferta::InsertHorario(db::Statement& statement) {
  for (const THorarioOferta& h : Horario)
    Ejecutar(statement, "INSERT INTO OFERTAHORARIO (OFERTA_, DESDE, HASTA) VALUES (:OFERTA_, :DESDE, :HASTA)",
             [&](db::Statement& s) {
               s.ParamByName("OFERTA_").SetInteger(OFERTA_);
               // The date is dropped so that the band holds a bare time of day.
               s.ParamByName("DESDE").SetDateTime(h.DESDE.TimePart());
               s.ParamByName("HASTA").SetDateTime(h.HASTA.TimePart());
             });
}

void TOferta::DeleteHorario(db::Statement& statement) {
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  Ejecutar(statement, "DELETE FROM OFERTAHORARIO WHERE OFERTA_ = :OFERTA_",
           [this](db::Statement& s) { s.ParamByName("OFERTA_").SetInteger(OFERTA_); });
}

// Stops at the first table with a line that refers to this offer. Update uses the answer to choose
// between changing the rows in place and writing them anew.
bool TOferta::EstaAplicada(db::Query& query) {
  for (const char* tabla : kTablasLinea) {
    if (!TablaExiste(query, tabla)) continue;
    query.Close();
    // The table's name is one of the constants above, never outside input.
    query.SetSql(std::string("SELECT COUNT(*) AS VECES_APLICADA FROM ") + tabla + " WHERE OFERTA_=:OFERTA_");
    query.ParamByName("OFERTA_").SetInteger(OFERTA_);
    query.Open();
    const bool aplicada = query.RecordCount() > 0 && query.FieldByName("VECES_APLICADA").AsInteger() > 0;
    query.Close();
    if (aplicada) return true;
  }
  return false;
}

// Searches by article, then brand, then subfamily, each against the same kind of entry in other
// offers. An article and the subfamily it belongs to are therefore not seen as a clash, and an
// offer with no entries never conflicts.
bool TOferta::EntraEnConflicto(db::Query& query) {
  struct Pasada {
    const char* condicion;
    const char* parametro;
    std::vector<std::string> codigos;
  };
  Pasada pasadas[] = {{"AND D.ARTICULO=:ARTICULO_", "ARTICULO_", {}},
                      {"AND D.MARCA_=:MARCA_", "MARCA_", {}},
                      {"AND D.SUBFAMILIA=:SUBFAMILIA", "SUBFAMILIA", {}}};
  for (const auto& e : Articulos) pasadas[0].codigos.push_back(e->articulo_);
  for (const auto& e : Marcas) pasadas[1].codigos.push_back(e->MARCA_);
  for (const auto& e : SubFamilias) pasadas[2].codigos.push_back(e->SUBFAMILIA_);
  for (const Pasada& p : pasadas) {
    if (p.codigos.empty()) continue;
    query.Close();
    query.ClearSql();
    // One statement covers the three kinds, so offers of different kinds can clash too. It is
    // built once per group and run again for each code.
    for (const char* tabla : kTablasTipo) {
      if (tabla != kTablasTipo[0]) query.AddSql("UNION");
      query.AddSql(std::string("SELECT O.OFERTA_ FROM ") + tabla +
                   " O JOIN OFERTADETALLE D ON D.OFERTA_=O.OFERTA_ AND D.TIPO_=O.TIPO_ ");
      // The offer's own code is excluded, or an update would collide with its stored self. For an
      // offer from the 10th to the 20th, one from the 5th to the 15th meets the first date
      // condition, one from the 12th to the 30th the second, and one from the 21st to the 25th
      // neither.
      query.AddSql(
          "WHERE O.OFERTA_<>:OFERTA_ AND ((O.FECHAINI<:INICIO AND O.FECHAFIN>:INICIO) OR "
          "(O.FECHAINI>=:INICIO AND O.FECHAINI<=:FIN)) ");
      query.AddSql(p.condicion);
    }
    for (const std::string& codigo : p.codigos) {
      query.Close();
      query.ParamByName("OFERTA_").SetInteger(OFERTA_);
      query.ParamByName("INICIO").SetDateTime(FECHAINI.DatePart());
      query.ParamByName("FIN").SetDateTime(FECHAFIN.DatePart());
      query.ParamByName(p.parametro).SetString(codigo);
      if (!query.Prepared()) query.Prepare();
      query.Open();
      const bool conflicto = query.RecordCount() > 0;
      query.Close();
      if (conflicto) return true;
    }
  }
  return false;
}

// Replaces the three lists and the time bands with what is stored. The count is of detail rows, so
// it is 1 for the row without codes that InsertDetalle writes when nothing is listed.
int TOferta::SelectDetalle(db::Query& query, bool valoresXY) {
  ClearSubFamilias();
  ClearMarcas();
  ClearArticulos();
  ClearHorario();
  query.Close();
  query.ClearSql();
  query.AddSql(std::string("SELECT O.OFERTA_, O.TIPO, O.SUBFAMILIA, S.NOMBRE AS SUBFNOM, O.ARTICULO, A.NOMBRE AS "
                           "NOMART, O.MARCA_, M.MARCA AS NOMBRE_MARCA") +
               (valoresXY ? ", O.APLICADTO, O.INCOFER" : ""));
  // Outer joins, because the names are only for display: an entry whose article, subfamily or
  // brand no longer exists still loads, with an empty name.
  query.AddSql(
      "FROM OFERTADETALLE O LEFT OUTER JOIN SUBFAMILIA S ON O.SUBFAMILIA=S.SUBFAMILIA_ LEFT OUTER JOIN ARTICULO A "
      "ON O.ARTICULO=A.ARTICULO_ LEFT OUTER JOIN MARCA M ON M.MARCA_=O.MARCA_");
  query.AddSql("WHERE O.oferta_ = :OFERTA_");
  query.ParamByName("OFERTA_").SetInteger(OFERTA_);
  query.Open();
  const int count = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    // Just the X-for-Y kind asks for these two columns; for the others the entries get zeros.
    const int aplicaDto = valoresXY ? query.FieldByName("APLICADTO").AsInteger() : 0;
    const double incOfer = valoresXY ? query.FieldByName("INCOFER").AsDouble() : 0;
    const std::string subfamilia = query.FieldByName("SUBFAMILIA").AsString();
    const std::string articulo = query.FieldByName("ARTICULO").AsString();
    const std::string marca = query.FieldByName("MARCA_").AsString();
    if (!subfamilia.empty()) AddSubFamilia(subfamilia, query.FieldByName("SUBFNOM").AsString(), aplicaDto, incOfer);
    if (!articulo.empty()) AddArticulo(articulo, query.FieldByName("NOMART").AsString(), aplicaDto, incOfer);
    if (!marca.empty()) AddMarca(marca, query.FieldByName("NOMBRE_MARCA").AsString(), aplicaDto, incOfer);
  }
  query.Close();
  // Comes after the close because it reuses the same query.
  if (count > 0) LoadHorario(query);
  return count;
}

// A template because the definition refers to members of the concrete kind; each kind appends its
// own columns to the result. The week days are a calculated column: the text is made from
// DiasSemana when writing, and LoadFromDataSet reads it back by hand.
template <class T>
Columnas<T> TOferta::ColumnasComunes(int tipo) {
  return Columnas<T>()
      .Entero("OFERTA_", &T::OFERTA_).Clave()
      .Entero("TIPO_", &T::TIPO_).Opcional().Defecto(Variant(tipo))
      .Texto("CODIGO_PROMOCION", &T::CODIGO_PROMOCION, Nulo::Vacio).Opcional()
      .Flag("ACUMULA_POR_ART", &T::ACUMULA_POR_ART).Opcional().Defecto(Variant(true))
      .Texto("TEXTO_MAILING", &T::TEXTO_MAILING).Opcional()
      .Flag("ENVIADA", &T::ENVIADA).Opcional()
      .Flag("SINCRONIZADO", &T::SINCRONIZADO).Opcional()
      .Fecha("FECHAINI", &T::FECHAINI, Nulo::Nunca).Opcional().DefectoAhora()
      .Hora("HORAINI", &T::HORAINI).Opcional()
      .Fecha("FECHAFIN", &T::FECHAFIN, Nulo::Nunca).Opcional().DefectoAhora()
      .Hora("HORAFIN", &T::HORAFIN).Opcional().Defecto(Variant(TDateTime(kFinDia)))
      .Calculada("DIASEMANA", [](const T& o) { return Variant(o.GetDiasSemana()); });
}

// ---- the kinds' shared frame -----------------------------------------------------------------

template <class T>
void TOfertaDe<T>::Inicializar() {
  // Called by the kind's constructor, not by the base's, since it needs the kind's own members and
  // column definition.
  TIPO_ = T::kTipo;
  T::Definicion().Reiniciar(self(), false);
}

template <class T>
void TOfertaDe<T>::Clear() {
  T::Definicion().Reiniciar(self());
  // The days, the three lists, the time bands and the state flags are not among the resettable
  // columns, so they are reset one by one.
  DiasSemana.fill(true);
  ClearSubFamilias();
  ClearArticulos();
  ClearMarcas();
  ClearHorario();
  Nuevo = true;
  Modificado = Cargado = false;
}

template <class T>
bool TOfertaDe<T>::LoadFromDataSet(db::DataSet& data) {
  TIPO_ = T::kTipo;
  T::Definicion().Cargar(self(), data);
  // A calculated column has no member to be loaded into. When the data lacks it, the days stay as
  // they were.
  if (db::Field* dias = data.FindField("DIASEMANA")) SetDiasSemana(dias->AsString());
  Cargado = true;
  Nuevo = Modificado = false;
  return true;
}

// The outer join loads an offer even if its kind's row is missing. Returns 0 when there is no such
// offer; otherwise the number of detail rows or, if there are none, of rows in the main query.
template <class T>
int TOfertaDe<T>::Select(db::Query& query) {
  query.Close();
  // The kind's table is a constant of the class, never outside input.
  query.SetSql("SELECT * FROM OFERTA O LEFT OUTER JOIN " + Tabla + " K ON K.OFERTA_=O.OFERTA_ WHERE O.OFERTA_=:OFERTA_");
  query.ParamByName("OFERTA_").SetInteger(OFERTA_);
  if (!query.Prepared()) query.Prepare();
  const int filas = AbrirYCargar(query);
  if (filas == 0) return 0;
  const int detalle = SelectDetalle(query, T::kTipo == TOfertaXY::kTipo);
  return detalle > 0 ? detalle : filas;
}

template <class T>
int TOfertaDe<T>::InsertarTipo(db::Statement& statement) {
  // The kind's column list yields both the names and the parameters, while the values come from
  // Definicion. A new stored column must therefore appear in both.
  const std::string columnas = T::kColumnasTipo;
  return Ejecutar(statement, "INSERT INTO " + Tabla + " (" + columnas + ") \nVALUES (" + Parametros(columnas) + ")",
                  [this](db::Statement& s) { T::Definicion().Enlazar(self(), s); });
}

template <class T>
int TOfertaDe<T>::ActualizarTipo(db::Statement& statement) {
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  return Ejecutar(statement, "UPDATE " + Tabla + " SET " + Asignaciones(T::kColumnasTipo) + " WHERE OFERTA_=:OFERTA_",
                  [this](db::Statement& s) { T::Definicion().Enlazar(self(), s); });
}

template <class T>
int TOfertaDe<T>::Insert(db::Statement& statement) {
  // The check comes before the savepoint, so a refused offer writes nothing. The common row goes
  // first and the rows that carry its code follow.
  ComprobarConflicto(statement);
  db::Savepoint punto(statement.transaction());
  InsertarComun(statement);
  const int rows = InsertarTipo(statement);
  InsertDetalle(statement);
  // Reached only when the three writes above have succeeded.
  punto.Release();
  Nuevo = Modificado = Cargado = false;
  return rows;
}

template <class T>
int TOfertaDe<T>::Update(db::Statement& statement) {
  bool enUso = false;
  {
    // The query lives in its own block so that it is gone before the writes begin.
    db::Query query(statement.transaction());
    enUso = EstaAplicada(query);
  }
  // Checked before anything is deleted or written, so a refused offer stays as it was stored.
  ComprobarConflicto(statement);
  db::Savepoint punto(statement.transaction());
  int rows = 0;
  // An offer that sale lines refer to keeps its rows and has them updated, so those references
  // stay valid. Its detail is replaced whole, as are its time bands inside ActualizarComun.
  if (enUso) {
    ActualizarComun(statement);
    rows = ActualizarTipo(statement);
    DeleteDetalle(statement);
    InsertDetalle(statement);
  } else {
    // The qualified name calls the base's delete directly, even if a kind overrides Delete.
    TOferta::Delete(statement);
    InsertarComun(statement);
    rows = InsertarTipo(statement);
    InsertDetalle(statement);
  }
  punto.Release();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

// The column definition copies the stored fields; CopiarDetalle adds the lists, the time bands and
// the week days, which are not plain columns.
template <class T>
T& TOfertaDe<T>::Assign(const T& otra) {
  T::Definicion().Copiar(self(), otra);
  CopiarDetalle(otra);
  return self();
}

// The template's bodies are in this source file, so the kinds must be instantiated here for other
// sources to link. A new kind needs its own line.
template class TOfertaDe<TOfertaDto>;
template class TOfertaDe<TOfertaVol>;
template class TOfertaDe<TOfertaXY>;

// ---- the kinds -----------------------------------------------------------------------------------

TOfertaDto::TOfertaDto() {
  Tabla = "OFERTA_DTO";
  NombreEntidad = "Oferta Descuento";
  CodigoEntidad = "OFEDTO";
  // Runs last because it works from the kind's definition, after the names are set.
  Inicializar();
}

const Columnas<TOfertaDto>& TOfertaDto::Definicion() {
  static const Columnas<TOfertaDto> c = ColumnasComunes<TOfertaDto>(kTipo)
                                            .Numero("DTO", &TOfertaDto::DTO).Opcional()
                                            .Numero("PRECIO", &TOfertaDto::PRECIO).Opcional();
  return c;
}

TOfertaVol::TOfertaVol() {
  Tabla = "OFERTA_VOL";
  NombreEntidad = "Oferta Volumen";
  CodigoEntidad = "OFEVOL";
  Inicializar();
}

const Columnas<TOfertaVol>& TOfertaVol::Definicion() {
  // The volume range sits beside the discount and price it grants; all four are optional when
  // loading.
  static const Columnas<TOfertaVol> c = ColumnasComunes<TOfertaVol>(kTipo)
                                            .Numero("VOLVENTAMIN", &TOfertaVol::VOLVENTAMIN).Opcional()
                                            .Numero("VOLVENTAMAX", &TOfertaVol::VOLVENTAMAX).Opcional()
                                            .Numero("DTO", &TOfertaVol::DTO).Opcional()
                                            .Numero("PRECIO", &TOfertaVol::PRECIO).Opcional();
  return c;
}

TOfertaXY::TOfertaXY() {
  Tabla = "OFERTA_XY";
  NombreEntidad = "Oferta X por Y";
  CodigoEntidad = "OFEXY";
  Inicializar();
}

const Columnas<TOfertaXY>& TOfertaXY::Definicion() {
  static const Columnas<TOfertaXY> c = ColumnasComunes<TOfertaXY>(kTipo)
                                           .Entero("X", &TOfertaXY::X).Opcional()
                                           .Entero("Y", &TOfertaXY::Y).Opcional()
                                           .Logico("TIPO2X1DTOARTCHECKED", &TOfertaXY::TIPO2X1DTOARTCHECKED).Opcional();
  return c;
}

bool TOfertaXY::LoadFromDataSet(db::DataSet& data) {
  TOfertaDe<TOfertaXY>::LoadFromDataSet(data);
  // The flag wins over the stored numbers: a row marked this way is a 2 for 1 whatever its X and Y
  // columns hold.
  if (TIPO2X1DTOARTCHECKED) {
    X = 2;
    Y = 1;
  }
  return true;
}

namespace {
// A null entry means the code is not in the offer. With soloReducidas, being listed is not enough:
// the entry must also carry the discount mark.
template <class E>
bool ContieneXY(const E* entrada, bool soloReducidas) {
  return entrada && (!soloReducidas || entrada->DatoAuxiliar > 0);
}
}  // namespace

// Looks at the articles named one by one. An article covered through its subfamily or brand is
// found by the two methods below, with those codes.
bool TOfertaXY::ContieneArticulo(const std::string& codigo, bool soloReducidas) const {
  return ContieneXY(GetArticulo(codigo), soloReducidas);
}
bool TOfertaXY::ContieneSubFamilia(const std::string& codigo, bool soloReducidas) const {
  return ContieneXY(GetSubFamilia(codigo), soloReducidas);
}
bool TOfertaXY::ContieneMarca(const std::string& codigo, bool soloReducidas) const {
  return ContieneXY(GetMarca(codigo), soloReducidas);
}

double TOfertaXY::GetUnidadesGratis(double cantidad) const {
  if (!Activa()) return 0;
  // Complete groups of X each give X − Y free units: 7 units in a 3 for 2 make 2 groups and 2 free
  // units. Truncating towards zero treats a return alike, −7 giving −2, where rounding down would
  // give −3.
  return std::trunc(cantidad / X) * (X - Y);
}
