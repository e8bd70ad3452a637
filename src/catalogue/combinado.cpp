/*
 * Stores combinations in COMBINADO with their parts in ARTCOMBINADO, and finds one from the two
 * articles chosen. Insert and Update go through Guardar, which works out the cost, settles the
 * head article, writes the combination row and then its parts. The head article can be the
 * combination's own or the base article a loaded row names, and Guardar tells them apart by
 * comparing codes. Property and value are stored as a pair, and BuscarCombinado relies on both
 * being null when there is none.
 */
#include "catalogue/combinado.h"

#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/text.h"


TCombinado::TCombinado()
    : Propiedad(std::make_unique<TPropiedad>()), ValorPropiedad(std::make_unique<TValorPropiedad>()) {
  Tabla = "COMBINADO";
  CamposClave = "COMBINADO_";
  LongitudCodigo = 14;
  NombreEntidad = "Combinado";
  CodigoEntidad = "COMBI";
  // The value borrows the property, so setting the code on Propiedad, as LoadFromDataSet does,
  // also changes the property the value names.
  ValorPropiedad->Propiedad = Propiedad.get();
  PresetsCabecera("COM", "COMB", 10, "U");
}

// The value points to the property: it goes first.
TCombinado::~TCombinado() { ValorPropiedad.reset(); }

void TCombinado::Clear() {
  Articulo->Clear();
  PresetsCabecera("COM", "COMB", 10, "U");
  Propiedad->Clear();
  ValorPropiedad->SetValor({});
  ClearComponentes();
  TKit::Clear();
}

bool TCombinado::LoadFromDataSet(db::DataSet& d) {
  SetCodigo(CampoOAlias(d, "ccombinado_", "combinado_").AsString());
  SetNombre(CampoOAlias(d, "cnombre", "nombre").AsString());
  // This puts the base article's code in the head article, which later makes Guardar see a head
  // that is not the combination's own.
  if (db::Field* f = d.FindField("CODARTBASE")) Articulo->SetCodigo(f->AsString());
  if (db::Field* f = d.FindField("propiedad_")) Propiedad->SetCodigo(f->AsString());
  if (db::Field* f = d.FindField("valor_prop")) ValorPropiedad->SetValor(f->AsString());
  MarcarGuardado(true);
  return true;
}

bool TCombinado::Exists(db::Query& q) {
  q.Close();
  q.SetSql("SELECT * FROM COMBINADO WHERE COMBINADO_ = :combinado_");
  q.SetRepeatable();
  q.ParamByName("combinado_").SetString(Codigo);
  return db::AnyRow(q);
}

int TCombinado::Guardar(db::Statement& s, bool actualizar) {
  CalcPrecioCoste();
  // The head's code decides how it is stored. Updating C1 with head C1 passes true below, so that
  // article is rewritten; with head GIN it passes false, and an existing GIN is left as it is.
  const std::string cabecera = Articulo->articulo_;
  // A code made of spaces counts as no head: the article step is skipped and articulo_ is stored
  // as null.
  const bool conCabecera = !text::IsBlankText(cabecera, text::Blanks::Space);
  if (conCabecera) {
    Articulo->sincronizado = false;
    // The registration date is set on insert alone; an update keeps the one the article holds.
    if (!actualizar) Articulo->SetFechaAlta(TDateTime::Now());
    // A loaded combination presents its base article here: that row is the base article's own.
    GuardarArticuloCabecera(s, actualizar && cabecera == Codigo);
  }
  // Both or neither: a property code with a blank value stores two nulls, and the search without a
  // property, which asks for PROPIEDAD_ IS NULL, then finds the combination.
  const bool conValor = !text::IsBlankText(Propiedad->PROPIEDAD_, text::Blanks::Space) &&
                        !text::IsBlankText(ValorPropiedad->VALOR, text::Blanks::Space);
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  const int rows = GuardarFila(
      s, actualizar, false,
      actualizar ? "UPDATE COMBINADO SET nombre = :nombre, articulo_=:articulo_, propiedad_=:propiedad_, "
                   "valor_prop=:valor_prop WHERE combinado_ = :combinado_"
                 : "INSERT INTO COMBINADO (combinado_, articulo_, nombre, propiedad_, valor_prop) VALUES "
                   "(:combinado_, :articulo_, :nombre, :propiedad_, :valor_prop)",
      [&](db::SqlCommand& c) {
        c.ParamByName("combinado_").SetString(Codigo);
        c.ParamByName("nombre").SetString(Nombre);
        c.ParamByName("articulo_").Set(conCabecera ? Variant(cabecera) : Variant::Null());
        c.ParamByName("propiedad_").Set(conValor ? Variant(Propiedad->PROPIEDAD_) : Variant::Null());
        c.ParamByName("valor_prop").Set(conValor ? Variant(ValorPropiedad->VALOR) : Variant::Null());
      });
  GuardarPartes(s, actualizar, "ARTCOMBINADO", "combinado_");
  return rows;
}

int TCombinado::Insert(db::Statement& s) { return Guardar(s, false); }
int TCombinado::Update(db::Statement& s) { return Guardar(s, true); }

int TCombinado::Delete(db::Statement& s) { return BorrarConPartes(s, "ARTCOMBINADO", "combinado_"); }

int TCombinado::Select(db::Query& q) {
  // The base article comes as CODARTBASE because the part's ARTICULO_ is in the same row. The
  // outer joins let a combination without parts still give a row.
  return CargarConPartes(
      q,
      "SELECT C.ARTICULO_ AS CODARTBASE, C.COMBINADO_ AS CCOMBINADO_, C.NOMBRE AS CNOMBRE, c.propiedad_, "
      "C.valor_prop, AC.ARTICULO_ AS ACARTICULO_, AC.MAGNITUD_ AS ACMAGNITUD_, AC.IVA_ AS ACIVA_, "
      "AC.SUBFAMILIA_ AS ACSUBFAMILIA_, AC.FAMILIA_ AS ACFAMILIA_, AC.PROVEEDOR_ AS ACPROVEEDOR_, AC.FACTOR AS "
      "ACFACTOR, ",
      "FROM COMBINADO C LEFT OUTER JOIN ARTCOMBINADO AC ON C.COMBINADO_=AC.COMBINADO_ LEFT OUTER JOIN ARTICULO A "
      "ON A.ARTICULO_=AC.ARTICULO_ LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_",
      "WHERE C.COMBINADO_ = :combinado_",
      [this](db::SqlCommand& c) { c.ParamByName("combinado_").SetString(Codigo); }, "ACARTICULO_",
      [](db::DataSet& d, TArticulo& c) { c.SetFactor(d.FieldByName("ACFACTOR").AsDouble()); });
}

int TCombinado::LoadComponentes(db::Query& q) {
  q.Close();
  ClearComponentes();
  q.SetSql(
      "SELECT C.ARTICULO_ AS CODARTBASE, C.NOMBRE, AC.*, A.AFECTA_STOCK FROM ARTCOMBINADO AC JOIN COMBINADO C ON "
      "C.COMBINADO_=AC.COMBINADO_ JOIN ARTICULO A ON AC.ARTICULO_=A.ARTICULO_ WHERE AC.COMBINADO_ = :combinado_ "
      "ORDER BY AC.combinado_, AC.articulo_");
  q.SetRepeatable();
  q.ParamByName("combinado_").SetString(Codigo);
  q.Open();
  if (q.RecordCount() > 0) {
    // Base article and name are the same on each row, so they are read once. A combination without
    // parts gives no row here, and both stay as they were.
    q.First();
    Articulo->SetCodigo(q.FieldByName("CODARTBASE").AsString());
    SetNombre(q.FieldByName("nombre").AsString());
    for (; !q.Eof(); q.Next()) AddComponenteDeFila(q);
  }
  q.Close();
  return 0;
}

TCombinado& TCombinado::CopiarComponentes(const TCombinado& o) {
  if (&o == this) return *this;
  // The parts held are freed even when the source has none, just as LoadComponentes leaves them
  // after an empty result.
  ClearComponentes();
  // A load that found rows has a part for each of them.
  if (!o.Componentes.empty()) {
    Articulo->SetCodigo(o.Articulo->articulo_);
    SetNombre(o.Nombre);
  }
  for (const auto& c : o.Componentes) AddComponente((*c)->articulo_, (*c)->factor).SetAfectaStock((*c)->AFECTA_STOCK);
  return *this;
}

void TCombinado::LoadCabecera(db::DataSet& d) {
  Codigo = d.FieldByName("combinado_").AsString();
  Nombre = d.FieldByName("nombre").AsString();
  MarcarGuardado(true);
}

TCombinado& TCombinado::Assign(const TCombinado& o) {
  if (&o == this) return *this;
  AsignarKit(o);
  ValorPropiedad->Assign(*o.ValorPropiedad);
  Propiedad->Assign(*o.Propiedad);
  return *this;
}

std::string TCombinado::BuscarCombinado(db::Query& q, const std::string& articulo1, const std::string& articulo2,
                                        const TValorPropiedad* valor) {
  std::string codigo;
  try {
    q.Close();
    q.ClearSql();
    q.AddSql("SELECT AC.COMBINADO_, C.PROPIEDAD_, C.VALOR_PROP");
    q.AddSql("FROM ARTCOMBINADO AC JOIN COMBINADO C ON AC.COMBINADO_=C.COMBINADO_");
    // Both subqueries keep combinations that contain each article, but the outer rows are still
    // one per part. The count of 2 below then drops larger ones: gin and tonic gives 2 and stays,
    // gin, tonic and lemon gives 3 and goes.
    q.AddSql(
        "WHERE AC.COMBINADO_ IN (SELECT COMBINADO_ FROM ARTCOMBINADO WHERE ARTICULO_ = :art1) AND AC.COMBINADO_ IN "
        "(SELECT COMBINADO_ FROM ARTCOMBINADO WHERE ARTICULO_ = :art2)");
    if (valor)
      q.AddSql("AND (C.PROPIEDAD_=:propiedad_ AND C.VALOR_PROP=:valor_)");
    else
      q.AddSql("AND (C.PROPIEDAD_ IS NULL)");
    q.AddSql("GROUP BY AC.COMBINADO_, C.PROPIEDAD_, C.VALOR_PROP");
    q.AddSql("HAVING COUNT(*) = 2");
    q.AddSql("ORDER BY AC.COMBINADO_");
    q.SetRepeatable();
    q.ParamByName("art1").SetString(articulo1);
    q.ParamByName("art2").SetString(articulo2);
    if (valor) {
      q.ParamByName("propiedad_").SetString(valor->Propiedad ? valor->Propiedad->PROPIEDAD_ : std::string());
      q.ParamByName("valor_").SetString(valor->VALOR);
    }
    q.Open();
    if (q.RecordCount() == 0) {
      q.Close();
      // The second search passes no value, so it cannot call itself again. The query is closed
      // first because the same object is used.
      if (valor) return BuscarCombinado(q, articulo1, articulo2, nullptr);
      Propiedad->SetCodigo({});
      ValorPropiedad->SetValor({});
      return {};
    }
    q.First();
    // The code is taken before the rest, so a failure in the lines after it still returns the
    // combination found.
    codigo = q.FieldByName("COMBINADO_").AsString();
    // These are the found combination's own, so after the search without a property they no longer
    // show the value asked for.
    Propiedad->SetCodigo(q.FieldByName("PROPIEDAD_").AsString());
    ValorPropiedad->SetValor(q.FieldByName("VALOR_PROP").AsString());
    q.Close();
  } catch (const std::exception&) {
    // Callers take an empty answer for no combination; the query is left closed if it can be.
    try {
      q.Close();
    } catch (const std::exception&) {
    }
  }
  return codigo;
}
