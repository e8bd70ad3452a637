/*
 * Stores and reads a GRUPOEXTRA row together with its EXTRAART rows. Insert and Update write the
 * row first and then the list held in Extras; Select reads the row and, if there is one, hands the
 * same query to LoadExtras. GRUPOEXTRA_ ties the two tables together, so it must hold the group's
 * code before the list methods run. The caller supplies the statement or query, and the list
 * methods close it before giving it their own SQL.
 */
#include "catalogue/grupo_extra_articulo.h"

#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/text.h"

TGrupoExtraArticulo::TGrupoExtraArticulo() {
  Tabla = "GRUPOEXTRA";
  CamposClave = "GRUPOEXTRA_";
  LongitudCodigo = 8;
  NombreEntidad = "Grupo Extras";
  CodigoEntidad = "GREXTR";
  Inicializar();
}

TGrupoExtraArticulo::~TGrupoExtraArticulo() = default;

// Built on the first call and then shared by all groups, since it holds member pointers and no
// values.
const Columnas<TGrupoExtraArticulo>& TGrupoExtraArticulo::Definicion() {
  using G = TGrupoExtraArticulo;
  static const Columnas<G> c = Columnas<G>()
                                   .Texto("GRUPOEXTRA_", &G::GRUPOEXTRA_).Clave()
                                   .Texto("DESCGRUPOEXTRA", &G::DESCGRUPOEXTRA).Descripcion()
                                   .Entero("MINIMO", &G::MINEXTRAS, Nulo::Cero).Alias("MINEXTRAS").Opcional()
                                   .Entero("MAXIMO", &G::MAXEXTRAS, Nulo::Cero).Alias("MAXEXTRAS").Opcional()
                                   .Texto("ARTICULO_", &G::ARTICULO_).Opcional().SoloLectura()
                                   .Entero("ORDENEXTRA", &G::ORDENEXTRA).Opcional().SoloLectura().Defecto(Variant(1));
  return c;
}

void TGrupoExtraArticulo::Clear() {
  TObjetoTabla::Clear();
  ClearExtras();
}

int TGrupoExtraArticulo::Insert(db::Statement& s) {
  const int rows = InsertarFila(s);
  InsertExtras(s);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

// The flags are set last because DeleteExtras clears Cargado along with the other two. The count
// returned is that of the group's row, not of its extras.
int TGrupoExtraArticulo::Update(db::Statement& s) {
  const int rows = ActualizarFila(s);
  DeleteExtras(s);
  InsertExtras(s);
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

// The list is emptied before the read, so a code without a row does not keep the extras of the
// group held before.
int TGrupoExtraArticulo::Select(db::Query& q) {
  ClearExtras();
  const int n = TObjetoTabla::Select(q);
  if (n > 0) LoadExtras(q);
  return n;
}

TGrupoExtraArticulo& TGrupoExtraArticulo::Assign(const TGrupoExtraArticulo& o) {
  // Without this check ClearExtras would empty the very list that is about to be copied.
  if (&o == this) return *this;
  TObjetoTabla::Assign(o);
  ClearExtras();
  for (const auto& e : o.Extras) Extras.emplace_back(std::make_unique<TExtraArticulo>())->Assign(*e);
  return *this;
}

int TGrupoExtraArticulo::InsertExtras(db::Statement& s) {
  for (const auto& e : Extras) {
    s.Close();
    s.SetSql(
        "INSERT INTO EXTRAART (GRUPOEXTRA_,ORDENEXTRA,FACTOREXTRA,INCEXTRA,ARTICULO_,DESCEXTRA,COMENTARIO) "
        "VALUES (:GRUPOEXTRA_,:ORDENEXTRA,:FACTOREXTRA,:INCEXTRA,:ARTICULO_,:DESCEXTRA,:COMENTARIO)");
    s.ParamByName("GRUPOEXTRA_").SetString(GRUPOEXTRA_);
    // The number stored is the extra's own, not its position: extras numbered 20 and 10 are
    // written in that order but come back from LoadExtras as 10, 20.
    s.ParamByName("ORDENEXTRA").SetInteger(e->Orden);
    s.ParamByName("FACTOREXTRA").SetDouble(e->Factor);
    s.ParamByName("INCEXTRA").SetDouble(e->IncPrecio);
    // A blank article code goes in as NULL because LoadExtras decides by that column: NULL means a
    // comment or an empty extra, anything else an article.
    if (e->Articulo && !text::IsBlankText((*e->Articulo)->articulo_, text::Blanks::Space)) {
      s.ParamByName("ARTICULO_").SetString((*e->Articulo)->articulo_);
      s.ParamByName("DESCEXTRA").SetString((*e->Articulo)->nombre);
    } else {
      s.ParamByName("ARTICULO_").SetNull();
      s.ParamByName("DESCEXTRA").SetNull();
    }
    const std::string comentario = e->GetDescripcion();
    if (e->Comentario && !text::IsBlankText(comentario, text::Blanks::Space))
      s.ParamByName("COMENTARIO").SetString(comentario);
    else
      s.ParamByName("COMENTARIO").SetNull();
    db::ExecuteAndClose(s);
  }
  return static_cast<int>(Extras.size());
}

// Deletes the stored rows and leaves Extras untouched, which lets Update write the list back
// straight afterwards.
int TGrupoExtraArticulo::DeleteExtras(db::Statement& s) {
  s.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  s.SetSql("DELETE FROM EXTRAART WHERE GRUPOEXTRA_ = :GRUPOEXTRA_");
  s.ParamByName("GRUPOEXTRA_").SetString(GRUPOEXTRA_);
  const int rows = db::ExecuteAndClose(s);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TGrupoExtraArticulo::LoadExtras(db::Query& q) {
  ClearExtras();
  q.Close();
  q.ClearSql();
  q.AddSql(
      "SELECT E.ARTICULO_, E.DESCEXTRA, E.COMENTARIO, E.FACTOREXTRA, E.INCEXTRA, E.ORDENEXTRA, "
      "A.*,I.*,IC.*,M.*,T.*,ICT.*,IVT.*");
  q.AddSql("FROM EXTRAART E");
  // Outer joins keep the extras that have no article; an inner join would drop the rows whose
  // ARTICULO_ is NULL.
  q.AddSql("LEFT OUTER JOIN ARTICULO A ON E.ARTICULO_=A.ARTICULO_ ");
  q.AddSql("LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA IC ON A.IVACOMPRA_=IC.IVA_ ");
  q.AddSql("LEFT OUTER JOIN magnitud m on a.magnitud_ = m. magnitud_ ");
  q.AddSql("LEFT OUTER JOIN TASAS T ON T.TASA_=A.TASA_ ");
  q.AddSql("LEFT OUTER JOIN IVA ICT ON ICT.IVA_=T.IVACOMPRA_TASA_ ");
  q.AddSql("LEFT OUTER JOIN IVA IVT ON IVT.IVA_=T.IVAVENTA_TASA_ ");
  q.AddSql("WHERE E.GRUPOEXTRA_ = :GRUPOEXTRA_");
  q.AddSql("ORDER BY E.ORDENEXTRA ASC;");
  q.SetRepeatable();
  q.ParamByName("GRUPOEXTRA_").SetString(GRUPOEXTRA_);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int n = q.RecordCount();
  for (q.First(); n > 0 && !q.Eof(); q.Next()) {
    TExtraArticulo& e = *Extras.emplace_back(std::make_unique<TExtraArticulo>());
    e.Orden = q.FieldByName("ORDENEXTRA").AsInteger();
    e.Factor = q.FieldByName("FACTOREXTRA").AsDouble();
    e.IncPrecio = q.FieldByName("INCEXTRA").AsDouble();
    e.Grupo = GRUPOEXTRA_;
    if (q.FieldByName("ARTICULO_").IsNull()) {
      if (!q.FieldByName("COMENTARIO").IsNull()) {
        e.Comentario = std::make_unique<TComentario>();
        e.Comentario->SetTexto(q.FieldByName("COMENTARIO").AsString());
      }
    } else {
      e.Articulo = std::make_unique<TArticuloPropio>();
      (*e.Articulo)->LoadFromDataSet(q);
      // Has to follow LoadFromDataSet, so that the name stored for the extra is the one that
      // remains.
      if (!q.FieldByName("DESCEXTRA").IsNull()) (*e.Articulo)->SetNombre(q.FieldByName("DESCEXTRA").AsString());
    }
  }
  q.Close();
  return n;
}
