#include "sales/linea_venta.h"

#include <stdexcept>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/oferta.h"
#include "platform/db/query.h"
#include "tills/tabla_comision.h"

namespace {

struct NombresTabla {
  TablaLineas tabla;
  const char* lineas;
  const char* valores;
};

constexpr NombresTabla kTablas[] = {
    {TablaLineas::LineaVenta, "LINEAVENTA", "VAL_PROP_LINEAVENTA"},
    {TablaLineas::LineaVentaTemp, "LINEAVENTA_TEMP", "VAL_PROP_LINEAVENTA_TEMP"},
    {TablaLineas::LineaVentaAparcado, "LINEAVENTA_APARCADO", "VAL_PROP_LINEAVENTA_APARCADO"},
    {TablaLineas::LineaVentaReservado, "LINEAVENTA_RESERVADO", "VAL_PROP_LINEAVENTA_RESERVADO"},
    {TablaLineas::LineaFactura, "LINEAFACTURA", "VAL_PROP_LINEAFACTURA"},
};

const NombresTabla& Nombres(TablaLineas tabla) {
  for (const auto& n : kTablas)
    if (n.tabla == tabla) return n;
  throw std::logic_error("line table without names");
}

}  // namespace

std::optional<TablaLineas> TablaLineasDeNombre(const std::string& nombre) {
  for (const auto& n : kTablas)
    if (nombre == n.lineas) return n.tabla;
  return std::nullopt;
}

const char* NombreTablaLineas(TablaLineas tabla) { return Nombres(tabla).lineas; }
const char* NombreTablaValores(TablaLineas tabla) { return Nombres(tabla).valores; }

TLineaVenta::TLineaVenta() = default;

// The parts go before the article they may point into.
TLineaVenta::~TLineaVenta() {
  Oferta.reset();
  Kit.reset();
  Menu.reset();
}

double TLineaVenta::GetFactorVenta() const {
  const TDesglose* d = Articulo->Desgloses ? Articulo->Desgloses->GetSeleccionado() : nullptr;
  if (d && d->FACTOR > 0) return d->FACTOR;
  return Articulo->factor;
}

TLineaVenta& TLineaVenta::Assign(const TLineaVenta&) {
  throw std::logic_error("not built yet");
}

int TLineaVenta::GetComentarios(db::Query&) { throw std::logic_error("not built yet"); }
int TLineaVenta::Insert(db::Statement&, const std::string&) {
  throw std::logic_error("not built yet");
}
void TLineaVenta::CalcImportes() { throw std::logic_error("not built yet"); }
bool TLineaVenta::LoadExtra(db::DataSet&, TArticulo&) { throw std::logic_error("not built yet"); }
double TLineaVenta::GetPorComisionVendedor(db::Query&) { throw std::logic_error("not built yet"); }

double TLineaVenta::CalcComision() {
  COMISION = BASE * PORCOMISION / 100;
  return COMISION;
}

int TLineaVenta::UpdateRapel(db::Statement&) { throw std::logic_error("not built yet"); }
int TLineaVenta::InsertExtras(db::Statement&, const std::string&, TArticulo&, int,
                              const std::string&) {
  throw std::logic_error("not built yet");
}
