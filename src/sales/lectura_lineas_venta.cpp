// Reading the lines of a ticket or till invoice back from a stored line table. A line comes back as its own row,
// repeated once per property value of its breakdown, followed by the rows of its extras (ESEXTRA
// set, NUM_LIN_REF naming the line); a set menu's dishes follow the menu's row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "catalogue/articulo_propio.h"
#include "catalogue/bono.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/familia.h"
#include "catalogue/grupo.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/sub_familia.h"
#include "purchasing/proveedor.h"
#include "catalogue/oferta.h"
#include "catalogue/pack.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "platform/db/query.h"
#include "platform/memory_budget.h"
#include "sales/lectura_lineas_venta.h"
#include "sales/linea_venta.h"

namespace {

bool LeerMarca(db::DataSet& q, const char* columna) {
  db::Field* f = q.FindField(columna);
  return f && f->AsString() == "S";
}
bool LeerMarcaEntera(db::DataSet& q, const char* columna) {
  db::Field* f = q.FindField(columna);
  return f && !f->IsNull() && f->AsInteger() != 0;
}
double LeerDoble(db::DataSet& q, const char* columna) {
  db::Field* f = q.FindField(columna);
  return f ? f->AsDouble() : 0;
}
int LeerEntero(db::DataSet& q, const char* columna) {
  db::Field* f = q.FindField(columna);
  return f ? f->AsInteger() : 0;
}
std::string LeerTexto(db::DataSet& q, const char* columna) {
  db::Field* f = q.FindField(columna);
  return f ? f->AsString() : std::string();
}

// The offer a line row names, by its kind: 1 discount, 2 X-for-Y, 3 volume.
std::unique_ptr<TOferta> OfertaDeFila(db::DataSet& q, db::Query& aux) {
  db::Field* oferta = q.FindField("OFERTA_");
  db::Field* tipo = q.FindField("TIPO_OFERTA");
  if (!oferta || !tipo || oferta->IsNull() || tipo->IsNull()) return nullptr;
  static const char* const kTipos[] = {"DTO", "XY", "VOL"};
  const int t = tipo->AsInteger();
  if (t < 1 || t > 3) return nullptr;
  std::unique_ptr<TOferta> o = TOferta::Crear(kTipos[t - 1]);
  o->SetCodigo(oferta->AsInteger());
  o->Select(aux);
  return o;
}

// The kit a line row sold: the combination of COMBINADO_, else the pack or the bono of its
// article; none when it is none of them.
std::unique_ptr<TKit> KitDeFila(db::DataSet& q, db::Query& aux) {
  const std::string articulo = LeerTexto(q, "ARTICULO_");
  std::unique_ptr<TKit> kits[] = {std::make_unique<TCombinado>(), std::make_unique<TPack>(),
                                  std::make_unique<TBono>()};
  kits[0]->SetCodigo(LeerTexto(q, "COMBINADO_"));
  kits[1]->SetCodigo(articulo);
  kits[2]->SetCodigo(articulo);
  for (auto& kit : kits) {
    if (kit->Codigo.empty() || !kit->Exists(aux)) continue;
    kit->Select(aux);
    return std::move(kit);
  }
  return nullptr;
}

// The breakdown the rows of one line select: its property values, one per row of the line's
// NUM_LIN, matched against the article's own breakdowns. Leaves the query on the line's last row.
void LeerDesglose(db::Query& q, db::Query& aux, TArticulo& articulo, double factor,
                  bool mismoArticulo = false) {
  articulo.LoadPropiedades(aux);
  if (!articulo.Propiedades || articulo.Propiedades->GetCount() == 0) return;
  auto nuevo = std::make_unique<TDesglose>();
  nuevo->SetCodigo(LeerEntero(q, "DESGLOSE_"));
  if (!mismoArticulo) nuevo->FACTOR = factor;
  const int n = q.FieldByName("NUM_LIN").AsInteger();
  const std::string codigo = LeerTexto(q, "ARTICULO_");
  while (!q.Eof() && q.FieldByName("NUM_LIN").AsInteger() == n &&
         (!mismoArticulo || LeerTexto(q, "ARTICULO_") == codigo)) {
    auto valor = std::make_unique<TValorPropiedad>();
    auto propiedad = std::make_unique<TPropiedad>();
    propiedad->SetCodigo(LeerTexto(q, "PROPIEDAD_"));
    const int i = articulo.Propiedades->IndexOf(*propiedad);
    if (i >= 0) {
      const TPropiedad& p = *articulo.Propiedades->GetPropiedad(i);
      propiedad->SetNombre(p.NOMBRE);
      propiedad->SetDescripcion(p.DESCRIPCION);
      propiedad->SetValoresVariables(p.VALORESVARIABLES);
    }
    valor->PoseerPropiedad(std::move(propiedad));
    valor->SetValor(LeerTexto(q, "VALOR_"));
    valor->SetDescripcion(LeerTexto(q, "VALOR_LIN"));
    nuevo->Valores.push_back(std::move(valor));
    q.Next();
  }
  TConjuntoDesgloses& desgloses = *articulo.Desgloses;
  // A line's article is matched against every breakdown it has; a dish only against what its
  // set already holds.
  if (!mismoArticulo) desgloses.Generar(aux, false);
  const int igual = desgloses.IndexOfValores(*nuevo);
  if (igual >= 0) {
    desgloses.Seleccionar(desgloses.GetItem(igual)->GetCodigo());
  } else {
    nuevo->Seleccionado = true;
    nuevo->SetCargado(true);
    nuevo->SetNuevo(false);
    nuevo->Articulo = &articulo;
    nuevo->LoadStock(aux);
    desgloses.Add(std::move(nuevo));
  }
  if (!q.Eof()) q.Prior();
}

// E. A set menu: its row, then the rows of its chosen dishes grouped by course (GRUPO), each
// dish with its property values and followed by its extras. Leaves the query on the first row
// after the menu.
void LeerMenu(db::Query& q, db::Query& aux, TLineaVenta& l, const std::string& codigo,
              bool final, bool factura) {
  l.Menu = std::make_unique<TMenuTPV>();
  TMenuTPV* const menu = l.Menu.get();
  menu->SetCodigo(codigo);
  menu->SetNombre(LeerTexto(q, "CONCEPTO"));
  menu->SetPrecio(LeerDoble(q, "PRECIO"));
  menu->SetFijo(LeerMarcaEntera(q, "MENUFIJO"));
  l.EsMenu = true;
  q.Next();
  for (int k = 0; !q.Eof(); ++k) {
    if (LeerTexto(q, "CODIGOMENU") != codigo || q.FieldByName("GRUPO").IsNull()) break;
    menu->Grupos.push_back(std::make_unique<TGrupo>());
    TGrupo& grupo = *menu->Grupos.back();
    grupo.Menu = menu;
    grupo.SetOrden(k);
    grupo.SetDescripcion(LeerTexto(q, "GRUPO"));
    while (!q.Eof() && LeerTexto(q, "GRUPO") == grupo.Descripcion &&
           LeerTexto(q, "CODIGOMENU") == codigo) {
      if (LeerEntero(q, "ESEXTRA") == 0) {
        TArticulo& plato = grupo.AddArticulo(LeerTexto(q, "ARTICULO_"));
        plato.GrupoMenu = &grupo;
        plato.SetNombre(LeerTexto(q, "CONCEPTO"));
        if (plato.Magnitud) plato.Magnitud->SetCodigo(LeerTexto(q, "MAGNITUD_"));
        if (plato.Iva) plato.Iva->SetCodigo(LeerEntero(q, "IVA_"));
        if (plato.SubFamilia) plato.SubFamilia->SetCodigo(LeerTexto(q, "SUBFAMILIA_"));
        if (plato.Familia) plato.Familia->SetCodigo(LeerTexto(q, "FAMILIA_"));
        if (plato.Proveedor) plato.Proveedor->SetCodigo(LeerTexto(q, "PROVEEDOR_"));
        plato.SetPrecioCoste(LeerDoble(q, "PRECIOCOSTE"));
        plato.SetComentario(LeerTexto(q, "COMENTARIO"));
        plato.ordart = LeerEntero(q, "LORDART");
        plato.PosComensal = LeerEntero(q, "POSCOMENSAL");
        plato.IncPrecio = LeerDoble(q, "INCEXTRA");
        plato.SetFactor(LeerDoble(q, "FACTORV"));
        if (db::Field* f = q.FindField("AFECTA_STOCK"))
          plato.SetAfectaStock(f->AsString() == "S" || f->AsString() == "1");
        const double cantidad = LeerDoble(q, "CANTIDAD");
        if (final) {
          // An invoice's dish without a quantity stands for one.
          plato.Cantidad = factura && cantidad == 0 ? 1 : cantidad;
        } else {
          plato.Cantidad = cantidad == 0 ? 1 : std::fabs(cantidad);
          plato.OrdenEnviado = LeerMarcaEntera(q, "ORDENVIADO");
          plato.ComandaImpresa = LeerMarca(q, "COMANDAIMPRESA");
          plato.ActCom = LeerMarcaEntera(q, "ACTCOM");
          const int numero = LeerEntero(q, "NUM_LIN_COMANDA");
          plato.NumLinComanda = numero == 0 ? -1 : numero;
          plato.LoadGruposExtras(aux);
        }
        LeerDesglose(q, aux, plato, 0, true);
      }
      if (q.Eof() || LeerEntero(q, "ESEXTRA") == 0) {
        if (!q.Eof()) q.Next();
        continue;
      }
      // The extras of the last dish read.
      const int r = LeerEntero(q, "NUM_LIN_REF");
      TArticulo* plato = grupo.CountArticulos() ? grupo.GetArticulo(grupo.CountArticulos() - 1)
                                               : nullptr;
      while (!q.Eof() && !q.FieldByName("NUM_LIN_REF").IsNull() &&
             q.FieldByName("NUM_LIN_REF").AsInteger() == r) {
        if (plato) l.LoadExtra(q, *plato);
        q.Next();
      }
    }
  }
}

}  // namespace

void ReservarMemoriaLineas(uint64_t lineas) { MemoryBudget::Process().Reserve(lineas * kMemoriaPorLinea); }

void AbrirLineasGuardadas(db::Query& lectura, const char* desde) {
  if (!MemoryBudget::Process().Counts()) {
    lectura.Open();
    return;
  }
  // The lines are counted before the query is opened, and read once their share is reserved. The
  // query sorts all its rows before it returns the first (its DISTINCT and ORDER BY), in the
  // engine's own memory, outside the allocator: even a read cut to a few rows would take a large
  // document's whole sort, and many such reads at once (a crowd of devices asking for one large
  // table) would hold it many times over, counted nowhere. The count reads the rows `desde` names
  // alone, with no sort. So a call waiting for memory holds none of the rows, and many large
  // reads at once never hold all their rows together.
  db::Query cuenta(lectura.transaction());
  cuenta.SetSql(std::string("SELECT COUNT(*) ") + desde);
  for (int i = 0; i < cuenta.ParamCount(); ++i) {
    db::Param& p = cuenta.Params(i);
    if (const db::Param* dato = lectura.FindParam(p.name())) p = dato->value();
  }
  cuenta.Open();
  const auto contadas = static_cast<uint64_t>(std::max<int64_t>(cuenta.Fields(0).AsInt64(), 0));
  cuenta.Close();
  ReservarMemoriaLineas(contadas);
  lectura.Open();
  // A line comes as its own row, plus one more per further property value of its breakdown and
  // one per extra, so the rows are never fewer than the lines. Rows past the count (those, and
  // lines stored meanwhile) go in at once: the call holds a share already.
  const auto leidas = static_cast<uint64_t>(lectura.RecordCount());
  if (leidas > contadas) ReservarMemoriaLineas(leidas - contadas);
}

int LeerLineasVenta(db::Query& q, TListaLineas& lineas, TDocumentoVenta* documento,
                    FormaLineasVenta forma) {
  const int filas = q.RecordCount();
  if (filas == 0) return 0;
  const bool factura = forma == FormaLineasVenta::Factura;
  const bool final = forma == FormaLineasVenta::Final || factura;
  db::Query aux(q.transaction());
  // The lines read join those already in the list (a merge appends a ticket's lines to
  // another's): a row names its lines by their places among the rows read.
  const size_t inicio = lineas.size();
  // A final document keeps the numbers the device's copy gave its lines (a part of a split bill
  // leaves some out), and a parked table the number each line was first stored with (a line
  // removed leaves its number unused): their lines are known, and name the line they cancel, by
  // those.
  const bool numerados = final || forma == FormaLineasVenta::Aparcado;
  std::map<int, TLineaVenta*> porNumero;
  q.First();
  while (!q.Eof()) {
    // A. The line, its place in the list and its article as the row carries it.
    lineas.push_back(std::make_unique<TLineaVenta>());
    TLineaVenta& l = *lineas.back();
    l.NUM_LIN_ART = static_cast<int>(lineas.size()) - 1;
    if (db::Field* f = numerados ? q.FindField("NUM_LIN_ART") : nullptr; f && !f->IsNull()) {
      l.NUM_LIN_ART = f->AsInteger();
      porNumero.emplace(l.NUM_LIN_ART, &l);
    }
    l.Documento = documento;
    TArticulo& art = *l.Articulo;
    art.LoadFromDataSet(q);
    const bool tieneExtras = q.FindField("TIENEEXTRAS") && !q.FieldByName("TIENEEXTRAS").IsNull();

    // B. The line's own columns.
    if (q.FindField("ID_TERMINAL_LIN")) l.SetIdTerminalLin(LeerTexto(q, "ID_TERMINAL_LIN"));
    l.SetConcepto(LeerTexto(q, "CONCEPTO"));
    art.SetFactor(LeerDoble(q, "FACTORV"));
    l.Articulo.iva->SetCodigo(LeerEntero(q, "IVA_"));
    l.Articulo.iva->Select(aux);
    l.Vendedor.SetVendedor(LeerTexto(q, "VENDEDOR_"));
    l.Vendedor.Nombre = LeerTexto(q, final ? "NOMVENDEDOR" : "NOMVENDEDORLIN");
    l.SetComentario(LeerTexto(q, "COMENTARIO"));
    l.SetDto(LeerDoble(q, "DTO"));
    l.SetCuantiaDto(LeerDoble(q, "CUANTIADTO"));
    const double cantidad = LeerDoble(q, "CANTIDAD");
    if (!final) l.SetImporteDto(cantidad != 0 ? LeerDoble(q, "CUANTIADTO") / cantidad : 0);
    l.SetCantidad(cantidad);
    l.SetInvitacion(LeerMarca(q, "INVITACION"));
    l.SetPrecio(LeerDoble(q, "PRECIO"));
    if (!final) l.PRECIO_TAR = LeerDoble(q, "PRECIO_TAR");
    l.SetEnOferta(LeerMarca(q, "ENOFERTA"));
    art.SetPrecioCoste(LeerDoble(q, "PRECIOCOSTE"));
    l.SetBase(LeerDoble(q, "BASE"));
    l.SetIva(LeerDoble(q, "IVA"));
    l.SetCuantiaIva(LeerDoble(q, "CUANTIAIVA"));
    l.SetHora(q.FindField("HORA") ? q.FieldByName("HORA").AsDateTime() : TDateTime());
    l.SetRecargo(LeerDoble(q, "RECARGO"));
    if (!final) l.SetComandaImpresa(LeerMarca(q, "COMANDAIMPRESA"));
    l.SetPorComision(LeerDoble(q, "PORCOMISION"));
    l.SetCajas(LeerDoble(q, "CAJAS"));
    art.ordart = LeerEntero(q, "LORDART");
    art.PosComensal = LeerEntero(q, "POSCOMENSAL");
    l.SetEstadoArt(LeerEntero(q, "ESTADO_ART"));
    if (!final) l.SetOrdenEnviado(LeerMarcaEntera(q, "ORDENVIADO"));
    l.SetLinAnulada(LeerMarcaEntera(q, "LIN_ANULADA"));
    // The cancelled line comes before this one; a position not read yet is a broken ticket. In a
    // final document it is the line of that number.
    if (db::Field* f = q.FindField("NUM_LIN_ANULADA"); f && !f->IsNull()) {
      const int anulada = f->AsInteger();
      if (!porNumero.empty()) {
        const auto it = porNumero.find(anulada);
        if (it == porNumero.end() || it->second == &l)
          throw std::out_of_range("La línea anulada " + std::to_string(anulada) + " no está antes en el documento");
        l.LineaAnulada = it->second;
      } else {
        l.LineaAnulada = lineas.at(anulada < 0 ? lineas.size() : inicio + static_cast<size_t>(anulada)).get();
      }
    }
    // Every stored form keeps the units sent to the kitchen; a final ticket reads no kitchen marks,
    // but these units it does.
    if (q.FindField("UDS_COMANDA")) l.SetUdsComanda(LeerDoble(q, "UDS_COMANDA"));
    if (LeerEntero(q, "ARTCARGAUTO") > 0) l.SetArtCargAuto(true);
    l.SetCodTarifa(LeerTexto(q, "CODTARIFA"));
    if (!final) l.SetActCom(LeerMarcaEntera(q, "ACTCOM"));
    if (final) {
      if (db::Field* f = q.FindField("CODBARRAS"); f && !f->IsNull()) l.SetCodBarras(f->AsString());
      l.SetRapelGenerado(LeerDoble(q, "RAPEL_GENERADO"));
      l.SetRapelCodigo(LeerEntero(q, "RAPEL_CODIGO"));
      l.SetPuntosCanjeados(LeerEntero(q, "TFIDE_PUNTOS_CANJEADOS"));
      l.SetImporteNeto(l.CANTIDAD * l.PRECIO - l.CUANTIADTO);
      // An invoice line names the ticket it was sold on.
      db::Field* serie = q.FindField("SERIE_TICKET");
      db::Field* numero = q.FindField("NUM_TICKET");
      l.TieneTicketOrigen = serie && numero && !serie->IsNull() && !numero->IsNull();
      l.SERIE_TICKET = l.TieneTicketOrigen ? serie->AsInteger() : 0;
      l.NUM_TICKET = l.TieneTicketOrigen ? numero->AsInteger() : 0;
      if (l.BASE != 0) l.SetPorRecargo(std::fabs(l.RECARGO / l.BASE * 100));
    }

    // C. Its offer.
    l.Oferta = OfertaDeFila(q, aux);

    // D. A set menu carries its dishes on the rows that follow.
    const std::string menu = LeerTexto(q, "CODIGOMENU");
    const bool esMenu = !menu.empty() && menu != "0";
    if (esMenu) {
      LeerMenu(q, aux, l, menu, final, factura);
    } else {
      // F. A kit line: a combination, a pack or a bono, the first that exists.
      l.Kit = KitDeFila(q, aux);
      l.EsKit = l.Kit != nullptr;
    }

    // G. The breakdown its property values select.
    if (!esMenu) {
      LeerDesglose(q, aux, art, LeerDoble(q, "FACTORV"));
      // H. Its extras follow it.
      q.Next();
    }
    if (tieneExtras) art.LoadGruposExtras(aux);
    if (q.Eof()) continue;
    if (LeerEntero(q, "ESEXTRA") != 0) {
      const int r = LeerEntero(q, "NUM_LIN_REF");
      while (!q.Eof() && !q.FieldByName("NUM_LIN_REF").IsNull() &&
             q.FieldByName("NUM_LIN_REF").AsInteger() == r) {
        l.LoadExtra(q, art);
        q.Next();
      }
      art.SetImporteExtras(art.GetImporteExtras());
    }
  }
  return filas;
}
