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
#include "foundation/string_utils.h"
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

// Moves one document line between memory and the tables of its side, finding stored rows by
// document type, series, number and line number. Insert and update build the main row with the
// same helper and then write the dependent rows: property values, Intrastat and, on exit lines,
// the extension. Loading reads the line joined to its property values, rebuilds the selected
// breakdown from those rows and finishes with the extension. One caller's statement or query
// serves several steps in turn, so each step closes it and replaces its text first.
// compradoCargado_ carries the bought mark from load to update, to tell whether this copy changed
// it.
Variant FechaDiaONulo(TDateTime v, double minimo) {
  return std::trunc(v.value) >= minimo || std::trunc(v.value) <= -minimo ? Variant(v) : Variant::Null();
}
// False is stored as null rather than as another letter, because LeerColumnasFace takes any
// non-null value as true.
Variant FlagONulo(bool v) { return v ? Variant(std::string("S")) : Variant::Null(); }

// The served state that the stored served quantity gives with the quantity being stored: 0 when
// nothing is served, 2 when less than the quantity is, 1 when all of it is; more than the
// quantity keeps the stored state.
constexpr const char* kServidoGuardado =
    "CASE WHEN COALESCE(CANT_SERVIDA, 0)=0 THEN 0 WHEN CANT_SERVIDA<:CANTIDAD THEN 2 "
    "WHEN CANT_SERVIDA=:CANTIDAD THEN 1 ELSE SERVIDO END";

// Prepares only when needed; the text must be complete and the key bound before the call, as the
// delete steps below do.
void Ejecutar(db::Statement& st) {
  if (!st.Prepared()) st.Prepare();
  st.Execute();
}

}  // namespace

// Binds the four parameters that kClave names, so it suits any statement whose text contains that
// condition. The text must be in place first. NUM_LIN_ART is used as it stands and must already be
// the number of the stored row; a line without an owner throws in DocumentoDe.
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
  // The selected breakdown's factor takes precedence over the article's, the same choice
  // FactorLado makes. The value goes to the column that the side names in columnaFactor.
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
  // These columns belong to exit lines only, and LeerFila reads them back under the same
  // condition. The salesperson is stored only for a labour line; for other lines both the flag and
  // the salesperson are null.
  if (salida) {
    f("PORCOMI", l.PORCOMISION)("IMPCOMI", l.CalcComision())
     ("ES_MANO_OBRA", l.EsManoObra ? Variant(std::string("S")) : Variant::Null())
     ("VENDEDOR_", l.EsManoObra ? Variant(l.VendedorManoObra) : Variant::Null())
     ("OFERTA_", l.Oferta ? Variant(l.Oferta->GetCodigo()) : Variant::Null())
     ("TFIDE_PUNTOS_CANJEADOS", l.TFIDE_PUNTOS_CANJEADOS);
  }
  // Column and member names cross here: RECARGO holds the percentage PorRecargo, and
  // IMPORTERECARGO holds the amount kept in the member RECARGO. With a base of 200, VAT at 21 and
  // surcharge at 5.2, the row gets IVA 21, IMPORTEIVA 42, RECARGO 5.2 and IMPORTERECARGO 10.4.
  // LeerColumnasFila undoes the same crossing, so change both together.
  f("PRECIOCOSTE", a.preciocoste)("BASE", l.BASE)("IVA", l.IVA)("IMPORTEIVA", l.CUANTIAIVA)
   ("RECARGO", l.PorRecargo)("IMPORTERECARGO", l.RECARGO)("IMPORTETOTAL", l.ImporteNeto)
   ("HORA", Variant(TDateTime::Now()))("SERVIDO", l.SERVIDO)("PEDIDO", l.PEDIDO);
  f("NUM_LIN", l.NUM_LIN_ART);  // on update, part of the key
  f("COMPRADO", l.COMPRADO)("PORRETENCION", l.PORRETENCION)("IMPRETENCION", l.IMPRETENCION)
   ("IMPORTETASAS", l.IMPORTETASAS)
   ("CODBARRAS", nota_almacen::TextoONulo(l.CODBARRAS))("CAJAS", l.CAJAS)
   ("IVA_TASAS", l.IVA_TASAS)("IMPIVA_TASAS", l.IMPIVA_TASAS)
   ("RECARGO_TASAS", l.RECARGO_TASAS)("IMPRECARGO_TASAS", l.IMPRECARGO_TASAS)
   ("TASA_", l.Tasa ? Variant(l.Tasa->TASA_) : Variant::Null())
   ("DESCRIPCION_TASA", l.descripcion_tasa)("PORCENTAJE_TASA", l.porcentaje_tasa)
   ("IMPORTE_TASA", l.importe_tasa)("RETO_TIPOPER", l.RETO_TIPOPER)
   (d.Lado.columnaFactor, factor)("BULTOSLIN", l.BULTOSLIN);
  // A line without an image stores null instead of the encoding of an empty one.
  if (l.Imagen.Empty())
    f("LSIMG", Variant::Null());
  else
    f("LSIMG", Variant(l.Imagen.Encode()));
  if (salida) f("TARIFA", l.TARIFA);
  f("TEXTO_AMP", nota_almacen::TextoONulo(l.TextoAmpliado));
  return f;
}

}  // namespace

// Writes the line row first and its dependents after it. The result counts the line row alone, not
// the rows added for the breakdown, values, Intrastat or extension.
int TLineaAlmacen::InsertLinea(db::Statement& st) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  HORA = TDateTime::Now();
  const int filas = FilaDeLinea(*this).Insertar(st, d.Lado.tablaLineas);
  // The insert has just written the mark, so this value becomes the reference against which a
  // later UpdateLinea looks for a change.
  compradoCargado_.Escrita(CompradoEscrito());

  if (TDesglose* desglose = Articulo->Desgloses ? Articulo->Desgloses->GetSeleccionado() : nullptr) {
    // A line made from another one brings a breakdown that is stored already.
    if (LineaEnlazada) desglose->SetNuevo(false);
    // New in memory does not mean absent from the store, since the same breakdown may already have
    // been inserted, for instance by another line. The lookup by article and code keeps it from
    // being inserted twice.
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
    // The values come after the breakdown, so that its row is already there when they name its
    // code.
    InsertValores(st);
    if (Articulo->Modificado) desglose->UpdateTarifas(st);
  }
  // Earlier rows are deleted on insert too, so a leftover row with the same key does not stay
  // beside the new one.
  EscribirIntrastat(st, true);
  if (EsSalida()) SaveAmpliacionFace(st);
  return filas;
}

// Updates the line row by its key, then replaces the dependent rows by delete and insert. The
// dependents are rewritten whatever the update count is, and only that count is returned, so 0
// means that no line row matched.
int TLineaAlmacen::UpdateLinea(db::Statement& st) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  // What the documents made from an order or quotation line take of it is added to its served
  // quantity (and, on a quotation, to its ordered quantity) in one relative update each, by
  // whichever session makes them: rewriting the line leaves those quantities as stored and takes
  // SERVIDO from the stored served quantity, so that a copy loaded before another session served
  // the line does not take that back. They are read back afterwards.
  const bool origen = d.GetTipo() == tipo_documento::Pedido || d.GetTipo() == tipo_documento::Presupuesto;
  // The state follows from the copy's own quantities here: with a quantity of 10, served 0 gives
  // 0, served 4 gives 2, served 10 gives 1, and served 12 keeps the current state. Zero is tested
  // first, so a line of quantity 0 with nothing served gives 0. This has to precede FilaDeLinea,
  // which copies SERVIDO into the row.
  if (!origen) {
    if (CANT_SERVIDA == 0)
      SERVIDO = 0;
    else if (CANT_SERVIDA < CANTIDAD)
      SERVIDO = 2;
    else if (CANT_SERVIDA == CANTIDAD)
      SERVIDO = 1;
  }
  HORA = TDateTime::Now();
  FilaLinea fila = FilaDeLinea(*this);
  if (origen) {
    // The expression refers to :CANTIDAD, the quantity this same row writes, so that column has to
    // stay in the row. If 4 units are stored as served and the quantity is raised from 4 to 6, the
    // state goes from 1 to 2 even when this copy still believes nothing was served.
    fila.Sin("CANT_SERVIDA").Expresion("SERVIDO", kServidoGuardado);
    // Only a quotation has its ordered quantity changed by other documents; an order writes its
    // own CANT_PEDIDA with the rest of the row.
    if (d.GetTipo() == tipo_documento::Presupuesto) fila.Sin("CANT_PEDIDA");
  }
  // A purchase of the line sets its bought mark on the line's row alone, whatever copy of the
  // document another session holds: a copy that knows the mark writes it only when it changed it.
  const bool compradoDeCopia = compradoCargado_.Conocida();
  // A copy that does not know the stored mark has nothing to compare with, so its COMPRADO stays
  // in the general update.
  if (compradoDeCopia) fila.Sin("COMPRADO");
  const int filas = fila.Actualizar(st, d.Lado.tablaLineas, kClave);
  // The mark is written separately, after the row, and only when the row was there and this copy
  // changed it.
  if (filas > 0 && compradoDeCopia && !compradoCargado_.Cambiadas(CompradoEscrito()).empty())
    compradoCargado_.Escribir(st.transaction(), FilaGuardada(), CompradoEscrito(), Propietario()->GetDescripcion());
  // This has to follow the separate write of the mark, because the reading also refreshes COMPRADO
  // and its reference value.
  if (origen && filas > 0) LeerCantidadesGuardadas(st);

  // The old values are removed even when no breakdown is selected now. InsertValores then adds
  // nothing, and a line that has lost its breakdown keeps no values from it.
  st.Close();
  st.ClearSql();
  // puerta-segura: the line's property values, rewritten with the line in its document's store
  st.AddSql(std::string("DELETE FROM ") + d.Lado.tablaValores + " WHERE " + kClave);
  EnlazarClave(st);
  Ejecutar(st);
  st.Close();
  InsertValores(st);
  EscribirIntrastat(st, true);
  if (EsSalida()) SaveAmpliacionFace(st);
  return filas;
}

// Brings back what the update left to the store, reading in the transaction of the given statement
// so that the row just written is seen. If the line is not found, the members keep their values.
void TLineaAlmacen::LeerCantidadesGuardadas(db::Statement& st) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  db::Query q(st.transaction());
  // The fields are read by position below, so their order matters. The entry side selects a
  // constant 0 in fifth place to give both sides the same five fields, and CANT_COMPRADA is
  // assigned only on exit lines.
  q.SetSql(std::string("SELECT CANT_SERVIDA, CANT_PEDIDA, SERVIDO, COMPRADO, ") +
           (EsSalida() ? "CANT_COMPRADA" : "0 AS CANT_COMPRADA") + " FROM " + d.Lado.tablaLineas + " WHERE " + kClave);
  EnlazarClave(q);
  q.Open();
  if (!q.Eof()) {
    auto cantidad = [&](int i) {
      const double v = q.Fields(i).IsNull() ? 0 : q.Fields(i).AsDouble();
      // The entry side reads its quantities rounded to 10 decimals, as its loader does.
      return EsSalida() ? v : RoundDecimals(v, 10);
    };
    CANT_SERVIDA = cantidad(0);
    CANT_PEDIDA = cantidad(1);
    SERVIDO = q.Fields(2).IsNull() ? 0 : q.Fields(2).AsInteger();
    COMPRADO = q.Fields(3).IsNull() ? 0 : q.Fields(3).AsInteger();
    // The mark just read becomes the new reference, so a second update of this copy compares with
    // the store as it is now.
    compradoCargado_.Cargar(CompradoEscrito(), q);
    if (EsSalida()) CANT_COMPRADA = cantidad(4);
  }
  q.Close();
}

// Gives the table and key of the line as data, for the separate write of the bought mark. The four
// columns are those of kClave; a change to the key has to be made in both places.
db::Fila TLineaAlmacen::FilaGuardada() const {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  return {d.Lado.tablaLineas,
          {{"TIPO_", Variant(d.GetTipo())},
           {"SERIE_", Variant(d.GetSerieCodigo())},
           {"NUMERO_", Variant(d.GetNumero())},
           {"NUM_LIN", Variant(NUM_LIN_ART)}}};
}

// Adds one row for each value of the selected breakdown and none when nothing is selected. It
// deletes nothing itself: UpdateLinea clears the earlier rows before calling it.
void TLineaAlmacen::InsertValores(db::Statement& st) {
  const TDesglose* desglose = Seleccionado(*Articulo);
  if (!desglose) return;
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  // A breakdown without fixed values is stored under code 0 and is known only by its values.
  // ReconstruirDesglose relies on this: it accepts code 0 as long as the row names a property.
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
    // puerta-segura: the line's intrastat rows, rewritten with the line in its document's store
    st.AddSql(std::string("DELETE FROM INTST_DECLARACION WHERE ES=:ES AND ") + kClave);
    // The side's letter is part of the condition because both sides share this table; without it,
    // an entry line would remove the row of an exit line with the same type, series and numbers.
    st.ParamByName("ES").SetString(d.Lado.letra);
    EnlazarClave(st);
    Ejecutar(st);
    st.Close();
  }
  const CondicionesDocumento c = d.Condiciones();
  // The delete has already run, so a line whose party or article no longer qualifies ends with no
  // row. A code of 0 or less counts as no code.
  if (!c.cee || Articulo->intst_cn8 <= 0) return;
  FilaLinea f;
  f("ES", std::string(d.Lado.letra))("TIPO_", d.GetTipo())("SERIE_", d.GetSerieCodigo())
   ("NUMERO_", d.GetNumero())("NUM_LIN", NUM_LIN_ART)
   ("CONDICIONES_", c.condiciones)("NATURALEZA_", c.naturaleza)("TRANSPORTE_", c.transporte)
   ("PUERTO_", c.puerto)("REG_", c.reg)("CN8_", Articulo->intst_cn8);
  f.Insertar(st, "INTST_DECLARACION");
}

// Decides whether the extension deserves a row, and has to test every field that
// SaveAmpliacionFace stores. A field added there but not here would be lost whenever it is the
// only one filled in.
bool TLineaAlmacen::TieneAmpliacionFace() const {
  // Only the day part counts. A value of 0.75 is a bare time that truncates to 0, so it is no date
  // here, and FechaDiaONulo with a minimum of 1 also turns it into null.
  auto fecha = [](TDateTime t) { return std::trunc(t.value) != 0; };
  return !INFO_ADICIONAL.empty() || !REF_CONTRATO_EMI.empty() || !REF_OPE_EMI.empty() ||
         !REF_CONTRATO_REC.empty() || !REF_OPE_REC.empty() || !REF_EXPEDIENTE.empty() ||
         fecha(FECHA_CONTRATO_EMI) || fecha(FECHA_OPE_EMI) || fecha(FECHA_CONTRATO_REC) ||
         fecha(FECHA_OPE_REC) || fecha(FECHA_EXPEDIENTE) || NumLinPedido != 0 ||
         INDICAR_SERNUM_ALB || INDICAR_NUM_ALB || INDICAR_REF_ALB ||
         std::trunc(PERIOD_INI.value) >= 1 || std::trunc(PERIOD_FIN.value) >= 1;
}

// Deletes before looking at the content, so clearing all the fields of a line also removes its
// stored row. Returns 0 in that case and otherwise the count of the insert.
int TLineaAlmacen::SaveAmpliacionFace(db::Statement& st) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  st.Close();
  st.ClearSql();
  // puerta-segura: the line's e-invoicing extension, rewritten with the line in its document's store
  st.AddSql(std::string("DELETE FROM FACE_AMP_LIN_FAC WHERE ") + kClave);
  EnlazarClave(st);
  Ejecutar(st);
  st.Close();
  if (!TieneAmpliacionFace()) return 0;
  FilaLinea f;
  f("TIPO_", d.GetTipo())("SERIE_", d.GetSerieCodigo())("NUMERO_", d.GetNumero())
   ("NUM_LIN", NUM_LIN_ART)
   ("REF_CONTRATO_EMI", nota_almacen::TextoONulo(REF_CONTRATO_EMI))
   ("FECHA_CONTRATO_EMI", FechaDiaONulo(FECHA_CONTRATO_EMI, 1))
   ("REF_OPE_EMI", nota_almacen::TextoONulo(REF_OPE_EMI))("FECHA_OPE_EMI", FechaDiaONulo(FECHA_OPE_EMI, 1))
   ("REF_CONTRATO_REC", nota_almacen::TextoONulo(REF_CONTRATO_REC))
   ("FECHA_CONTRATO_REC", FechaDiaONulo(FECHA_CONTRATO_REC, 1))
   ("REF_OPE_REC", nota_almacen::TextoONulo(REF_OPE_REC))("FECHA_OPE_REC", FechaDiaONulo(FECHA_OPE_REC, 1))
   ("REF_EXPEDIENTE", nota_almacen::TextoONulo(REF_EXPEDIENTE))
   ("FECHA_EXPEDIENTE", FechaDiaONulo(FECHA_EXPEDIENTE, 1))
   ("INFO_ADICIONAL", nota_almacen::TextoONulo(INFO_ADICIONAL))
   ("NUM_LIN_PEDIDO", NumLinPedido != 0 ? Variant(NumLinPedido) : Variant::Null())
   ("INDICAR_SERNUM_ALB", FlagONulo(INDICAR_SERNUM_ALB))
   ("INDICAR_NUM_ALB", FlagONulo(INDICAR_NUM_ALB))
   ("INDICAR_REF_ALB", FlagONulo(INDICAR_REF_ALB))
   ("PERIOD_INI", std::trunc(PERIOD_INI.value) >= 1 ? Variant(PERIOD_INI) : Variant::Null())
   ("PERIOD_FIN", std::trunc(PERIOD_FIN.value) >= 1 ? Variant(PERIOD_FIN) : Variant::Null());
  return f.Insertar(st, "FACE_AMP_LIN_FAC");
}

// Looks the line up by its present key. The caller's query loses its text and any open result, and
// is left closed.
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

void TLineaAlmacen::LeerFila(db::Query& r) {
  TArticulo& a = *Articulo;
  const bool salida = EsSalida();
  a.articulo_ = nota_almacen::Texto(r, "ARTICULO_");
  CONCEPTO = nota_almacen::Texto(r, "CONCEPTO");
  if (a.Magnitud) a.Magnitud->MAGNITUD_ = nota_almacen::Texto(r, "MAGNITUD_");
  TIva* iva = salida ? a.Iva : a.IvaCompra.get();
  // An entry line gets a purchase VAT object when the article has none, so the stored rate has
  // somewhere to go. On an exit line without one, the rate is kept only in the line's own IVA and
  // PorRecargo.
  if (!iva && !salida) iva = (a.IvaCompra = std::make_unique<TIva>()).get();
  if (iva) {
    // The stored percentages overwrite those of the article's VAT object. CalcImportes takes its
    // rates from that object, not from the line.
    iva->IVA_ = nota_almacen::Entero(r, "IVA_");
    iva->IVA = nota_almacen::Doble(r, "IVA");
    iva->REC = nota_almacen::Doble(r, "RECARGO");
  }
  Almacen->ALMACEN_ = nota_almacen::Texto(r, "ALMACEN_");
  LeerColumnasFila(r);
  if (salida) {
    PORCOMISION = nota_almacen::Doble(r, "PORCOMI");
    COMISION = nota_almacen::Doble(r, "IMPCOMI");
  }
  // As stored, whatever the document's kind.
  CANTIDAD = nota_almacen::Doble(r, "CANTIDAD");
  CANT_SERVIDA = nota_almacen::Doble(r, "CANT_SERVIDA");
  CANT_PEDIDA = nota_almacen::Doble(r, "CANT_PEDIDA");
  // A null barcode leaves the member as it was instead of clearing it.
  if (!r.FieldByName("CODBARRAS").IsNull()) CODBARRAS = r.FieldByName("CODBARRAS").AsString();
  if (!salida) return;
  RAPEL_GENERADO = nota_almacen::Doble(r, "RAPEL_GENERADO");
  RAPEL_CODIGO = nota_almacen::Entero(r, "RAPEL_CODIGO");
  // Both members are reset when the flag is null, so a line object that is loaded again does not
  // keep the salesperson of its previous row.
  if (!r.FieldByName("ES_MANO_OBRA").IsNull()) {
    EsManoObra = r.FieldByName("ES_MANO_OBRA").AsString() == "S";
    VendedorManoObra = nota_almacen::Texto(r, "VENDEDOR_");
  } else {
    EsManoObra = false;
    VendedorManoObra.clear();
  }
  TFIDE_PUNTOS_CANJEADOS = nota_almacen::Entero(r, "TFIDE_PUNTOS_CANJEADOS");
  TARIFA = nota_almacen::Texto(r, "TARIFA");
}

// Reads the columns that both sides have in common. Codes of subfamily, family and supplier are
// taken only if the article already has the object to hold them; none is created here.
void TLineaAlmacen::LeerColumnasFila(db::DataSet& r) {
  TArticulo& a = *Articulo;
  NUM_LIN_ART = nota_almacen::Entero(r, "NUM_LIN");
  NumLinGuardada = NUM_LIN_ART;
  if (a.SubFamilia) a.SubFamilia->SUBFAMILIA_ = nota_almacen::Texto(r, "SUBFAMILIA_");
  if (a.Familia) a.Familia->FAMILIA_ = nota_almacen::Texto(r, "FAMILIA_");
  if (a.Proveedor) a.Proveedor->PROVEEDOR_ = nota_almacen::Texto(r, "PROVEEDOR_");
  COMENTARIO = nota_almacen::Texto(r, "COMENTARIO");
  DTO = nota_almacen::Doble(r, "DTO");
  // IMPDTO is the amount of the first discount alone, while IMPORTEDTO is the sum of all four.
  ImporteDto = nota_almacen::Doble(r, "IMPDTO");
  CUANTIADTO = nota_almacen::Doble(r, "IMPORTEDTO");
  DTO2 = nota_almacen::Doble(r, "DTO2");
  IMPDTO2 = nota_almacen::Doble(r, "IMPDTO2");
  DTO3 = nota_almacen::Doble(r, "DTO3");
  IMPDTO3 = nota_almacen::Doble(r, "IMPDTO3");
  DTO4 = nota_almacen::Doble(r, "DTO4");
  IMPDTO4 = nota_almacen::Doble(r, "IMPDTO4");
  PORRETENCION = nota_almacen::Doble(r, "PORRETENCION");
  IMPRETENCION = nota_almacen::Doble(r, "IMPRETENCION");
  PRECIO = nota_almacen::Doble(r, "PRECIO");
  a.preciocoste = nota_almacen::Doble(r, "PRECIOCOSTE");
  BASE = nota_almacen::Doble(r, "BASE");
  IVA = nota_almacen::Doble(r, "IVA");
  CUANTIAIVA = nota_almacen::Doble(r, "IMPORTEIVA");
  HORA = nota_almacen::FechaONula(r, "HORA");
  PorRecargo = nota_almacen::Doble(r, "RECARGO");
  RECARGO = nota_almacen::Doble(r, "IMPORTERECARGO");
  ImporteNeto = nota_almacen::Doble(r, "IMPORTETOTAL");
  PEDIDO = nota_almacen::Entero(r, "PEDIDO");
  SERVIDO = nota_almacen::Entero(r, "SERVIDO");
  COMPRADO = nota_almacen::Entero(r, "COMPRADO");
  compradoCargado_.Cargar(CompradoEscrito(), r);
  CAJAS = nota_almacen::Doble(r, "CAJAS");
  IMPORTETASAS = nota_almacen::Doble(r, "IMPORTETASAS");
  IVA_TASAS = nota_almacen::Doble(r, "IVA_TASAS");
  IMPIVA_TASAS = nota_almacen::Doble(r, "IMPIVA_TASAS");
  RECARGO_TASAS = nota_almacen::Doble(r, "RECARGO_TASAS");
  IMPRECARGO_TASAS = nota_almacen::Doble(r, "IMPRECARGO_TASAS");
  // The previous tax is dropped first, so a null TASA_ leaves the line without one. The new object
  // carries only its code; description, percentage and amount are held by the line itself.
  Tasa.reset();
  if (!r.FieldByName("TASA_").IsNull()) {
    Tasa = std::make_unique<TTasa>();
    Tasa->TASA_ = nota_almacen::Entero(r, "TASA_");
  }
  descripcion_tasa = nota_almacen::Texto(r, "DESCRIPCION_TASA");
  porcentaje_tasa = nota_almacen::Doble(r, "PORCENTAJE_TASA");
  importe_tasa = nota_almacen::Doble(r, "IMPORTE_TASA");
  RETO_TIPOPER = nota_almacen::Texto(r, "RETO_TIPOPER");
  TextoAmpliado = nota_almacen::Texto(r, "TEXTO_AMP");
}

// Returns the number of joined rows, not of lines: a line with three property values gives 3, one
// with none gives 1 because of the outer join, and a missing line gives 0. Callers can rely on
// zero or non-zero, but not on 1.
int TLineaAlmacen::LoadLinea(db::Query& q, bool cargarReferencias) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  const bool salida = EsSalida();
  // A second query is needed because q stays open on the line's rows while the offer, references
  // and properties are read.
  db::Query segunda(q.transaction());
  q.Close();
  q.ClearSql();
  // The offer's type gets its own alias because the line has a TIPO_ column too, the document
  // type.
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
    // The line's columns repeat on each joined row, so the first is enough for LeerFila. The
    // article code it reads must be set before the article's properties are loaded, and the
    // breakdown needs q still open on the property rows.
    q.First();
    LeerFila(q);
    if (salida) LeerOferta(q, segunda);
    if (cargarReferencias) LoadReferencias(segunda);
    Articulo->LoadPropiedades(segunda);
    if (Articulo->Propiedades && !Articulo->Propiedades->Lista.empty())
      ReconstruirDesglose(q, segunda);
  }
  q.Close();
  // The extension is not part of the join; it is read through q once that is free.
  if (salida) LeerAmpliacionFace(q);
  (void)d;
  return filas;
}

// The line's breakdown from its property values (the rows of the line query): the article's
// breakdown with the same values is selected, or the one read is added to them.
void TLineaAlmacen::ReconstruirDesglose(db::Query& q, db::Query& segunda) {
  TArticulo& a = *Articulo;
  // An article whose combinations are too many to build keeps the breakdowns stored for it: the
  // line still loads, with the breakdown it was stored with.
  try {
    a.Desgloses->Generar(segunda, false);
  } catch (const EDemasiadasCombinaciones&) {
  }
  // Code and property are taken from the current row before LeerValoresDesglose is given the
  // query.
  db::Field& codigo = q.FieldByName("DESGLOSE_");
  const std::string propiedad =
      q.FieldByName("PROPIEDAD_").IsNull() ? std::string() : q.FieldByName("PROPIEDAD_").AsString();
  const int desgloseCodigo = codigo.IsNull() ? 0 : codigo.AsInteger();
  // With no property rows the outer join yields nulls, so code 0 and a blank property mean a line
  // without breakdown, and the selection is left alone. Code 0 with a property named is a real
  // breakdown, stored that way by InsertValores.
  if (desgloseCodigo <= 0 && std::string(TPropiedad::Recortado(propiedad)).empty()) return;

  auto nuevo = std::make_unique<TDesglose>();
  nuevo->Articulo = &a;
  nuevo->DESGLOSE_ = desgloseCodigo;
  nota_almacen::LeerValoresDesglose(a, *nuevo, q);
  // Every mark is cleared before the search, so that only the breakdown of this line ends up
  // selected.
  for (auto& d : a.Desgloses->Lista) d->Seleccionado = false;
  for (auto& d : a.Desgloses->Lista) {
    // Values are compared position by position, so two breakdowns match only with the same number
    // of values in the same order. The code plays no part in the match.
    if (d->Valores.size() != nuevo->Valores.size()) continue;
    bool iguales = true;
    for (size_t k = 0; k < d->Valores.size() && iguales; ++k)
      iguales = !d->Valores[k]->EsDistinto(*nuevo->Valores[k]);
    if (iguales) {
      d->Seleccionado = true;
      return;
    }
  }
  // Without a match the one read is selected and handed over to the article's set, which owns it
  // from here on. On a match it is discarded when the method returns.
  nuevo->Seleccionado = true;
  a.Desgloses->Add(std::move(nuevo));
}

void TLineaAlmacen::LeerOferta(db::DataSet& r, db::Query& segunda) {
  Oferta.reset();
  db::Field& codigo = r.FieldByName("OFERTA_");
  db::Field& tipo = r.FieldByName("TIPO_OFERTA");
  // The type comes from the offer's own row through the outer join, so it is null when that row
  // does not exist, even if the line still holds a code. The line then loads without an offer.
  if (codigo.IsNull() || tipo.IsNull()) return;
  Oferta = TOferta::CrearTipo(tipo.AsInteger());
  if (!Oferta) return;
  Oferta->SetCodigo(codigo.AsInteger());
  // The rest of the offer is read through the second query, since r is still on the line's row.
  Oferta->Select(segunda);
}

void TLineaAlmacen::LeerColumnasFace(db::DataSet& r) {
  INFO_ADICIONAL = nota_almacen::Texto(r, "INFO_ADICIONAL");
  REF_CONTRATO_EMI = nota_almacen::Texto(r, "REF_CONTRATO_EMI");
  REF_OPE_EMI = nota_almacen::Texto(r, "REF_OPE_EMI");
  REF_CONTRATO_REC = nota_almacen::Texto(r, "REF_CONTRATO_REC");
  REF_OPE_REC = nota_almacen::Texto(r, "REF_OPE_REC");
  REF_EXPEDIENTE = nota_almacen::Texto(r, "REF_EXPEDIENTE");
  FECHA_CONTRATO_EMI = nota_almacen::FechaONula(r, "FECHA_CONTRATO_EMI");
  FECHA_OPE_EMI = nota_almacen::FechaONula(r, "FECHA_OPE_EMI");
  FECHA_CONTRATO_REC = nota_almacen::FechaONula(r, "FECHA_CONTRATO_REC");
  FECHA_OPE_REC = nota_almacen::FechaONula(r, "FECHA_OPE_REC");
  FECHA_EXPEDIENTE = nota_almacen::FechaONula(r, "FECHA_EXPEDIENTE");
  PERIOD_INI = nota_almacen::FechaONula(r, "PERIOD_INI");
  PERIOD_FIN = nota_almacen::FechaONula(r, "PERIOD_FIN");
  NumLinPedido = r.FieldByName("NUM_LIN_PEDIDO").IsNull() ? 0 : nota_almacen::Doble(r, "NUM_LIN_PEDIDO");
  // The flags are true for any non-null content, the counterpart of FlagONulo.
  INDICAR_SERNUM_ALB = !r.FieldByName("INDICAR_SERNUM_ALB").IsNull();
  INDICAR_NUM_ALB = !r.FieldByName("INDICAR_NUM_ALB").IsNull();
  INDICAR_REF_ALB = !r.FieldByName("INDICAR_REF_ALB").IsNull();
}

// Runs its own lookup by key and leaves q closed. When the line has no extension row, the members
// are not touched.
void TLineaAlmacen::LeerAmpliacionFace(db::Query& q) {
  q.Close();
  q.ClearSql();
  q.AddSql(std::string("SELECT * FROM FACE_AMP_LIN_FAC WHERE ") + kClave);
  EnlazarClave(q);
  q.Open();
  if (q.RecordCount() > 0) {
    q.First();
    LeerColumnasFace(q);
  }
  q.Close();
}
