/*
 * Loads, stores, finds and copies the settings of a kitchen monitor. Definicion lists the columns
 * and supplies the SQL, while the fonts and the narrowing to 16 bits are handled by hand around
 * it. Insert and Update each set their own SQL and then share Guardar, which binds and executes.
 * LoadFromDataSet relies on Clear having put the default fonts in place first.
 */
#include "tills/monitor_cocina.h"

#include "foundation/columnas.h"
#include "platform/db/query.h"

// Valid indexes are 0 to 3. Modo is loaded without a range check, so test it before using it as an
// index here.
const char* const NombresModoMonitor[4] = {"Modo Restaurante", "Modo Fastfood",
                                           "Modo Comanda sin Orden", "Modo Comanda con Orden"};

// The two fonts are read and bound by hand because an empty name means the default font.
const Columnas<TMonitorCocina>& TMonitorCocina::Definicion() {
  // Built once, on the first call, and shared by all monitors. The font columns cover name, colour
  // and size only; Estilo has no column, so a font style is not stored.
  static const Columnas<TMonitorCocina> c =
      Columnas<TMonitorCocina>()
          .Texto("CODMON_", &TMonitorCocina::Codigo).Clave()
          .Texto("DESCMON", &TMonitorCocina::Nombre).Descripcion()
          .Entero("MODO", &TMonitorCocina::Modo)
          .Entero("ANCHOCOMANDA", &TMonitorCocina::AnchoComanda)
          .Entero("TIPOAVISO", &TMonitorCocina::TipoAviso)
          .Texto("PATHSONIDOAVISO", &TMonitorCocina::PathSonidoAviso)
          .Texto("TEXTOTTSAVISO", &TMonitorCocina::TextoTtsAviso)
          .Entero("MAXTIEMPOPREPARACION", &TMonitorCocina::MaxTiempoPreparacion)
          .Entero("IDXVOICE", &TMonitorCocina::IdxVoice)
          .Entero("ULTHORAFINAL", &TMonitorCocina::UltHoraFinal)
          .Entero("SALON_", &TMonitorCocina::Salon, Nulo::NoPositivo)
          .Propia("HEADERFONTNAME").Propia("HEADERFONTCOLOR").Propia("HEADERFONTSIZE")
          .Propia("CONTENTFONTNAME").Propia("CONTENTFONTCOLOR").Propia("CONTENTFONTSIZE");
  return c;
}

TMonitorCocina::TMonitorCocina() {
  Tabla = "MONITORCOCINA";
  CamposClave = "CODMON_";
  LongitudCodigo = 8;
  NombreEntidad = "Monitor Cocina";
  CodigoEntidad = "MONCOC";
  TablaArticulos = "ARTMONITOR";
  // During construction this runs the class's own Clear. Order width, preparation time and voice
  // index keep their member initialisers, for instance the width of 270.
  Clear();
}

TMonitorCocina::~TMonitorCocina() = default;

void TMonitorCocina::Clear() {
  Modo = 0;
  TipoAviso = 1;
  PathSonidoAviso.clear();
  TextoTtsAviso.clear();
  UltHoraFinal = 4;
  HeaderFont.Reset();
  ContentFont.Reset();
  Salon = 0;
  TDispositivoSalida::Clear();
}

namespace {

// Keeps the low 16 bits: 270 stays 270, but 40000 becomes -25536.
int16_t Corto(int v) { return static_cast<int16_t>(v); }

void LeerFuente(db::DataSet& data, const char* prefijo, TMonitorCocina::Fuente& f) {
  const std::string p = prefijo;
  const std::string nombre = data.FieldByName(p + "FONTNAME").AsString();
  // Returning here leaves the font as the caller prepared it, which is why LoadFromDataSet calls
  // Clear beforehand.
  if (nombre.empty()) return;
  f.Nombre = nombre;
  // Read as 64 bits and then cut to 32, so a colour held as 4278190088 and one held as -16777208
  // give the same bits, 0xFF000008.
  f.Color = static_cast<int32_t>(data.FieldByName(p + "FONTCOLOR").AsInt64());
  f.Tamano = data.FieldByName(p + "FONTSIZE").AsInteger();
  f.Estilo = 0;
}

void EnlazarFuente(db::Statement& s, const char* prefijo, const TMonitorCocina::Fuente& f) {
  const std::string p = prefijo;
  s.ParamByName(p + "FONTNAME").SetString(f.Nombre);
  s.ParamByName(p + "FONTCOLOR").SetInteger(f.Color);
  s.ParamByName(p + "FONTSIZE").SetInteger(Corto(f.Tamano));
}

}  // namespace

bool TMonitorCocina::LoadFromDataSet(db::DataSet& data) {
  // Must come first: it restores the default fonts and marks the row as new, and the lines below
  // then override both.
  Clear();
  Definicion().Cargar(*this, data);
  Modo = Corto(Modo);
  AnchoComanda = Corto(AnchoComanda);
  TipoAviso = Corto(TipoAviso);
  // A stored 0 becomes 4, while a stored 6 stays 6.
  if (UltHoraFinal < 1) UltHoraFinal = 4;
  LeerFuente(data, "HEADER", HeaderFont);
  LeerFuente(data, "CONTENT", ContentFont);
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return true;
}

void TMonitorCocina::Guardar(db::Statement& statement) {
  Definicion().Enlazar(*this, statement);
  // Runs after Enlazar because it reads each bound value back and binds it again cut to 16 bits.
  // SALON_ is not in the list and keeps the binding Enlazar gave it.
  for (const char* corto : {"MODO", "ANCHOCOMANDA", "TIPOAVISO", "MAXTIEMPOPREPARACION", "ULTHORAFINAL",
                            "IDXVOICE"}) {
    db::Param& p = statement.ParamByName(corto);
    p.SetInteger(Corto(p.value().ToInt()));
  }
  EnlazarFuente(statement, "HEADER", HeaderFont);
  EnlazarFuente(statement, "CONTENT", ContentFont);
  statement.ExecQuery();
}

// Not on TObjetoTabla (the device base is shared with the catalogue's allergens), so the
// declaration's statements are used here directly.
int TMonitorCocina::Insert(db::Statement& statement) {
  statement.Close();
  statement.SetSql(Definicion().SqlInsert(Tabla));
  Guardar(statement);
  const int rows = statement.RowsAffected();
  statement.Close();
  // Reached only if the statement ran without an exception. Unlike Update, an insert leaves the
  // monitor not counted as loaded.
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TMonitorCocina::Update(db::Statement& statement) {
  statement.Close();
  statement.SetSql(Definicion().SqlUpdate(Tabla));
  Guardar(statement);
  const int rows = statement.RowsAffected();
  statement.Close();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

bool TMonitorCocina::BuscarCodigo(db::Query& query, bool porNombre) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT CODMON_ FROM MONITORCOCINA");
  if (porNombre) {
    query.AddSql("WHERE DESCMON = :DESCMON");
    query.ParamByName("DESCMON").SetString(Nombre);
  } else {
    query.AddSql("WHERE CODMON_ = :CODMON_");
    query.ParamByName("CODMON_").SetString(Codigo);
  }
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const bool found = query.RecordCount() > 0;
  // Only Codigo is filled in, the other fields are not loaded; when nothing is found Codigo stays
  // as it was.
  if (found) {
    query.First();
    Codigo = query.FieldByName("CODMON_").AsString();
  }
  query.Close();
  return found;
}

// By hand: the maximum preparation time and the voice index stay this monitor's.
void TMonitorCocina::Assign(const TMonitorCocina& o) {
  Codigo = o.Codigo;
  Nombre = o.Nombre;
  Modo = o.Modo;
  AnchoComanda = o.AnchoComanda;
  TipoAviso = o.TipoAviso;
  PathSonidoAviso = o.PathSonidoAviso;
  TextoTtsAviso = o.TextoTtsAviso;
  UltHoraFinal = o.UltHoraFinal;
  HeaderFont = o.HeaderFont;
  ContentFont = o.ContentFont;
  Salon = o.Salon;
  // The articles held so far belonged to this monitor's former settings, so they are dropped
  // rather than mixed with the copied ones.
  ClearArticulos();
}
