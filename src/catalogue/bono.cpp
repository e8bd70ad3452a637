/*
 * Reads and writes the definition of a bono in BONO and its parts in ARTBONO, handing the SQL that
 * is its own to the shared pack routines. Insert and Update both go through Guardar, which writes
 * the bono row before its parts. Select renames the bono's code and name to the aliases
 * LoadFromDataSet looks for first, while LoadComponentes reads the parts by a query of its own.
 * The members of a sold bono live in the same object and are reset together by ClearCliBono.
 */
#include "catalogue/bono.h"

#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/text.h"

TBono::TBono() {
  Tabla = "BONO";
  CamposClave = "BONO_";
  LongitudCodigo = 14;
  NombreEntidad = "Bono";
  CodigoEntidad = "BONO";
  PresetsCabecera({}, {}, 21, "U");
}

TBono::~TBono() = default;

// Besides the sale's members this zeroes diascaducidad, a column of the bono's own row, so calling
// it on a loaded definition also loses the validity days.
void TBono::ClearCliBono() {
  diascaducidad = 0;
  idclibono_ = 0;
  fechacaducidad = TDateTime();
  fecha = TDateTime();
  CONSUMIDO = false;
  DocVenta.clear();
  serie_ = 0;
  ndoc_ = 0;
  observaciones.clear();
  delegacion = 0;
  numeroPropio_ = false;
}

void TBono::Clear() {
  TPack::Clear();
  Articulo->Clear();
  // The same presets as in the constructor, put in after the article is cleared so that they have
  // the last word.
  PresetsCabecera({}, {}, 21, "U");
  ClearCliBono();
}

bool TBono::LoadFromDataSet(db::DataSet& d) {
  SetCodigo(CampoOAlias(d, "bbono_", "bono_").AsString());
  SetNombre(CampoOAlias(d, "bnombre", "nombre").AsString());
  // With neither column in the row, the days already held stay.
  if (db::Field* f = d.FindField("bdiascaducidad"))
    diascaducidad = f->AsInteger();
  else if (db::Field* g = d.FindField("diascaducidad"))
    diascaducidad = g->AsInteger();
  // From here on a column the row lacks leaves its member as it was, so an object reused for a
  // plain BONO row keeps earlier sale data unless Clear ran first.
  if (db::Field* f = d.FindField("FECHACADUCIDAD")) fechacaducidad = f->AsDateTime();
  if (db::Field* f = d.FindField("CONSUMIDO")) CONSUMIDO = f->AsInteger() != 0;
  if (db::Field* f = d.FindField("FECHA")) fecha = f->AsDateTime();
  // The document read back comes as a fixed-width text ("TICKET " beside "FACTURA").
  if (db::Field* f = d.FindField("DOCVENTA"))
    DocVenta = std::string(text::TrimRight(f->AsString(), text::Blanks::Space));
  if (db::Field* f = d.FindField("SERIE_")) serie_ = f->AsInteger();
  if (db::Field* f = d.FindField("NUMDOC")) ndoc_ = f->AsInteger();
  if (db::Field* f = d.FindField("DELEGACION")) delegacion = f->AsInteger();
  if (db::Field* f = d.FindField("OBSERVACIONES")) observaciones = f->AsString();
  MarcarGuardado(true);
  return true;
}

int TBono::Guardar(db::Statement& s, bool actualizar) {
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  const int rows =
      GuardarFila(s, actualizar, true,
                  actualizar ? "UPDATE BONO SET nombre = :nombre, diascaducidad=:diascaducidad WHERE bono_ = :bono_"
                             : "INSERT INTO BONO (bono_, nombre, diascaducidad) VALUES (:bono_, :nombre, :diascaducidad)",
                  [this](db::SqlCommand& c) {
                    c.ParamByName("bono_").SetString(Codigo);
                    c.ParamByName("nombre").SetString(Nombre);
                    c.ParamByName("diascaducidad").SetInteger(diascaducidad);
                  });
  // The parts follow the row whose code they carry; the result counts the bono row alone.
  GuardarPartes(s, actualizar, "ARTBONO", "bono_");
  return rows;
}

int TBono::Insert(db::Statement& s) { return Guardar(s, false); }
int TBono::Update(db::Statement& s) { return Guardar(s, true); }

int TBono::Delete(db::Statement& s) { return BorrarConPartes(s, {}, "bono_"); }

int TBono::Select(db::Query& q) {
  // The outer joins keep a bono without parts: the query still gives one row for it, with
  // ABARTICULO_ null.
  return CargarConPartes(
      q,
      "SELECT B.BONO_ AS BBONO_, B.NOMBRE AS BNOMBRE, B.DIASCADUCIDAD, AB.ARTICULO_ AS ABARTICULO_, AB.FACTOR AS "
      "ABFACTOR, ",
      "FROM BONO B LEFT OUTER JOIN ARTBONO AB ON B.BONO_=AB.BONO_ LEFT OUTER JOIN ARTICULO A ON "
      "A.ARTICULO_=AB.ARTICULO_ LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_",
      "WHERE B.BONO_ = :bono_", [this](db::SqlCommand& c) { c.ParamByName("bono_").SetString(Codigo); },
      "ABARTICULO_", [](db::DataSet& d, TArticulo& c) { c.SetFactor(d.FieldByName("ABFACTOR").AsDouble()); });
}

int TBono::LoadComponentes(db::Query& q) {
  q.Close();
  ClearComponentes();
  q.SetSql(
      "SELECT AB.*, B.*, A.AFECTA_STOCK FROM ARTBONO AB JOIN BONO B ON AB.BONO_=B.BONO_ JOIN ARTICULO A ON "
      "AB.ARTICULO_=A.ARTICULO_ WHERE B.BONO_ = :bono_ ORDER BY AB.bono_, AB.articulo_");
  q.ParamByName("bono_").SetString(Codigo);
  q.Open();
  for (q.First(); q.RecordCount() > 0 && !q.Eof(); q.Next()) {
    // Name and days repeat on each part's row, so setting them every turn is harmless; without
    // parts the loop does not run and both stay as they were.
    SetNombre(q.FieldByName("nombre").AsString());
    diascaducidad = q.FieldByName("DIASCADUCIDAD").AsInteger();
    AddComponenteDeFila(q);
  }
  q.Close();
  return 0;
}

void TBono::LoadCabecera(db::DataSet& d) {
  Codigo = d.FieldByName("bono_").AsString();
  Nombre = d.FieldByName("nombre").AsString();
  diascaducidad = d.FieldByName("DIASCADUCIDAD").AsInteger();
}

TBono& TBono::Assign(const TBono& o) {
  if (&o == this) return *this;
  TPack::Assign(o);
  diascaducidad = o.diascaducidad;
  return *this;
}
