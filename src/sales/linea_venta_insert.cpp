// How a sale line stores itself: its own row in one of the five line tables, the property
// values of its breakdown, its set-menu components and its extras, every row numbered by the
// document's line counter, and the customer bonos of a bono sold on a new final document.
#include <cmath>
#include <stdexcept>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/oferta.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "foundation/columnas_detalle.h"
#include "platform/db/query.h"
#include "sales/documento_venta.h"
#include "sales/linea_venta.h"
#include "sales/linea_venta_documento.h"
#include "sales/linea_venta_fila.h"

namespace {

// Which tables a column belongs to.
enum : unsigned {
  // One bit per table, so a column can name several tables with "|". kTodas is the sum 1+2+4+8+16,
  // and a new table needs its own bit and a larger kTodas.
  kVenta = 1,
  kFactura = 2,
  kTemp = 4,
  kAparcado = 8,
  kReservado = 16,
  kTodas = 31,
  // Every table but the reserved one, 1+2+4+8 = 15.
  kConSerie = kVenta | kFactura | kTemp | kAparcado,
};

// The final 0 matches no mask, so a value outside the enumeration would produce a row without
// columns.
unsigned Bit(TablaLineas t) {
  switch (t) {
    case TablaLineas::LineaVenta: return kVenta;
    case TablaLineas::LineaFactura: return kFactura;
    case TablaLineas::LineaVentaTemp: return kTemp;
    case TablaLineas::LineaVentaAparcado: return kAparcado;
    case TablaLineas::LineaVentaReservado: return kReservado;
  }
  return 0;
}

// The methods that take a table name resolve it here first, so an unknown name throws before the
// line counter moves or a statement runs.
TablaLineas Tabla(const std::string& nombre) {
  const auto tabla = TablaLineasDeNombre(nombre);
  if (!tabla) throw std::invalid_argument("Tabla de líneas desconocida: " + nombre);
  return *tabla;
}

// The row of one table: columns of other tables are left out.
class FilaDeTabla {
 public:
  explicit FilaDeTabla(TablaLineas tabla) : bit_(Bit(tabla)) {}
  // For the parked table (8) the mask kTemp | kAparcado (12) keeps the column, while kVenta |
  // kFactura (3) drops it. The caller's arguments are evaluated even when the column is dropped,
  // so a counter advanced in one moves for every table.
  FilaDeTabla& operator()(unsigned tablas, const char* columna, Variant valor) {
    if (tablas & bit_) fila_(columna, std::move(valor));
    return *this;
  }
  FilaDeTabla& operator()(const char* columna, Variant valor) {
    return (*this)(kTodas, columna, std::move(valor));
  }
  const FilaLinea& fila() const { return fila_; }

 private:
  unsigned bit_;
  FilaLinea fila_;
};

Variant Positivo(int v) { return columnas_detalle::Escrito(v, Nulo::NoPositivo, false); }
// Flags are stored in two forms, 1 or 0 here and "S" or "N" through SiNo; each column must keep
// its own.
Variant Logico(bool v) { return Variant(v ? 1 : 0); }

// The columns every row of the line carries: document number, till, series, seller.
void Comunes(FilaDeTabla& f, TablaLineas tabla, const ClaveLineas& clave,
             const std::string& vendedor, int numLinArt) {
  // The invoice table names its number column FACTURA_, the other four TICKET_. NUM_LIN_ART is the
  // same in all rows of a line and ties its components and extras to it.
  f(tabla == TablaLineas::LineaFactura ? "FACTURA_" : "TICKET_", clave.numero)
   ("CAJA_", clave.caja)
   (kConSerie, "SERIE_", clave.serie)
   ("VENDEDOR_", CodigoONulo(vendedor))
   ("NUM_LIN_ART", numLinArt);
}

// The article columns of a row: code, unit, subfamily, family, supplier and cost.
void ColumnasArticulo(FilaDeTabla& f, const TArticulo& a) {
  // A caller may name one of these columns again afterwards, and the later value wins;
  // InsertExtras does so for the print copy.
  f("ARTICULO_", CodigoONulo(a.articulo_))
   ("MAGNITUD_", CodigoONulo(a.CodigoMagnitud()))
   ("SUBFAMILIA_", CodigoONulo(a.CodigoSubFamilia()))
   ("FAMILIA_", CodigoONulo(CodigoFamilia(a)))
   ("PROVEEDOR_", CodigoONulo(a.CodigoProveedor()))
   ("PRECIOCOSTE", a.preciocoste);
}

}  // namespace

// Stores the line's own row, then its breakdown values, set-menu components, extras and customer
// bonos. It needs Articulo and a document, and ClaveDocumento throws without the latter. The
// answer counts only the line's own row.
int TLineaVenta::Insert(db::Statement& statement, const std::string& nombreTabla) {
  const TablaLineas tabla = Tabla(nombreTabla);
  const ClaveLineas clave = ClaveDocumento(*this, tabla);
  TArticulo& a = *Articulo;
  const bool temp = tabla == TablaLineas::LineaVentaTemp;
  // Taken once and reused as the key of the value rows and the reference of the extras. With the
  // counter at 4, the line gets 4, two dishes without extras get 5 and 6, and an extra of the line
  // gets 7 and refers to 4. Nothing here gives the number back if a later statement throws.
  const int numLin = SiguienteNumLin(*this);

  FilaDeTabla f(tabla);
  Comunes(f, tabla, clave, Vendedor.GetVendedor(), NUM_LIN_ART);
  ColumnasArticulo(f, a);
  // A line that is no menu stores "0" in CODIGOMENU, and a missing or negative IVA_ code becomes
  // NULL. The print copy stores the article code in CODBARRAS instead of the line's barcode. The
  // source ticket goes only to the invoice table, and is NULL unless TieneTicketOrigen is set.
  f("IVA_", a.Iva && a.Iva->IVA_ >= 0 ? Variant(a.Iva->IVA_) : Variant::Null())
   ("COMENTARIO", COMENTARIO)
   ("PARTEDEMENU", SiNo(ParteDeMenu))
   ("GRUPO", Variant::Null())
   ("CODIGOMENU", Menu ? a.articulo_ : std::string("0"))
   ("CONCEPTO", CONCEPTO)
   ("DTO", DTO)
   ("CANTIDAD", CANTIDAD)
   ("INVITACION", SiNo(INVITACION))
   ("PRECIO", PRECIO)
   (kAparcado, "PRECIO_TAR", PRECIO_TAR)
   ("BASE", BASE)
   ("IVA", IVA)
   ("CUANTIAIVA", CUANTIAIVA)
   ("HORA", FechaONulo(HORA))
   ("RECARGO", RECARGO)
   ("ENOFERTA", SiNo(ENOFERTA))
   ("CUANTIADTO", CUANTIADTO)
   ("COMISION", CalcComision())
   (kTemp | kAparcado, "COMANDAIMPRESA", SiNo(COMANDAIMPRESA))
   ("NUM_LIN", numLin)
   ("PORCOMISION", PORCOMISION)
   ("CODBARRAS", temp ? Variant(a.articulo_) : CodigoONulo(CODBARRAS))
   ("CAJAS", CAJAS)
   (kFactura, "SERIE_TICKET", TieneTicketOrigen ? Variant(SERIE_TICKET) : Variant::Null())
   (kFactura, "NUM_TICKET", TieneTicketOrigen ? Variant(NUM_TICKET) : Variant::Null())
   ("LORDART", static_cast<int16_t>(a.ordart))
   (kConSerie, "POSCOMENSAL", a.PosComensal)
   (kTemp | kAparcado, "ORDENVIADO", Logico(ORDENVIADO))
   ("FACTORV", GetFactorVenta())
   ("LIN_ANULADA", Logico(LIN_ANULADA))
   ("NUM_LIN_ANULADA", LineaAnulada ? Variant(LineaAnulada->NUM_LIN_ART) : Variant::Null())
   ("COMBINADO_", CodigoONulo(CodigoCombinado()))
   (kConSerie, "UDS_COMANDA", UDS_COMANDA)
   ("ID_TERMINAL_LIN", TextoONulo(ID_TERMINAL_LIN))
   ("OFERTA_", Oferta ? Variant(Oferta->GetCodigo()) : Variant::Null())
   (kVenta | kFactura, "TFIDE_PUNTOS_CANJEADOS", TFIDE_PUNTOS_CANJEADOS)
   (kVenta | kFactura, "CITA_", Positivo(CITA_))
   ("ARTCARGAUTO", Logico(ARTCARGAUTO))
   (kConSerie, "ESTADO_ART", ESTADO_ART)
   ("CODTARIFA", TextoONulo(CODTARIFA))
   (kAparcado, "ACTCOM", Logico(ACTCOM));
  const int filas = f.fila().Insertar(statement, NombreTablaLineas(tabla));

  if (TDesglose* d = a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr) {
    // A new breakdown is stored before its values, because the value rows read its DESGLOSE_ code
    // afterwards.
    if (d->Nuevo) d->Insert(statement);
    InsertValores(statement, tabla, clave, *d, a.articulo_, numLin);
  }
  if (Menu) InsertLineasMenu(statement, nombreTabla);
  // The line's own extras point at the line's row, also after the rows of a set menu.
  if (!a.Extras.empty()) InsertExtras(statement, nombreTabla, a, numLin, "");
  // Bonos are created only for a new document stored in one of the two final tables; parked,
  // reserved and print-copy rows create none, nor does a negative quantity. EsBono() also guards
  // the reference cast in CrearBonoCliente. A CANTIDAD of 3 creates three bonos.
  if (Documento->GetNuevo() && CANTIDAD > 0 &&
      (tabla == TablaLineas::LineaVenta || tabla == TablaLineas::LineaFactura) && EsBono())
    for (int k = 0; k < CANTIDAD; ++k) CrearBonoCliente(statement);
  statement.Close();
  return filas;
}

// `numLin` is the number of the row that owns the values, either the line or a dish. The result is
// that of the last insert, or 0 when the breakdown has no values.
int TLineaVenta::InsertValores(db::Statement& statement, TablaLineas tabla,
                               const ClaveLineas& clave, const TDesglose& desglose,
                               const std::string& articulo, int numLin) {
  int filas = 0;
  const char* numero = tabla == TablaLineas::LineaFactura ? "FACTURA_" : "TICKET_";
  for (const FilaLinea& f :
       FilasValores(desglose, clave.caja, clave.serie, numero, clave.numero, numLin, articulo))
    filas = f.Insertar(statement, NombreTablaValores(tabla));
  return filas;
}

// Stores the extras of `padre`, which is the line's article or one dish of its menu. `referencia`
// is the NUM_LIN already given to the row of `padre`, so that row must be numbered first. Each
// extra takes its own number: a dish at 5 with two extras gives rows 6 and 7, both with
// NUM_LIN_REF 5. The result is that of the last insert, 0 without extras.
int TLineaVenta::InsertExtras(db::Statement& statement, const std::string& nombreTabla,
                              TArticulo& padre, int referencia, const std::string& grupo) {
  const TablaLineas tabla = Tabla(nombreTabla);
  const ClaveLineas clave = ClaveDocumento(*this, tabla);
  const bool temp = tabla == TablaLineas::LineaVentaTemp;
  int filas = 0;
  int cajas = 0;
  for (const auto& e : padre.Extras) {
    FilaDeTabla f(tabla);
    Comunes(f, tabla, clave, Vendedor.GetVendedor(), NUM_LIN_ART);
    if (e->Articulo) {
      ColumnasArticulo(f, **e->Articulo);
    } else {
      // An extra without an article has only its description, so the article columns are written
      // explicitly as NULL.
      for (const char* c : {"ARTICULO_", "MAGNITUD_", "SUBFAMILIA_", "FAMILIA_", "PROVEEDOR_",
                            "PRECIOCOSTE"})
        f(c, Variant::Null());
    }
    if (temp)  // the print copy files extras under their parent's subfamily and family
      f("SUBFAMILIA_", CodigoONulo(padre.CodigoSubFamilia()))
       ("FAMILIA_", CodigoONulo(CodigoFamilia(padre)));
    // In a set menu the parent article has its own printed flag; otherwise the line's flag
    // applies.
    const bool impresa = Menu ? padre.ComandaImpresa : COMANDAIMPRESA;
    // The amounts are zero and the extra's price increment is kept apart in INCEXTRA. CANTIDAD is
    // the line's quantity. In a menu whose parent is not yet printed, UDS_COMANDA is 0, else the
    // line's units. SiguienteNumLin must be called exactly once per row, since each call moves the
    // document's counter.
    f("IVA_", 0)
     ("COMENTARIO", Variant::Null())
     ("PARTEDEMENU", "N")
     ("GRUPO", grupo)
     ("CODIGOMENU", Menu ? Articulo->articulo_ : std::string())
     ("CONCEPTO", e->GetDescripcion())
     ("DTO", 0.0)("PRECIO", 0.0)("IVA", 0.0)("RECARGO", 0.0)("CUANTIADTO", 0.0)("COMISION", 0.0)
     ("CANTIDAD", CANTIDAD)
     ("INVITACION", Variant::Null())
     (kAparcado, "BASE", 0.0)
     (kAparcado, "CUANTIAIVA", 0.0)
     ("HORA", FechaONulo(HORA))
     ("ENOFERTA", "0")
     (kTemp | kAparcado, "COMANDAIMPRESA", SiNo(impresa))
     ("NUM_LIN", SiguienteNumLin(*this))
     (kTemp, "CAJAS", cajas++)
     (kTemp, "CODBARRAS", padre.articulo_)
     ("LORDART", static_cast<int16_t>(padre.ordart))
     (kTemp | kAparcado, "ORDENVIADO", Logico(padre.OrdenEnviado))
     ("NUM_LIN_REF", referencia)
     ("ESEXTRA", 1)
     ("FACTORV", e->Factor)
     ("INCEXTRA", e->IncPrecio)
     (kConSerie, "UDS_COMANDA", Menu && !padre.ComandaImpresa ? 0.0 : UDS_COMANDA)
     ("GRUPOEXTRA_", e->Grupo)
     ("OFERTA_", Oferta ? Variant(Oferta->GetCodigo()) : Variant::Null())
     (kAparcado, "NUM_LIN_COMANDA", padre.NumLinComanda);
    filas = f.fila().Insertar(statement, NombreTablaLineas(tabla));
  }
  return filas;
}

// Stores one row per dish, group by group, each followed by its breakdown values and its extras.
// It needs Menu, which Insert checks before the call. The result is that of the last statement
// run, not a total.
int TLineaVenta::InsertLineasMenu(db::Statement& statement, const std::string& nombreTabla) {
  const TablaLineas tabla = Tabla(nombreTabla);
  const ClaveLineas clave = ClaveDocumento(*this, tabla);
  int filas = 0;
  int cajas = 0;  // the print copy numbers the component rows of the line from 0
  for (size_t k = 0; k < Menu->Grupos.size(); ++k) {
    TGrupo& grupo = *Menu->Grupos[k];
    for (auto& propio : grupo.Articulos) {
      TArticulo& c = **propio;
      // A parked ticket's dish keeps the kitchen number it is first stored with.
      if (tabla == TablaLineas::LineaVentaAparcado && c.NumLinComanda < 0)
        c.SetNumLinComanda(grupo.GetNumeroLibre(static_cast<int>(k)));
      // Drawn before the dish's extras draw theirs, so the dish comes first and its values and
      // extras can refer to it.
      const int numLin = SiguienteNumLin(*this);
      FilaDeTabla f(tabla);
      Comunes(f, tabla, clave, Vendedor.GetVendedor(), NUM_LIN_ART);
      ColumnasArticulo(f, c);
      // The dish quantity takes only its sign from the line and is not multiplied by it: Cantidad
      // 2 is stored as 2 on a line of 3 and as -2 on a line of -1. Price and tax amounts are zero
      // here because the line's own row carries those of the menu. A dish not yet printed stores 0
      // in UDS_COMANDA.
      f("IVA_", 0)
       ("COMENTARIO", c.Comentario)
       ("PARTEDEMENU", "S")
       ("GRUPO", grupo.Descripcion)
       ("CODIGOMENU", Articulo->articulo_)
       ("CONCEPTO", c.nombre)
       ("DTO", 0.0)("PRECIO", 0.0)("IVA", 0.0)("RECARGO", 0.0)("CUANTIADTO", 0.0)("COMISION", 0.0)
       ("CANTIDAD", CANTIDAD < 0 ? -c.Cantidad : c.Cantidad)
       ("INVITACION", Variant::Null())
       (kAparcado, "BASE", 0.0)
       (kAparcado, "CUANTIAIVA", 0.0)
       ("HORA", FechaONulo(HORA))
       ("ENOFERTA", "0")
       (kTemp | kAparcado, "COMANDAIMPRESA", SiNo(c.ComandaImpresa))
       ("NUM_LIN", numLin)
       (kTemp, "CAJAS", cajas++)
       (kTemp, "CODBARRAS", c.articulo_)
       ("LORDART", static_cast<int16_t>(c.ordart))
       (kConSerie, "POSCOMENSAL", c.PosComensal)
       (kTemp | kAparcado, "ORDENVIADO", Logico(c.OrdenEnviado))
       ("INCEXTRA", c.IncPrecio)
       ("FACTORV", c.factor)
       (kConSerie, "UDS_COMANDA", c.ComandaImpresa ? UDS_COMANDA : 0.0)
       ("OFERTA_", Oferta ? Variant(Oferta->GetCodigo()) : Variant::Null())
       (kVenta | kFactura, "TFIDE_PUNTOS_CANJEADOS", TFIDE_PUNTOS_CANJEADOS)
       (kAparcado, "ACTCOM", Logico(c.ActCom))
       (kAparcado, "NUM_LIN_COMANDA", c.NumLinComanda);
      filas = f.fila().Insertar(statement, NombreTablaLineas(tabla));
      if (const TDesglose* d = c.Desgloses ? c.Desgloses->GetSeleccionado() : nullptr)
        filas = InsertValores(statement, tabla, clave, *d, c.articulo_, numLin);
      if (!c.Extras.empty())
        filas = InsertExtras(statement, nombreTabla, c, numLin, grupo.Descripcion);
    }
  }
  return filas;
}
