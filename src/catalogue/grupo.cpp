/*
 * Keeps the dishes of one menu group: loads them from the menu's rows, adds them by code, copies
 * them from another group and finds line numbers for them. Load needs Menu and Orden set first,
 * since both form its key. GetNumeroLibre looks for a gap among the numbers the dishes already
 * hold, but assigns nothing itself.
 */
#include "catalogue/grupo.h"

#include "catalogue/menu_tpv.h"
#include "foundation/excepciones.h"
#include "platform/db/query.h"

TGrupo::TGrupo() = default;

TGrupo::~TGrupo() {
  ClearArticulos();
  Menu = nullptr;
}

TArticulo& TGrupo::AddArticulo(const std::string& articulo) {
  TArticulo& a = **Articulos.emplace_back(TKit::NuevoArticulo());
  a.SetCodigo(articulo);
  a.GrupoMenu = this;
  return a;
}

int TGrupo::Load(db::Query& q) {
  ClearArticulos();
  // Without a menu there is no key to search by, and the group is left with no dishes.
  if (!Menu) return 0;
  q.Close();
  q.ClearSql();
  q.AddSql(
      "SELECT AM.MENU_, AM.ORDGRUPO, AM.ARTICULO_, AM.CANTIDAD, AM.DESCRIPCION, AM.INCPRECIO, AM.MINPLATOS, "
      "AM.MAXPLATOS, MORDART, A.*");
  q.AddSql("FROM ARTMENU AM JOIN ARTICULO A ON AM.ARTICULO_=A.ARTICULO_");
  q.AddSql("WHERE AM.menu_ = :menu_ AND AM.ordgrupo = :ordgrupo");
  q.AddSql("ORDER BY AM.menu_, AM.ordgrupo, AM.gordart");
  q.ParamByName("menu_").SetString(Menu->Codigo);
  q.ParamByName("ordgrupo").SetInteger(Orden);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int n = q.RecordCount();
  if (n > 0) {
    // The group's text and limits come from the first row alone; with no rows, the old values
    // stay.
    q.First();
    Descripcion = q.FieldByName("descripcion").AsString();
    MinPlatos = q.FieldByName("MINPLATOS").AsInteger();
    MaxPlatos = q.FieldByName("MAXPLATOS").AsInteger();
    for (; !q.Eof(); q.Next()) {
      TArticulo& plato = **Articulos.emplace_back(TKit::NuevoArticulo());
      plato.LoadFromDataSet(q);
      plato.SetFactor(q.FieldByName("cantidad").AsDouble());
      plato.IncPrecio = q.FieldByName("INCPRECIO").AsDouble();
      plato.SetOrdArt(q.FieldByName("MORDART").AsInteger());
    }
  }
  q.Close();
  return n;
}

TGrupo& TGrupo::Assign(const TGrupo& o) {
  // Copying onto itself would empty the source list before it is read.
  if (&o == this) return *this;
  Descripcion = o.Descripcion;
  Orden = o.Orden;
  MinPlatos = o.MinPlatos;
  MaxPlatos = o.MaxPlatos;
  ClearArticulos();
  for (const auto& p : o.Articulos) {
    const TArticulo& origen = **p;
    TArticulo& copia = **Articulos.emplace_back(std::make_unique<TArticuloPropio>());
    copia.Assign(origen);
    copia.IncPrecio = origen.IncPrecio;
    copia.SetFactor(origen.factor);
    copia.SetOrdArt(origen.ordart);
    copia.SetOrdenEnviado(origen.OrdenEnviado);
    // The copied dish points to this group, not to the one it came from.
    copia.GrupoMenu = this;
  }
  return *this;
}

int TGrupo::GetNumeroLibre(int posicion) const {
  // N dishes hold at most N numbers, so one of the first N + 1 of the block is always free.
  const int base = 1000 * (posicion + 1);
  const int platos = CountArticulos();
  for (int j = 0; j <= platos; ++j) {
    // Position 0 has the block 1000 to 1999; with 1000 and 1001 taken it gets 1002. A step of 1000
    // would enter the next position's block, so it throws.
    if (j >= 1000)
      throw EMaxCantidadException("Un grupo de menú no puede tener más de 1000 platos: " + Descripcion);
    if (IndexOfNumLinComanda(base + j) < 0) return base + j;
  }
  return base + platos;  // not reached
}

int TGrupo::IndexOfNumLinComanda(int numero) const {
  for (size_t i = 0; i < Articulos.size(); ++i)
    if ((*Articulos[i])->NumLinComanda == numero) return static_cast<int>(i);
  return -1;
}
