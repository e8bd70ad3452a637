/*
 * Handles which document owns a stock document line and how a line is copied together with the
 * lines it refers to. The owner is held as one of two pointers, exit or entry, and both the side
 * and the copying rules follow from which one is set. Assign takes over the source's owner
 * pointers first, then uses them to decide which progress state and references to copy. Cloning a
 * reference calls Assign again, so the copy descends through references of references, each clone
 * holding an owner document of its own.
 */
#include "stock_documents/linea_almacen.h"

#include "catalogue/oferta.h"
#include "catalogue/tasa.h"
#include "stock/almacen.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/lado_almacen.h"
#include "tills/serie.h"

// Assign dereferences the warehouse of both lines unchecked, so it is created here.
TLineaAlmacen::TLineaAlmacen() : Almacen(std::make_unique<TAlmacen>()) { CANTIDAD = 1.0; }

// The references go first: their owner documents may hold lines of their own.
TLineaAlmacen::~TLineaAlmacen() { ClearReferencias(); }

TDocumentoAlmacen* TLineaAlmacen::Propietario() const {
  if (SalidaAlmacen) return SalidaAlmacen;
  return EntradaAlmacen;
}

// Tests the pointers in the same order as Propietario, so the side matches the owner it returns.
// Null without an owner.
const LadoAlmacen* TLineaAlmacen::Lado() const {
  if (SalidaAlmacen) return &LadoAlmacen::Salida;
  if (EntradaAlmacen) return &LadoAlmacen::Entrada;
  return nullptr;
}

// Both pointers are cleared first so that a line changing sides never keeps its old owner. The
// casts are unchecked: Lado.salida must agree with the document's real class. Null leaves the line
// without an owner.
void TLineaAlmacen::SetPropietario(TDocumentoAlmacen* documento) {
  SalidaAlmacen = nullptr;
  EntradaAlmacen = nullptr;
  DocumentoAlmacen = documento;
  if (!documento) return;
  if (documento->Lado.salida)
    SalidaAlmacen = static_cast<TSalidaAlmacen*>(documento);
  else
    EntradaAlmacen = static_cast<TEntradaAlmacen*>(documento);
}

namespace {

// A copy of a reference line with a fresh, empty owner of its kind, series and number.
std::unique_ptr<TLineaAlmacen> ClonarReferencia(const TLineaAlmacen& r, const LadoAlmacen& lado) {
  // `r` must have an owner, which the side test in Assign ensures. Assign leaves the copy pointing
  // at the source's document, so SetPropietario has to come after it.
  auto copia = std::make_unique<TLineaAlmacen>();
  copia->Assign(r);
  const TDocumentoAlmacen* origen = r.Propietario();
  copia->PropietarioReferencia = CrearDocumentoAlmacen(
      lado, origen->GetTipo(), origen->GetSerieCodigo(), origen->GetNumero());
  copia->SetPropietario(copia->PropietarioReferencia.get());
  return copia;
}

}  // namespace

TLineaAlmacen& TLineaAlmacen::Assign(const TLineaAlmacen& o) {
  // Without this test, a self-assignment would lose its references and levy, which are cleared
  // below before being read from the source.
  if (&o == this) return *this;
  TLineaVenta::Assign(o);
  Almacen->Assign(*o.Almacen);
  SalidaAlmacen = o.SalidaAlmacen;
  EntradaAlmacen = o.EntradaAlmacen;
  TextoAmpliado = o.TextoAmpliado;
  ClearReferencias();
  PORCOMISION = o.PORCOMISION;
  COMISION = o.COMISION;
  DTO2 = o.DTO2;
  DTO3 = o.DTO3;
  DTO4 = o.DTO4;
  IMPDTO2 = o.IMPDTO2;
  IMPDTO3 = o.IMPDTO3;
  IMPDTO4 = o.IMPDTO4;
  PORRETENCION = o.PORRETENCION;
  IMPRETENCION = o.IMPRETENCION;
  IMPORTETASAS = o.IMPORTETASAS;
  IVA_TASAS = o.IVA_TASAS;
  IMPIVA_TASAS = o.IMPIVA_TASAS;
  RECARGO_TASAS = o.RECARGO_TASAS;
  IMPRECARGO_TASAS = o.IMPRECARGO_TASAS;
  // The levy is copied into a new object because each line owns its own; a source without one
  // leaves none here.
  Tasa.reset();
  if (o.Tasa) {
    Tasa = std::make_unique<TTasa>();
    Tasa->Assign(*o.Tasa);
  }
  descripcion_tasa = o.descripcion_tasa;
  porcentaje_tasa = o.porcentaje_tasa;
  importe_tasa = o.importe_tasa;
  COMPRADO = o.COMPRADO;

  // The owner's own kind decides which progress state travels, and only references of the
  // owner's side are cloned.
  if (const TDocumentoAlmacen* d = Propietario()) {
    // From an order line with SERVIDO 2 the target gets 2; from a delivery note line it keeps the
    // SERVIDO it had.
    if (d->GetEsPedido()) SERVIDO = o.SERVIDO;
    if (d->GetEsPresupuesto()) PEDIDO = o.PEDIDO;
    for (const auto& r : o.Referencias) {
      const bool mismoLado = EsSalida() ? r->SalidaAlmacen != nullptr : r->EntradaAlmacen != nullptr;
      if (mismoLado) Referencias.push_back(ClonarReferencia(*r, d->Lado));
    }
    if (EsSalida()) {
      // A fresh offer of the source's kind that holds only its key and promotion code.
      Oferta = TOferta::CopiarClave(o.Oferta.get());
    }
  }

  CODBARRAS = o.CODBARRAS;
  CAJAS = o.CAJAS;
  INFO_ADICIONAL = o.INFO_ADICIONAL;
  REF_CONTRATO_EMI = o.REF_CONTRATO_EMI;
  FECHA_CONTRATO_EMI = o.FECHA_CONTRATO_EMI;
  REF_OPE_EMI = o.REF_OPE_EMI;
  FECHA_OPE_EMI = o.FECHA_OPE_EMI;
  REF_CONTRATO_REC = o.REF_CONTRATO_REC;
  FECHA_CONTRATO_REC = o.FECHA_CONTRATO_REC;
  REF_OPE_REC = o.REF_OPE_REC;
  FECHA_OPE_REC = o.FECHA_OPE_REC;
  REF_EXPEDIENTE = o.REF_EXPEDIENTE;
  FECHA_EXPEDIENTE = o.FECHA_EXPEDIENTE;
  NumLinPedido = o.NumLinPedido;
  INDICAR_SERNUM_ALB = o.INDICAR_SERNUM_ALB;
  INDICAR_NUM_ALB = o.INDICAR_NUM_ALB;
  INDICAR_REF_ALB = o.INDICAR_REF_ALB;
  BULTOSLIN = o.BULTOSLIN;
  TFIDE_PUNTOS_CANJEADOS = o.TFIDE_PUNTOS_CANJEADOS;
  Desglosada = o.Desglosada;
  Imagen = o.Imagen;
  TARIFA = o.TARIFA;
  RETO_TIPOPER = o.RETO_TIPOPER;
  PERIOD_INI = o.PERIOD_INI;
  PERIOD_FIN = o.PERIOD_FIN;
  return *this;
}

// Nested references go too, as each line's destructor clears its own list.
void TLineaAlmacen::ClearReferencias() { Referencias.clear(); }
