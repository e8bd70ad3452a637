// Writing a ticket, its lines, set-menu dishes and extras as the ticket document.
#include <initializer_list>
#include <map>
#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/familia.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/oferta.h"
#include "catalogue/valor_propiedad.h"
#include "json/json_ticket_valores.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "platform/text.h"
#include "sales/factura_tpv.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

using namespace json::ticket;

namespace {

// What the writer reads of the stored catalogue for one article code, read once per document.
struct Catalogado {
  std::string nombre;
  // While this is false, Desglose writes nothing for the article, even when breakdowns are stored
  // for it.
  bool conPropiedades = false;
  struct Variante {
    std::string descripcion, valor;  // of its first property value
    // A factor of 1 is the default and is written by leaving "U" out.
    double factor = 1;
  };
  // A multimap because two stored breakdowns may carry the same code; Desglose walks all those of
  // the selected one.
  std::multimap<int, Variante> variantes;  // by breakdown code, in the stored order
};

// What the writer reads of the stored set menu and combination of one code, read once per
// document: ORDGRUPO of each course of the set menu (none when it is no menu), and whether the
// code is a combination.
struct MenuCatalogado {
  std::vector<std::pair<std::string, int>> platos;
  // Kept apart from `platos` so that an empty list also counts as an answer and is not read again.
  bool platosLeidos = false;
  bool combinado = false;
  bool combinadoLeido = false;
};

// Turns a list of lines into a flat array of entries. Lineas drives it: each line is followed by
// its dishes and extras, which Desglose and Extra help to write, while Articulo, Platos and
// Combinado answer from the two maps and go to the database only for a code not yet seen. One
// object serves one document, and the query and allocator it refers to must outlive it.
class Escritor {
 public:
  Escritor(db::Query& q, Allocator& a) : q_(q), a_(a) {}

  // Entries are appended to `d`, which must already be an array. With `numerar`, lines that have
  // no number yet receive one, so the caller's lines can change.
  void Lineas(TListaLineas& lineas, int ticket, const TCaja& caja, rapidjson::Value& d, TJSONTransform& t,
              bool numerar);

 private:
  // Each is read when a line first needs it: the stored article only for a line with a selected
  // breakdown, the set menu only for a set-menu line.
  const Catalogado& Articulo(const std::string& codigo);
  const std::vector<std::pair<std::string, int>>& Platos(const std::string& codigo);
  bool Combinado(const std::string& codigo);
  // "G", "H" and "U" of the selected breakdown of `articulo`; true when one was written.
  bool Desglose(rapidjson::Value& o, const TArticulo& articulo);
  // `n` is the entry's own number and `padre` that of the line or dish it hangs from. Of
  // `marcaPlato` only whether it is null matters: non-null means an extra of a dish.
  void Extra(rapidjson::Value& d, const TExtraArticulo& extra, int n, int padre, const TLineaVenta& linea,
             const char* marcaPlato, bool platoImpreso);

  db::Query& q_;
  Allocator& a_;
  // Map nodes do not move when others are inserted, so a reference returned by Articulo or Platos
  // stays valid while further codes are read.
  std::map<std::string, Catalogado> articulos_;
  // Platos and Combinado share the entry of a code, each filling its own half under its own flag.
  std::map<std::string, MenuCatalogado> menus_;
};

// The entry is inserted before the article is read, so a read that throws leaves a blank one
// behind. Nothing in this class catches that exception: it ends Lineas, and the maps go with the
// writer.
const Catalogado& Escritor::Articulo(const std::string& codigo) {
  auto [it, nuevo] = articulos_.try_emplace(codigo);
  if (!nuevo) return it->second;
  Catalogado& c = it->second;
  TArticuloPropio fresco;
  fresco->SetCodigo(codigo);
  fresco->Select(q_);
  c.nombre = fresco->nombre;
  c.conPropiedades = fresco->Propiedades->GetCount() > 0;
  for (const auto& desglose : fresco->Desgloses->Lista) {
    Catalogado::Variante v;
    // Trimmed, as the reader compares them: a stored value with blanks around it still selects
    // its breakdown when the document comes back.
    if (const TValorPropiedad* valor = PrimerValor(*desglose)) {
      v.descripcion = text::Trim(valor->DESCRIPCION, text::Blanks::Control);
      v.valor = text::Trim(valor->VALOR, text::Blanks::Control);
    }
    v.factor = desglose->FACTOR;
    // A breakdown without a first value is stored too, with blank texts, so Desglose still finds
    // its code and its factor.
    c.variantes.emplace(desglose->DESGLOSE_, v);
  }
  return c;
}

const std::vector<std::pair<std::string, int>>& Escritor::Platos(const std::string& codigo) {
  MenuCatalogado& c = menus_[codigo];
  if (c.platosLeidos) return c.platos;
  // Set before the read, so that a failed read is remembered as a menu without courses and is not
  // tried again on the next line.
  c.platosLeidos = true;
  // A menu that cannot be read only leaves its courses unnumbered.
  try {
    TMenuTPV menu;
    menu.SetCodigo(codigo);
    menu.SelectPlatos(q_);
    for (const auto& g : menu.Grupos) c.platos.emplace_back(g->Descripcion, g->Orden);
  } catch (const std::exception&) {
    // Drops the courses copied before a failure, so a menu's dishes are never numbered from a
    // partial list.
    c.platos.clear();
  }
  return c.platos;
}

// Answers once per code, like Platos. A failed query counts as "not a combination", which leaves
// the "R" mark out instead of failing the document.
bool Escritor::Combinado(const std::string& codigo) {
  MenuCatalogado& c = menus_[codigo];
  if (c.combinadoLeido) return c.combinado;
  c.combinadoLeido = true;
  try {
    TCombinado combinado;
    combinado.SetCodigo(codigo);
    c.combinado = combinado.Exists(q_);
  } catch (const std::exception&) {
    c.combinado = false;
  }
  return c.combinado;
}

// Looks the selected code up among the stored variants, not in the ticket's own article. A true
// result guarantees that `variantes` holds the code, and Lineas relies on it to dereference its
// own lookup.
bool Escritor::Desglose(rapidjson::Value& o, const TArticulo& articulo) {
  // An article without a breakdown set counts as having none selected, and returns before the
  // catalogue is read.
  const int seleccionado = articulo.Desgloses ? articulo.Desgloses->GetCodigoSeleccionado() : 0;
  if (seleccionado <= 0) return false;
  const Catalogado& c = Articulo(articulo.articulo_);
  if (!c.conPropiedades) return false;
  bool escrito = false;
  auto [desde, hasta] = c.variantes.equal_range(seleccionado);
  for (auto it = desde; it != hasta; ++it) {
    Texto(o, "G", it->second.descripcion, a_);
    Texto(o, "H", it->second.valor, a_);
    // The caller may already have written the factor held by the ticket's article; the stored one
    // takes its place. With 2 on the article and 1 in the catalogue, "U" is removed and not
    // written again.
    Quitar(o, "U");
    if (it->second.factor != 1) Decimal(o, "U", it->second.factor, a_);
    escrito = true;
  }
  return escrito;
}

// Extras of a dish and of a line share most keys. A dish's extra leaves out a zero increment and a
// factor of 1, while a line's extra writes both whatever their value.
void Escritor::Extra(rapidjson::Value& d, const TExtraArticulo& original, int n, int padre,
                     const TLineaVenta& linea, const char* marcaPlato, bool platoImpreso) {
  TExtraArticulo extra;
  extra.Assign(original);
  const bool dePlato = marcaPlato != nullptr;
  rapidjson::Value o(rapidjson::kObjectType);
  Entero(o, "b", n, a_);
  if (!dePlato || extra.IncPrecio != 0) Decimal(o, "T", extra.IncPrecio, a_);
  if (!dePlato || extra.Factor != 1) Decimal(o, "U", extra.Factor, a_);
  // An extra is either an article, with its code in "a" and a blank "i", or a comment, with its
  // text in "i" and a blank "a".
  if (extra.Articulo) {
    Texto(o, "a", extra.Articulo->articulo->articulo_, a_);
    Texto(o, "i", "", a_);
    Texto(o, "c", extra.GetDescripcion(), a_);
    if (dePlato) Entero(o, "e", extra.Articulo->articulo->CodigoIva(), a_);
  } else {
    const std::string comentario = extra.Comentario ? extra.Comentario->Texto : std::string();
    Texto(o, "a", "", a_);
    Texto(o, "i", comentario, a_);
    Texto(o, "c", extra.GetDescripcion(), a_);
    if (dePlato) Entero(o, "e", 0, a_);
  }
  // The reader takes entries as extras for as long as they carry "I", so an extra must come
  // straight after its line or dish, or after another extra of the same one.
  Marca(o, "I", true, a_);
  // Written without the usual check for an empty text, because Lector::Extra throws when "J" is
  // absent.
  Texto(o, "J", extra.Grupo, a_);
  // Lector::Menu stops at the first entry without "K", so an extra of a dish needs the mark too:
  // without it the dishes after it would fall outside the menu.
  if (dePlato)
    Marca(o, "K", true, a_);
  else
    Texto(o, "F", "N", a_);
  Entero(o, "S", padre, a_);
  // An extra has no time of its own here and takes that of its line.
  Fecha(o, "x", linea.HORA, a_);
  Entero(o, "l", 1, a_);
  if (dePlato)
    Texto(o, "u", platoImpreso ? "S" : "N", a_);
  else
    Entero(o, "e", 1, a_);
  d.PushBack(o, a_);
}

void Escritor::Lineas(TListaLineas& lineas, int ticket, const TCaja& caja, rapidjson::Value& d, TJSONTransform& t,
                      bool numerar) {
  int n = 0;
  for (auto& entrada : lineas) {
    // An empty slot writes no entry and uses up no number.
    if (!entrada) continue;
    TLineaVenta& linea = *entrada;
    const TArticulo& articulo = *linea.Articulo;
    rapidjson::Value o = t.FromLineaVenta(&linea, a_);
    Entero(o, "b", n, a_);
    // -1 means not numbered yet; a number the line already has is kept. This changes the ticket's
    // line itself, not just the document.
    if (numerar && linea.NUM_LIN_ART == -1) linea.SetNumLinArt(n);
    if (ticket != 0) Entero(o, "C", ticket, a_);
    if (caja.CAJA_ != 0) Entero(o, "D", caja.CAJA_, a_);
    if (caja.Serie.GetSerie() != 0) Entero(o, "E", caja.Serie.GetSerie(), a_);
    // For a simple line or one with a breakdown, the reader looks for extras only when "F" is set;
    // otherwise it would read them as lines of their own.
    Marca(o, "F", !articulo.Extras.empty(), a_);
    Marca(o, "A", linea.LIN_ANULADA, a_);
    // "B" is an index in the list of lines, not an entry number: in a ticket whose first line
    // takes entries 0 to 4, the second line has "b" 5 but is index 1. Lector::Entradas looks it up
    // among the lines it has already read, so the cancelled line has to come earlier.
    if (linea.LineaAnulada) {
      for (size_t k = 0; k < lineas.size(); ++k)
        if (lineas[k].get() == linea.LineaAnulada) Entero(o, "B", static_cast<int>(k), a_);
    }
    // The result is not needed here: a line keeps its own concept as "c", whereas a dish below has
    // its name rebuilt.
    Desglose(o, articulo);
    d.PushBack(o, a_);
    // PushBack moves `o` into the array and leaves it null, and later PushBacks may relocate the
    // elements. The line is therefore reached again through its index, not through `o` or a
    // reference.
    const rapidjson::SizeType indiceLinea = d.Size() - 1;
    const int posicion = n;

    if (linea.Menu && linea.EsMenu) {
      const auto& platos = Platos(articulo.articulo_);
      for (const auto& grupo : linea.Menu->Grupos) {
        if (!grupo) continue;
        // Courses are matched by description, the last match winning. Without a match it stays 0
        // and "L" is left out, which Lector::Plato reads as course 0.
        int orden = 0;
        for (const auto& [descripcion, ordGrupo] : platos)
          if (descripcion == grupo->Descripcion) orden = ordGrupo;
        for (const auto& propio : grupo->Articulos) {
          if (!propio) continue;
          const TArticulo& plato = **propio;
          rapidjson::Value p(rapidjson::kObjectType);
          Entero(p, "b", ++n, a_);
          if (plato.Cantidad != 0) Decimal(p, "l", plato.Cantidad, a_);
          if (plato.IncPrecio != 0) Decimal(p, "m", plato.IncPrecio, a_);
          if (plato.PosComensal > 0) Entero(p, "PC", plato.PosComensal, a_);
          if (!plato.articulo_.empty()) Texto(p, "a", plato.articulo_, a_);
          if (!plato.nombre.empty()) Texto(p, "c", plato.nombre, a_);
          if (!plato.Comentario.empty()) Texto(p, "i", plato.Comentario, a_);
          // "y" on a dish is the code of its menu; the dish's own code goes in "a".
          if (!articulo.articulo_.empty()) Texto(p, "y", articulo.articulo_, a_);
          if (plato.Familia && !plato.Familia->FAMILIA_.empty()) Texto(p, "g", plato.Familia->FAMILIA_, a_);
          if (orden != 0) Entero(p, "L", orden, a_);
          Marca(p, "K", true, a_);
          if (!grupo->Descripcion.empty()) Texto(p, "M", grupo->Descripcion, a_);
          if (plato.ordart != 0) Entero(p, "v", plato.ordart, a_);
          Marca(p, "w", plato.OrdenEnviado, a_);
          Marca(p, "u", plato.ComandaImpresa, a_);
          Marca(p, "AC", plato.ActCom, a_);
          Fecha(p, "x", linea.HORA, a_);
          Entero(p, "S", posicion, a_);
          // A dish is written with the VAT code of the menu's article, not its own; -1 means there
          // is none.
          if (articulo.CodigoIva() != -1) Entero(p, "e", articulo.CodigoIva(), a_);
          if (plato.factor != 1) Decimal(p, "U", plato.factor, a_);
          if (linea.UDS_COMANDA > 0) Decimal(p, "X", linea.UDS_COMANDA, a_);
          if (!linea.ID_TERMINAL_LIN.empty()) Texto(p, "Y", linea.ID_TERMINAL_LIN, a_);
          // The dish is renamed from the catalogue as article name plus variant: "Coffee" with the
          // variant "Large" becomes "Coffee Large". The name written above has to be removed
          // first.
          if (Desglose(p, plato)) {
            const Catalogado& fresco = Articulo(plato.articulo_);
            const auto variante = fresco.variantes.find(plato.Desgloses->GetCodigoSeleccionado());
            Quitar(p, "c");
            Texto(p, "c", fresco.nombre + " " + variante->second.descripcion, a_);
          }
          d.PushBack(p, a_);
          // Fixed before the loop, since `n` advances with each extra while they all have the same
          // dish as parent.
          const int posicionPlato = n;
          for (const auto& extra : plato.Extras)
            if (extra) Extra(d, *extra, ++n, posicionPlato, linea, "K", plato.ComandaImpresa);
        }
      }
    }
    // Marked through the array because `o` is empty by now. On reading, "R" only makes
    // Lector::Simple ask the database whether the article is a combination.
    if (Combinado(articulo.articulo_)) Marca(d[indiceLinea], "R", true, a_);
    for (const auto& extra : articulo.Extras)
      if (extra) Extra(d, *extra, ++n, posicion, linea, nullptr, false);
    // `n` still holds the last number used, so this moves on to a free one for the next line.
    ++n;
  }
}

}  // namespace

// Most values are left out when they equal their default, so an absent key stands for zero, empty
// or not set. A null line gives an object with "num_linea" alone.
rapidjson::Value TJSONTransform::FromLineaVenta(const TLineaVenta* linea, Allocator& a) {
  rapidjson::Value o(rapidjson::kObjectType);
  if (!linea) {
    Texto(o, "num_linea", "-1", a);
    return o;
  }
  const TLineaVenta& l = *linea;
  // A line must have its article: it is dereferenced here without a check.
  const TArticulo& art = *l.Articulo;
  if (!art.articulo_.empty()) Texto(o, "a", art.articulo_, a);
  if (l.NUM_LIN_ART != -1) Entero(o, "b", l.NUM_LIN_ART, a);
  if (!l.CONCEPTO.empty()) Texto(o, "c", l.CONCEPTO, a);
  if (!art.CodigoMagnitud().empty()) Texto(o, "d", art.CodigoMagnitud(), a);
  if (art.CodigoIva() != -1) Entero(o, "e", art.CodigoIva(), a);
  if (!art.CodigoSubFamilia().empty()) Texto(o, "f", art.CodigoSubFamilia(), a);
  if (art.Familia && !art.Familia->FAMILIA_.empty()) Texto(o, "g", art.Familia->FAMILIA_, a);
  if (!art.CodigoProveedor().empty()) Texto(o, "h", art.CodigoProveedor(), a);
  if (art.preciocoste != 0) Decimal(o, "co", art.preciocoste, a);
  if (!l.COMENTARIO.empty()) Texto(o, "i", l.COMENTARIO, a);
  if (!l.Vendedor.GetVendedor().empty()) Texto(o, "j", l.Vendedor.GetVendedor(), a);
  // A non-empty "y" is what sends a line to Lector::Menu on reading, so it is written under the
  // same condition that makes Lineas write the dishes.
  if (l.Menu && l.EsMenu) Texto(o, "y", art.articulo_, a);
  Marca(o, "k", l.INVITACION, a);
  if (l.CANTIDAD != 0) Decimal(o, "l", l.CANTIDAD, a);
  if (l.PRECIO != 0) Decimal(o, "m", l.PRECIO, a);
  if (art.GetImporteExtras() > 0) Decimal(o, "ce", art.GetImporteExtras(), a);
  if (l.BASE != 0) Decimal(o, "n", l.BASE, a);
  if (l.IVA != 0) Decimal(o, "o", l.IVA, a);
  if (l.CUANTIAIVA != 0) Decimal(o, "p", l.CUANTIAIVA, a);
  if (l.DTO != 0) Decimal(o, "q", l.DTO, a);
  if (l.PorRecargo != 0) Decimal(o, "s", l.PorRecargo, a);
  if (l.RECARGO != 0) Decimal(o, "t", l.RECARGO, a);
  // One key serves two fields, ImporteDto first. With ImporteDto 0 and CUANTIADTO 1.5, "r" is 1.5,
  // and LeerLinea then sets both fields to 1.5.
  if (l.ImporteDto != 0)
    Decimal(o, "r", l.ImporteDto, a);
  else if (l.CUANTIADTO != 0)
    Decimal(o, "r", l.CUANTIADTO, a);
  Marca(o, "u", l.COMANDAIMPRESA, a);
  Marca(o, "AC", l.ACTCOM, a);
  if (art.ordart != 0) Entero(o, "v", art.ordart, a);
  Marca(o, "w", l.ORDENVIADO, a);
  Fecha(o, "x", l.HORA, a);
  if (art.factor != 1) Decimal(o, "U", art.factor, a);
  if (l.UDS_COMANDA > 0) Decimal(o, "X", l.UDS_COMANDA, a);
  if (!l.ID_TERMINAL_LIN.empty()) Texto(o, "Y", l.ID_TERMINAL_LIN, a);
  Marca(o, "OF", l.OfertaAplicada, a);
  if (l.OfertaAplicada && l.Oferta) Entero(o, "OC", l.Oferta->GetCodigo(), a);
  if (art.PosComensal > 0) Entero(o, "PC", art.PosComensal, a);
  if (l.ESTADO_ART > 0) Entero(o, "ST", l.ESTADO_ART, a);
  Marca(o, "CA", l.ARTCARGAUTO, a);
  if (!l.CODTARIFA.empty()) Texto(o, "CT", l.CODTARIFA, a);
  return o;
}

void TJSONTransform::FromLineas(TListaLineas& lineas, int ticket, const TCaja& caja, rapidjson::Value& d,
                                Allocator& a, bool numerar) {
  // Each article and set menu the lines name is read once for the whole document.
  db::RepeatedReads lecturas;
  try {
    Escritor(Consulta(), a).Lineas(lineas, ticket, caja, d, *this, numerar);
  } catch (const std::exception& e) {
    // Only the text of the exception goes on, not its type.
    throw std::runtime_error(e.what());
  }
}

namespace {

// The header members that a ticket and a till invoice write alike, from "a" (the document's
// number) to "j" (the shift's opening).
void Encabezado(rapidjson::Value& o, const TDocumentoVenta& doc, Allocator& a) {
  // The value that means "not set" depends on the field: -1 for the till and the shift, 0 for the
  // document number, series, diners and customer.
  const TCaja& caja = doc.Caja();
  if (doc.Numero != 0) Entero(o, "a", doc.Numero, a);
  if (caja.CAJA_ != -1) Entero(o, "b", caja.CAJA_, a);
  if (caja.Serie.GetSerie() != 0) Entero(o, "c", caja.Serie.GetSerie(), a);
  if (!caja.Almacen.GetCodigo().empty()) Texto(o, "d", caja.Almacen.GetCodigo(), a);
  if (doc.Turno.TURNO != -1) Entero(o, "e", doc.Turno.TURNO, a);
  if (!doc.Vendedor.GetVendedor().empty()) Texto(o, "f", doc.Vendedor.GetVendedor(), a);
  if (!doc.Localizador.LOCALIZADOR_.empty()) Texto(o, "g", doc.Localizador.LOCALIZADOR_, a);
  if (!doc.Localizador.TIPO.empty()) Texto(o, "E", doc.Localizador.TIPO, a);
  if (doc.Localizador.NCOMENSALES != 0) Entero(o, "h", doc.Localizador.NCOMENSALES, a);
  if (doc.Cliente.CLIENTE_ != 0) Entero(o, "i", doc.Cliente.CLIENTE_, a);
  Fecha(o, "j", doc.Turno.FECHA_APERTURA, a);
}

// The closing "l", the remarks "m" and the amounts, "n" to "K", alike for both documents.
void CierreEImportes(rapidjson::Value& o, const TDocumentoVenta& doc, Allocator& a) {
  Fecha(o, "l", doc.FechaCierre, a);
  if (!doc.Observaciones.empty()) Texto(o, "m", doc.Observaciones, a);
  // Zero amounts are left out. LeerCabecera takes back "n" to "s" but not "F" to "K", so the
  // payment amounts only travel outwards.
  const std::pair<const char*, double> importes[] = {
      {"n", doc.CuantiaIva}, {"o", doc.CuantiaRecargo}, {"p", doc.PorDto},  {"q", doc.ImporteDto},
      {"r", doc.Base},       {"s", doc.ImporteTotal},   {"F", doc.Contado}, {"G", doc.Cuenta},
      {"H", doc.Tarjeta},    {"I", doc.Vale},           {"J", doc.Cambio},  {"K", doc.APagar}};
  for (const auto& [key, valor] : importes)
    if (valor != 0) Decimal(o, key, valor, a);
}

void Textos(rapidjson::Value& o, std::initializer_list<std::pair<const char*, std::string>> textos, Allocator& a) {
  for (const auto& [key, valor] : textos)
    if (!valor.empty()) Texto(o, key, valor, a);
}

}  // namespace

rapidjson::Value TJSONTransform::FromTicket(TTicket& t, Allocator& a) {
  rapidjson::Value o(rapidjson::kObjectType);
  Encabezado(o, t, a);
  Fecha(o, "k", t.FechaApertura, a);
  CierreEImportes(o, t, a);
  Marca(o, "t", t.ImpresoBorrador, a);
  Marca(o, "u", t.GetValidadoAparcado(), a);
  Marca(o, "v", t.Aparcado, a);
  if (t.NumeroAparcado != 0) Entero(o, "w", t.NumeroAparcado, a);
  if (t.SerieAparcado != -1) Entero(o, "x", t.SerieAparcado, a);
  if (t.CajaAparcado != -1) Entero(o, "y", t.CajaAparcado, a);
  const std::pair<const char*, int> numeros[] = {
      {"z", t.NumComanda}, {"A", t.SerieDef}, {"B", t.TicketDef}, {"C", t.MaxOrdenEnviado}};
  for (const auto& [key, valor] : numeros)
    if (valor != 0) Entero(o, key, valor, a);
  Textos(o,
         {{"Y", t.GetIdTerminal()}, {"Z", t.Referencia}, {"EC", t.EstadoPrep}, {"ID", t.GUID},
          {"hab", t.HabitacionPosarin}},
         a);
  Fecha(o, "HC", t.HoraImpCuenta, a);
  rapidjson::Value d(rapidjson::kArrayType);
  // Needs the ticket to be modifiable, since writing the lines may number them.
  FromLineas(t.GetListaLineas(), t.Numero, t.Caja(), d, a);
  // AddMember moves the array instead of copying it, so `d` and `o` must be built with the same
  // allocator, and `d` is null afterwards.
  o.AddMember("D", d, a);
  return o;
}

rapidjson::Value TJSONTransform::FromFacturaTPV(TFacturaTPV& f, Allocator& a) {
  rapidjson::Value o(rapidjson::kObjectType);
  Encabezado(o, f, a);
  CierreEImportes(o, f, a);
  if (f.NumComanda != 0) Entero(o, "z", f.NumComanda, a);
  Textos(o, {{"Y", f.GetIdTerminal()}, {"Z", f.Referencia}, {"ID", f.ID}}, a);
  Fecha(o, "HC", f.HoraImpCuenta, a);
  rapidjson::Value d(rapidjson::kArrayType);
  // With `numerar` false the invoice's lines keep their NUM_LIN_ART, even where it is -1.
  FromLineas(f.GetListaLineas(), f.Numero, f.Caja(), d, a, false);
  o.AddMember("D", d, a);
  return o;
}

db::Query& TJSONTransform::Consulta() { return sesion_.Query(); }
