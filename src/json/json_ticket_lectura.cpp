// Reading the ticket document a device sends back into a ticket with its lines: what the document
// only names by code (seller, table, customer, VAT rate, extras, dishes, menus, combinations) is
// reloaded from the working database.
#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/articulo_propio.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/iva.h"
#include "catalogue/kit.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/oferta.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "json/json_ticket_valores.h"
#include "json/json_transform.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "purchasing/proveedor.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/vendedor.h"

using namespace json::ticket;

namespace {

using rapidjson::SizeType;
using rapidjson::Value;

std::string Recortado(const std::string& s) { return std::string(text::Trim(s, text::Blanks::Control)); }

// An article of the document's classification codes gets objects of its own, empty.
void NuevaClasificacion(TArticuloPropio& p) {
  p.familiaSubFamilia = std::make_unique<TFamilia>();
  p.subFamilia = std::make_unique<TSubFamilia>();
  p.familia = std::make_unique<TFamilia>();
  p.magnitud = std::make_unique<TMagnitud>();
  p.iva = std::make_unique<TIva>();
  p.proveedor = std::make_unique<TProveedor>();
  p.subFamilia->Familia = p.familiaSubFamilia.get();
  p->SubFamilia = p.subFamilia.get();
  p->Familia = p.familia.get();
  p->Magnitud = p.magnitud.get();
  p->Iva = p.iva.get();
  p->Proveedor = p.proveedor.get();
}

// The shape every reading needs before it sets anything: "D" an array of objects, of bounded size.
void ComprobarEntradas(const Value& d) {
  if (!d.IsArray()) throw std::runtime_error("El campo D del ticket no es una lista");
  if (d.Size() > TJSONTransform::kMaxEntradas)
    throw std::runtime_error("El ticket tiene más de " + std::to_string(TJSONTransform::kMaxEntradas) + " entradas");
  for (SizeType r = 0; r < d.Size(); ++r)
    if (!d[r].IsObject()) throw std::runtime_error("La entrada " + std::to_string(r) + " del ticket no es un objeto JSON");
}

// The header conversions that fail the whole reading, tried before any field is set.
void ComprobarCabecera(const Value& o) {
  for (const char* k : {"a", "b", "c", "e", "h", "i"})
    if (Tiene(o, k)) LeerEntero(o, k);
  for (const char* k : {"n", "o", "p", "q", "r", "s"})
    if (Tiene(o, k)) LeerDecimal(o, k);
  for (const char* k : {"j", "k", "l", "HC"})
    if (Tiene(o, k)) LeerFecha(o, k);
}

// The object of `codigo` in `leidos`, made by `nuevo` and read by `leer` (which answers the rows
// it found) the first time the document names it; null when it has no row.
template <class K, class T, class F, class N>
const T* LeidoUnaVez(std::map<K, std::unique_ptr<T>>& leidos, const K& codigo, F&& leer, N&& nuevo) {
  auto it = leidos.find(codigo);
  if (it == leidos.end()) {
    std::unique_ptr<T> leido = nuevo();
    if (leer(*leido) == 0) leido.reset();
    it = leidos.emplace(codigo, std::move(leido)).first;
  }
  return it->second.get();
}
template <class K, class T, class F>
const T* LeidoUnaVez(std::map<K, std::unique_ptr<T>>& leidos, const K& codigo, F&& leer) {
  return LeidoUnaVez(leidos, codigo, std::forward<F>(leer), [] { return std::make_unique<T>(); });
}

// What a document names on many of its lines, read once for the whole document: each seller and
// VAT rate found, as its first line read it. Every later line takes a copy equal to what its own
// read would have given; a code with no row is read again by each line that names it.
class Memoria {
 public:
  explicit Memoria(db::Query& q) : q_(q) {}

  // `vendedor`, still as a new line holds it, becomes the seller of that code.
  void Vendedor(const std::string& codigo, TVendedor& vendedor) {
    const TVendedor* leido = LeidoUnaVez(vendedores_, codigo, [&](TVendedor& v) {
      v.SetVendedor(codigo);
      return v.Select(q_);
    });
    if (leido) {
      // Shared by the document's lines, each building the seller's province, units and the like
      // only if it reaches them.
      std::shared_ptr<const TVendedor>& compartido = compartidos_[codigo];
      if (!compartido) compartido = TVendedor::Compartido(*leido);
      vendedor.CopiarCargado(compartido);
    } else {
      vendedor.SetVendedor(codigo);
      vendedor.Select(q_);
    }
  }

  // The supplier of `articulo`, still as a new line holds it, becomes one of that code: the
  // document's lines of that code share one until a line reaches its own, which is then built
  // as the line would have built it (a new supplier given the code).
  void Proveedor(const std::string& codigo, TArticulo& articulo) {
    Diferido<TProveedor>* titular = articulo.Proveedor.Titular();
    if (!titular || !titular->Pendiente()) {
      articulo.Proveedor->PROVEEDOR_ = codigo;
      return;
    }
    std::shared_ptr<const TProveedor>& compartido = proveedores_[codigo];
    if (!compartido) {
      auto nuevo = std::make_shared<TProveedor>();
      nuevo->PROVEEDOR_ = codigo;
      compartido = std::move(nuevo);
    }
    titular->CopiaDe(compartido, [](TProveedor& propio, const TProveedor& fuente) { propio.PROVEEDOR_ = fuente.PROVEEDOR_; });
  }

  // `iva`, still as a new line holds it, becomes the VAT rate of that code.
  void Iva(int codigo, TIva& iva) {
    const TIva* leido = LeidoUnaVez(ivas_, codigo, [&](TIva& i) {
      i.IVA_ = codigo;
      return i.Select(q_);
    });
    if (leido) {
      CopiarConEstado(iva, *leido);
    } else {
      iva.IVA_ = codigo;
      iva.Select(q_);
    }
  }

 private:
  db::Query& q_;
  std::map<std::string, std::unique_ptr<TVendedor>> vendedores_;
  std::map<std::string, std::shared_ptr<const TVendedor>> compartidos_;
  std::map<int, std::unique_ptr<TIva>> ivas_;
  std::map<std::string, std::shared_ptr<const TProveedor>> proveedores_;
};

// The keys of a line object into `l`; with `memoria`, `l` is a new line and its seller and VAT
// rate come through it.
void LeerLinea(const Miembros& o, TLineaVenta& l, db::Query& q, Memoria* memoria);

class Lector {
 public:
  Lector(db::Query& q, TJSONTransform& t) : q_(q), t_(t), memoria_(q) {}

  void Entradas(const Value& d, TListaLineas& leidas, TDocumentoVenta* documento);

 private:
  // Each kind of line reads the entries that belong to it and returns the last one taken.
  SizeType Desglose(const Value& d, SizeType r, TLineaVenta& linea);
  SizeType Menu(const Value& d, SizeType r, TLineaVenta& linea);
  void CombinadoPorPartes(const Value& e, TLineaVenta& linea);
  SizeType Simple(const Value& d, SizeType r, TLineaVenta& linea);
  // The extras entries after r ("I" = "S") appended to `articulo`.
  SizeType Extras(const Value& d, SizeType r, TArticulo& articulo);
  TExtraArticulo& Extra(const Value& e, TArticulo& articulo);
  TArticulo& Plato(const Value& e, TMenuTPV& menu, const TMenuTPV& guardado);
  // The set menu of that code as stored, read once per document; throws when there is none.
  const TMenuTPV& MenuGuardado(const std::string& codigo);
  // The dish of that code as its load leaves a new dish of a course, read once per document
  // (the same dish is chosen on many menu lines); null when the code has no row.
  const TArticulo* PlatoCargado(const std::string& codigo);
  // The dishes chosen on the menu's entries from `k` on that were not read yet, read together
  // into the dishes read once per document; should that fail, each is read on its own when
  // reached.
  void CargarPlatos(const Value& d, SizeType k);
  // Whether the article is a combination, asked once per document for each code.
  bool EsCombinado(TArticulo& articulo);
  // The combination of that code as LoadComponentes leaves a new one, read once per document.
  const TCombinado& CombinadoCargado(const std::string& codigo);

  db::Query& q_;
  std::map<std::string, std::unique_ptr<TMenuTPV>> menus_;
  std::map<std::string, std::unique_ptr<TArticuloPropio>> platos_;
  std::map<std::string, bool> esCombinado_;
  std::map<std::string, std::unique_ptr<TCombinado>> combinados_;
  TJSONTransform& t_;
  Memoria memoria_;
  SizeType actual_ = 0;  // the entry being read, where a failed step stops
};

void Lector::Entradas(const Value& d, TListaLineas& leidas, TDocumentoVenta* documento) {
  for (SizeType r = 0; r < d.Size(); ++r) {
    const Value& e = d[r];
    const Miembros m(e);
    auto linea = std::make_unique<TLineaVenta>();
    LeerLinea(m, *linea, q_, &memoria_);
    Si(m, "A", linea->LIN_ANULADA);
    if (Tiene(m, "B")) {
      const int k = LeerEntero(m, "B");
      if (k >= 0 && k < static_cast<int>(leidas.size())) linea->LineaAnulada = leidas[k].get();
    }
    // A step that fails keeps the line as read so far; the entries after the one where it
    // stopped are read as entries of their own.
    actual_ = r;
    try {
      if (!Leer(m, "H").empty() && Leer(m, "y").empty())
        r = Desglose(d, r, *linea);
      else if (!Leer(m, "y").empty())
        r = Menu(d, r, *linea);
      else if (!Leer(m, "N").empty() && !Leer(m, "O").empty())
        CombinadoPorPartes(e, *linea);
      else
        r = Simple(d, r, *linea);
    } catch (const std::exception&) {
      r = actual_;
    }
    linea->Documento = documento;
    leidas.push_back(std::move(linea));
  }
}

SizeType Lector::Desglose(const Value& d, SizeType r, TLineaVenta& linea) {
  const Value& e = d[r];
  const std::string h = Leer(e, "H"), g = Leer(e, "G");
  TArticuloPropio fresco;
  fresco->SetCodigo(linea.Articulo->articulo_);
  fresco->Select(q_);
  const int propiedades = fresco->Propiedades->GetCount();
  TConjuntoDesgloses& desgloses = *linea.Articulo->Desgloses;
  desgloses.Assign(*fresco->Desgloses);
  for (const auto& desglose : desgloses.Lista) {
    desglose->Seleccionado = false;
    const int valores = std::min(propiedades, static_cast<int>(desglose->Valores.size()));
    for (int i = 0; i < valores; ++i) {
      if (ValorCoincide(*desglose->Valores[i], h, g)) {
        desglose->Seleccionado = true;
        desglose->Nuevo = false;
        break;
      }
    }
  }
  return LeerMarca(e, "F") ? Extras(d, r, *linea.Articulo) : r;
}

SizeType Lector::Menu(const Value& d, SizeType r, TLineaVenta& linea) {
  const Value& e = d[r];
  const std::string codigo = Leer(e, "y");
  auto menu = std::make_unique<TMenuTPV>();
  menu->SetCodigo(codigo);
  menu->SetNombre(Leer(e, "c"));
  Si(e, "PC", menu->Articulo->PosComensal);
  menu->Articulo->SetActCom(LeerMarca(e, "AC"));
  static const TMenuTPV kSinMenu;
  const TMenuTPV* guardado = &kSinMenu;
  SizeType k = r + 1;
  if (k < d.Size() && Leer(d[k], "K") == "S") {
    guardado = &MenuGuardado(codigo);
    CargarPlatos(d, k);
    menu->Grupos = guardado->GetGrupos();
    for (auto& grupo : menu->Grupos) grupo->Menu = menu.get();
  }
  TArticulo* plato = nullptr;
  for (; k < d.Size() && Leer(d[k], "K") == "S"; ++k) {
    actual_ = k;
    const Value& p = d[k];
    if (LeerMarca(p, "I")) {
      if (!plato) throw std::runtime_error("Un extra del menú no sigue a ningún plato");
      TExtraArticulo& extra = Extra(p, *plato);
      if (extra.Articulo) {
        (*extra.Articulo)->SetActCom(LeerMarca(p, "AC"));
        (*extra.Articulo)->SetComandaImpresa(false);
      }
    } else {
      plato = &Plato(p, *menu, *guardado);
    }
  }
  linea.Menu = std::move(menu);
  linea.EsMenu = true;
  return k - 1;
}

const TMenuTPV& Lector::MenuGuardado(const std::string& codigo) {
  const TMenuTPV* guardado = LeidoUnaVez(menus_, codigo, [&](TMenuTPV& m) {
    m.SetCodigo(codigo);
    return m.SelectPlatos(q_);
  });
  if (!guardado) throw std::runtime_error("El menú " + codigo + " no existe");
  return *guardado;
}

const TArticulo* Lector::PlatoCargado(const std::string& codigo) {
  // Built as a course builds its dishes (TGrupo::AddArticulo), then loaded the same way.
  const TArticuloPropio* plato = LeidoUnaVez(
      platos_, codigo,
      [&](TArticuloPropio& p) {
        p->SetCodigo(codigo);
        return p->SelectPerfil(q_, false);
      },
      [] { return TKit::NuevoArticulo(); });
  return plato ? plato->articulo.get() : nullptr;
}

void Lector::CargarPlatos(const Value& d, SizeType k) {
  try {
    std::vector<std::string> codigos;
    for (; k < d.Size() && Leer(d[k], "K") == "S"; ++k) {
      if (LeerMarca(d[k], "I")) continue;
      std::string codigo = Leer(d[k], "a");
      if (!platos_.contains(codigo) && std::find(codigos.begin(), codigos.end(), codigo) == codigos.end())
        codigos.push_back(std::move(codigo));
    }
    if (codigos.empty()) return;
    // Built as PlatoCargado builds each dish.
    std::vector<std::unique_ptr<TArticuloPropio>> platos;
    std::vector<TArticulo*> articulos;
    for (const std::string& codigo : codigos) {
      auto& p = platos.emplace_back(TKit::NuevoArticulo());
      (*p)->SetCodigo(codigo);
      articulos.push_back(p->articulo.get());
    }
    const std::vector<int> cuentas = TArticulo::SelectPerfiles(q_, articulos, false);
    for (size_t i = 0; i < codigos.size(); ++i) {
      if (cuentas[i] == 0) platos[i].reset();
      platos_.emplace(codigos[i], std::move(platos[i]));
    }
  } catch (const std::exception&) {
  }
}

TArticulo& Lector::Plato(const Value& p, TMenuTPV& menu, const TMenuTPV& guardado) {
  const std::string codigo = Leer(p, "a");
  const int curso = Tiene(p, "L") ? LeerEntero(p, "L") : 0;
  const double factor = Tiene(p, "U") ? LeerDecimal(p, "U") : 1;
  const std::string h = Leer(p, "H"), g = Leer(p, "G");
  if (curso < 0 || curso >= menu.CountGrupos() || curso >= guardado.CountGrupos())
    throw std::runtime_error("El menú " + menu.Codigo + " no tiene el grupo " + std::to_string(curso));
  TArticulo& plato = menu.Grupos[curso]->AddArticulo(codigo);
  plato.SetCodigo(codigo);
  // A code without a row is looked up again, as each line of it would.
  if (const TArticulo* cargado = PlatoCargado(codigo))
    plato.CopiarCargado(*cargado);
  else
    plato.SelectPerfil(q_, false);
  const TArticulo* igual = PlatoGuardado(*guardado.Grupos[curso], codigo, h, g, plato);
  if (igual) {
    plato.IncPrecio = igual->IncPrecio;
    plato.SetFactor(igual->factor);
  } else {
    plato.SetFactor(factor);
  }
  Si(p, "l", plato.Cantidad);
  Si(p, "v", plato.ordart);
  Si(p, "w", plato.OrdenEnviado);
  Si(p, "u", plato.ComandaImpresa);
  plato.SetComentario(Leer(p, "i"));
  plato.SetNombre(Leer(p, "c"));
  Si(p, "PC", plato.PosComensal);
  Si(p, "AC", plato.ActCom);
  return plato;
}

void Lector::CombinadoPorPartes(const Value& e, TLineaVenta& linea) {
  const std::string propiedad = Leer(e, "P"), valorPedido = Leer(e, "Q");
  std::unique_ptr<TValorPropiedad> valor;
  if (!propiedad.empty() && !valorPedido.empty()) {
    valor = std::make_unique<TValorPropiedad>();
    auto p = std::make_unique<TPropiedad>();
    p->SetCodigo(propiedad);
    valor->PoseerPropiedad(std::move(p));
    valor->SetValor(valorPedido);
  }
  TCombinado buscador;
  const std::string codigo = buscador.BuscarCombinado(q_, Leer(e, "N"), Leer(e, "O"), valor.get());
  if (codigo.empty()) throw std::runtime_error("Error creando combinado");
  auto nuevo = std::make_unique<TCombinado>();
  TCombinado* const combinado = nuevo.get();
  combinado->SetCodigo(codigo);
  combinado->LoadComponentes(q_);
  linea.Kit = std::move(nuevo);
  linea.EsKit = true;
  linea.Articulo->SetCodigo(combinado->Articulo->articulo_);
  NuevaClasificacion(linea.Articulo);
  if (!valor || linea.Articulo->Select(q_) == 0) return;
  linea.SetConcepto(linea.Articulo->nombre);
  for (const auto& desglose : linea.Articulo->Desgloses->Lista) {
    desglose->Seleccionado = false;
    for (const auto& v : desglose->Valores) {
      if (Recortado(v->VALOR) == valorPedido && v->Propiedad && Recortado(v->Propiedad->PROPIEDAD_) == propiedad) {
        desglose->Seleccionado = true;
        desglose->Nuevo = false;
        linea.SetConcepto(combinado->Nombre + " " + Recortado(v->DESCRIPCION));
      }
    }
  }
}

bool Lector::EsCombinado(TArticulo& articulo) {
  auto it = esCombinado_.find(articulo.articulo_);
  if (it == esCombinado_.end()) it = esCombinado_.emplace(articulo.articulo_, articulo.EsCombinado(q_)).first;
  return it->second;
}

const TCombinado& Lector::CombinadoCargado(const std::string& codigo) {
  // Kept even without parts: a line's own load would leave it so too.
  return *LeidoUnaVez(combinados_, codigo, [&](TCombinado& c) {
    c.SetCodigo(codigo);
    c.LoadComponentes(q_);
    return 1;
  });
}

SizeType Lector::Simple(const Value& d, SizeType r, TLineaVenta& linea) {
  const Value& e = d[r];
  if (!Leer(e, "R").empty() && EsCombinado(*linea.Articulo)) {
    auto combinado = std::make_unique<TCombinado>();
    combinado->SetCodigo(linea.Articulo->articulo_);
    combinado->CopiarComponentes(CombinadoCargado(linea.Articulo->articulo_));
    linea.Kit = std::move(combinado);
    linea.EsKit = true;
  }
  return LeerMarca(e, "F") ? Extras(d, r, *linea.Articulo) : r;
}

SizeType Lector::Extras(const Value& d, SizeType r, TArticulo& articulo) {
  SizeType k = r + 1;
  for (; k < d.Size() && LeerMarca(d[k], "I"); ++k) {
    actual_ = k;
    Extra(d[k], articulo);
  }
  return k - 1;
}

TExtraArticulo& Lector::Extra(const Value& e, TArticulo& articulo) {
  if (!Tiene(e, "J")) throw std::runtime_error("Falta el campo J");
  auto extra = std::make_unique<TExtraArticulo>();
  // The writer puts the increment in "T"; "m" wins when a device sends it, so that a document
  // sent back unchanged keeps its extras' price.
  extra->SetIncremento(Tiene(e, "m") ? LeerDecimal(e, "m") : Tiene(e, "T") ? LeerDecimal(e, "T") : 0);
  extra->SetFactor(Tiene(e, "U") ? LeerDecimal(e, "U") : 1);
  extra->SetGrupo(Leer(e, "J"));
  ContenidoExtra(e, *extra, q_);
  return AnadirExtra(articulo, std::move(extra));
}

void LeerCabecera(const Value& o, TTicket& t, db::Query& q) {
  Si(o, "a", t.Numero);
  TCaja& caja = t.Caja();
  Si(o, "b", caja.CAJA_);
  if (Tiene(o, "c")) caja.Serie.SetSerie(LeerEntero(o, "c"));
  if (Tiene(o, "d")) caja.Almacen.SetCodigo(Leer(o, "d"));
  Si(o, "e", t.Turno.TURNO);
  if (Tiene(o, "f")) {
    t.Vendedor.SetVendedor(Leer(o, "f"));
    t.Vendedor.Select(q);
  }
  if (Tiene(o, "g")) {
    t.Localizador.SetLocalizador(Leer(o, "g"));
    t.Localizador.Select(q);
  }
  Si(o, "h", t.Localizador.NCOMENSALES);
  if (Tiene(o, "i")) {
    t.Cliente.SetCodigo(LeerEntero(o, "i"));
    t.Cliente.Select(q);
  }
  Si(o, "j", t.Turno.FECHA_APERTURA);
  Si(o, "k", t.FechaApertura);
  Si(o, "l", t.FechaCierre);
  Si(o, "m", t.Observaciones);
  Si(o, "n", t.CuantiaIva);
  Si(o, "o", t.CuantiaRecargo);
  Si(o, "p", t.PorDto);
  Si(o, "q", t.ImporteDto);
  Si(o, "r", t.Base);
  Si(o, "s", t.ImporteTotal);
  if (Tiene(o, "t")) t.SetImpresoBorrador(true);
  // The parked ticket's identity is taken whole or not at all.
  try {
    Si(o, "u", t.ValidadoAparcado);
    Si(o, "v", t.Aparcado);
    Si(o, "w", t.NumeroAparcado);
    Si(o, "x", t.SerieAparcado);
    Si(o, "y", t.CajaAparcado);
  } catch (const std::exception&) {
    t.ValidadoAparcado = t.Aparcado = false;
    t.NumeroAparcado = t.SerieAparcado = t.CajaAparcado = 0;
  }
  try {
    Si(o, "z", t.NumComanda);
    Si(o, "A", t.SerieDef);
    Si(o, "B", t.TicketDef);
  } catch (const std::exception&) {
  }
  try {
    if (Tiene(o, "C")) t.SetMaxOrdenEnviado(LeerEntero(o, "C"));
  } catch (const std::exception&) {
  }
  if (Tiene(o, "Y")) t.SetIdTerminal(Leer(o, "Y"));
  Si(o, "Z", t.Referencia);
  Si(o, "EC", t.EstadoPrep);
  Si(o, "ID", t.GUID);
  Si(o, "HC", t.HoraImpCuenta);
}

}  // namespace

void TJSONTransform::ToLineaVenta(const Value& o, TLineaVenta& l) { LeerLinea(Miembros(o), l, Consulta(), nullptr); }

namespace {

void LeerLinea(const Miembros& o, TLineaVenta& l, db::Query& q, Memoria* memoria) {
  if (!Tiene(o, "a")) {
    if (Tiene(o, "b"))
      throw std::runtime_error("El artículo de la línea " + std::to_string(LeerEntero(o, "b")) +
                               " no existe en Cart@va. Debe eliminarlo y actualizar los artículos de Mesavant.");
    throw std::runtime_error(
        "Algún artículo de la comanda no existe en Cart@va. Debe eliminarlo y actualizar los artículos de Mesavant.");
  }
  TArticulo& art = *l.Articulo;
  art.SetCodigo(Leer(o, "a"));
  Si(o, "W", art.sincronizado);
  Si(o, "b", l.NUM_LIN_ART);
  Si(o, "c", l.CONCEPTO);
  if (Tiene(o, "d") && art.Magnitud) art.Magnitud->MAGNITUD_ = Leer(o, "d");
  if (Tiene(o, "e") && art.Iva) {
    const int iva = LeerEntero(o, "e");
    if (memoria) {
      memoria->Iva(iva, *art.Iva);
    } else {
      art.Iva->IVA_ = iva;
      art.Iva->Select(q);
    }
  }
  if (Tiene(o, "f") && art.SubFamilia) art.SubFamilia->SUBFAMILIA_ = Leer(o, "f");
  if (Tiene(o, "g") && art.Familia) art.Familia->FAMILIA_ = Leer(o, "g");
  if (Tiene(o, "h") && art.Proveedor) {
    if (memoria)
      memoria->Proveedor(Leer(o, "h"), art);
    else
      art.Proveedor->PROVEEDOR_ = Leer(o, "h");
  }
  Si(o, "co", art.preciocoste);
  Si(o, "i", l.COMENTARIO);
  if (Tiene(o, "j")) {
    if (memoria) {
      memoria->Vendedor(Leer(o, "j"), l.Vendedor);
    } else {
      l.Vendedor.SetVendedor(Leer(o, "j"));
      l.Vendedor.Select(q);
    }
  }
  Si(o, "k", l.INVITACION);
  Si(o, "l", l.CANTIDAD);
  Si(o, "m", l.PRECIO);
  Si(o, "n", l.BASE);
  Si(o, "o", l.IVA);
  Si(o, "p", l.CUANTIAIVA);
  Si(o, "q", l.DTO);
  if (Tiene(o, "r")) l.ImporteDto = l.CUANTIADTO = LeerDecimal(o, "r");
  Si(o, "s", l.PorRecargo);
  Si(o, "t", l.RECARGO);
  if (Tiene(o, "u")) l.SetComandaImpresa(LeerMarca(o, "u"));
  Si(o, "AC", l.ACTCOM);
  Si(o, "v", art.ordart);
  Si(o, "w", l.ORDENVIADO);
  Si(o, "U", art.factor);
  Si(o, "X", l.UDS_COMANDA);
  Si(o, "Y", l.ID_TERMINAL_LIN);
  l.HoraDelDispositivo = Tiene(o, "x");
  l.HORA = l.HoraDelDispositivo ? LeerFecha(o, "x") : TDateTime::Now();
  Si(o, "OF", l.OfertaAplicada);
  if (Tiene(o, "OC")) {
    const int codigo = LeerEntero(o, "OC");
    if (!l.Oferta) l.Oferta = TOferta::CrearTipo(2);
    l.Oferta->SetCodigo(codigo);
  }
  Si(o, "PC", art.PosComensal);
  Si(o, "ST", l.ESTADO_ART);
  Si(o, "CA", l.ARTCARGAUTO);
  Si(o, "CT", l.CODTARIFA);
}

}  // namespace

void TJSONTransform::ToLineas(const Value& d, TListaLineas& lineas, TDocumentoVenta* documento) {
  // A document names the same articles, sellers and VAT rates on many lines: each is read once.
  db::RepeatedReads lecturas;
  try {
    ComprobarEntradas(d);
    ReservarMemoriaLineas(d.Size());
    TListaLineas leidas;
    Lector(Consulta(), *this).Entradas(d, leidas, documento);
    for (auto& l : leidas) lineas.push_back(std::move(l));
  } catch (const db::Error&) {
    // A failure of the database keeps its kind: its text is for the log, not for the device.
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

void TJSONTransform::ToTicket(const Value& json, TTicket& ticket) {
  // A document names the same articles, sellers and VAT rates on many lines: each is read once.
  db::RepeatedReads lecturas;
  try {
    if (!json.IsObject()) throw std::runtime_error("El ticket no es un objeto JSON");
    auto d = json.FindMember("D");
    if (d == json.MemberEnd()) throw std::runtime_error("Falta el campo D");
    ComprobarEntradas(d->value);
    ReservarMemoriaLineas(d->value.Size());
    ComprobarCabecera(json);
    TListaLineas leidas;
    Lector(Consulta(), *this).Entradas(d->value, leidas, &ticket);
    LeerCabecera(json, ticket, Consulta());
    for (auto& l : leidas) ticket.GetListaLineas().push_back(std::move(l));
  } catch (const db::Error&) {
    // A failure of the database keeps its kind: its text is for the log, not for the device.
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}
