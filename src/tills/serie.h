// A document series: the numbering and fiscal header under which a till issues its tickets,
// invoices, kitchen orders, delivery notes, stock notes and cash movements, with the counter of
// the next number of every document kind.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "customers/pais.h"
#include "customers/provincia.h"
#include "foundation/columnas.h"
#include "platform/db/lock_retry.h"

class TMunicipio;

class TSerie : public TObjetoTabla<TSerie> {
 public:
  TSerie();
  ~TSerie() override;

  static const Columnas<TSerie>& Definicion();

  // The generic Clear gives every field its construction value: counters 1, CRITERIOCAJA 'N',
  // default country. The generic load reads the row in the declaration's fixed order; its two
  // groups of later columns stop silently at their first missing column, keeping what was read
  // before it. A missing mandatory column (CRITERIOCAJA included) throws.
  // Stores the series; failures are reported through the notifier and give 0.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  // The row of SERIE_ and then its country's names; the record count.
  int Select(db::Query& query) override;
  Variant GetKey() override { return Variant(SERIE_); }
  void SetKey(const Variant& key) override { SERIE_ = key.ToInt(); }
  std::string GetDescripcion() override { return DESCRIPCION; }
  std::string GetImagen() override { return {}; }

  void SetSerie(int serie) { SERIE_ = serie; }
  int GetSerie() const { return SERIE_; }
  // Copies every field except SIGMOVIMIENTOCAJA and the two formats of customer units per
  // article, which keep this series' values. The state flags are not copied.
  TSerie& Assign(const TSerie& other);

  // Counter reads: the stored value of the series' row, 0 when the series has no row. They run
  // on the caller's query in the caller's transaction and change nothing in the object.
  int GetSiguienteTicket(db::Query& query);
  int GetSiguienteFactura(db::Query& query);
  int GetSigNumComanda(db::Query& query);
  // Counter increments: rows affected (0 when the series has no row). The update keeps the
  // series row locked until the caller's transaction ends, which serialises numbering. The
  // increments and the counter writes below meet a series row that another transaction holds
  // as a lock conflict (under no wait); they retry it for up to EsperaBloqueo, then the
  // db::Error reaches the caller, which rolls back.
  int IncSiguienteTicket(db::Statement& statement);
  int IncSiguienteFactura(db::Statement& statement);
  int IncSigNumComanda(db::Statement& statement);
  // Counter writes of the documents that find their own number: rows affected; the object's
  // counter takes the value only when the row was updated.
  int SetSiguienteFactura(db::Statement& statement, int valor);
  int SetSigFacturaCompra(db::Statement& statement, int valor);
  int SetSigAlbaranVenta(db::Statement& statement, int valor);
  int SetSigAlbaranCompra(db::Statement& statement, int valor);
  int SetSigPedidoCompra(db::Statement& statement, int valor);
  int SetSigMovimientoCaja(db::Statement& statement, int valor);
  int SetSigPedidoVenta(db::Statement& statement, int valor);
  int SetSigPresupuestoVenta(db::Statement& statement, int valor);
  int SetSigPresupuestoCompra(db::Statement& statement, int valor);

  // The counters that tickets, invoices and kitchen orders are numbered from.
  enum class Contador { Ticket, Factura, Comanda };
  // Takes the next number of a counter: increments it, reads it back in the same transaction and
  // returns the value read minus 1. The caller commits (the number is then spent) or rolls back
  // (the counter keeps it, so no gap is left). Another transaction numbering the same series
  // holds the row until it ends: calls of this service queue for the row in arrival order (up to
  // db::kRowQueueWait, then a lock conflict); a holder of another process shows as a lock
  // conflict, which is retried for up to `espera` (never under snapshot isolation, where it
  // cannot clear) and then rethrown as db::Error. A series without a row throws db::Error: no
  // number is ever made up.
  // REQUIRES statement and query on the same transaction.
  int TomarNumero(Contador contador, db::Statement& statement, db::Query& query,
                  std::chrono::milliseconds espera = db::kLockWait);

  // Locks the row of series `serie` until the caller's transaction ends, so that documents that
  // find their own number in that series take turns and never read the same free number. The
  // turn is waited for as the counters wait for theirs.
  static void Bloquear(db::Statement& statement, int serie);
  // Before a call reads what it will write under the row of series `serie`: when others hold or
  // wait for the row and the call can run again, it runs again from the head of the row's queue
  // now, so that what it reads is read once, while the call before it finishes.
  static void LlegarAlTurno(db::Transaction& transaction, int serie);

  // How long a counter update waits for a series row held by another transaction.
  std::chrono::milliseconds EsperaBloqueo = db::kLockWait;

  int SERIE_ = 0;
  std::string PREFIJO, SUFIJO;
  bool RECTIFICATIVA = false, RETENCIONES = false;
  std::string DESCRIPCION, NIF, NOMBRE_FISCAL, NOMBRE_COMERCIAL, DIRECCION, POBLACION;
  std::string PROVINCIA;  // the province text as read; writes take the embedded province's name
  std::string CPOSTAL, EMAIL, WWW, TELEFONO1, TELEFONO2, FAX;
  std::string CTACON_VENTAS, CTACON_IVA_REP, CTACON_RETENCIONES, CTACON_COMPRAS, CTACON_IVA_SOP,
      CTACON_RETEN_COMPRAS, REG_MERCANTIL;
  int SIGUIENTETICKET = 1, SIGUIENTEFACTURA = 1, SIGFACTURACOMPRA = 1, SIGALBARANVENTA = 1,
      SIGALBARANCOMPRA = 1, SIGPEDIDOVENTA = 1, SIGPEDIDOCOMPRA = 1, SIGPRESUPUESTOVENTA = 1,
      SIGPRESUPUESTOCOMPRA = 1, SIGPARTEENTRADA = 1, SIGPARTESALIDA = 1, SIGPARTETRANSFERENCIA = 1,
      SIGPARTEINVENTARIO = 1, SIGPARTEFABRICACION = 1, INIFACTURAVENTA = 1, INIFACTURACOMPRA = 1,
      INIALBARANVENTA = 1, INIALBARANCOMPRA = 1, SIGMOVIMIENTOCAJA = 1, SIGNUMCOMANDA = 1,
      SIGORDENREPARACION = 1, INIPEDIDOCLI = 1, INIPEDIDOCOM = 1, INIOFERTACOM = 1, INIOFERTACLI = 1;
  std::string FmtAlbaranVenta, FmtAlbaranCompra, FmtFacturaVenta, FmtFacturaCompra,
      FmtParteInventario, FmtParteSalida, FmtParteEntrada, FmtPedidoProveedor, FmtPedidoCliente,
      FmtPresupuestoVenta, FmtPropuestaCompra, FmtParteTransferencia, FmtFormulaFabricacion,
      FmtParteFabricacion, FmtOrdenReparacion, FmtUdsClienteArticulo;
  std::string PrinterFmtAlbaranVenta, PrinterFmtAlbaranCompra, PrinterFmtFacturaVenta,
      PrinterFmtFacturaCompra, PrinterFmtParteInventario, PrinterFmtParteSalida,
      PrinterFmtParteEntrada, PrinterFmtPedidoProveedor, PrinterFmtParteTransferencia,
      PrinterFmtFormulaFabricacion, PrinterFmtParteFabricacion, PrinterFmtPedidoCliente,
      PrinterFmtPresupuestoVenta, PrinterFmtPropuestaCompra, PrinterFmtOrdenReparacion,
      PrinterFmtUdsClienteArticulo;
  bool TASAS = false, IMPESPECIALES = false;
  std::string EAN13;
  std::string FmtRecibo, PrinterFmtRecibo, FmtPagare, PrinterFmtPagare;
  TProvincia Provincia;
  TPais Pais;
  bool ERPMOBILE = false;
  std::string IDDISPOSITIVO;
  bool RetSobreTotal = false;
  char CRITERIOCAJA = 'N';  // '\0' when the stored text is empty
  std::string TEXTORGPD;
  int SIGRESERVAHOTEL = 1, INIRESERVAHOTEL = 1;
  std::string FmtReservaHotel, PrinterFmtReservaHotel, FmtCartaBienvenida,
      PrinterFmtCartaBienvenida;
  std::string ROPO;
  bool CONRECARGO = false;
  std::unique_ptr<TMunicipio> Municipio;

 private:
  int LeerContador(db::Query& query, const char* columna);
  int Incrementar(db::Statement& statement, const char* columna, std::chrono::milliseconds espera);
  int Poner(db::Statement& statement, const char* columna, int valor, int& campo);
  // Waits for this service's turn on the row of series `serie` before writing it.
  static void EsperarTurno(db::Transaction& transaction, int serie, std::chrono::milliseconds espera);
  void Enlazar(db::Statement& statement);
  // The row's INSERT (`nueva`) or UPDATE; a failure is reported and gives 0.
  int Escribir(db::Statement& statement, bool nueva);
};
