/*
 * Computes, copies and reads back the values of a sale line, and maps each line table to its
 * stored names. Amounts flow in one direction: CalcImportes turns quantity, price and unit
 * discount into BASE, and CalcComision takes its percentage of that BASE, so it has to run after
 * it. GetPorComisionVendedor only returns a percentage; the caller puts it into PORCOMISION. The
 * database methods replace the SQL of the object they are handed, and the two that take a query
 * leave it open on their result, while UpdateRapel closes its statement.
 */
#include "sales/linea_venta.h"

#include <stdexcept>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/kit.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/oferta.h"
#include "customers/cliente.h"
#include "platform/db/query.h"
#include "sales/documento_venta.h"
#include "sales/linea_venta_documento.h"
#include "sales/linea_venta_fila.h"
#include "tills/caja.h"
#include "tills/serie.h"
#include "tills/tabla_comision.h"

namespace {

struct NombresTabla {
  TablaLineas tabla;
  const char* lineas;
  const char* valores;
};

// The one place that pairs a table with its names. A new TablaLineas value needs a row here, or
// Nombres throws for it. The names are literals, so the pointers handed out stay valid for the
// whole run.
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

// Only line table names are compared, with case: "LINEAFACTURA" gives LineaFactura, while
// "lineafactura" or "VAL_PROP_LINEAFACTURA" gives none.
std::optional<TablaLineas> TablaLineasDeNombre(const std::string& nombre) {
  for (const auto& n : kTablas)
    if (nombre == n.lineas) return n.tabla;
  return std::nullopt;
}

const char* NombreTablaLineas(TablaLineas tabla) { return Nombres(tabla).lineas; }
const char* NombreTablaValores(TablaLineas tabla) { return Nombres(tabla).valores; }

// Defined here because the header only forward-declares the menu, kit and offer classes, and
// unique_ptr needs their complete types to destroy them.
TLineaVenta::TLineaVenta() = default;

// The parts go before the article they may point into.
TLineaVenta::~TLineaVenta() {
  Oferta.reset();
  Kit.reset();
  Menu.reset();
}

double TLineaVenta::GetFactorVenta() const {
  const TDesglose* d = Articulo->Desgloses ? Articulo->Desgloses->GetSeleccionado() : nullptr;
  // A breakdown factor of 0 counts as not set: with 0 there and 12 on the article, the result is
  // 12.
  if (d && d->FACTOR > 0) return d->FACTOR;
  return Articulo->factor;
}

TLineaVenta& TLineaVenta::Assign(const TLineaVenta& o) {
  Articulo->Assign(*o.Articulo);
  NUM_LIN_ART = o.NUM_LIN_ART;
  AssignPartes(o);
  Vendedor.Assign(o.Vendedor);
  CONCEPTO = o.CONCEPTO;
  CANTIDAD = o.CANTIDAD;
  PRECIO = o.PRECIO;
  BASE = o.BASE;
  COMENTARIO = o.COMENTARIO;
  ImporteNeto = o.ImporteNeto;
  DTO = o.DTO;
  ImporteDto = o.ImporteDto;
  CUANTIADTO = o.CUANTIADTO;
  HORA = o.HORA;
  HoraDelDispositivo = o.HoraDelDispositivo;
  IVA = o.IVA;
  CUANTIAIVA = o.CUANTIAIVA;
  PorRecargo = o.PorRecargo;
  RECARGO = o.RECARGO;
  ENOFERTA = o.ENOFERTA;
  INVITACION = o.INVITACION;
  PORCOMISION = o.PORCOMISION;
  COMISION = o.COMISION;
  BULTOSLIN = o.BULTOSLIN;
  IncluidaEnCuenta = o.IncluidaEnCuenta;
  COMANDAIMPRESA = o.COMANDAIMPRESA;
  UDS_COMANDA = o.UDS_COMANDA;
  ACTCOM = o.ACTCOM;
  // Only the pointer is copied, so a line copied for another document still refers to the source's
  // document until the caller changes it. The same holds for LineaAnulada below.
  Documento = o.Documento;
  DocumentoAlmacen = o.DocumentoAlmacen;
  CODBARRAS = o.CODBARRAS;
  CAJAS = o.CAJAS;
  ORDENVIADO = o.ORDENVIADO;
  SERIE_TICKET = o.SERIE_TICKET;
  NUM_TICKET = o.NUM_TICKET;
  TieneTicketOrigen = o.TieneTicketOrigen;
  Aparcada = o.Aparcada;
  LIN_ANULADA = o.LIN_ANULADA;
  LineaAnulada = o.LineaAnulada;
  ID_TERMINAL_LIN = o.ID_TERMINAL_LIN;
  // The offer: a fresh one of the same kind holding only its key and promotion code.
  Oferta = TOferta::CopiarClave(o.Oferta.get());
  TFIDE_PUNTOS_CANJEADOS = o.TFIDE_PUNTOS_CANJEADOS;
  CITA_ = o.CITA_;
  ARTCARGAUTO = o.ARTCARGAUTO;
  ESTADO_ART = o.ESTADO_ART;
  CODTARIFA = o.CODTARIFA;
  PRECIO_TAR = o.PRECIO_TAR;
  RAPEL_GENERADO = 0;
  RAPEL_CODIGO = 0;
  OfertaAplicada = false;
  return *this;
}

// An article without a code leaves the amounts as they were. Example for an article sold by boxes,
// without a breakdown: 2 boxes of factor 6 at 1.50 with 0.10 off per unit give q = 12, a discount
// of 1.20 and BASE = 18.00 - 1.20 = 16.80; VAT at 10 adds a CUANTIAIVA of 1.68.
void TLineaVenta::CalcImportes() {
  TArticulo& a = *Articulo;
  if (a.articulo_.empty()) return;
  IVA = a.Iva ? a.Iva->IVA : 0;
  PorRecargo = a.Iva ? a.Iva->REC : 0;
  const TDesglose* desglose = a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr;
  const double formula = desglose ? desglose->CalcFactorStock() : 1.0;
  double q = CANTIDAD;
  // For articles sold by boxes, price and discount are per unit, so the boxes are first turned
  // into units.
  if (a.Magnitud && a.Magnitud->PORCAJAS) q = CANTIDAD * (desglose ? desglose->FACTOR : a.factor);
  BASE = formula * q * PRECIO;
  CUANTIADTO = q * ImporteDto;
  BASE = BASE - CUANTIADTO;
  // Cleared before the branches below, so that an exempt customer or a line without a document
  // keeps no tax amount from an earlier calculation.
  CUANTIAIVA = 0;
  RECARGO = 0;
  if (!Documento) return;
  const TCliente& cliente = Documento->Cliente;
  if (cliente.EXENTOIVA) {
    // The rates go to 0 along with the amounts, so the line does not show a percentage that was
    // not charged.
    IVA = 0;
    PorRecargo = 0;
  } else {
    CUANTIAIVA = BASE * IVA / 100;
    // Either the customer or the till's series is enough to apply the surcharge.
    if (cliente.CONRECARGO || Documento->Caja().Serie.CONRECARGO)
      RECARGO = BASE * PorRecargo / 100;
    else
      PorRecargo = 0;
  }
  ImporteNeto = BASE;
}

int TLineaVenta::GetComentarios(db::Query& query) {
  const std::string familia = CodigoFamilia(*Articulo);
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT DISTINCT cast(COMENTARIO as varchar(500)) AS COMENTARIO");
  query.AddSql("FROM LINEAVENTA");
  query.AddSql("WHERE");
  // The condition carries its own AND, so the WHERE clause stays valid without it. The parameter
  // exists only when this text was added, hence the same test before binding it below.
  if (!familia.empty()) query.AddSql("FAMILIA_=:FAMILIA_ AND");
  query.AddSql("(COMENTARIO <> '') AND COMENTARIO IS NOT NULL");
  query.AddSql("ORDER BY COMENTARIO ASC;");
  if (!familia.empty()) query.ParamByName("FAMILIA_").SetString(familia);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  return query.RecordCount();
}

double TLineaVenta::GetPorComisionVendedor(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT COMISION");
  query.AddSql("FROM COMISIONVENDEDOR");
  query.AddSql("WHERE TABLACOMISION_=:TABLACOMISION_");
  query.AddSql("AND (ARTICULO_=:ARTICULO_ OR SUBFAMILIA_=:SUBFAMILIA_ OR FAMILIA_=:FAMILIA_)");
  // The most specific row first: the article's, then its subfamily's, then its family's (rows
  // leave the other two codes NULL, which would otherwise sort first).
  query.AddSql(
      "ORDER BY ARTICULO_ ASC NULLS LAST, SUBFAMILIA_ ASC NULLS LAST, FAMILIA_ ASC NULLS LAST");
  const TVendedor& vendedor = VendedorQueCuenta(*this);
  query.ParamByName("TABLACOMISION_")
      .SetInteger(vendedor.TablaComision ? vendedor.TablaComision->Codigo : 0);
  query.ParamByName("ARTICULO_").SetString(Articulo->articulo_);
  query.ParamByName("SUBFAMILIA_").SetString(Articulo->CodigoSubFamilia());
  query.ParamByName("FAMILIA_").SetString(CodigoFamilia(*Articulo));
  if (!query.Prepared()) query.Prepare();
  query.Open();
  // The first row wins even when its percentage is 0; the seller's own percentage is used only
  // when no row matches.
  if (query.RecordCount() > 0) {
    query.First();
    return query.FieldByName("COMISION").AsDouble();
  }
  return vendedor.Comision;
}

double TLineaVenta::CalcComision() {
  COMISION = BASE * PORCOMISION / 100;
  return COMISION;
}

int TLineaVenta::UpdateRapel(db::Statement& statement) {
  statement.Close();
  // puerta-segura: the rebate mark of a sold line, set when the rebate is drawn from it; not a value the copy loaded
  statement.SetSql(
      "UPDATE LINEAVENTA SET RAPEL_GENERADO=:RAPEL_GENERADO, RAPEL_CODIGO=:RAPEL_CODIGO WHERE "
      "TICKET_=:TICKET_ AND SERIE_=:SERIE_ AND NUM_LIN=:NUM_LIN");
  statement.ParamByName("TICKET_").SetInteger(NUM_TICKET);
  statement.ParamByName("SERIE_").SetInteger(SERIE_TICKET);
  statement.ParamByName("NUM_LIN").SetInteger(NUM_LIN_ART);
  statement.ParamByName("RAPEL_GENERADO").SetDouble(RAPEL_GENERADO);
  statement.ParamByName("RAPEL_CODIGO").SetInteger(RAPEL_CODIGO);
  if (!statement.Prepared()) statement.Prepare();
  statement.Execute();
  // Read before the statement is closed; 0 means that no stored line had this ticket, series and
  // number.
  const int filas = statement.RowsAffected();
  statement.Close();
  return filas;
}

// A row with neither article nor concept adds nothing and still returns true, so the caller cannot
// tell from the result whether an extra was added.
bool TLineaVenta::LoadExtra(db::DataSet& data, TArticulo& articulo) {
  TExtraArticulo* extra = nullptr;
  if (!data.FieldByName("ARTICULO_").IsNull())
    extra = articulo.AddExtraArticulo();
  else if (!data.FieldByName("CONCEPTO").IsNull())
    extra = articulo.AddExtraComentario();
  else
    return true;
  extra->SetFactor(data.FieldByName("FACTORV").AsDouble());
  extra->SetIncremento(data.FieldByName("INCEXTRA").AsDouble());
  extra->SetGrupo(data.FieldByName("GRUPOEXTRA_").AsString());
  if (extra->Articulo) {
    // A row whose article columns do not read leaves the extra as far as it got.
    TArticulo& articuloExtra = **extra->Articulo;
    try {
      articuloExtra.LoadFromDataSet(data);
    } catch (const std::exception&) {
      // The code alone is kept, so the extra can still be identified.
      articuloExtra.SetCodigo(data.FieldByName("ARTICULO_").AsString());
    }
    // Set after the load, so the text stored with the line replaces whatever name the load gave,
    // also when the load failed.
    articuloExtra.SetNombre(data.FieldByName("concepto").AsString());
  } else {
    extra->Comentario->SetTexto(data.FieldByName("CONCEPTO").AsString());
  }
  return true;
}
