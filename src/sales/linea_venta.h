// A sale line of a till-side sales document (a ticket in any of its stored forms, a till invoice,
// a sales invoice): a copy of the article it sells with the line's kitchen state, the seller who
// added it, quantity, prices, discounts, VAT and surcharge, commission, an applied offer and, for
// composite articles, a set-menu or kit part. It computes its own amounts, stores itself with the
// rows that hang from it into one of the five line tables, and writes what the kitchen monitors
// show of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/articulo_propio.h"
#include "platform/date_time.h"
#include "tills/vendedor.h"
#include "foundation/reciclado.h"

namespace db {
class DataSet;
class Query;
class SqlCommand;
class Statement;
}  // namespace db

class FilaLinea;
class TArticulo;
class TDesglose;
class TDocumentoAlmacen;
class TDocumentoVenta;
class TExtraArticulo;
class TKit;
class TMenuTPV;
class TOferta;
struct ClaveAparcado;
struct ClaveLineas;

// The five tables a line is stored in, one per form of its document. Every statement of the
// line's storage is chosen from this closed set; no table name is ever taken from text.
enum class TablaLineas {
  LineaVenta,           // final ticket, "LINEAVENTA"
  LineaVentaTemp,       // print copy of a ticket, "LINEAVENTA_TEMP"
  LineaVentaAparcado,   // ticket parked at a table, "LINEAVENTA_APARCADO"
  LineaVentaReservado,  // reserved ticket, "LINEAVENTA_RESERVADO"
  LineaFactura,         // till invoice, "LINEAFACTURA"
};

// The table of an exact (upper-case) name; none for any other text.
std::optional<TablaLineas> TablaLineasDeNombre(const std::string& nombre);
// The table's own name and that of its property-value table ("VAL_PROP_" and the name).
const char* NombreTablaLineas(TablaLineas tabla);
const char* NombreTablaValores(TablaLineas tabla);

class TLineaVenta : public Reciclado<TLineaVenta> {
 public:
  // The article gets its own subfamily, family, sale VAT rate, unit and supplier objects.
  TLineaVenta();
  virtual ~TLineaVenta();
  TLineaVenta(const TLineaVenta&) = delete;
  TLineaVenta& operator=(const TLineaVenta&) = delete;

  // Deep copy of another line: article, set-menu and kit parts, seller and values; the offer
  // keeps only its kind, key and promotion code; the rebate result and the offer-applied mark
  // are not copied (they stay 0). The cancelled line and the documents are shared, not copied.
  TLineaVenta& Assign(const TLineaVenta& otra);

  // ---- own operations (a stock-document line replaces CalcImportes) ----
  // The distinct comments stored on LINEAVENTA rows of the article's family (of every family
  // when the article has none); the record count, the query left open on COMENTARIO.
  virtual int GetComentarios(db::Query& query);
  // Writes the line's row into the named table (one of the five names, exactly as written; any
  // other name throws std::invalid_argument before anything runs), then its property values,
  // set-menu components, extras and, for a bono sold on a new final document, the customer
  // bonos. Every line-table row takes the document's line counter as NUM_LIN and advances it.
  // The rows affected by the line's own row.
  virtual int Insert(db::Statement& statement, const std::string& tabla);
  // Base, discount, VAT and surcharge of the line, unrounded.
  virtual void CalcImportes();
  // Adds one extra to `articulo` (the line's or a set-menu component's) from the current row of
  // a stored line table: an article extra when ARTICULO_ is set, else a comment extra when
  // CONCEPTO is, else nothing. Always true; a bad article row leaves the extra as far as it got.
  virtual bool LoadExtra(db::DataSet& data, TArticulo& articulo);
  // Writes every kitchen-order row of this line for one monitor under the send number `envio`:
  // the article row (or the dish rows of a set menu), their property values and their extras.
  virtual int UpdateLineaComanda(db::Statement& statement, const std::string& monitor, int envio);

  // ---- commission and rebates ----
  // The seller's commission percentage for the article from COMISIONVENDEDOR (article first,
  // then subfamily, then family), else the seller's own percentage. The seller is the line's own
  // on a ticket and the document's on any other document.
  double GetPorComisionVendedor(db::Query& query);
  // COMISION := BASE x PORCOMISION / 100, kept and returned.
  double CalcComision();
  // Writes RAPEL_GENERADO and RAPEL_CODIGO into the LINEAVENTA row of the line's source ticket.
  int UpdateRapel(db::Statement& statement);

  // ---- steps of Insert ----
  int InsertLineasMenu(db::Statement& statement, const std::string& tabla);
  // One row per extra of `padre`, each with `referencia` as NUM_LIN_REF and `grupo` as GRUPO.
  int InsertExtras(db::Statement& statement, const std::string& tabla, TArticulo& padre,
                   int referencia, const std::string& grupo);
  int CrearBonoCliente(db::Statement& statement);

  // ---- steps of UpdateLineaComanda ----
  int UpdateLineasComandaMenu(db::Statement& statement, const std::string& monitor, int envio);
  // One extra row per selected extra of `articulo`; `numero` goes to NUM_LIN_COMANDA and
  // NUM_LIN_ART, a `posicionMenu` below 0 stores a NULL NUM_LIN_MENU. Each extra carries
  // `idLinComanda`, the id its parent row was written with.
  int InsertExtrasComanda(db::Statement& statement, const std::string& monitor, int envio,
                          TArticulo& articulo, int numero, const std::string& grupo,
                          int posicionMenu, int idLinComanda);

  // ---- accessors ----
  void SetConcepto(const std::string& v) { CONCEPTO = v; }
  void SetCantidad(double v) { CANTIDAD = v; }
  void SetPrecio(double v) { PRECIO = v; }
  void SetBase(double v) { BASE = v; }
  void SetComentario(const std::string& v) { COMENTARIO = v; }
  void SetImporteNeto(double v) { ImporteNeto = v; }
  void SetDto(double v) { DTO = v; }
  void SetImporteDto(double v) { ImporteDto = v; }
  void SetCuantiaDto(double v) { CUANTIADTO = v; }
  void SetHora(TDateTime v) { HORA = v; }
  void SetIva(double v) { IVA = v; }
  void SetCuantiaIva(double v) { CUANTIAIVA = v; }
  void SetPorRecargo(double v) { PorRecargo = v; }
  void SetRecargo(double v) { RECARGO = v; }
  void SetEnOferta(bool v) { ENOFERTA = v; }
  void SetInvitacion(bool v) { INVITACION = v; }
  void SetBultos(int v) { BULTOSLIN = v; }
  void SetIncluidaEnCuenta(bool v) { IncluidaEnCuenta = v; }
  // Sent to the kitchen: the units sent become the whole quantity; not sent: none.
  void SetComandaImpresa(bool v) {
    COMANDAIMPRESA = v;
    UDS_COMANDA = v ? CANTIDAD : 0;
  }
  void SetUdsComanda(double v) { UDS_COMANDA = v; }
  void SetActCom(bool v) { ACTCOM = v; }
  void SetNumLinArt(int v) { NUM_LIN_ART = v; }
  void SetPorComision(double v) { PORCOMISION = v; }
  void SetCodBarras(const std::string& v) { CODBARRAS = v; }
  void SetCajas(double v) { CAJAS = v; }
  void SetRapelGenerado(double v) { RAPEL_GENERADO = v; }
  void SetRapelCodigo(int v) { RAPEL_CODIGO = v; }
  void SetOrdenEnviado(bool v) { ORDENVIADO = v; }
  void SetLinAnulada(bool v) { LIN_ANULADA = v; }
  std::string GetIdTerminalLin() const { return ID_TERMINAL_LIN; }
  void SetIdTerminalLin(const std::string& v) { ID_TERMINAL_LIN = v; }
  void SetOfertaAplicada(bool v) { OfertaAplicada = v; }
  void SetPuntosCanjeados(int v) { TFIDE_PUNTOS_CANJEADOS = v; }
  void SetArtCargAuto(bool v) { ARTCARGAUTO = v; }
  void SetEstadoArt(int v) { ESTADO_ART = v; }
  std::string GetCodTarifa() const { return CODTARIFA; }
  void SetCodTarifa(const std::string& v) { CODTARIFA = v; }

  // The sales factor the line is stored with: the selected breakdown's when it has one above 0,
  // else the article's.
  double GetFactorVenta() const;

  // ---- members ----
  // The article sold, with its own classification objects; it also carries the line's kitchen
  // state (course order, sent and printed marks, diner position, kitchen-order number), the
  // selected breakdown with its property values and the selected extras.
  TArticuloPropio Articulo;
  // Owned set-menu part, or none: the courses with the dishes chosen and their kitchen state.
  std::unique_ptr<TMenuTPV> Menu;
  bool EsMenu = false;
  bool ParteDeMenu = false;
  // Owned kit part (a combination, pack or bono), or none.
  std::unique_ptr<TKit> Kit;
  bool EsKit = false;
  TVendedor Vendedor;
  std::string CONCEPTO;
  double CANTIDAD = 0;
  double PRECIO = 0;
  double BASE = 0;
  std::string COMENTARIO;
  double ImporteNeto = 0;
  double DTO = 0;         // percentage; the amounts use ImporteDto only
  double ImporteDto = 0;  // discount per unit
  double CUANTIADTO = 0;  // discount of the whole line
  TDateTime HORA;
  // HORA came with the device's document (its "x"); a line without it was given the moment it was read.
  bool HoraDelDispositivo = false;
  double IVA = 0;
  double CUANTIAIVA = 0;
  double PorRecargo = 0;
  double RECARGO = 0;
  bool ENOFERTA = false;
  bool INVITACION = false;
  int32_t BULTOSLIN = 0;
  bool IncluidaEnCuenta = true;  // false for a line added after its ticket's bill was printed
  bool COMANDAIMPRESA = false;
  double UDS_COMANDA = 0;
  bool ACTCOM = false;
  int32_t NUM_LIN_ART = -1;  // position in the document's line list, from 0
  double CAJAS = 0;
  int32_t SERIE_TICKET = 0;  // source ticket of an invoice line
  int32_t NUM_TICKET = 0;
  bool TieneTicketOrigen = false;
  double RAPEL_GENERADO = 0;
  int32_t RAPEL_CODIGO = 0;
  bool ORDENVIADO = false;
  bool Aparcada = false;
  bool LIN_ANULADA = false;
  TLineaVenta* LineaAnulada = nullptr;  // not owned
  std::string ID_TERMINAL_LIN;
  bool OfertaAplicada = false;
  int32_t TFIDE_PUNTOS_CANJEADOS = 0;
  int32_t CITA_ = 0;  // below 1: none
  bool ARTCARGAUTO = false;
  int32_t ESTADO_ART = 0;
  std::string CODTARIFA;
  TDocumentoVenta* Documento = nullptr;  // not owned
  TDocumentoAlmacen* DocumentoAlmacen = nullptr;  // of a stock-document line; not owned
  std::unique_ptr<TOferta> Oferta;
  double PRECIO_TAR = 0;
  double PORCOMISION = 0;
  double COMISION = 0;
  std::string CODBARRAS;

 private:
  // The parts built on the catalogue's composite articles.
  void AssignPartes(const TLineaVenta& otra);
  std::string CodigoCombinado() const;  // the kit's code when it is a combination, else empty
  bool EsBono() const;
  // The property-value rows of a breakdown in the value table of `tabla`; rows of the last.
  int InsertValores(db::Statement& statement, TablaLineas tabla, const ClaveLineas& clave,
                    const TDesglose& desglose, const std::string& articulo, int numLin);
  // Kitchen orders: a new row id, the columns every row of the line shares, the property
  // values of a breakdown, the deletion of extra rows.
  static int SiguienteIdLinComanda(db::Statement& statement);
  FilaLinea& FilaComanda(FilaLinea& fila, const ClaveAparcado& aparcado,
                         const std::string& monitor, int envio, int idLin) const;
  void InsertValoresComanda(db::Statement& statement, const TDesglose& desglose,
                            const std::string& articulo, int numLin, const char* claves);
  void DeleteExtrasComanda(db::Statement& statement, const std::string& monitor,
                           int numeroComanda, bool soloDeEseNumero);
};
