/*
 * Moves one table or bar place between memory and its LOCALIZADOR row, and finds the next free
 * code for a new one. Select builds a query joined with the room and LoadFromDataSet copies the
 * row into the fields; Enlazar binds what Insert and Update have in common, and each of those adds
 * position and room itself. The room is a borrowed object: LoadFromDataSet writes to it and
 * GetNextCode looks through its locators. TIPO must be set before asking for a code, and Salon too
 * if locators not yet stored are to count.
 */
#include "tills/localizador.h"

#include <set>

#include "foundation/excepciones.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "tills/salon.h"

TLocalizador::TLocalizador() {
  Tabla = "LOCALIZADOR";
  CamposClave = "LOCALIZADOR_";
  // GetNextCode checks its result against this length, and its SQL has the same 3 written out, so
  // the two change together.
  LongitudCodigo = 3;
  NombreEntidad = "Localizador";
  CodigoEntidad = "LOCAL";
}

TLocalizador::~TLocalizador() = default;

TFuenteConfig TLocalizador::FuenteDefecto() {
  TFuenteConfig f;
  f.Name = "Tahoma";
  f.Color = kClWindowText;
  f.Size = 8;
  f.Style = 0;
  return f;
}

void TLocalizador::Clear() {
  DESCLOC.clear();
  TARIFA = "1";
  NCOMENSALES = 0;
  PIXELS_LEFT = PIXELS_TOP = PIXELS_WIDTH = PIXELS_HEIGHT = 0;
  CODIMAGEN_ = 0;
  Fuente = FuenteDefecto();
  Imagen.clear();
  LOCVISIBLE = true;
  LOCANGLE = 0;
  // Only the pointer is dropped; the room object lives on with its owner.
  Salon = nullptr;
  Nuevo = true;
  Modificado = Cargado = false;
}

void TLocalizador::Assign(const TLocalizador& other) {
  // Without this guard a self-assignment would turn an empty description into the code, because
  // DESCLOC takes GetNombre below.
  if (&other == this) return;
  LOCALIZADOR_ = other.LOCALIZADOR_;
  CODIMAGEN_ = other.CODIMAGEN_;
  TIPO = other.TIPO;
  // A source with code M05 and no description gives this copy the description M05; if the copy's
  // code changes later, GetNombre still answers M05.
  DESCLOC = other.GetNombre();
  TARIFA = other.TARIFA;
  NCOMENSALES = other.NCOMENSALES;
  PIXELS_LEFT = other.PIXELS_LEFT;
  PIXELS_TOP = other.PIXELS_TOP;
  PIXELS_WIDTH = other.PIXELS_WIDTH;
  PIXELS_HEIGHT = other.PIXELS_HEIGHT;
  Fuente = other.Fuente;
  Salon = other.Salon;
  LOCVISIBLE = other.LOCVISIBLE;
  LOCANGLE = other.LOCANGLE;
  Imagen = other.Imagen;
}

bool TLocalizador::LoadFromDataSet(db::DataSet& data) {
  LOCALIZADOR_ = data.FieldByName("localizador_").AsString();
  // FindField tolerates a query without this alias; the picture code then keeps its earlier value.
  if (db::Field* f = data.FindField("IMAGENLOC")) CODIMAGEN_ = f->AsInteger();
  TIPO = data.FieldByName("tipo").AsString();
  DESCLOC = data.FieldByName("DESCLOC").AsString();
  TARIFA = data.FieldByName("tarifa").AsString();
  NCOMENSALES = data.FieldByName("ncomensales").AsInteger();
  PIXELS_LEFT = data.FieldByName("pixels_left").AsInteger();
  PIXELS_TOP = data.FieldByName("pixels_top").AsInteger();
  PIXELS_WIDTH = data.FieldByName("PIXELS_WIDTH").AsInteger();
  PIXELS_HEIGHT = data.FieldByName("PIXELS_HEIGHT").AsInteger();
  Fuente.Name = data.FieldByName("font_name").AsString();
  Fuente.Color = data.FieldByName("font_color").AsInteger();
  Fuente.Size = data.FieldByName("font_size").AsInteger();
  Fuente.Style = TConfigFile::IntToFontStyles(data.FieldByName("font_style").AsInteger());
  LOCVISIBLE = data.FieldByName("LOCVISIBLE").AsInteger() != 0;
  LOCANGLE = static_cast<int16_t>(data.FieldByName("LOCANGLE").AsInteger());
  // The values go into the shared room object, so other holders of that room see them too. Without
  // a room the row's room number is kept nowhere in the locator, and a later Update stores NULL
  // for it: set Salon before loading a locator that will be saved again.
  if (Salon) {
    Salon->SALON_ = data.FieldByName("salon").AsInteger();
    Salon->NOMBRE = data.FieldByName("NOMBRESALON").AsString();
    Salon->CODIMAGEN_ = data.FieldByName("IMAGENSALON").AsInteger();
  }
  Cargado = true;
  Nuevo = Modificado = false;
  return true;
}

bool TLocalizador::Exists(db::Query& query) {
  query.Close();
  query.SetSql("SELECT * FROM LOCALIZADOR WHERE localizador_ = :localizador_");
  query.ParamByName("localizador_").SetString(LOCALIZADOR_);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  // The count is taken before Close gives up the result.
  const int count = query.RecordCount();
  query.Close();
  return count > 0;
}

int TLocalizador::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  // Locator and room both have a CODIMAGEN_ column, so they are renamed IMAGENLOC and IMAGENSALON,
  // the names LoadFromDataSet asks for. It does not read the picture bytes that come along as
  // imagen.
  query.AddSql(
      "SELECT L.LOCALIZADOR_, L.CODIMAGEN_ AS IMAGENLOC, L.TIPO, L.SALON, L.TARIFA,\t"
      "L.NCOMENSALES, L.PIXELS_LEFT, L.PIXELS_TOP, L.PIXELS_WIDTH, L.PIXELS_HEIGHT, ");
  query.AddSql(
      "L.DESCLOC, L.FONT_NAME, L.FONT_COLOR, L.FONT_SIZE, L.FONT_STYLE, L.LOCVISIBLE, L.LOCANGLE, "
      "S.NOMBRE AS NOMBRESALON, S.CODIMAGEN_ AS IMAGENSALON, i.imagen");
  // Outer joins keep a locator that has no room or no picture; an inner join would lose its row.
  query.AddSql("FROM LOCALIZADOR L LEFT OUTER JOIN SALON S ON L.SALON=S.SALON_");
  query.AddSql("LEFT OUTER JOIN IMAGENES_SALON I ON I.CODIMAGEN_=L.CODIMAGEN_");
  query.AddSql("WHERE L.LOCALIZADOR_ = :LOCALIZADOR_");
  query.SetRepeatable();
  query.ParamByName("localizador_").SetString(LOCALIZADOR_);
  return AbrirYCargar(query);
}

// Shared by Insert and Update; each binds SALON by its own rule.
void TLocalizador::Enlazar(db::Statement& statement) const {
  // The statement's text must be set before this runs, and each name bound here must appear in the
  // SQL of both callers. Position is left to them because Insert calls it left and top, Update
  // pixels_left and pixels_top.
  statement.ParamByName("CODIMAGEN_").SetInteger(CODIMAGEN_);
  statement.ParamByName("tipo").SetString(TIPO);
  // The raw description is stored rather than GetNombre, so an empty one stays empty and the name
  // goes on following the code.
  statement.ParamByName("DESCLOC").SetString(DESCLOC);
  statement.ParamByName("tarifa").SetString(TARIFA);
  statement.ParamByName("ncomensales").SetInteger(NCOMENSALES);
  statement.ParamByName("width").SetInteger(PIXELS_WIDTH);
  statement.ParamByName("height").SetInteger(PIXELS_HEIGHT);
  statement.ParamByName("font_name").SetString(Fuente.Name);
  statement.ParamByName("font_color").SetInteger(Fuente.Color);
  statement.ParamByName("font_size").SetInteger(Fuente.Size);
  // The same bit mask that LoadFromDataSet (and the terminal configuration) read back.
  statement.ParamByName("font_style").SetInteger(Fuente.Style);
  statement.ParamByName("LOCVISIBLE").SetInteger(LOCVISIBLE ? 1 : 0);
  statement.ParamByName("LOCANGLE").SetInteger(LOCANGLE);
  statement.ParamByName("localizador_").SetString(LOCALIZADOR_);
}

int TLocalizador::Insert(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "INSERT INTO LOCALIZADOR (localizador_, CODIMAGEN_, tipo, DESCLOC, salon, tarifa, ncomensales, "
      "pixels_left, pixels_top, pixels_width, pixels_height, font_name, font_color, font_size, "
      "font_style,LOCVISIBLE,LOCANGLE) ");
  statement.AddSql(
      "VALUES (UPPER(:localizador_), :CODIMAGEN_, :tipo, :DESCLOC, :salon, :tarifa, :ncomensales, "
      ":left, :top, :width, :height, :font_name, :font_color, :font_size, :font_style,:LOCVISIBLE,"
      ":LOCANGLE)");
  Enlazar(statement);
  statement.ParamByName("left").SetInteger(PIXELS_LEFT);
  statement.ParamByName("top").SetInteger(PIXELS_TOP);
  if (Salon) statement.ParamByName("salon").SetInteger(Salon->SALON_);
  else statement.ParamByName("salon").SetNull();
  return EjecutarInsert(statement);
}

int TLocalizador::Update(db::Statement& statement) {
  statement.Close();
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  statement.SetSql(
      "UPDATE LOCALIZADOR SET tipo = :tipo, CODIMAGEN_=:CODIMAGEN_, DESCLOC=:DESCLOC, salon = :salon, "
      "tarifa = :tarifa, ncomensales = :ncomensales, pixels_left = :pixels_left, pixels_top = "
      ":pixels_top, pixels_width=:width, pixels_height=:height, font_name=:font_name, "
      "font_color=:font_color, font_size=:font_size, font_style=:font_style,LOCVISIBLE=:LOCVISIBLE,"
      "LOCANGLE=:LOCANGLE WHERE localizador_ = :localizador_");
  Enlazar(statement);
  statement.ParamByName("pixels_left").SetInteger(PIXELS_LEFT);
  statement.ParamByName("pixels_top").SetInteger(PIXELS_TOP);
  // A held room numbered 0 or less is stored as NULL here, while Insert binds the number of
  // whatever room is held.
  if (Salon && Salon->SALON_ > 0) statement.ParamByName("salon").SetInteger(Salon->SALON_);
  else statement.ParamByName("salon").SetNull();
  return EjecutarUpdate(statement);
}

int TLocalizador::Delete(db::Statement& statement) {
  statement.Close();
  // puerta-segura: a delete by key of master data: it puts back nothing a copy loaded
  statement.SetSql("DELETE FROM LOCALIZADOR WHERE localizador_ = :localizador_");
  statement.ParamByName("localizador_").SetString(LOCALIZADOR_);
  const int rows = EjecutarInsert(statement);
  Cargado = true;
  return rows;
}

bool TLocalizador::UsadoEnSalon(const std::string& codigo) const {
  // With no room nothing counts as used; null entries in the room's list are skipped below.
  if (!Salon) return false;
  for (const auto& l : Salon->Localizadores)
    if (l && l->LOCALIZADOR_ == codigo) return true;
  return false;
}

Variant TLocalizador::GetNextCode(db::Query& query) {
  if (ModoNumeracion == 1) return TObjetoGestion::GetNextCode(query);
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT LOCALIZADOR_");
  query.AddSql("FROM LOCALIZADOR");
  // Only codes of three characters ending in two digits are fetched. M07 counts; M1 or MES can
  // never equal a generated code and are left out.
  query.AddSql(
      "WHERE LOCALIZADOR_ LIKE :CODPREFIXLIKE AND STRLEN(LOCALIZADOR_)=3 AND "
      "SUBSTR(LOCALIZADOR_,2,2) SIMILAR TO '[0-9]*'");
  query.AddSql("ORDER BY LOCALIZADOR_ ASC");
  std::string prefijo;
  if (TIPO == "BARRA") prefijo = "B";
  else if (TIPO == "MESA") prefijo = "M";
  // Kinds other than BARRA and MESA have no prefix. A NULL pattern matches no row, and the answer
  // is an empty text.
  if (prefijo.empty()) {
    query.ParamByName("CODPREFIXLIKE").SetNull();
    query.Open();
    query.Close();
    return Variant(std::string());
  }
  query.ParamByName("CODPREFIXLIKE").SetString(prefijo + "%");
  if (!query.Prepared()) query.Prepare();
  query.Open();

  // Every stored code of the kind and every code of the room's locators in memory is taken;
  // the answer is the lowest number free in both.
  std::set<std::string> tomados;
  if (query.RecordCount() > 0)
    for (query.First(); !query.Eof(); query.Next())
      tomados.insert(query.FieldByName("LOCALIZADOR_").AsString());
  int n = 1;
  // Captures by reference, so each call follows the current n: 7 gives M07, 12 gives M12.
  auto candidato = [&] { return prefijo + PadLeftZeros(std::to_string(n), 2); };
  std::string codigo = candidato();
  // With M01, M02 and M04 stored and M03 only in the room in memory, n passes 1 to 4 and the
  // answer is M05. Counting starts at 1, so M00 is never offered.
  while (tomados.count(codigo) || UsadoEnSalon(codigo)) {
    ++n;
    codigo = candidato();
  }
  query.Close();
  // When 01 to 99 are all taken n reaches 100, and M100 has four characters against the three
  // allowed.
  if (Utf8Length(codigo) > LongitudCodigo)
    throw ELocalizadorException("No quedan códigos libres para " + TIPO + ": " + codigo +
                                " no cabe en " + std::to_string(LongitudCodigo) + " caracteres");
  return Variant(codigo);
}
