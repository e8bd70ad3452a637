/*
 * Stores a pack as one PACK row plus its parts in ARTPACK, leaving the head article and the shared
 * steps to the kit base. Insert and Update both end in Guardar, which writes the pack row before
 * the parts. Select brings the pack and its parts in one joined query, while LoadComponentes reads
 * the parts alone. Exists, Select and LoadComponentes look the pack up by Codigo, so the code must
 * be set before they are called.
 */
#include "catalogue/pack.h"

#include "platform/db/query.h"
#include "platform/db/rows.h"

TPack::TPack() {
  Tabla = "PACK";
  CamposClave = "PACK_";
  LongitudCodigo = 14;
  NombreEntidad = "Pack de artículos";
  CodigoEntidad = "PACKAR";
  // Clear repeats these four presets; a change here has to be made there as well.
  PresetsCabecera("PAC", "PACK", 21, "U");
}

// The default constructor runs first, so the table, key and code length are in place before the
// copy.
TPack::TPack(const TPack& otro) : TPack() { TPack::Assign(otro); }

TPack::~TPack() = default;

void TPack::Clear() {
  Articulo->Clear();
  // Comes after Articulo->Clear(), so that the clear cannot undo the presets.
  PresetsCabecera("PAC", "PACK", 21, "U");
  ClearComponentes();
  TKit::Clear();
}

bool TPack::LoadFromDataSet(db::DataSet& d) {
  // Select names the pack's columns PPACK_ and PNOMBRE, while a plain PACK row has pack_ and
  // nombre; both kinds of row load here.
  SetCodigo(CampoOAlias(d, "ppack_", "pack_").AsString());
  SetNombre(CampoOAlias(d, "pnombre", "nombre").AsString());
  MarcarGuardado(true);
  return true;
}

bool TPack::Exists(db::Query& q) {
  q.Close();
  // Table and key column come from the object's fields, so a derived class that sets its own is
  // looked up in its own table.
  q.SetSql("SELECT " + CamposClave + " FROM " + Tabla + " WHERE " + CamposClave + " = :codigo_");
  q.ParamByName("codigo_").SetString(Codigo);
  return db::AnyRow(q);
}

// Both SQL texts use the same two parameters, so one binder serves insert and update. The result
// is what GuardarFila returns for the row; the parts are not added to it.
int TPack::Guardar(db::Statement& s, bool actualizar) {
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  const int rows = GuardarFila(s, actualizar, true,
                               actualizar ? "UPDATE PACK SET nombre = :nombre WHERE pack_ = :pack_"
                                          : "INSERT INTO PACK (pack_, nombre) VALUES (:pack_, :nombre)",
                               [this](db::SqlCommand& c) {
                                 c.ParamByName("pack_").SetString(Codigo);
                                 c.ParamByName("nombre").SetString(Nombre);
                               });
  GuardarPartes(s, actualizar, "ARTPACK", "pack_");
  return rows;
}

int TPack::Insert(db::Statement& s) { return Guardar(s, false); }
int TPack::Update(db::Statement& s) { return Guardar(s, true); }

// The outer joins keep a pack without parts in the result, as a row whose APARTICULO_ is NULL. The
// AP prefix keeps the part's own columns apart from the pack's, and each part takes its units per
// pack from APFACTOR.
int TPack::Select(db::Query& q) {
  return CargarConPartes(
      q,
      "SELECT P.PACK_ AS PPACK_, P.NOMBRE AS PNOMBRE, AP.ARTICULO_ AS APARTICULO_, AP.MAGNITUD_ AS APMAGNITUD_, "
      "AP.IVA_ AS APIVA_, AP.SUBFAMILIA_ AS APSUBFAMILIA_, AP.FAMILIA_ AS APFAMILIA_, AP.PROVEEDOR_ AS "
      "APPROVEEDOR_, AP.FACTOR AS APFACTOR, ",
      "FROM PACK P LEFT OUTER JOIN ARTPACK AP ON P.PACK_=AP.PACK_ LEFT OUTER JOIN ARTICULO A ON "
      "A.ARTICULO_=AP.ARTICULO_ LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_",
      "WHERE P.PACK_ = :pack_", [this](db::SqlCommand& c) { c.ParamByName("pack_").SetString(Codigo); },
      "APARTICULO_", [](db::DataSet& d, TArticulo& c) { c.SetFactor(d.FieldByName("APFACTOR").AsDouble()); });
}

int TPack::Delete(db::Statement& s) { return BorrarConPartes(s, "ARTPACK", "pack_"); }

int TPack::LoadComponentes(db::Query& q) {
  q.Close();
  ClearComponentes();
  q.SetSql(
      "SELECT AP.*, A.AFECTA_STOCK FROM ARTPACK AP JOIN ARTICULO A ON AP.ARTICULO_=A.ARTICULO_ "
      "WHERE PACK_ = :pack_ ORDER BY pack_, articulo_");
  q.ParamByName("pack_").SetString(Codigo);
  q.Open();
  for (q.First(); q.RecordCount() > 0 && !q.Eof(); q.Next()) AddComponenteDeFila(q);
  q.Close();
  // The result is 0 however many parts were loaded, so it cannot serve as a count.
  return 0;
}

// Reads the plain column names without falling back on aliases, so it does not fit the rows of
// Select.
void TPack::LoadCabecera(db::DataSet& d) {
  Codigo = d.FieldByName("pack_").AsString();
  Nombre = d.FieldByName("nombre").AsString();
}

TPack& TPack::Assign(const TPack& o) {
  AsignarKit(o);
  return *this;
}
