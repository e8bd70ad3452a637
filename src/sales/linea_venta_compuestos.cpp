// The parts of a sale line built on the catalogue's composite articles: the copy of its set menu
// or kit, the customer bonos its bono sells, and the kitchen rows of its set-menu dishes.
#include <string>

#include "catalogue/bono.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/pack.h"
#include "customers/cliente.h"
#include "sales/documento_venta.h"
#include "sales/linea_venta.h"
#include "sales/linea_venta_documento.h"
#include "sales/linea_venta_fila.h"
#include "tills/caja.h"
#include "tills/serie.h"

namespace {

// A new kit of the most derived class of `kit`, filled from it. A bono is a pack too, so it is
// tested first.
std::unique_ptr<TKit> CopiaKit(const TKit& kit) {
  // The class tests run from TCombinado to TPack, and each branch calls Assign on the derived
  // type, so the copy keeps the fields that type adds to TKit.
  if (const auto* c = dynamic_cast<const TCombinado*>(&kit)) {
    auto copia = std::make_unique<TCombinado>();
    copia->Assign(*c);
    return copia;
  }
  if (const auto* b = dynamic_cast<const TBono*>(&kit)) {
    auto copia = std::make_unique<TBono>();
    copia->Assign(*b);
    return copia;
  }
  if (const auto* p = dynamic_cast<const TPack*>(&kit)) {
    auto copia = std::make_unique<TPack>();
    copia->Assign(*p);
    return copia;
  }
  // A kit of none of the three classes has no copy, and AssignPartes then leaves the line without
  // a Kit.
  return nullptr;
}

}  // namespace

// Gives this line its own menu and kit objects instead of pointing at those of `o`. Menu is
// released before o.Menu is read, so `o` must be a different line.
void TLineaVenta::AssignPartes(const TLineaVenta& o) {
  Menu.reset();
  if (o.Menu) {
    Menu = std::make_unique<TMenuTPV>();
    Menu->Assign(*o.Menu);
  }
  // EsMenu is derived from the copied menu, so flag and pointer agree after the copy; EsKit below
  // is carried over as it stands in `o`.
  EsMenu = Menu != nullptr;
  ParteDeMenu = o.ParteDeMenu;
  Kit = o.Kit ? CopiaKit(*o.Kit) : nullptr;
  EsKit = o.EsKit;
}

// Empty when the line has no kit or its kit is of another class; Insert passes the result through
// CodigoONulo for COMBINADO_.
std::string TLineaVenta::CodigoCombinado() const {
  const auto* c = dynamic_cast<const TCombinado*>(Kit.get());
  return c ? c->Codigo : std::string();
}

// A null Kit casts to null, so a line without a kit answers false. Insert tests this before it
// calls CrearBonoCliente.
bool TLineaVenta::EsBono() const { return dynamic_cast<const TBono*>(Kit.get()) != nullptr; }

// One customer bono of the line's bono, sold by the line's document to its customer. Tickets
// and till invoices number their bonos from 1, outside any delegation block.
int TLineaVenta::CrearBonoCliente(db::Statement& statement) {
  // The cast is by reference and throws std::bad_cast for a kit of another class, so callers check
  // EsBono() first. Insert calls this once per unit on the same Kit object, and the setters below
  // overwrite what the previous sale left in it.
  auto& bono = dynamic_cast<TBono&>(*Kit);
  const TDocumentoVenta& d = *Documento;
  constexpr int kBloque = 0;
  constexpr int kDelegacion = -1;
  const bool factura = d.NombreClase == "TFacturaTPV";
  const int serie = d.Caja().Serie.SERIE_;
  const int numero = d.GetNumero();
  bono.GetSiguienteIdCliBono(statement, kBloque, kDelegacion);
  bono.SetCampoDocumento(factura ? "factura_" : "ticket_");
  // The validity is counted in days from today: 30 gives today's value plus 30. Zero or less
  // passes a default TDateTime.
  bono.SetFechaCaducidad(bono.diascaducidad > 0
                             ? TDateTime(TDateTime::Today().value + bono.diascaducidad)
                             : TDateTime());
  bono.SetSerie(serie);
  bono.SetNDoc(numero);
  bono.SetDelegacion(kDelegacion);
  // Series 2 and number 145 on a ticket give "Ticket 2/145".
  bono.SetObservaciones(std::string(factura ? "Factura " : "Ticket ") + std::to_string(serie) +
                        "/" + std::to_string(numero));
  return bono.Vender(statement, d.Cliente.CLIENTE_);
}

// Writes the rows of the pending menu dishes that go to one monitor. The line needs its Menu and
// Articulo, and AparcadoDocumento throws unless the document is a ticket. The answer is the row
// count of the last dish statement, not a total, and 0 when no dish qualifies.
int TLineaVenta::UpdateLineasComandaMenu(db::Statement& statement, const std::string& monitor,
                                         int envio) {
  const ClaveAparcado aparcado = AparcadoDocumento(*this);
  const TArticulo& menu = *Articulo;
  int filas = 0;
  for (size_t k = 0; k < Menu->Grupos.size(); ++k) {
    TGrupo& grupo = *Menu->Grupos[k];
    for (size_t j = 0; j < grupo.Articulos.size(); ++j) {
      TArticulo& plato = **grupo.Articulos[j];
      // A dish already printed is sent again when it, or the whole line, is marked through ActCom
      // or ACTCOM.
      const bool pendiente = !plato.ComandaImpresa || plato.ActCom || ACTCOM;
      if (!plato.TieneMonitor(monitor) || !pendiente) continue;
      // A negative number means the dish has no kitchen number yet. It must get one here, because
      // the delete of its extras and the MATCHING key below both use it.
      if (plato.NumLinComanda < 0)
        plato.SetNumLinComanda(grupo.GetNumeroLibre(static_cast<int>(k)));
      // Orders dishes by group and then by place within it: the third dish of the first group gets
      // 1002, the first dish of the third group 3000. The order holds while a group has fewer than
      // 1000 dishes.
      const int posicion = static_cast<int>((k + 1) * 1000 + j);
      // The dish's extras go first, so that the rewrite of the dish row matches that row alone.
      DeleteExtrasComanda(statement, monitor, plato.NumLinComanda, true);
      // Taken before the row is built, because the dish row and the rows of its extras are both
      // given this id.
      const int idLin = SiguienteIdLinComanda(statement);
      FilaLinea f;
      FilaComanda(f, aparcado, monitor, envio, idLin)
       ("NUM_LIN_COMANDA", plato.NumLinComanda)
       ("NUM_LIN_MENU", posicion)
       ("NUM_LIN", NUM_LIN_ART)
       ("ARTICULO_", CodigoONulo(plato.articulo_))
       ("CONCEPTO", plato.nombre)
       ("CANTIDAD", CANTIDAD < 0 ? -plato.Cantidad : plato.Cantidad)
       ("FACTORV", plato.factor)
       ("MAGNITUD_", CodigoONulo(plato.CodigoMagnitud()))
       ("IVA_", menu.Iva && menu.Iva->IVA_ >= 0 ? Variant(menu.Iva->IVA_) : Variant::Null())
       ("SUBFAMILIA_", CodigoONulo(plato.CodigoSubFamilia()))
       ("FAMILIA_", CodigoONulo(CodigoFamilia(plato)))
       ("PARTEDEMENU", "S")
       ("GRUPO", grupo.Descripcion)
       ("CODIGOMENU", menu.articulo_)
       ("CONCEPTOMENU", CONCEPTO)
       ("CANTIDADMENU", CANTIDAD)
       ("COMBINADO_", Variant::Null())
       ("COMENTARIO", plato.Comentario)
       ("COMENTARIO_MENU", COMENTARIO)
       ("INVITACION", Variant::Null())
       ("ENOFERTA", "0")
       ("DTO", 0.0)("CUANTIADTO", 0.0)("PRECIO", 0.0)
       ("PRECIOCOSTE", plato.preciocoste)
       ("BASE", 0.0)("CUANTIAIVA", 0.0)("PORCOMISION", 0.0)
       ("IVA", 0.0)("RECARGO", 0.0)("COMISION", 0.0)
       ("CODBARRAS", Variant::Null())
       ("CAJAS", CAJAS)
       ("LORDART", static_cast<int16_t>(plato.ordart))
       ("POSCOMENSAL", plato.PosComensal)
       ("INCEXTRA", plato.IncPrecio)
       ("LIN_ANULADA", static_cast<int16_t>(LIN_ANULADA ? 1 : 0))
       ("NUM_LIN_ART", NUM_LIN_ART)
       ("NUMEXTRAS", static_cast<int>(plato.Extras.size()))
       ("TIEMPOPREPLATO", plato.TIEMPOPREPARACION);
      filas = f.InsertarOActualizar(statement, "LINEACOMANDA",
                                    "IDCOMANDA,CODMON_,NUM_LIN,NUM_LIN_COMANDA");
      if (const TDesglose* d = plato.Desgloses ? plato.Desgloses->GetSeleccionado() : nullptr)
        InsertValoresComanda(statement, *d, menu.articulo_, NUM_LIN_ART,
                             "SERIE_,TICKET_,NUM_LIN,PROPIEDAD_,VALOR_");
      if (!plato.Extras.empty())
        InsertExtrasComanda(statement, monitor, envio, plato, plato.NumLinComanda,
                            grupo.Descripcion, posicion, idLin);
    }
  }
  return filas;
}
