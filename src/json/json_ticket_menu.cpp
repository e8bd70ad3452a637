// A set menu ordered on a device: the menu line and the dishes chosen per course, checked against
// the menu as it is stored now. The device never prices a dish: supplement and units per menu
// come from the stored menu.
#include <cmath>
#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/menu_tpv.h"
#include "json/json_ticket_valores.h"
#include "json/json_transform.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"

using namespace json::ticket;
using rapidjson::SizeType;
using rapidjson::Value;

namespace {

// The chosen dishes of a course go in whole numbers.
int Unidades(const Value& e) {
  if (!Tiene(e, "l")) return 0;
  const double l = LeerDecimal(e, "l");
  if (!(std::fabs(l) < 2147483648.0)) throw std::invalid_argument("'" + Leer(e, "l") + "' no es una cantidad válida");
  return static_cast<int>(std::trunc(l));
}

int EnteroO0(const Value& e, const char* key) { return Tiene(e, key) ? LeerEntero(e, key) : 0; }

void Avisar(std::string& aviso, const std::string& frase) {
  if (!aviso.empty()) aviso += "\n\n";
  aviso += frase;
  if (TMesavantServerData* data = TMesavantServerData::Instance()) data->WriteLog(kLogError, "-", frase);
}

// One extra of a dish; a failure to load its article leaves the extra as far as it got.
void Extra(const Value& e, TArticulo& plato, db::Query& q) {
  auto extra = std::make_unique<TExtraArticulo>();
  extra->SetIncremento(Tiene(e, "T") ? LeerDecimal(e, "T") : 0);
  extra->SetFactor(Tiene(e, "U") ? LeerDecimal(e, "U") : 1);
  if (Tiene(e, "J")) extra->SetGrupo(Leer(e, "J"));
  try {
    ContenidoExtra(e, *extra, q);
  } catch (const std::exception&) {
  }
  AnadirExtra(plato, std::move(extra));
}

}  // namespace

void TJSONTransform::ToLineasMenu(const Value& lineas, TMenuTPV& menu, std::string& aviso, bool& impreso) {
  try {
    if (!lineas.IsArray()) throw std::runtime_error("Las líneas del menú no son una lista");
    if (lineas.Size() > kMaxEntradas)
      throw std::runtime_error("El menú tiene más de " + std::to_string(kMaxEntradas) + " líneas");
    for (SizeType r = 0; r < lineas.Size(); ++r)
      if (!lineas[r].IsObject())
        throw std::runtime_error("La línea " + std::to_string(r) + " del menú no es un objeto JSON");

    SizeType r = 0;
    while (r < lineas.Size() && Leer(lineas[r], "y").empty()) ++r;
    if (r == lineas.Size()) return;
    const Value& cabecera = lineas[r];
    const std::string codigo = Leer(cabecera, "y");
    menu.SetCodigo(codigo);
    menu.SetNombre(Leer(cabecera, "c"));
    if (Tiene(cabecera, "u")) impreso = LeerMarca(cabecera, "u");
    if (Tiene(cabecera, "PC")) menu.PosComensal = LeerEntero(cabecera, "PC");
    if (LeerMarca(cabecera, "H")) menu.Dividir = 2;
    if (++r == lineas.Size() || Leer(lineas[r], "K") != "S") return;

    TMenuTPV guardado;
    guardado.SetCodigo(codigo);
    guardado.SelectPlatos(Consulta());
    menu.Grupos = guardado.GetGrupos();
    for (auto& grupo : menu.Grupos) grupo->Menu = &menu;
    menu.SetFijo(guardado.FIJO);
    menu.SetArtIndividual(guardado.ARTINDIVIDUAL);

    // The extras that follow a dish go with it, also out of the menu when the dish is dropped.
    TArticulo* plato = nullptr;
    bool conPlato = false;
    // Only the first menu of the array is taken: anything after its run of items is ignored.
    for (; r < lineas.Size() && Leer(lineas[r], "K") == "S"; ++r) {
      const Value& e = lineas[r];
      if (!Tiene(e, "I")) throw std::runtime_error("Falta el campo I");
      if (LeerMarca(e, "I")) {
        if (!conPlato) throw std::runtime_error("Un extra del menú no sigue a ningún plato");
        if (plato) Extra(e, *plato, Consulta());
        continue;
      }
      const std::string articulo = Leer(e, "a"), nombre = Leer(e, "c");
      const std::string h = Leer(e, "H"), g = Leer(e, "G");
      const int cantidad = Unidades(e);
      const int curso = EnteroO0(e, "L"), orden = EnteroO0(e, "v"), comensal = EnteroO0(e, "PC");
      if (curso < 0 || curso >= menu.CountGrupos())
        throw std::runtime_error("El menú " + codigo + " no tiene el grupo " + std::to_string(curso));
      TGrupo& grupo = *menu.Grupos[curso];
      TArticulo& nuevo = grupo.AddArticulo(articulo);
      nuevo.SetCodigo(articulo);
      nuevo.SelectPerfil(Consulta(), false);
      conPlato = true;
      const TArticulo* oferta = PlatoGuardado(*guardado.Grupos[curso], articulo, h, g, nuevo);
      if (!oferta) {
        grupo.Articulos.pop_back();
        plato = nullptr;
        Avisar(aviso, "El artículo " + nombre + " ya no existe en el menú y no se ha incluido.");
        continue;
      }
      nuevo.IncPrecio = oferta->IncPrecio;
      nuevo.SetFactor(oferta->factor);
      nuevo.Cantidad = cantidad;
      nuevo.SetOrdArt(orden);
      nuevo.SetOrdenEnviado(LeerMarca(e, "w"));
      nuevo.SetComandaImpresa(LeerMarca(e, "u"));
      nuevo.SetComentario(Leer(e, "i"));
      nuevo.SetNombre(nombre);
      nuevo.PosComensal = comensal;
      nuevo.SetActCom(LeerMarca(e, "AC"));
      plato = &nuevo;
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}
