// The stored form of a stock-document line: its row, its property values, the breakdown row it
// brings, its Intrastat row and, on the exit side, its public-administration extension row.
#include <cmath>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/oferta.h"
#include "catalogue/propiedad.h"
#include "catalogue/sub_familia.h"
#include "catalogue/tasa.h"
#include "catalogue/valor_propiedad.h"
#include "platform/db/query.h"
#include "platform/text.h"
#include "purchasing/proveedor.h"
#include "sales/linea_venta_fila.h"
#include "stock/almacen.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/lado_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/linea_almacen_comun.h"

namespace {

using linea_almacen::kClave;
using linea_almacen::Seleccionado;
using linea_almacen::DocumentoDe;

Variant NuloSiVacioLineaAlmacen(const std::string& v) { return v.empty() ? Variant::Null() : Variant(v); }
Variant FechaDiaONulo(TDateTime v, double minimo) {
  return std::trunc(v.value) >= minimo || std::trunc(v.value) <= -minimo ? Variant(v) : Variant::Null();
}
Variant FlagONulo(bool v) { return v ? Variant(std::string("S")) : Variant::Null(); }

void Ejecutar(db::Statement& st) {
  if (!st.Prepared()) st.Prepare();
  st.Execute();
}

}  // namespace

void TLineaAlmacen::EnlazarClave(db::SqlCommand& c) const {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  c.ParamByName("TIPO_").SetInteger(d.GetTipo());
  c.ParamByName("SERIE_").SetInteger(d.GetSerieCodigo());
  c.ParamByName("NUMERO_").SetInteger(d.GetNumero());
  c.ParamByName("NUM_LIN").SetInteger(NUM_LIN_ART);
}

namespace {

// The row of the line as both insert and update write it, in the stored order.
FilaLinea FilaDeLinea(TLineaAlmacen& l) {
  const TDocumentoAlmacen& d = DocumentoDe(l);
  const bool salida = l.EsSalida();
  const TArticulo& a = *l.Articulo;
  const TIva* iva = salida ? a.Iva : a.IvaCompra.get();
  const TDesglose* desglose = Seleccionado(a);
  const double factor = salida ? (desglose ? desglose->FACTOR : a.factor)
                               : (desglose ? desglose->FACTORCOMPRA : a.factorcompra);
  FilaLinea f;
  f("NUMERO_", d.GetNumero())("SERIE_", d.GetSerieCodigo())("TIPO_", d.GetTipo())
   ("ARTICULO_", a.articulo_)
   ("MAGNITUD_", CodigoONulo(a.CodigoMagnitud()))
   ("IVA_", iva && iva->IVA_ > 0 ? Variant(iva->IVA_) : Variant::Null())
   ("SUBFAMILIA_", CodigoONulo(a.CodigoSubFamilia()))
   ("FAMILIA_", CodigoONulo(CodigoFamilia(a)))
   ("PROVEEDOR_", CodigoONulo(a.CodigoProveedor()))
   ("ALMACEN_", CodigoONulo(l.Almacen->ALMACEN_))
   ("COMENTARIO", l.COMENTARIO)("CONCEPTO", l.CONCEPTO)
   ("CANTIDAD", l.CANTIDAD)("CANT_SERVIDA", l.CANT_SERVIDA)("CANT_PEDIDA", l.CANT_PEDIDA)
   ("PRECIO", l.PRECIO)("DTO", l.DTO)("IMPDTO", l.ImporteDto)("IMPORTEDTO", l.CUANTIADTO)
   ("DTO2", l.DTO2)("IMPDTO2", l.IMPDTO2)("DTO3", l.DTO3)("IMPDTO3", l.IMPDTO3)
   ("DTO4", l.DTO4)("IMPDTO4", l.IMPDTO4);
  if (salida) {
    f("PORCOMI", l.PORCOMISION)("IMPCOMI", l.CalcComision())
     ("ES_MANO_OBRA", l.EsManoObra ? Variant(std::string("S")) : Variant::Null())
     ("VENDEDOR_", l.EsManoObra ? Variant(l.VendedorManoObra) : Variant::Null())
     ("OFERTA_", l.Oferta ? Variant(l.Oferta->GetCodigo()) : Variant::Null())
     ("TFIDE_PUNTOS_CANJEADOS", l.TFIDE_PUNTOS_CANJEADOS);
  }
  f("PRECIOCOSTE", a.preciocoste)("BASE", l.BASE)("IVA", l.IVA)("IMPORTEIVA", l.CUANTIAIVA)
   ("RECARGO", l.PorRecargo)("IMPORTERECARGO", l.RECARGO)("IMPORTETOTAL", l.ImporteNeto)
   ("HORA", Variant(TDateTime::Now()))("SERVIDO", l.SERVIDO)("PEDIDO", l.PEDIDO);
  f("NUM_LIN", l.NUM_LIN_ART);  // on update, part of the key
  f("COMPRADO", l.COMPRADO)("PORRETENCION", l.PORRETENCION)("IMPRETENCION", l.IMPRETENCION)
   ("IMPORTETASAS", l.IMPORTETASAS)
   ("CODBARRAS", NuloSiVacioLineaAlmacen(l.CODBARRAS))("CAJAS", l.CAJAS)
   ("IVA_TASAS", l.IVA_TASAS)("IMPIVA_TASAS", l.IMPIVA_TASAS)
   ("RECARGO_TASAS", l.RECARGO_TASAS)("IMPRECARGO_TASAS", l.IMPRECARGO_TASAS)
   ("TASA_", l.Tasa ? Variant(l.Tasa->TASA_) : Variant::Null())
   ("DESCRIPCION_TASA", l.descripcion_tasa)("PORCENTAJE_TASA", l.porcentaje_tasa)
   ("IMPORTE_TASA", l.importe_tasa)("RETO_TIPOPER", l.RETO_TIPOPER)
   (d.Lado.columnaFactor, factor)("BULTOSLIN", l.BULTOSLIN);
  if (l.Imagen.Empty())
    f("LSIMG", Variant::Null());
  else
    f("LSIMG", Variant(l.Imagen.Encode()));
  if (salida) f("TARIFA", l.TARIFA);
  f("TEXTO_AMP", NuloSiVacioLineaAlmacen(l.TextoAmpliado));
  return f;
}

}  // namespace

int TLineaAlmacen::InsertLinea(db::Statement& st) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  HORA = TDateTime::Now();
  const int filas = FilaDeLinea(*this).Insertar(st, d.Lado.tablaLineas);

  if (TDesglose* desglose = Articulo->Desgloses ? Articulo->Desgloses->GetSeleccionado() : nullptr) {
    // A line made from another one brings a breakdown that is stored already.
    if (LineaEnlazada) desglose->SetNuevo(false);
    if (desglose->Nuevo) {
      db::Query q(st.transaction());
      q.SetSql("SELECT articulo_,desglose_ FROM DESGLOSE WHERE articulo_=:articulo_ and desglose_=:desglose_");
      q.ParamByName("articulo_").SetString(Articulo->articulo_);
      q.ParamByName("desglose_").SetInteger(desglose->DESGLOSE_);
      q.Open();
      const bool existe = q.RecordCount() > 0;
      q.Close();
      if (!existe) desglose->Insert(st);
    }
    InsertValores(st);
    if (Articulo->Modificado) desglose->UpdateTarifas(st);
  }
  EscribirIntrastat(st, true);
  if (EsSalida()) SaveAmpliacionFace(st);
  NumLinGuardada = NUM_LIN_ART;
  return filas;
}

int TLineaAlmacen::UpdateLinea(db::Statement& st) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  if (CANT_SERVIDA == 0)
    SERVIDO = 0;
  else if (CANT_SERVIDA < CANTIDAD)
    SERVIDO = 2;
  else if (CANT_SERVIDA == CANTIDAD)
    SERVIDO = 1;
  HORA = TDateTime::Now();
  const int filas = FilaDeLinea(*this).Actualizar(st, d.Lado.tablaLineas, kClave);

  st.Close();
  st.ClearSql();
  st.AddSql(std::string("DELETE FROM ") + d.Lado.tablaValores + " WHERE " + kClave);
  EnlazarClave(st);
  Ejecutar(st);
  st.Close();
  InsertValores(st);
  EscribirIntrastat(st, true);
  if (EsSalida()) SaveAmpliacionFace(st);
  NumLinGuardada = NUM_LIN_ART;
  return filas;
}

void TLineaAlmacen::InsertValores(db::Statement& st) {
  const TDesglose* desglose = Seleccionado(*Articulo);
  if (!desglose) return;
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  const int codigo = desglose->TieneValoresFijos() ? desglose->DESGLOSE_ : 0;
  for (const auto& v : desglose->Valores) {
    FilaLinea f;
    f("TIPO_", d.GetTipo())("SERIE_", d.GetSerieCodigo())("NUMERO_", d.GetNumero())
     ("NUM_LIN", NUM_LIN_ART)
     ("PROPIEDAD_", v->Propiedad ? Variant(v->Propiedad->PROPIEDAD_) : Variant::Null())
     ("DESGLOSE_", codigo)("ARTICULO_", Articulo->articulo_)
     ("VALOR_", v->VALOR)("VALOR_LIN", v->DESCRIPCION);
    f.Insertar(st, d.Lado.tablaValores);
  }
}

// The line's Intrastat row of its side: any earlier one goes, and a new one is written when the
// party trades inside the EU and the article has a combined-nomenclature code.
void TLineaAlmacen::EscribirIntrastat(db::Statement& st, bool borrarAntes) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  if (borrarAntes) {
    st.Close();
    st.ClearSql();
    st.AddSql(std::string("DELETE FROM INTST_DECLARACION WHERE ES=:ES AND ") + kClave);
    st.ParamByName("ES").SetString(d.Lado.letra);
    EnlazarClave(st);
    Ejecutar(st);
    st.Close();
  }
  const CondicionesDocumento c = d.Condiciones();
  if (!c.cee || Articulo->intst_cn8 <= 0) return;
  FilaLinea f;
  f("ES", std::string(d.Lado.letra))("TIPO_", d.GetTipo())("SERIE_", d.GetSerieCodigo())
   ("NUMERO_", d.GetNumero())("NUM_LIN", NUM_LIN_ART)
   ("CONDICIONES_", c.condiciones)("NATURALEZA_", c.naturaleza)("TRANSPORTE_", c.transporte)
   ("PUERTO_", c.puerto)("REG_", c.reg)("CN8_", Articulo->intst_cn8);
  f.Insertar(st, "INTST_DECLARACION");
}

bool TLineaAlmacen::TieneAmpliacionFace() const {
  auto fecha = [](TDateTime t) { return std::trunc(t.value) != 0; };
  return !INFO_ADICIONAL.empty() || !REF_CONTRATO_EMI.empty() || !REF_OPE_EMI.empty() ||
         !REF_CONTRATO_REC.empty() || !REF_OPE_REC.empty() || !REF_EXPEDIENTE.empty() ||
         fecha(FECHA_CONTRATO_EMI) || fecha(FECHA_OPE_EMI) || fecha(FECHA_CONTRATO_REC) ||
         fecha(FECHA_OPE_REC) || fecha(FECHA_EXPEDIENTE) || NumLinPedido != 0 ||
         INDICAR_SERNUM_ALB || INDICAR_NUM_ALB || INDICAR_REF_ALB ||
         std::trunc(PERIOD_INI.value) >= 1 || std::trunc(PERIOD_FIN.value) >= 1;
}

int TLineaAlmacen::SaveAmpliacionFace(db::Statement& st) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  st.Close();
  st.ClearSql();
  st.AddSql(std::string("DELETE FROM FACE_AMP_LIN_FAC WHERE ") + kClave);
  EnlazarClave(st);
  Ejecutar(st);
  st.Close();
  if (!TieneAmpliacionFace()) return 0;
  FilaLinea f;
  f("TIPO_", d.GetTipo())("SERIE_", d.GetSerieCodigo())("NUMERO_", d.GetNumero())
   ("NUM_LIN", NUM_LIN_ART)
   ("REF_CONTRATO_EMI", NuloSiVacioLineaAlmacen(REF_CONTRATO_EMI))
   ("FECHA_CONTRATO_EMI", FechaDiaONulo(FECHA_CONTRATO_EMI, 1))
   ("REF_OPE_EMI", NuloSiVacioLineaAlmacen(REF_OPE_EMI))("FECHA_OPE_EMI", FechaDiaONulo(FECHA_OPE_EMI, 1))
   ("REF_CONTRATO_REC", NuloSiVacioLineaAlmacen(REF_CONTRATO_REC))
   ("FECHA_CONTRATO_REC", FechaDiaONulo(FECHA_CONTRATO_REC, 1))
   ("REF_OPE_REC", NuloSiVacioLineaAlmacen(REF_OPE_REC))("FECHA_OPE_REC", FechaDiaONulo(FECHA_OPE_REC, 1))
   ("REF_EXPEDIENTE", NuloSiVacioLineaAlmacen(REF_EXPEDIENTE))
   ("FECHA_EXPEDIENTE", FechaDiaONulo(FECHA_EXPEDIENTE, 1))
   ("INFO_ADICIONAL", NuloSiVacioLineaAlmacen(INFO_ADICIONAL))
   ("NUM_LIN_PEDIDO", NumLinPedido != 0 ? Variant(NumLinPedido) : Variant::Null())
   ("INDICAR_SERNUM_ALB", FlagONulo(INDICAR_SERNUM_ALB))
   ("INDICAR_NUM_ALB", FlagONulo(INDICAR_NUM_ALB))
   ("INDICAR_REF_ALB", FlagONulo(INDICAR_REF_ALB))
   ("PERIOD_INI", std::trunc(PERIOD_INI.value) >= 1 ? Variant(PERIOD_INI) : Variant::Null())
   ("PERIOD_FIN", std::trunc(PERIOD_FIN.value) >= 1 ? Variant(PERIOD_FIN) : Variant::Null());
  return f.Insertar(st, "FACE_AMP_LIN_FAC");
}

bool TLineaAlmacen::Exists(db::Query& q) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  q.Close();
  q.ClearSql();
  q.AddSql(std::string("SELECT NUM_LIN FROM ") + d.Lado.tablaLineas + " WHERE " + kClave);
  EnlazarClave(q);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const bool existe = q.RecordCount() > 0;
  q.Close();
  return existe;
}

namespace {

std::string TextoLineaAlmacen(db::DataSet& r, const char* columna) {
  db::Field& f = r.FieldByName(columna);
  return f.IsNull() ? std::string() : f.AsString();
}
double NumeroLineaAlmacen(db::DataSet& r, const char* columna) { return r.FieldByName(columna).AsDouble(); }
int EnteroLineaAlmacen(db::DataSet& r, const char* columna) { return r.FieldByName(columna).AsInteger(); }

}  // namespace

void TLineaAlmacen::LeerFila(db::Query& r) {
  TArticulo& a = *Articulo;
  const bool salida = EsSalida();
  a.articulo_ = TextoLineaAlmacen(r, "ARTICULO_");
  CONCEPTO = TextoLineaAlmacen(r, "CONCEPTO");
  if (a.Magnitud) a.Magnitud->MAGNITUD_ = TextoLineaAlmacen(r, "MAGNITUD_");
  TIva* iva = salida ? a.Iva : a.IvaCompra.get();
  if (!iva && !salida) iva = (a.IvaCompra = std::make_unique<TIva>()).get();
  if (iva) {
    iva->IVA_ = EnteroLineaAlmacen(r, "IVA_");
    iva->IVA = NumeroLineaAlmacen(r, "IVA");
    iva->REC = NumeroLineaAlmacen(r, "RECARGO");
  }
  if (a.SubFamilia) a.SubFamilia->SUBFAMILIA_ = TextoLineaAlmacen(r, "SUBFAMILIA_");
  if (a.Familia) a.Familia->FAMILIA_ = TextoLineaAlmacen(r, "FAMILIA_");
  if (a.Proveedor) a.Proveedor->PROVEEDOR_ = TextoLineaAlmacen(r, "PROVEEDOR_");
  Almacen->ALMACEN_ = TextoLineaAlmacen(r, "ALMACEN_");
  COMENTARIO = TextoLineaAlmacen(r, "COMENTARIO");
  DTO = NumeroLineaAlmacen(r, "DTO");
  ImporteDto = NumeroLineaAlmacen(r, "IMPDTO");
  DTO2 = NumeroLineaAlmacen(r, "DTO2");
  IMPDTO2 = NumeroLineaAlmacen(r, "IMPDTO2");
  DTO3 = NumeroLineaAlmacen(r, "DTO3");
  IMPDTO3 = NumeroLineaAlmacen(r, "IMPDTO3");
  DTO4 = NumeroLineaAlmacen(r, "DTO4");
  IMPDTO4 = NumeroLineaAlmacen(r, "IMPDTO4");
  if (salida) {
    PORCOMISION = NumeroLineaAlmacen(r, "PORCOMI");
    COMISION = NumeroLineaAlmacen(r, "IMPCOMI");
  }
  CUANTIADTO = NumeroLineaAlmacen(r, "IMPORTEDTO");
  CANTIDAD = NumeroLineaAlmacen(r, "CANTIDAD");
  CANT_SERVIDA = NumeroLineaAlmacen(r, "CANT_SERVIDA");
  CANT_PEDIDA = NumeroLineaAlmacen(r, "CANT_PEDIDA");
  PRECIO = NumeroLineaAlmacen(r, "PRECIO");
  a.preciocoste = NumeroLineaAlmacen(r, "PRECIOCOSTE");
  BASE = NumeroLineaAlmacen(r, "BASE");
  IVA = NumeroLineaAlmacen(r, "IVA");
  CUANTIAIVA = NumeroLineaAlmacen(r, "IMPORTEIVA");
  HORA = r.FieldByName("HORA").AsDateTime();
  PorRecargo = NumeroLineaAlmacen(r, "RECARGO");
  RECARGO = NumeroLineaAlmacen(r, "IMPORTERECARGO");
  ImporteNeto = NumeroLineaAlmacen(r, "IMPORTETOTAL");
  NUM_LIN_ART = EnteroLineaAlmacen(r, "NUM_LIN");
  NumLinGuardada = NUM_LIN_ART;
  PEDIDO = EnteroLineaAlmacen(r, "PEDIDO");
  SERVIDO = EnteroLineaAlmacen(r, "SERVIDO");
  COMPRADO = EnteroLineaAlmacen(r, "COMPRADO");
  PORRETENCION = NumeroLineaAlmacen(r, "PORRETENCION");
  IMPRETENCION = NumeroLineaAlmacen(r, "IMPRETENCION");
  if (!r.FieldByName("CODBARRAS").IsNull()) CODBARRAS = r.FieldByName("CODBARRAS").AsString();
  CAJAS = NumeroLineaAlmacen(r, "CAJAS");
  IMPORTETASAS = NumeroLineaAlmacen(r, "IMPORTETASAS");
  IVA_TASAS = NumeroLineaAlmacen(r, "IVA_TASAS");
  IMPIVA_TASAS = NumeroLineaAlmacen(r, "IMPIVA_TASAS");
  RECARGO_TASAS = NumeroLineaAlmacen(r, "RECARGO_TASAS");
  IMPRECARGO_TASAS = NumeroLineaAlmacen(r, "IMPRECARGO_TASAS");
  Tasa.reset();
  if (!r.FieldByName("TASA_").IsNull()) {
    Tasa = std::make_unique<TTasa>();
    Tasa->TASA_ = EnteroLineaAlmacen(r, "TASA_");
  }
  descripcion_tasa = TextoLineaAlmacen(r, "DESCRIPCION_TASA");
  porcentaje_tasa = NumeroLineaAlmacen(r, "PORCENTAJE_TASA");
  importe_tasa = NumeroLineaAlmacen(r, "IMPORTE_TASA");
  RETO_TIPOPER = TextoLineaAlmacen(r, "RETO_TIPOPER");
  TextoAmpliado = TextoLineaAlmacen(r, "TEXTO_AMP");
  if (!salida) return;
  RAPEL_GENERADO = NumeroLineaAlmacen(r, "RAPEL_GENERADO");
  RAPEL_CODIGO = EnteroLineaAlmacen(r, "RAPEL_CODIGO");
  if (!r.FieldByName("ES_MANO_OBRA").IsNull()) {
    EsManoObra = r.FieldByName("ES_MANO_OBRA").AsString() == "S";
    VendedorManoObra = TextoLineaAlmacen(r, "VENDEDOR_");
  } else {
    EsManoObra = false;
    VendedorManoObra.clear();
  }
  TFIDE_PUNTOS_CANJEADOS = EnteroLineaAlmacen(r, "TFIDE_PUNTOS_CANJEADOS");
  TARIFA = TextoLineaAlmacen(r, "TARIFA");
}

int TLineaAlmacen::LoadLinea(db::Query& q, bool cargarReferencias) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  const bool salida = EsSalida();
  db::Query segunda(q.transaction());
  q.Close();
  q.ClearSql();
  if (salida)
    q.AddSql("SELECT L.*, V.*, O.TIPO_ AS TIPO_OFERTA FROM LINEASALIDA L LEFT OUTER JOIN VAL_PROP_LIN_SAL V ");
  else
    q.AddSql("SELECT * FROM LINEAENTRADA L LEFT OUTER JOIN VAL_PROP_LIN_ENT V ");
  q.AddSql("ON (L.TIPO_=V.TIPO_ AND L.SERIE_=V.SERIE_ AND L.NUMERO_=V.NUMERO_ ");
  q.AddSql("AND L.NUM_LIN=V.NUM_LIN) ");
  if (salida) q.AddSql("LEFT OUTER JOIN OFERTA O ON O.OFERTA_=L.OFERTA_");
  q.AddSql("WHERE L.NUMERO_=:NUMERO_ AND L.SERIE_=:SERIE_ ");
  q.AddSql("AND L.TIPO_=:TIPO_ AND L.NUM_LIN=:NUM_LIN");
  EnlazarClave(q);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  int filas = q.RecordCount();
  if (filas > 0) {
    q.First();
    LeerFila(q);
    if (salida) {
      Oferta.reset();
      db::Field& codigo = q.FieldByName("OFERTA_");
      db::Field& tipo = q.FieldByName("TIPO_OFERTA");
      if (!codigo.IsNull() && !tipo.IsNull()) {
        Oferta = TOferta::CrearTipo(tipo.AsInteger());
        if (Oferta) {
          Oferta->SetCodigo(codigo.AsInteger());
          Oferta->Select(segunda);
        }
      }
    }
    if (cargarReferencias) LoadReferencias(segunda);
    Articulo->LoadPropiedades(segunda);
    if (Articulo->Propiedades && !Articulo->Propiedades->Lista.empty())
      ReconstruirDesglose(q, segunda);
  }
  q.Close();
  if (salida) LeerAmpliacionFace(q);
  (void)d;
  return filas;
}

// The line's breakdown from its property values (the rows of the line query): the article's
// breakdown with the same values is selected, or the one read is added to them.
void TLineaAlmacen::ReconstruirDesglose(db::Query& q, db::Query& segunda) {
  TArticulo& a = *Articulo;
  a.Desgloses->Generar(segunda, false);
  db::Field& codigo = q.FieldByName("DESGLOSE_");
  const std::string propiedad =
      q.FieldByName("PROPIEDAD_").IsNull() ? std::string() : q.FieldByName("PROPIEDAD_").AsString();
  const int desgloseCodigo = codigo.IsNull() ? 0 : codigo.AsInteger();
  if (desgloseCodigo <= 0 && std::string(TPropiedad::Recortado(propiedad)).empty()) return;

  auto nuevo = std::make_unique<TDesglose>();
  nuevo->Articulo = &a;
  nuevo->DESGLOSE_ = desgloseCodigo;
  nota_almacen::LeerValoresDesglose(a, *nuevo, q);
  for (auto& d : a.Desgloses->Lista) d->Seleccionado = false;
  for (auto& d : a.Desgloses->Lista) {
    if (d->Valores.size() != nuevo->Valores.size()) continue;
    bool iguales = true;
    for (size_t k = 0; k < d->Valores.size() && iguales; ++k)
      iguales = !d->Valores[k]->EsDistinto(*nuevo->Valores[k]);
    if (iguales) {
      d->Seleccionado = true;
      return;
    }
  }
  nuevo->Seleccionado = true;
  a.Desgloses->Add(std::move(nuevo));
}

void TLineaAlmacen::LeerAmpliacionFace(db::Query& q) {
  q.Close();
  q.ClearSql();
  q.AddSql(std::string("SELECT * FROM FACE_AMP_LIN_FAC WHERE ") + kClave);
  EnlazarClave(q);
  q.Open();
  if (q.RecordCount() > 0) {
    q.First();
    auto fecha = [&](const char* c) {
      db::Field& f = q.FieldByName(c);
      return f.IsNull() ? TDateTime() : f.AsDateTime();
    };
    INFO_ADICIONAL = TextoLineaAlmacen(q, "INFO_ADICIONAL");
    REF_CONTRATO_EMI = TextoLineaAlmacen(q, "REF_CONTRATO_EMI");
    REF_OPE_EMI = TextoLineaAlmacen(q, "REF_OPE_EMI");
    REF_CONTRATO_REC = TextoLineaAlmacen(q, "REF_CONTRATO_REC");
    REF_OPE_REC = TextoLineaAlmacen(q, "REF_OPE_REC");
    REF_EXPEDIENTE = TextoLineaAlmacen(q, "REF_EXPEDIENTE");
    FECHA_CONTRATO_EMI = fecha("FECHA_CONTRATO_EMI");
    FECHA_OPE_EMI = fecha("FECHA_OPE_EMI");
    FECHA_CONTRATO_REC = fecha("FECHA_CONTRATO_REC");
    FECHA_OPE_REC = fecha("FECHA_OPE_REC");
    FECHA_EXPEDIENTE = fecha("FECHA_EXPEDIENTE");
    PERIOD_INI = fecha("PERIOD_INI");
    PERIOD_FIN = fecha("PERIOD_FIN");
    NumLinPedido = q.FieldByName("NUM_LIN_PEDIDO").IsNull() ? 0 : NumeroLineaAlmacen(q, "NUM_LIN_PEDIDO");
    INDICAR_SERNUM_ALB = !q.FieldByName("INDICAR_SERNUM_ALB").IsNull();
    INDICAR_NUM_ALB = !q.FieldByName("INDICAR_NUM_ALB").IsNull();
    INDICAR_REF_ALB = !q.FieldByName("INDICAR_REF_ALB").IsNull();
  }
  q.Close();
}
