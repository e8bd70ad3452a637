/*
 * Gives concrete kits the shared steps for keeping a kit row, its head article and its part rows
 * in step. A save goes through GuardarFila, which can store the head article before the kit's row,
 * and then GuardarPartes, which writes the parts and sets the flags. A load goes through
 * CargarConPartes, which re-reads the head article and then fills kit and parts from one joined
 * query. The concrete kit passes in table names, SQL and binding functions, while Codigo links the
 * stored rows.
 */
#include "catalogue/kit.h"

#include "platform/db/query.h"
#include "platform/db/rows.h"

TKit::TKit() {
  // The subfamily points at the article's own family object, so a family code set later, as in
  // PresetsCabecera, is also seen through the subfamily.
  Articulo.subFamilia->Familia = Articulo.familia.get();
  Articulo->SetCodigo({});
  Articulo->SetNombre({});
  Articulo->SetPtp(0);
  Articulo->SetTarifa1(0);
  Articulo->SetTarifa2(0);
  Articulo->SetTarifa3(0);
  Articulo->SetPuntoVerde(0);
}

TKit::~TKit() = default;

// Writes the fields directly because SetCodigo, SetNombre and SetPrecio would change the head
// article too. GetPrecio reads that article, so it keeps returning its tariff.
void TKit::Clear() {
  Codigo.clear();
  Nombre.clear();
  Precio = 0;
  Nuevo = true;
  Modificado = false;
  Cargado = false;
}

// Two units at 1.50 and one at 0.80 give 3.80. A kit without parts sets the head article's cost to
// 0.
double TKit::CalcPrecioCoste() {
  double suma = 0;
  for (const auto& c : Componentes)
    if (c) suma += (*c)->preciocoste * (*c)->factor;
  Articulo->SetPrecioCoste(suma);
  return suma;
}

void TKit::SetCodigo(const std::string& codigo) {
  Codigo = codigo;
  Articulo->SetCodigo(codigo);
}

void TKit::SetNombre(const std::string& nombre) {
  Nombre = nombre;
  Articulo->SetNombre(nombre);
}

void TKit::SetPrecio(double precio) {
  Precio = precio;
  Articulo->SetTarifa1(precio);
}

TArticulo& TKit::AddComponente(const std::string& articulo, double factor) {
  TArticulo& c = **Componentes.emplace_back(NuevoArticulo());
  c.SetCodigo(articulo);
  c.SetFactor(factor);
  return c;
}

void TKit::AsignarKit(const TKit& o) {
  // Copying a kit onto itself would lose its parts, as ClearComponentes runs before the loop reads
  // them.
  if (&o == this) return;
  SetCodigo(o.Codigo);
  SetNombre(o.Nombre);
  SetPrecio(o.GetPrecio());
  Articulo->Assign(*o.Articulo);
  ClearComponentes();
  for (const auto& c : o.Componentes) (**Componentes.emplace_back(NuevoArticulo())).Assign(**c);
}

std::unique_ptr<TArticuloPropio> TKit::NuevoArticulo() {
  auto a = std::make_unique<TArticuloPropio>();
  a->subFamilia->Familia = a->familia.get();
  return a;
}

const char* TKit::ColumnasArticulo() {
  return "A.ARTICULO_, A.MAGNITUD_, A.IVA_, A.IVACOMPRA_, A.SUBFAMILIA_, A.FAMILIA_, A.NOMBRE, "
         "A.TARIFA1, A.TARIFA1S, A.TARIFA2, A.TARIFA2S, A.TARIFA3, A.TARIFA3S, A.PTP, "
         "A.PRECIOCOSTE, A.PUNTOVERDE, A.FACTOR, A.FACTORCOMPRA, A.IMPTASA, A.portasa,"
         "A.ctacontasaven,A.ctacontasacom,A.DESCRIPCION2N, A.TIPO2N, A.TEXTO, "
         "A.CTACONVEN, A.CTACONCOM, A.ULTPROVEEDOR, A.REFPROVEEDOR, A.IMAGEN, A.PROVEEDOR_, "
         "A.GRUPO_, A.POSICION, I.IVA, I.REC, A.COLORBOTON, A.FONTNAME, A.FONTCOLOR, A.FONTSIZE, "
         "A.FONTSTYLE, A.FECHAALTA, A.FECHABAJA,A.textoampliado,A.peso,A.portes,A.fianza,"
         "A.art_asociado_,A.sincronizado,A.timeupdate,A.intst_cn8,A.dto_compra,A.coste_bruto,"
         "A.pordto_maximo,A.litros,A.ordart,A.extrasauto,A.tasa_,A.marca_,A.AFECTA_STOCK,"
         "A.CANJEABLE,A.PUNTOS_CANJE,A.ARTWEB,A.MARGENT1, A.MARGENT2, A.MARGENT3, A.MARGENT1S, "
         "A.MARGENT2S, A.MARGENT3S, A.MARGENCOMT1, A.MARGENCOMT2, A.MARGENCOMT3, A.MARGENCOMT1S, "
         "A.MARGENCOMT2S, A.MARGENCOMT3S, A.MARGENFIJO";
}

void TKit::PresetsCabecera(const std::string& familia, const std::string& subFamilia, int iva,
                           const std::string& magnitud) {
  Articulo->SetCodigo({});
  Articulo->SetNombre({});
  Articulo.familia->SetCodigo(familia);
  Articulo.subFamilia->SetCodigo(subFamilia);
  Articulo.iva->SetCodigo(iva);
  // The same rate number serves for sale and purchase.
  Articulo.articulo->IvaCompra->SetCodigo(iva);
  Articulo.magnitud->SetCodigo(magnitud);
}

void TKit::GuardarArticuloCabecera(db::Statement& s, bool reescribir) {
  db::Query q(s.transaction());
  TArticulo guardado;
  // The lookup uses a separate article so that the head article about to be stored is not
  // involved. Its query runs in the statement's transaction and so sees what that transaction has
  // already written.
  guardado.SetCodigo(Articulo->articulo_);
  if (!guardado.Exists(q))
    Articulo->Insert(s);
  else if (reescribir)
    Articulo->UpdateCompleto(s, q, false);
}

int TKit::GuardarFila(db::Statement& s, bool actualizar, bool cabecera, const std::string& sql,
                      const std::function<void(db::SqlCommand&)>& enlazar) {
  if (cabecera) {
    // The cost is worked out first because the head article is stored with it. Without `cabecera`
    // neither the cost nor the article is touched.
    CalcPrecioCoste();
    GuardarArticuloCabecera(s, actualizar);
  }
  s.Close();
  s.SetSql(sql);
  enlazar(s);
  return db::ExecuteAndClose(s);
}

// An update that finds three stored parts and holds two deletes the three and inserts the two. A
// first save skips the delete.
void TKit::GuardarPartes(db::Statement& s, bool actualizar, const std::string& tabla, const std::string& clave) {
  if (actualizar) BorrarPorCodigo(s, tabla, clave);
  for (const auto& c : Componentes) {
    s.Close();
    s.SetSql("INSERT INTO " + tabla + " (" + clave + ", articulo_, factor) VALUES (:" + clave +
             ", :articulo_, :factor)");
    s.ParamByName(clave).SetString(Codigo);
    s.ParamByName("articulo_").SetString((*c)->articulo_);
    s.ParamByName("factor").SetDouble((*c)->factor);
    db::ExecuteAndClose(s);
  }
  MarcarGuardado(actualizar);
}

int TKit::BorrarPorCodigo(db::Statement& s, const std::string& tabla, const std::string& clave) {
  s.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  s.SetSql("DELETE FROM " + tabla + " WHERE " + clave + " = :" + clave);
  s.ParamByName(clave).SetString(Codigo);
  return db::ExecuteAndClose(s);
}

int TKit::BorrarConPartes(db::Statement& s, const std::string& tablaPartes, const std::string& clave) {
  // Part rows go before the kit's row, so none is left referring to a kit already deleted.
  if (!tablaPartes.empty()) BorrarPorCodigo(s, tablaPartes, clave);
  const int rows = BorrarPorCodigo(s, Tabla, clave);
  ClearComponentes();
  MarcarGuardado(true);
  return rows;
}

int TKit::CargarConPartes(db::Query& q, const std::string& select, const std::string& desde,
                          const std::string& donde, const std::function<void(db::SqlCommand&)>& enlazar,
                          const char* parte, const std::function<void(db::DataSet&, TArticulo&)>& leerParte) {
  q.Close();
  ClearComponentes();
  // Done before the joined SQL is set because it uses the same query. It reads by the head
  // article's code, which TKit's SetKey does not change, so that code must be in place beforehand.
  RecargarArticuloCabecera(q);
  q.Close();
  q.ClearSql();
  q.AddSql(select + ColumnasArticulo());
  q.AddSql(desde);
  q.AddSql(donde);
  q.SetRepeatable();
  enlazar(q);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int n = q.RecordCount();
  if (n > 0) {
    q.First();
    LoadFromDataSet(q);
    for (; !q.Eof(); q.Next()) {
      // A kit without parts can still come back as one row with this column NULL: the kit is read,
      // no part is added and the result is 1. The count is therefore of rows, not of parts.
      if (parte && q.FieldByName(parte).IsNull()) continue;
      TArticulo& c = **Componentes.emplace_back(NuevoArticulo());
      c.LoadFromDataSet(q);
      leerParte(q, c);
    }
  }
  q.Close();
  return n;
}

// Fills in just these three values; the rest of the part stays as a new article has it.
void TKit::AddComponenteDeFila(db::DataSet& d) {
  AddComponente(d.FieldByName("articulo_").AsString(), d.FieldByName("factor").AsDouble())
      .SetAfectaStock(d.FieldByName("AFECTA_STOCK").AsString() == "S");
}

db::Field& TKit::CampoOAlias(db::DataSet& d, const char* alias, const char* nombre) {
  db::Field* f = d.FindField(alias);
  return f ? *f : d.FieldByName(nombre);
}

void TKit::RecargarArticuloCabecera(db::Query& q) {
  q.Close();
  Articulo->Select(q);
  Articulo->LoadAlmacenes(q);
}
