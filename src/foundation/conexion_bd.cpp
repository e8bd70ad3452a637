/*
 * Moves one CONEXIONBD row between the database and the object. LoadFromDataSet fills the members
 * from the current record, BindCommon puts them into the parameters that Insert and Update share,
 * and the three state flags are reset after each of these. The path goes through LimpiarPath both
 * when it is stored and when it is read, so the text bound to PATH and the attach string are built
 * from the cleaned form.
 */
#include "foundation/conexion_bd.h"

#include "foundation/custom_graph_utils.h"
#include "platform/db/query.h"
#include "platform/text.h"

TConexionBD::TConexionBD() {
  Tabla = "CONEXIONBD";
  CamposClave = "ID";
  NombreEntidad = "Conexión BD";
  CodigoSecuencial = true;
}

// Quotes go in a first pass because one standing between two backslashes would hide the pair:
// C:\"\db first becomes C:\\db and then C:\db.
std::string TConexionBD::LimpiarPath(const std::string& path) {
  std::string noQuotes;
  noQuotes.reserve(path.size());
  for (char c : path)
    if (c != '"') noQuotes += c;
  std::string out;
  out.reserve(noQuotes.size());
  for (size_t i = 0; i < noQuotes.size(); ++i) {
    out += noQuotes[i];
    if (noQuotes[i] == '\\' && i + 1 < noQuotes.size() && noQuotes[i + 1] == '\\') ++i;
  }
  return out;
}

void TConexionBD::Clear() {
  Id = 0;
  Descripcion.clear();
  IP = "127.0.0.1";
  Port = 3050;
  SetPath("");
  PrefijoCfg = 0;
}

bool TConexionBD::LoadFromDataSet(db::DataSet& data) {
  Id = data.FieldByName("ID").AsInteger();
  Descripcion = data.FieldByName("DESCRIPCION").AsString();
  IP = data.FieldByName("IP").AsString();
  Port = data.FieldByName("PORT").AsInteger();
  SetPath(data.FieldByName("PATH").AsString());
  PrefijoCfg = data.FieldByName("PREFIJOCFG").AsInteger();
  // FindField lets the query leave the logo column out, while the other columns are asked for by
  // FieldByName.
  if (db::Field* logo = data.FindField("LOGOEMPRESA"); logo && !logo->IsNull()) {
    // A logo that cannot be read leaves the one held; the connection itself is still usable.
    try {
      LogoEmpresa = LoadPictureFromStream(logo->AsString());
    } catch (const PictureError&) {
    }
  }
  Orden = data.FieldByName("ORDEN").AsInteger();
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return true;
}

namespace {

// ORDEN is missing here because the UPDATE text has no such parameter; Insert binds it itself. ID
// serves as a value in the INSERT and as the row key in the UPDATE.
void BindCommon(db::SqlCommand& s, const TConexionBD& c) {
  s.ParamByName("ID").SetInteger(c.Id);
  s.ParamByName("DESCRIPCION").SetString(c.Descripcion);
  s.ParamByName("IP").SetString(c.IP);
  s.ParamByName("PORT").SetInteger(c.Port);
  s.ParamByName("PATH").SetString(c.GetPath());
  s.ParamByName("PREFIJOCFG").SetInteger(c.PrefijoCfg);
  if (c.LogoEmpresa.Empty()) {
    s.ParamByName("LOGOEMPRESA").SetNull();
  } else {
    s.ParamByName("LOGOEMPRESA").SetBlob(c.LogoEmpresa.Encode());
  }
}

}  // namespace

int TConexionBD::Insert(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql("INSERT INTO CONEXIONBD ");
  statement.AddSql(" (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, LOGOEMPRESA, ORDEN)");
  statement.AddSql(" VALUES (:ID, :DESCRIPCION, :IP, :PORT, :PATH, :PREFIJOCFG, :LOGOEMPRESA, :ORDEN)");
  BindCommon(statement, *this);
  statement.ParamByName("ORDEN").SetInteger(Orden);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  Cargado = false;
  Nuevo = false;
  Modificado = false;
  return rows;
}

int TConexionBD::Update(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "UPDATE CONEXIONBD SET DESCRIPCION=:DESCRIPCION, IP=:IP, PORT=:PORT, PATH=:PATH, PREFIJOCFG=:PREFIJOCFG, "
      "LOGOEMPRESA=:LOGOEMPRESA WHERE ID = :ID");
  BindCommon(statement, *this);
  if (!statement.Prepared()) statement.Prepare();
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return rows;
}

std::string TConexionBD::GetNombreConexion() const {
  // Trimming comes first so that an address made of blanks counts as empty and gives the path
  // alone.
  return NombreConexionBD(std::string(text::Trim(IP, text::Blanks::SpaceTab)), Port, GetPath());
}

std::string NombreConexionBD(const std::string& ip, int port, const std::string& path) {
  if (ip == "0.0.0.0" || ip.empty()) return path;
  // For example "srv", 3050 and "/db/a.fdb" give "srv/3050:/db/a.fdb".
  return ip + "/" + std::to_string(port) + ":" + path;
}
