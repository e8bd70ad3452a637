// The stock warning a device asks for when it adds a line: which articles the line would take
// below their minimum in the warehouse of the ticket's till. Nothing is written.
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/kit.h"
#include "catalogue/menu_tpv.h"
#include "engine/cartova_methods.h"
#include "platform/db/query.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "stock/almacen.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

struct Existencias {
  double stock = 0;
  double minimo = 0;
};

// A factor of 0 stands for one unit.
double Factor(double factor) { return factor == 0 ? 1.0 : factor; }

class ComprobacionStock {
 public:
  ComprobacionStock(db::Query& query, const TAlmacen& almacen, std::string& aviso)
      : query_(query), aviso_(aviso) {
    almacen_.Assign(almacen);
  }

  // The article's ARTALMACEN row of the warehouse; 0 and 0 without a row.
  Existencias DeArticulo(TArticulo& articulo) {
    almacen_.SetArticulo(&articulo);
    almacen_.LoadStockArticulo(query_);
    almacen_.SetArticulo(nullptr);
    return {almacen_.STOCK, almacen_.EXMIN};
  }

  // The breakdown's DESG_ALMACEN row of the warehouse; 0 and 0 without a row.
  Existencias DeDesglose(const TArticulo& articulo, const TDesglose& desglose) {
    query_.Close();
    query_.SetSql(
        "SELECT * FROM DESG_ALMACEN WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_ AND desglose_=:desglose_);");
    query_.ParamByName("almacen_").SetString(almacen_.GetCodigo());
    query_.ParamByName("articulo_").SetString(articulo.articulo_);
    query_.ParamByName("desglose_").SetInteger(desglose.DESGLOSE_);
    query_.Open();
    Existencias e;
    if (query_.RecordCount() > 0) {
      query_.First();
      e = {query_.FieldByName("STOCK").AsDouble(), query_.FieldByName("EXMIN").AsDouble()};
    }
    query_.Close();
    return e;
  }

  // Below the minimum once `consumo` is taken (reaching it exactly is no warning): appends the
  // warning that `nombre` makes, logs the whole text so far and remembers that one was given.
  template <class Nombre>
  void Comprobar(Existencias e, double consumo, Nombre nombre) {
    const double resto = e.stock - consumo;
    if (!(e.minimo > 0 && resto < e.minimo)) return;
    if (!aviso_.empty()) aviso_ += "\n\n";
    aviso_ += nombre() + " queda bajo mínimos.\nStock restante: " + FormatAmount(resto);
    if (TMesavantServerData* data = TMesavantServerData::Instance()) data->WriteLog(kLogWarning, "-", aviso_);
    avisado_ = true;
  }

  // An article's own row, its warning naming `nombre`.
  void Articulo(TArticulo& articulo, double consumo, const std::string& nombre) {
    Comprobar(DeArticulo(articulo), consumo, [&] { return "El artículo " + nombre; });
  }

  // The extras of `articulo` whose article moves stock, `unidades` of each per factor.
  void Extras(const TArticulo& articulo, double unidades) {
    for (const auto& extra : articulo.Extras) {
      if (!extra || !extra->Articulo || !(*extra->Articulo)->AFECTA_STOCK) continue;
      TArticulo& suyo = **extra->Articulo;
      Articulo(suyo, unidades * Factor(extra->Factor), suyo.nombre);
    }
  }

  db::Query& query() { return query_; }
  bool avisado() const { return avisado_; }

 private:
  db::Query& query_;
  std::string& aviso_;
  TAlmacen almacen_;
  bool avisado_ = false;
};

}  // namespace

bool TCartovaMethods::ComprobarStockMinimo(TTicket& ticket, int indice, std::string& aviso) {
  // An index that names no line (a line dropped for want of stock returns the list's size) has
  // nothing to check.
  if (indice < 0 || indice >= static_cast<int>(ticket.GetListaLineas().size())) return false;
  TLineaVenta* linea = ticket.GetLinea(indice);
  if (!linea) return false;
  ComprobacionStock c(SessionData.Query(), ticket.Caja().Almacen, aviso);
  TArticulo& articulo = *linea->Articulo;
  const double cantidad = linea->CANTIDAD;

  if (articulo.AFECTA_STOCK) {
    TDesglose* desglose = articulo.Desgloses ? articulo.Desgloses->GetSeleccionado() : nullptr;
    if (desglose) {
      const Existencias suyas = c.DeDesglose(articulo, *desglose);
      const Existencias delArticulo = c.DeArticulo(articulo);
      const double consumo = cantidad * Factor(desglose->FACTOR);
      // A breakdown with a minimum of its own is judged on its own row alone.
      if (suyas.minimo > 0) {
        c.Comprobar(suyas, consumo, [&] { return "El desglose " + desglose->GetDescripcion() + " del artículo " + articulo.nombre; });
      } else {
        c.Comprobar(delArticulo, consumo, [&] { return "El artículo " + articulo.nombre; });
      }
    } else {
      c.Articulo(articulo, cantidad * Factor(articulo.factor), linea->CONCEPTO);
    }
    c.Extras(articulo, cantidad);
  }

  if (linea->EsKit && linea->Kit) {
    for (const auto& parte : linea->Kit->Componentes) {
      TArticulo& componente = **parte;
      if (!componente.AFECTA_STOCK) continue;
      c.Comprobar(c.DeArticulo(componente), cantidad * Factor(componente.factor), [&] {
        // The combination holds only its component's code: the name comes from the catalogue.
        TArticulo catalogo;
        catalogo.SetCodigo(componente.articulo_);
        catalogo.Select(c.query());
        return "El artículo " + catalogo.nombre;
      });
    }
  }

  if (linea->EsMenu && linea->Menu) {
    for (const auto& grupo : linea->Menu->Grupos) {
      for (const auto& entrada : grupo->Articulos) {
        TArticulo& plato = **entrada;
        if (plato.AFECTA_STOCK) c.Articulo(plato, plato.Cantidad * Factor(plato.factor), plato.nombre);
        c.Extras(plato, plato.Cantidad);
      }
    }
  }
  return c.avisado();
}
