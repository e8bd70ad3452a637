// A line of a stock document on either side: a sale line (the article, quantity, price, first
// discount, VAT and surcharge) with the warehouse it moves stock in, the quantities served,
// ordered and bought with their states, three more cascading discounts, a retention, a levy with
// its VAT and surcharge, whole boxes, a labour mark, a picture and extended text, the extension
// data public administrations ask of invoice lines, and the lines of other documents it was made
// from or into (its references).
//
// Exactly one owner document is set (SalidaAlmacen for exit lines, rows of LINEASALIDA;
// EntradaAlmacen for entry lines, rows of LINEAENTRADA); every operation takes its tables and
// rules from that owner's side. The row key is the owner's kind, series and number and the line's
// number (NUM_LIN_ART, its position in the document from 0). Every storage operation runs on the
// caller's statement or query in the caller's transaction, never commits, and lets database
// errors reach the caller, who rolls back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/copia_cargada.h"
#include "platform/date_time.h"
#include "platform/picture.h"
#include "sales/linea_venta.h"

namespace db {
class Query;
class Statement;
}  // namespace db
class TAlmacen;
class TDocumentoAlmacen;
class TEntradaAlmacen;
class TSalidaAlmacen;
class TTasa;
struct CondicionesDocumento;
struct LadoAlmacen;

class TLineaAlmacen : public TLineaVenta {
 public:
  // Quantity 1, every amount 0, an empty warehouse, picture and extended text, no levy, no
  // references; the article gets its own classification objects (those of the sale line).
  TLineaAlmacen();
  // Frees the warehouse, levy, offer, references (with their owner documents) and picture; not
  // the owner documents nor the linked line.
  ~TLineaAlmacen() override;

  // Copies a line: the sale-line part, warehouse, both owners, extended text, discounts,
  // retention, levy; on an order owner SERVIDO, on a quotation owner PEDIDO; the references of
  // the owner's side (each with a fresh owner of its kind); on the exit side an offer holding only
  // its kind, key and promotion code. Not the served, ordered and bought quantities, the margins,
  // the labour mark and seller, nor the linked line.
  TLineaAlmacen& Assign(const TLineaAlmacen& o);

  // ---- the owner ----
  // The owner document set (exit first), or none.
  TDocumentoAlmacen* Propietario() const;
  // The owner's side; none without owner.
  const LadoAlmacen* Lado() const;
  bool EsSalida() const { return SalidaAlmacen != nullptr; }

  // ---- amounts ----
  // Boxes, four cascading discounts, taxable amount, VAT and surcharge by the owner's party and
  // series, retention, net amount and, on exit lines, the margin over cost. Runs with the
  // thread's rounding direction towards minus infinity for a negative working quantity (towards
  // plus infinity otherwise) and puts the thread's direction back afterwards.
  void CalcImportes() override;
  // The second calculation: each discount amount on the line taken as an amount per unit
  // (the first one kept as it is when `mantenerDto`); no boxes, no unit factor, the retention
  // amount as it stands.
  void RecalcImportes(bool mantenerDto);
  // The quantity in stock units: times the stock formula's factor of the selected breakdown, and
  // for an article sold by boxes times the side's unit factor, rounded to cents.
  double GetUnidades() const;
  // Whole boxes of an article sold by boxes (0 otherwise, and 0 when its unit factor is 0); kept
  // in CAJAS and returned.
  double CalcCajas();
  // The quantity the amounts work with: by the owner's kind, the ordered quantity of an order
  // line, the served one of a delivery-note line, when above 0; the quantity otherwise; 0 for
  // another kind or without owner.
  double CantidadTrabajo() const;

  // ---- storage ----
  // Writes the line row, the breakdown row when the breakdown is new, its property values, the
  // Intrastat row and, on exit lines, the extension row. The rows of the line insert.
  virtual int InsertLinea(db::Statement& statement);
  // Rewrites the line row (SERVIDO first recomputed from the quantities) and rewrites its
  // property values, Intrastat row and, on exit lines, extension row. The rows of the line update.
  // On an order or quotation line the quantities that the documents made from it move (served,
  // and on a quotation ordered) are left as stored and SERVIDO follows the stored served
  // quantity; the line then holds them as stored. The bought mark, which a purchase of the line
  // sets on the line's row alone, is written as a write from the line's copy
  // (foundation/copia_cargada.h) when the line was loaded or written: only when the copy changed
  // it, and only where the row still holds what the copy knew (ECopiaAntigua otherwise); an order
  // line then holds the mark and the bought quantity as stored.
  virtual int UpdateLinea(db::Statement& statement);
  // Reads the line of the key (owner and NUM_LIN_ART set) with its property values, breakdown,
  // levy, offer (exit) and extension data (exit), and its references when asked. The rows of the
  // line query: 0 when the line does not exist (its fields are then left as they were).
  virtual int LoadLinea(db::Query& query, bool cargarReferencias);
  // The line's offer from the row's OFERTA_ and TIPO_OFERTA (the OFERTA row's kind): none when
  // either is NULL or the kind is unknown; the offer reads itself on `segunda`.
  void LeerOferta(db::DataSet& fila, db::Query& segunda);
  // The line's e-invoice extension from the row's FACE_AMP_LIN_FAC columns (dates NULL as empty,
  // the three INDICAR_ flags set when not NULL).
  void LeerColumnasFace(db::DataSet& fila);
  // The columns of a stored line's row that both readers (the one line's and the document's lines')
  // take alike: its number, the article's subfamily, family and supplier, the comment, the four
  // discounts, retention, price, cost, base, VAT, surcharge and totals, the time, the ordered,
  // served and bought states (the bought one kept as what the line's copy loaded), the boxes, the
  // levy and its figures, the special operation kind and the extended text. What each reader
  // takes otherwise (the quantities, the article and its VAT, the barcode, the labour mark, the
  // side's own columns) it reads itself.
  void LeerColumnasFila(db::DataSet& fila);
  bool Exists(db::Query& query);
  // Exit lines: replaces the extension row by the line's data; 0 and no row when it has none.
  virtual int SaveAmpliacionFace(db::Statement& statement);
  // The set extension data that makes an extension row.
  bool TieneAmpliacionFace() const;

  // ---- references and single-column updates ----
  // Replaces the reference list by the lines that refer to this one (both sides), in referring
  // line order; the number found.
  virtual int LoadReferencias(db::Query& query);
  // Writes one reference row in the table of `refiere`'s side: `refiere` refers to `referida`.
  // Nothing when either is missing.
  virtual void InsertReferencia(db::Statement& statement, TLineaAlmacen* refiere,
                                TLineaAlmacen* referida);
  // With a non-empty list, rewrites the rows in which this line refers to the listed lines.
  virtual void UpdateReferencias(db::Statement& statement);
  // Frees every reference line with its owner document.
  void ClearReferencias();
  // Add to the stored served / ordered quantity; the line in memory is not changed.
  int IncCantServida(db::Statement& statement, double cantidad);
  int IncCantPedida(db::Statement& statement, double cantidad);
  // Serves `cantidad` more of the stored line: its served quantity grows by it in the row and
  // its served flag follows from the row's new quantities (0 nothing served, 2 part, 1 all; left
  // as it is when more than the quantity is served). One relative update of those two columns,
  // so that serves made at once from several places add up and the rest of the row stays as
  // stored. The line in memory takes the stored result; the rows affected.
  int ServirCantidad(db::Statement& statement, double cantidad);
  // Exit lines: stores `cantidad` as the bought quantity with COMPRADO, which the line's copy then
  // knows as stored; 0 on entry lines.
  int UpdateComprado(db::Statement& statement, double cantidad);
  // Exit lines: stores the rebate generated and its code (NULL when not above 0).
  int UpdateRapel(db::Statement& statement);
  // Reads the stored discounts and net amount back; the rows found.
  virtual int LoadDescuentos(db::Query& query);
  // Reads the stored picture back (a NULL one leaves the picture); the rows found.
  int LoadImagen(db::Query& query);

  // ---- setters ----
  void SetServido(int v) { SERVIDO = v; }
  void SetPorMargen(double v) { PorMargen = v; }
  void SetMargen(double v) { Margen = v; }
  void SetPedido(int v) { PEDIDO = v; }
  void SetCantServida(double v) { CANT_SERVIDA = v; }
  void SetCantPedida(double v) { CANT_PEDIDA = v; }
  void SetComprado(int v) { COMPRADO = v; }
  void SetCantComprada(double v) { CANT_COMPRADA = v; }
  void SetDto2(double v) { DTO2 = v; }
  void SetImpDto2(double v) { IMPDTO2 = v; }
  void SetDto3(double v) { DTO3 = v; }
  void SetImpDto3(double v) { IMPDTO3 = v; }
  void SetDto4(double v) { DTO4 = v; }
  void SetImpDto4(double v) { IMPDTO4 = v; }
  void SetPorRetencion(double v) { PORRETENCION = v; }
  void SetImpRetencion(double v) { IMPRETENCION = v; }
  void SetEsManoObra(bool v) { EsManoObra = v; }
  void SetVendedorManoObra(const std::string& v) { VendedorManoObra = v; }
  void SetRefContratoEmi(const std::string& v) { REF_CONTRATO_EMI = v; }
  void SetFechaContratoEmi(TDateTime v) { FECHA_CONTRATO_EMI = v; }
  void SetRefOpeEmi(const std::string& v) { REF_OPE_EMI = v; }
  void SetFechaOpeEmi(TDateTime v) { FECHA_OPE_EMI = v; }
  void SetRefContratoRec(const std::string& v) { REF_CONTRATO_REC = v; }
  void SetFechaContratoRec(TDateTime v) { FECHA_CONTRATO_REC = v; }
  void SetRefOpeRec(const std::string& v) { REF_OPE_REC = v; }
  void SetFechaOpeRec(TDateTime v) { FECHA_OPE_REC = v; }
  void SetRefExpediente(const std::string& v) { REF_EXPEDIENTE = v; }
  void SetFechaExpediente(TDateTime v) { FECHA_EXPEDIENTE = v; }
  void SetInfoAdicional(const std::string& v) { INFO_ADICIONAL = v; }
  void SetNumLinPedido(double v) { NumLinPedido = v; }
  void SetIndicarSerNumAlb(bool v) { INDICAR_SERNUM_ALB = v; }
  void SetIndicarNumAlb(bool v) { INDICAR_NUM_ALB = v; }
  void SetIndicarRefAlb(bool v) { INDICAR_REF_ALB = v; }
  void SetPeriodIni(TDateTime v) { PERIOD_INI = v; }
  void SetPeriodFin(TDateTime v) { PERIOD_FIN = v; }
  void SetImporteTasas(double v) { IMPORTETASAS = v; }
  void SetIvaTasas(double v) { IVA_TASAS = v; }
  void SetImpIvaTasas(double v) { IMPIVA_TASAS = v; }
  void SetRecargoTasas(double v) { RECARGO_TASAS = v; }
  void SetImpRecargoTasas(double v) { IMPRECARGO_TASAS = v; }
  void SetDescripcionTasa(const std::string& v) { descripcion_tasa = v; }
  void SetPorcentajeTasa(double v) { porcentaje_tasa = v; }
  void SetImporteTasa(double v) { importe_tasa = v; }
  void SetDesglosada(int v) { Desglosada = v; }
  void SetTarifa(const std::string& v) { TARIFA = v; }
  void SetRetoTipoPer(const std::string& v) { RETO_TIPOPER = v; }

  // ---- members (the sale line's: CONCEPTO, CANTIDAD, PRECIO, BASE, COMENTARIO, ImporteNeto as
  // IMPORTETOTAL, DTO, ImporteDto as IMPDTO, CUANTIADTO as IMPORTEDTO, HORA, IVA, CUANTIAIVA as
  // IMPORTEIVA, PorRecargo as RECARGO, RECARGO as IMPORTERECARGO, BULTOSLIN, NUM_LIN_ART as
  // NUM_LIN, CODBARRAS, CAJAS, the rebate, offer, commission and redeemed points) ----
  std::unique_ptr<TAlmacen> Almacen;
  double PorMargen = 0;  // not stored
  double Margen = 0;     // not stored
  double CANT_SERVIDA = 0;
  double CANT_PEDIDA = 0;
  double CANT_COMPRADA = 0;
  double DTO2 = 0, IMPDTO2 = 0, DTO3 = 0, IMPDTO3 = 0, DTO4 = 0, IMPDTO4 = 0;
  double PORRETENCION = 0, IMPRETENCION = 0;
  bool EsManoObra = false;
  double NumLinPedido = 0;
  bool INDICAR_SERNUM_ALB = false, INDICAR_NUM_ALB = false, INDICAR_REF_ALB = false;
  double IMPORTETASAS = 0, IVA_TASAS = 0, IMPIVA_TASAS = 0, RECARGO_TASAS = 0, IMPRECARGO_TASAS = 0;
  std::string descripcion_tasa;
  double porcentaje_tasa = 0;
  double importe_tasa = 0;
  Picture Imagen;  // LSIMG
  int Desglosada = 0;  // not stored
  std::string TARIFA;
  std::string RETO_TIPOPER;
  TDateTime PERIOD_INI, PERIOD_FIN;
  std::string TextoAmpliado;  // TEXTO_AMP, the whole text of its lines
  TEntradaAlmacen* EntradaAlmacen = nullptr;  // not owned
  // The line number the line's row is stored under (-1: not stored): the document's line
  // rewrite moves the line's rows and references from it to the line's new number. Set by the
  // loaders and by the document once a save of it has gone through whole, so that a save that
  // failed and is tried again still finds each line's rows where they are. Not copied.
  int NumLinGuardada = -1;
  TLineaAlmacen* LineaEnlazada = nullptr;     // not owned
  std::unique_ptr<TTasa> Tasa;
  TSalidaAlmacen* SalidaAlmacen = nullptr;    // not owned
  std::vector<std::unique_ptr<TLineaAlmacen>> Referencias;
  int SERVIDO = 0, PEDIDO = 0, COMPRADO = 0;
  std::string VendedorManoObra;
  std::string REF_CONTRATO_EMI, REF_OPE_EMI, REF_CONTRATO_REC, REF_OPE_REC, REF_EXPEDIENTE;
  TDateTime FECHA_CONTRATO_EMI, FECHA_OPE_EMI, FECHA_CONTRATO_REC, FECHA_OPE_REC, FECHA_EXPEDIENTE;
  std::string INFO_ADICIONAL;
  // The owner document of a reference line, owned by it; none on a document's own lines.
  std::unique_ptr<TDocumentoAlmacen> PropietarioReferencia;

  // Points the line at its owner (the side follows the document's class); the reference line's
  // own owner when `propio`.
  void SetPropietario(TDocumentoAlmacen* documento);

 private:
  // VAT and surcharge amounts by the party's and series' rules (an exempt party clears the
  // percentages, the levy's too when `tasas`).
  void AplicarIva(const CondicionesDocumento& c, bool tasas);
  // The margin of the net amount over the cost of `q` units (the breakdown's cost when above 0).
  void CalcMargen(double q);
  // The unit factor of the side: of the selected breakdown, else of the article.
  double FactorLado() const;
  void EnlazarClave(db::SqlCommand& command) const;
  // The row's columns and values of insert and update.
  void EnlazarFila(db::Statement& statement);
  void InsertValores(db::Statement& statement);
  // The served, ordered and (exit side) bought quantities, SERVIDO and COMPRADO as stored.
  void LeerCantidadesGuardadas(db::Statement& statement);
  // The line's row, by the key it is stored under now.
  db::Fila FilaGuardada() const;
  // The bought mark as a write of the line carries it.
  ValoresDeFila CompradoEscrito() const { return {{"COMPRADO", Variant(COMPRADO)}}; }
  // The bought mark as this copy of the line loaded or last wrote it; not copied.
  TCopiaCargada compradoCargado_;
  void EscribirIntrastat(db::Statement& statement, bool borrarAntes);
  void LeerFila(db::Query& query);
  void ReconstruirDesglose(db::Query& query, db::Query& segunda);
  void LeerAmpliacionFace(db::Query& query);
};
