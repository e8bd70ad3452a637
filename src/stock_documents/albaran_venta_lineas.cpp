// The sales delivery note's lines, read in one query with their articles, VAT rows, units,
// property values, breakdowns, e-invoice extensions and offers.
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/oferta.h"
#include "catalogue/pack.h"
#include "catalogue/propiedad.h"
#include "catalogue/sub_familia.h"
#include "catalogue/familia.h"
#include "catalogue/tasa.h"
#include "catalogue/valor_propiedad.h"
#include "platform/db/query.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/linea_almacen.h"


namespace {

TDateTime FechaONulaAlbaran(db::DataSet& r, const char* c) {
  db::Field& f = r.FieldByName(c);
  return f.IsNull() ? TDateTime() : f.AsDateTime();
}

}  // namespace

int TAlbaranVenta::LoadLineas(db::Query& q) {
  ClearLineas();
  using nota_almacen::ParteSelect;
  const std::string columnas = nota_almacen::ListaColumnas(
      q.transaction(),
      {ParteSelect{"LINEASALIDA", "L", "", ""}, ParteSelect{"ARTICULO", "A", "", ""},
       ParteSelect{"IVA", "I", "", ""}, ParteSelect{"IVA", "IC", "", ""}, ParteSelect{"IVA", "IVT", "", ""},
       ParteSelect{"IVA", "ICT", "", ""}, ParteSelect{"MAGNITUD", "M", "", ""},
       ParteSelect{"VAL_PROP_LIN_SAL", "V", "", ""},
       ParteSelect{"", "", "D.FACTOR AS FACTOR_DESG_V", "FACTOR_DESG_V"},
       ParteSelect{"", "", "D.FACTORCOMPRA AS FACTOR_DESG_C", "FACTOR_DESG_C"},
       ParteSelect{"", "", "D.PORTASA AS PORTASA_DESG", "PORTASA_DESG"},
       ParteSelect{"", "", "D.IMPTASA AS IMPTASA_DESG", "IMPTASA_DESG"},
       ParteSelect{"FACE_AMP_LIN_FAC", "F", "", ""},
       ParteSelect{"", "", "O.TIPO_ AS TIPO_OFERTA", "TIPO_OFERTA"}});
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT " + columnas);
  q.AddSql("FROM LINEASALIDA L JOIN ARTICULO A ON L.ARTICULO_=A.ARTICULO_");
  q.AddSql("LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA IC ON A.IVACOMPRA_=IC.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA IVT ON A.IVAVENTATASAS_=IVT.IVA_ ");
  q.AddSql("LEFT OUTER JOIN IVA ICT ON A.IVACOMPRATASAS_=ICT.IVA_ ");
  q.AddSql("LEFT OUTER JOIN MAGNITUD M ON A.MAGNITUD_=M.MAGNITUD_ LEFT OUTER JOIN VAL_PROP_LIN_SAL V ON "
           "(L.TIPO_=V.TIPO_ AND L.SERIE_=V.SERIE_ AND L.NUMERO_=V.NUMERO_ AND L.NUM_LIN=V.NUM_LIN AND "
           "L.ARTICULO_=V.ARTICULO_)");
  q.AddSql("LEFT OUTER JOIN DESGLOSE D ON (V.DESGLOSE_=D.DESGLOSE_ AND L.TIPO_=V.TIPO_ AND L.SERIE_=V.SERIE_ AND "
           "L.NUMERO_=V.NUMERO_ AND L.NUM_LIN=V.NUM_LIN AND L.ARTICULO_=D.ARTICULO_)");
  q.AddSql("LEFT OUTER JOIN FACE_AMP_LIN_FAC F ON (L.TIPO_=F.TIPO_ AND L.SERIE_=F.SERIE_ AND L.NUMERO_=F.NUMERO_ "
           "AND L.NUM_LIN=F.NUM_LIN)");
  q.AddSql("LEFT OUTER JOIN OFERTA O ON O.OFERTA_=L.OFERTA_");
  q.AddSql("WHERE L.NUMERO_ = :NUMERO_ AND L.SERIE_ = :SERIE_ AND L.TIPO_ = :TIPO_ ");
  q.AddSql("ORDER BY L.NUM_LIN ASC, V.PROPIEDAD_ ASC");
  q.ParamByName("NUMERO_").SetInteger(Numero);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("TIPO_").SetInteger(Tipo);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int filas = q.RecordCount();
  if (filas > 0) {
    db::Query segunda(q.transaction());
    for (q.First(); !q.Eof(); q.Next()) {
      Lineas.push_back(std::make_unique<TLineaAlmacen>());
      TLineaAlmacen& l = *Lineas.back();
      l.SetPropietario(this);
      TArticulo& a = *l.Articulo;
      db::DataSet& r = q;
      l.NUM_LIN_ART = nota_almacen::Entero(r, "NUM_LIN");
      l.NumLinGuardada = l.NUM_LIN_ART;
      a.articulo_ = nota_almacen::Texto(r, "ARTICULO_");
      l.IMPORTETASAS = nota_almacen::Doble(r, "IMPORTETASAS");
      l.IVA_TASAS = nota_almacen::Doble(r, "IVA_TASAS");
      l.IMPIVA_TASAS = nota_almacen::Doble(r, "IMPIVA_TASAS");
      l.RECARGO_TASAS = nota_almacen::Doble(r, "RECARGO_TASAS");
      l.IMPRECARGO_TASAS = nota_almacen::Doble(r, "IMPRECARGO_TASAS");
      l.Tasa.reset();
      if (!r.FieldByName("tasa_").IsNull()) {
        l.Tasa = std::make_unique<TTasa>();
        l.Tasa->TASA_ = nota_almacen::Entero(r, "tasa_");
      }
      l.descripcion_tasa = nota_almacen::Texto(r, "descripcion_tasa");
      l.porcentaje_tasa = nota_almacen::Doble(r, "porcentaje_tasa");
      l.importe_tasa = nota_almacen::Doble(r, "importe_tasa");
      l.CONCEPTO = nota_almacen::Texto(r, "CONCEPTO");
      if (a.Magnitud) {
        a.Magnitud->MAGNITUD_ = nota_almacen::Texto(r, "MAGNITUD_");
        a.Magnitud->PORCAJAS = nota_almacen::Texto(r, "PORCAJAS") == "S";
      }
      if (a.SubFamilia) a.SubFamilia->SUBFAMILIA_ = nota_almacen::Texto(r, "SUBFAMILIA_");
      if (a.Familia) a.Familia->FAMILIA_ = nota_almacen::Texto(r, "FAMILIA_");
      if (a.Proveedor) a.Proveedor->PROVEEDOR_ = nota_almacen::Texto(r, "PROVEEDOR_");
      try {
        a.LoadFromDataSet(r);
      } catch (const std::exception&) {
        // The line keeps what it read of its own row.
      }
      if (a.Iva) {
        a.Iva->IVA_ = nota_almacen::Entero(r, "IVA_");
        a.Iva->IVA = nota_almacen::Doble(r, "IVA");
        a.Iva->REC = nota_almacen::Doble(r, "RECARGO");
      }
      a.factor = nota_almacen::Doble(r, "factorv");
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
      l.PORCOMISION = nota_almacen::Doble(r, "PORCOMI");
      l.PORRETENCION = nota_almacen::Doble(r, "PORRETENCION");
      l.IMPRETENCION = nota_almacen::Doble(r, "IMPRETENCION");
      const double cantidad = nota_almacen::Doble(r, "CANTIDAD");
      const double servida = nota_almacen::Doble(r, "CANT_SERVIDA");
      const double pedida = nota_almacen::Doble(r, "CANT_PEDIDA");
      if (Tipo == tipo_documento::Pedido)
        l.CANTIDAD = pedida > 0 ? pedida : cantidad;
      else if (Tipo == tipo_documento::Albaran)
        l.CANTIDAD = servida > 0 ? servida : cantidad;
      else
        l.CANTIDAD = cantidad;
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
      l.SERVIDO = nota_almacen::Entero(r, "SERVIDO");
      l.PEDIDO = Tipo == tipo_documento::Presupuesto ? nota_almacen::Entero(r, "PEDIDO") : 1;
      l.COMPRADO = nota_almacen::Entero(r, "COMPRADO");
      l.Oferta.reset();
      db::Field& oferta = r.FieldByName("oferta_");
      db::Field& tipoOferta = r.FieldByName("tipo_oferta");
      if (!oferta.IsNull() && !tipoOferta.IsNull()) {
        const int tipo = tipoOferta.AsInteger();
        if (tipo >= 1 && tipo <= 3) {
          l.Oferta = TOferta::CrearTipo(tipo);
          if (l.Oferta) {
            l.Oferta->SetCodigo(oferta.AsInteger());
            l.Oferta->Select(segunda);
          }
        }
      }
      l.TFIDE_PUNTOS_CANJEADOS = nota_almacen::Entero(r, "tfide_puntos_canjeados");
      {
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
      l.TextoAmpliado = nota_almacen::Texto(r, "TEXTO_AMP");
      a.LoadPropiedades(segunda);
      if (a.Propiedades && !a.Propiedades->Lista.empty()) nota_almacen::ReconstruirDesglose(l, q, segunda, "FACTORV");
      l.INFO_ADICIONAL = nota_almacen::Texto(r, "INFO_ADICIONAL");
      l.REF_CONTRATO_EMI = nota_almacen::Texto(r, "REF_CONTRATO_EMI");
      l.REF_OPE_EMI = nota_almacen::Texto(r, "REF_OPE_EMI");
      l.REF_CONTRATO_REC = nota_almacen::Texto(r, "REF_CONTRATO_REC");
      l.REF_OPE_REC = nota_almacen::Texto(r, "REF_OPE_REC");
      l.REF_EXPEDIENTE = nota_almacen::Texto(r, "REF_EXPEDIENTE");
      l.FECHA_CONTRATO_EMI = FechaONulaAlbaran(r, "FECHA_CONTRATO_EMI");
      l.FECHA_OPE_EMI = FechaONulaAlbaran(r, "FECHA_OPE_EMI");
      l.FECHA_CONTRATO_REC = FechaONulaAlbaran(r, "FECHA_CONTRATO_REC");
      l.FECHA_OPE_REC = FechaONulaAlbaran(r, "FECHA_OPE_REC");
      l.FECHA_EXPEDIENTE = FechaONulaAlbaran(r, "FECHA_EXPEDIENTE");
      l.NumLinPedido = r.FieldByName("num_lin_pedido").IsNull() ? 0 : nota_almacen::Doble(r, "num_lin_pedido");
      l.INDICAR_SERNUM_ALB = !r.FieldByName("indicar_sernum_alb").IsNull();
      l.INDICAR_NUM_ALB = !r.FieldByName("indicar_num_alb").IsNull();
      l.INDICAR_REF_ALB = !r.FieldByName("indicar_ref_alb").IsNull();
      l.PERIOD_INI = FechaONulaAlbaran(r, "PERIOD_INI");
      l.PERIOD_FIN = FechaONulaAlbaran(r, "PERIOD_FIN");
      l.TARIFA = nota_almacen::Texto(r, "tarifa");
      l.RETO_TIPOPER = nota_almacen::Texto(r, "RETO_TIPOPER");
    }
  }
  if (Tipo != tipo_documento::Pedido) q.Close();
  Servido = GetEstadoServido();
  return filas;
}
