// The purchase delivery note's lines, read in one query with their articles, VAT rows, units,
// property values and breakdowns.
#include <cmath>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/pack.h"
#include "catalogue/sub_familia.h"
#include "catalogue/tasa.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_almacen.h"

namespace {

// Rebuilds the lines of a purchase document from one joined query, replacing those in memory. Each
// pass of the loop makes a line, lets the article load itself from the joined row, then writes the
// values stored for the line over the article's own. The main query holds the position in the
// result, so packs, VAT rows and properties are looked up through a second query on the same
// transaction. Tipo selects both the rows read and the column that supplies the quantity. Served
// and ordered quantities are rounded to ten decimals before they are compared with zero.
double Redondo10Compra(double v) { return RoundDecimals(v, 10); }

}  // namespace

// Orders and quotations load through here as well, told apart by TIPO_ in the WHERE clause.
// Database errors reach the caller, except a failure while the article reads its own columns,
// which is swallowed for that line.
int TAlbaranCompra::LoadLineas(db::Query& q) {
  // Clearing first makes a second load replace the lines instead of adding to them. If the query
  // then fails, the note is left without lines.
  ClearLineas();
  using nota_almacen::ParteSelect;
  // IVA is joined four times, for the article's sale and purchase VAT and for the VAT of its sale
  // and purchase tasas. The codes of the first two therefore get names of their own, ARTIVAVENTA_
  // and ARTIVACOMPRA_.
  const std::string columnas = nota_almacen::ListaColumnas(
      q.transaction(),
      {ParteSelect{"", "", "ROUND(L.CANT_SERVIDA,10) AS CANT_SERVIDA", "CANT_SERVIDA"},
       ParteSelect{"LINEAENTRADA", "L", "", ""}, ParteSelect{"ARTICULO", "A", "", ""},
       ParteSelect{"IVA", "I", "", ""}, ParteSelect{"", "", "I.IVA_ AS ARTIVAVENTA_", "ARTIVAVENTA_"},
       ParteSelect{"IVA", "IC", "", ""}, ParteSelect{"", "", "IC.IVA_ AS ARTIVACOMPRA_", "ARTIVACOMPRA_"},
       ParteSelect{"IVA", "IVT", "", ""}, ParteSelect{"IVA", "ICT", "", ""}, ParteSelect{"MAGNITUD", "M", "", ""},
       ParteSelect{"VAL_PROP_LIN_ENT", "V", "", ""},
       ParteSelect{"", "", "D.FACTOR AS FACTOR_DESG_V", "FACTOR_DESG_V"},
       ParteSelect{"", "", "D.FACTORCOMPRA AS FACTOR_DESG_C", "FACTOR_DESG_C"},
       ParteSelect{"", "", "D.PORTASA AS PORTASA_DESG", "PORTASA_DESG"},
       ParteSelect{"", "", "D.IMPTASA AS IMPTASA_DESG", "IMPTASA_DESG"}});
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT " + columnas);
  // This is the one inner join: a line whose article has no row in ARTICULO is not returned. The
  // outer joins below keep lines that lack VAT, magnitude, property values or breakdown.
  q.AddSql("FROM LINEAENTRADA L JOIN ARTICULO A ON L.ARTICULO_=A.ARTICULO_");
  q.AddSql("LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA IC ON A.IVACOMPRA_=IC.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA IVT ON A.IVAVENTATASAS_=IVT.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA ICT ON A.IVACOMPRATASAS_=ICT.IVA_ ");
  // The match is on the line's whole key, and a line with two property values comes back as two
  // rows.
  q.AddSql("LEFT OUTER JOIN MAGNITUD M ON A.MAGNITUD_=M.MAGNITUD_ LEFT OUTER JOIN VAL_PROP_LIN_ENT V ON "
           "(L.TIPO_=V.TIPO_ AND L.SERIE_=V.SERIE_ AND L.NUMERO_=V.NUMERO_ AND L.NUM_LIN=V.NUM_LIN AND "
           "L.ARTICULO_=V.ARTICULO_)");
  q.AddSql("LEFT OUTER JOIN DESGLOSE D ON (V.DESGLOSE_=D.DESGLOSE_ AND L.TIPO_=V.TIPO_ AND L.SERIE_=V.SERIE_ AND "
           "L.NUMERO_=V.NUMERO_ AND L.NUM_LIN=V.NUM_LIN AND L.ARTICULO_=D.ARTICULO_)");
  q.AddSql("WHERE L.NUMERO_ = :NUMERO_ AND L.SERIE_ = :SERIE_ AND L.TIPO_ = :TIPO_ ");
  // The order keeps the rows of one line next to each other, sorted by property.
  q.AddSql("ORDER BY L.NUM_LIN ASC, V.PROPIEDAD_ ASC");
  q.ParamByName("NUMERO_").SetInteger(Numero);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("TIPO_").SetInteger(Tipo);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  // This counts rows of the join, not lines, and it is also the method's answer.
  const int filas = q.RecordCount();
  if (filas > 0) {
    // Lookups inside the loop need a query of their own, since running them on q would lose the
    // row being read.
    db::Query segunda(q.transaction());
    for (q.First(); !q.Eof(); q.Next()) {
      Lineas.push_back(std::make_unique<TLineaAlmacen>());
      TLineaAlmacen& l = *Lineas.back();
      l.SetPropietario(this);
      TArticulo& a = *l.Articulo;
      db::DataSet& r = q;
      a.articulo_ = nota_almacen::Texto(r, "ARTICULO_");
      l.CONCEPTO = nota_almacen::Texto(r, "CONCEPTO");
      // The article code and the concept are read before this attempt, so a line whose article
      // fails to load has them already.
      try {
        a.LoadFromDataSet(r);
      } catch (const std::exception&) {
        // The line keeps what it read of its own row.
      }
      if (a.IvaCompra && !r.FieldByName("ARTIVACOMPRA_").IsNull()) {
        a.IvaCompra->IVA_ = nota_almacen::Entero(r, "ARTIVACOMPRA_");
        a.IvaCompra->Select(segunda);
      }
      l.IMPORTETASAS = nota_almacen::Doble(r, "IMPORTETASAS");
      l.IVA_TASAS = nota_almacen::Doble(r, "IVA_TASAS");
      l.IMPIVA_TASAS = nota_almacen::Doble(r, "IMPIVA_TASAS");
      l.RECARGO_TASAS = nota_almacen::Doble(r, "RECARGO_TASAS");
      l.IMPRECARGO_TASAS = nota_almacen::Doble(r, "IMPRECARGO_TASAS");
      // A null Tasa means the line has none. When there is one, just its code is set on the
      // object; description, percentage and amount are kept on the line itself.
      l.Tasa.reset();
      if (!r.FieldByName("tasa_").IsNull()) {
        l.Tasa = std::make_unique<TTasa>();
        l.Tasa->TASA_ = nota_almacen::Entero(r, "tasa_");
      }
      l.descripcion_tasa = nota_almacen::Texto(r, "descripcion_tasa");
      l.porcentaje_tasa = nota_almacen::Doble(r, "porcentaje_tasa");
      l.importe_tasa = nota_almacen::Doble(r, "importe_tasa");
      if (a.Magnitud) {
        a.Magnitud->MAGNITUD_ = nota_almacen::Texto(r, "MAGNITUD_");
        a.Magnitud->PORCAJAS = nota_almacen::Texto(r, "PORCAJAS") == "S";
      }
      // Comes after the Select above and overwrites its result. The same IVA and RECARGO columns
      // fill the line's rates further down, so article and line agree on the percentages.
      if (a.IvaCompra) {
        a.IvaCompra->IVA_ = nota_almacen::Entero(r, "IVA_");
        a.IvaCompra->IVA = nota_almacen::Doble(r, "IVA");
        a.IvaCompra->REC = nota_almacen::Doble(r, "RECARGO");
      }
      if (a.SubFamilia) a.SubFamilia->SUBFAMILIA_ = nota_almacen::Texto(r, "SUBFAMILIA_");
      if (a.Familia) a.Familia->FAMILIA_ = nota_almacen::Texto(r, "FAMILIA_");
      if (a.Proveedor) a.Proveedor->PROVEEDOR_ = nota_almacen::Texto(r, "PROVEEDOR_");
      a.factorcompra = nota_almacen::Doble(r, "factorc");
      l.Vendedor.SetVendedor(CodigoVendedor);
      l.Almacen->ALMACEN_ = nota_almacen::Texto(r, "ALMACEN_");
      l.Almacen->Assign(*Almacen);
      l.COMENTARIO = nota_almacen::Texto(r, "COMENTARIO");
      l.DTO = nota_almacen::Doble(r, "DTO");
      l.ImporteDto = nota_almacen::Doble(r, "IMPDTO");
      l.CUANTIADTO = nota_almacen::Doble(r, "IMPORTEDTO");
      l.DTO2 = nota_almacen::Doble(r, "DTO2");
      l.IMPDTO2 = nota_almacen::Doble(r, "IMPDTO2");
      l.DTO3 = nota_almacen::Doble(r, "DTO3");
      l.IMPDTO3 = nota_almacen::Doble(r, "IMPDTO3");
      l.DTO4 = nota_almacen::Doble(r, "DTO4");
      l.IMPDTO4 = nota_almacen::Doble(r, "IMPDTO4");
      l.PORRETENCION = nota_almacen::Doble(r, "PORRETENCION");
      l.IMPRETENCION = nota_almacen::Doble(r, "IMPRETENCION");
      const double cantidad = nota_almacen::Doble(r, "CANTIDAD");
      const double servida = Redondo10Compra(nota_almacen::Doble(r, "CANT_SERVIDA"));
      const double pedida = Redondo10Compra(nota_almacen::Doble(r, "CANT_PEDIDA"));
      // The rounding above turns a residue such as 0.00000000001 into 0, so it does not pass for a
      // quantity. A delivery note row with CANTIDAD 10 and CANT_SERVIDA 4 loads as 4, and with
      // CANT_SERVIDA 0 it loads as 10. An order does the same with CANT_PEDIDA, while a quotation
      // takes CANTIDAD as it is.
      if (Tipo == tipo_documento::Presupuesto)
        l.CANTIDAD = cantidad;
      else if (Tipo == tipo_documento::Pedido)
        l.CANTIDAD = pedida > 0 ? pedida : cantidad;
      else if (Tipo == tipo_documento::Albaran)
        l.CANTIDAD = servida > 0 ? servida : cantidad;
      l.CANT_SERVIDA = servida;
      l.CANT_PEDIDA = pedida;
      l.PRECIO = nota_almacen::Doble(r, "PRECIO");
      a.preciocoste = nota_almacen::Doble(r, "PRECIOCOSTE");
      l.BASE = nota_almacen::Doble(r, "BASE");
      l.IVA = nota_almacen::Doble(r, "IVA");
      l.CUANTIAIVA = nota_almacen::Doble(r, "IMPORTEIVA");
      l.HORA = r.FieldByName("HORA").AsDateTime();
      l.PorRecargo = nota_almacen::Doble(r, "RECARGO");
      l.RECARGO = nota_almacen::Doble(r, "IMPORTERECARGO");
      l.ImporteNeto = nota_almacen::Doble(r, "IMPORTETOTAL");
      l.NUM_LIN_ART = nota_almacen::Entero(r, "NUM_LIN");
      // Renumbering changes the line's current number, so the stored one is kept apart.
      // ServirDocumento takes a value of 0 or more as proof that the line was stored.
      l.NumLinGuardada = l.NUM_LIN_ART;
      l.SERVIDO = nota_almacen::Entero(r, "SERVIDO");
      l.PEDIDO = nota_almacen::Entero(r, "PEDIDO");
      {
        // Whether an article is a kit is found by trying its code as a pack. The line takes
        // ownership of the pack if it exists; otherwise the object is dropped at the end of this
        // block.
        auto pack = std::make_unique<TPack>();
        pack->SetCodigo(a.articulo_);
        if (pack->Exists(segunda)) {
          pack->Select(segunda);
          l.Kit = std::move(pack);
          l.EsKit = true;
        }
      }
      l.CAJAS = nota_almacen::Doble(r, "CAJAS");
      l.BULTOSLIN = nota_almacen::Entero(r, "BULTOSLIN");
      l.RETO_TIPOPER = nota_almacen::Texto(r, "RETO_TIPOPER");
      l.TextoAmpliado = nota_almacen::Texto(r, "TEXTO_AMP");
      // Must run before the test below, which looks at the list of properties to decide whether
      // there is a breakdown to rebuild.
      a.LoadPropiedades(segunda);
      if (a.Propiedades && !a.Propiedades->Lista.empty()) nota_almacen::ReconstruirDesglose(l, q, segunda, "FACTORC");
    }
  }
  // After loading an order the query is still open, so its caller has to close it before using it
  // for something else.
  if (Tipo != tipo_documento::Pedido) q.Close();
  Servido = GetEstadoServido();
  return filas;
}
