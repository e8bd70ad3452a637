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
#include "stock_documents/albaran_venta_comun.h"
#include "stock_documents/linea_almacen.h"


namespace {

std::string RecortadoAlbaran(const std::string& s) { return std::string(TPropiedad::Recortado(s)); }

TDateTime FechaONulaAlbaran(db::DataSet& r, const char* c) {
  db::Field& f = r.FieldByName(c);
  return f.IsNull() ? TDateTime() : f.AsDateTime();
}

// The line's breakdown from its property-value rows: the article's breakdown with the same
// values is selected, or the one read is added to the article. Leaves the cursor on the line's
// last row.
void ReconstruirDesgloseAlbaran(TLineaAlmacen& linea, db::Query& q, db::Query& segunda) {
  TArticulo& a = *linea.Articulo;
  db::Field& codigo = q.FieldByName("DESGLOSE_");
  const int desglose = codigo.IsNull() ? 0 : codigo.AsInteger();
  if (desglose <= 0 && RecortadoAlbaran(albaran_venta::Texto(q, "PROPIEDAD_")).empty()) return;
  auto nuevo = std::make_unique<TDesglose>();
  nuevo->DESGLOSE_ = desglose;
  nuevo->FACTOR = albaran_venta::Doble(q, "FACTORV");
  nuevo->FACTORCOMPRA = albaran_venta::Doble(q, "FACTOR_DESG_C");
  nuevo->PORTASA = albaran_venta::Doble(q, "PORTASA_DESG");
  nuevo->IMPTASA = albaran_venta::Doble(q, "IMPTASA_DESG");
  const int numLin = albaran_venta::Entero(q, "NUM_LIN");
  while (!q.Eof() && albaran_venta::Entero(q, "NUM_LIN") == numLin) {
    TPropiedad buscada;
    buscada.PROPIEDAD_ = albaran_venta::Texto(q, "PROPIEDAD_");
    TValorPropiedad& v = nuevo->AddValor(buscada.PROPIEDAD_, albaran_venta::Texto(q, "VALOR_"), albaran_venta::Texto(q, "VALOR_LIN"));
    const int i = a.Propiedades ? a.Propiedades->IndexOf(buscada) : -1;
    if (i >= 0 && v.Propiedad) {
      const TPropiedad& p = *a.Propiedades->Lista[i];
      v.Propiedad->NOMBRE = p.NOMBRE;
      v.Propiedad->DESCRIPCION = p.DESCRIPCION;
      v.Propiedad->VALORESVARIABLES = p.VALORESVARIABLES;
    }
    q.Next();
  }
  TDesglose* igual = nullptr;
  for (auto& d : a.Desgloses->Lista) {
    if (d->Valores.size() < nuevo->Valores.size()) continue;
    bool iguales = true;
    for (size_t k = 0; k < nuevo->Valores.size() && iguales; ++k)
      iguales = RecortadoAlbaran(d->Valores[k]->VALOR) == RecortadoAlbaran(nuevo->Valores[k]->VALOR);
    if (iguales) {
      igual = d.get();
      break;
    }
  }
  if (igual) {
    igual->Seleccionado = true;
  } else {
    nuevo->Seleccionado = true;
    nuevo->Cargado = true;
    nuevo->Nuevo = false;
    nuevo->Articulo = &a;
    if (a.AFECTA_STOCK) nuevo->LoadStock(segunda);
    a.Desgloses->Add(std::move(nuevo));
  }
  // Back to the line's last row: the rest of its columns are read there.
  if (!q.Eof()) q.Prior();
  else q.Last();
}

}  // namespace

int TAlbaranVenta::LoadLineas(db::Query& q) {
  ClearLineas();
    using albaran_venta::ParteSelect;
  const std::string columnas = albaran_venta::ListaColumnas(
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
      l.NUM_LIN_ART = albaran_venta::Entero(r, "NUM_LIN");
      a.articulo_ = albaran_venta::Texto(r, "ARTICULO_");
      l.IMPORTETASAS = albaran_venta::Doble(r, "IMPORTETASAS");
      l.IVA_TASAS = albaran_venta::Doble(r, "IVA_TASAS");
      l.IMPIVA_TASAS = albaran_venta::Doble(r, "IMPIVA_TASAS");
      l.RECARGO_TASAS = albaran_venta::Doble(r, "RECARGO_TASAS");
      l.IMPRECARGO_TASAS = albaran_venta::Doble(r, "IMPRECARGO_TASAS");
      l.Tasa.reset();
      if (!r.FieldByName("tasa_").IsNull()) {
        l.Tasa = std::make_unique<TTasa>();
        l.Tasa->TASA_ = albaran_venta::Entero(r, "tasa_");
      }
      l.descripcion_tasa = albaran_venta::Texto(r, "descripcion_tasa");
      l.porcentaje_tasa = albaran_venta::Doble(r, "porcentaje_tasa");
      l.importe_tasa = albaran_venta::Doble(r, "importe_tasa");
      l.CONCEPTO = albaran_venta::Texto(r, "CONCEPTO");
      if (a.Magnitud) {
        a.Magnitud->MAGNITUD_ = albaran_venta::Texto(r, "MAGNITUD_");
        a.Magnitud->PORCAJAS = albaran_venta::Texto(r, "PORCAJAS") == "S";
      }
      if (a.SubFamilia) a.SubFamilia->SUBFAMILIA_ = albaran_venta::Texto(r, "SUBFAMILIA_");
      if (a.Familia) a.Familia->FAMILIA_ = albaran_venta::Texto(r, "FAMILIA_");
      if (a.Proveedor) a.Proveedor->PROVEEDOR_ = albaran_venta::Texto(r, "PROVEEDOR_");
      try {
        a.LoadFromDataSet(r);
      } catch (const std::exception&) {
        // The line keeps what it read of its own row.
      }
      if (a.Iva) {
        a.Iva->IVA_ = albaran_venta::Entero(r, "IVA_");
        a.Iva->IVA = albaran_venta::Doble(r, "IVA");
        a.Iva->REC = albaran_venta::Doble(r, "RECARGO");
      }
      a.factor = albaran_venta::Doble(r, "factorv");
      l.Vendedor.SetVendedor(CodigoVendedor);
      l.Almacen->ALMACEN_ = albaran_venta::Texto(r, "ALMACEN_");
      l.Almacen->Assign(*Almacen);
      l.COMENTARIO = albaran_venta::Texto(r, "COMENTARIO");
      l.DTO = albaran_venta::Doble(r, "DTO");
      l.ImporteDto = albaran_venta::Doble(r, "IMPDTO");
      l.CUANTIADTO = albaran_venta::Doble(r, "IMPORTEDTO");
      l.DTO2 = albaran_venta::Doble(r, "DTO2");
      l.IMPDTO2 = albaran_venta::Doble(r, "IMPDTO2");
      l.DTO3 = albaran_venta::Doble(r, "DTO3");
      l.IMPDTO3 = albaran_venta::Doble(r, "IMPDTO3");
      l.DTO4 = albaran_venta::Doble(r, "DTO4");
      l.IMPDTO4 = albaran_venta::Doble(r, "IMPDTO4");
      l.PORCOMISION = albaran_venta::Doble(r, "PORCOMI");
      l.PORRETENCION = albaran_venta::Doble(r, "PORRETENCION");
      l.IMPRETENCION = albaran_venta::Doble(r, "IMPRETENCION");
      const double cantidad = albaran_venta::Doble(r, "CANTIDAD");
      const double servida = albaran_venta::Doble(r, "CANT_SERVIDA");
      const double pedida = albaran_venta::Doble(r, "CANT_PEDIDA");
      if (Tipo == tipo_documento::Pedido)
        l.CANTIDAD = pedida > 0 ? pedida : cantidad;
      else if (Tipo == tipo_documento::Albaran)
        l.CANTIDAD = servida > 0 ? servida : cantidad;
      else
        l.CANTIDAD = cantidad;
      l.CANT_SERVIDA = servida;
      l.CANT_PEDIDA = pedida;
      l.PRECIO = albaran_venta::Doble(r, "PRECIO");
      a.preciocoste = albaran_venta::Doble(r, "PRECIOCOSTE");
      l.BASE = albaran_venta::Doble(r, "BASE");
      l.IVA = albaran_venta::Doble(r, "IVA");
      l.CUANTIAIVA = albaran_venta::Doble(r, "IMPORTEIVA");
      l.HORA = r.FieldByName("HORA").AsDateTime();
      l.PorRecargo = albaran_venta::Doble(r, "RECARGO");
      l.RECARGO = albaran_venta::Doble(r, "IMPORTERECARGO");
      l.ImporteNeto = albaran_venta::Doble(r, "IMPORTETOTAL");
      l.SERVIDO = albaran_venta::Entero(r, "SERVIDO");
      l.PEDIDO = Tipo == tipo_documento::Presupuesto ? albaran_venta::Entero(r, "PEDIDO") : 1;
      l.COMPRADO = albaran_venta::Entero(r, "COMPRADO");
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
      l.TFIDE_PUNTOS_CANJEADOS = albaran_venta::Entero(r, "tfide_puntos_canjeados");
      {
        auto pack = std::make_unique<TPack>();
        pack->SetCodigo(a.articulo_);
        if (pack->Exists(segunda)) {
          pack->Select(segunda);
          l.Kit = std::move(pack);
          l.EsKit = true;
        }
      }
      l.CAJAS = albaran_venta::Doble(r, "CAJAS");
      l.BULTOSLIN = albaran_venta::Entero(r, "BULTOSLIN");
      l.TextoAmpliado = albaran_venta::Texto(r, "TEXTO_AMP");
      a.LoadPropiedades(segunda);
      if (a.Propiedades && !a.Propiedades->Lista.empty()) ReconstruirDesgloseAlbaran(l, q, segunda);
      l.INFO_ADICIONAL = albaran_venta::Texto(r, "INFO_ADICIONAL");
      l.REF_CONTRATO_EMI = albaran_venta::Texto(r, "REF_CONTRATO_EMI");
      l.REF_OPE_EMI = albaran_venta::Texto(r, "REF_OPE_EMI");
      l.REF_CONTRATO_REC = albaran_venta::Texto(r, "REF_CONTRATO_REC");
      l.REF_OPE_REC = albaran_venta::Texto(r, "REF_OPE_REC");
      l.REF_EXPEDIENTE = albaran_venta::Texto(r, "REF_EXPEDIENTE");
      l.FECHA_CONTRATO_EMI = FechaONulaAlbaran(r, "FECHA_CONTRATO_EMI");
      l.FECHA_OPE_EMI = FechaONulaAlbaran(r, "FECHA_OPE_EMI");
      l.FECHA_CONTRATO_REC = FechaONulaAlbaran(r, "FECHA_CONTRATO_REC");
      l.FECHA_OPE_REC = FechaONulaAlbaran(r, "FECHA_OPE_REC");
      l.FECHA_EXPEDIENTE = FechaONulaAlbaran(r, "FECHA_EXPEDIENTE");
      l.NumLinPedido = r.FieldByName("num_lin_pedido").IsNull() ? 0 : albaran_venta::Doble(r, "num_lin_pedido");
      l.INDICAR_SERNUM_ALB = !r.FieldByName("indicar_sernum_alb").IsNull();
      l.INDICAR_NUM_ALB = !r.FieldByName("indicar_num_alb").IsNull();
      l.INDICAR_REF_ALB = !r.FieldByName("indicar_ref_alb").IsNull();
      l.PERIOD_INI = FechaONulaAlbaran(r, "PERIOD_INI");
      l.PERIOD_FIN = FechaONulaAlbaran(r, "PERIOD_FIN");
      l.TARIFA = albaran_venta::Texto(r, "tarifa");
      l.RETO_TIPOPER = albaran_venta::Texto(r, "RETO_TIPOPER");
    }
  }
  if (Tipo != tipo_documento::Pedido) q.Close();
  Servido = GetEstadoServido();
  return filas;
}
