// A due date: an amount a customer owes or that is owed to a supplier, falling due on a day,
// with the running account of its collections and payments (its portfolio movements).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/copia_cargada.h"
#include "foundation/objeto_gestion.h"

namespace db {
class Field;
class Transaction;
enum class Retencion;
}  // namespace db
template <class T>
class Columnas;
struct EstadoVencimiento;
class TMovimientoCartera;

// Every operation runs on the statement or query the caller passes (its database and
// transaction) and catches nothing: database errors reach the caller.
class TVencimiento : public TObjetoGestion {
 public:
  TVencimiento();
  ~TVencimiento() override;

  // The common VENCIMIENTO row. The kind's letter is written from GetTipo; the number and CID
  // are only read; the remitted mark is written when the row is made; the seller is read from a
  // movement's own seller when the row joins one, and a NULL keeps it. A copy leaves the seller
  // and CID.
  static const Columnas<TVencimiento>& Definicion();

  // A due date is never browsed: the navigation operations do nothing.
  void Locate() override {}
  bool FindFirst() override { return false; }
  bool Next() override { return false; }
  bool Prior() override { return false; }
  bool First() override { return false; }
  bool Last() override { return false; }

  // The first free key over every kind of due date, as the query's transaction reads them.
  Variant GetNextCode(db::Query& query) override;
  // The common columns of a due date's row; the movements are not loaded. Every column but the
  // seller's and CID is required. A column VERSION_VTO, the row's RDB$RECORD_VERSION read by the
  // same select, is the version this copy is loaded at (a list that loads due dates with their
  // document selects it).
  bool LoadFromDataSet(db::DataSet& data) override;
  bool Exists(db::Query& query) override;
  // Writes the common row (under the first free key when the key is 0 or taken, drawn under the
  // drawers' lock that numero_vencimiento keeps until the transaction ends; the key field takes
  // it) and the origin movement, which then is the only movement of the list. The kinds
  // write their own row after it. The copy's version is the row's as written.
  int Insert(db::Statement& statement) override;
  // Holds the stored due date and reads it under that hold (vencimiento_guardado): refuses, with
  // a warning and 0, a row that no longer carries a version this copy knows (RetenerComoCopia:
  // written since, or another due date under the same number), then what RechazaBorrar refuses
  // of the stored rows, whatever this copy says, and then holds nothing more; otherwise deletes
  // the common row (the database takes the kind's row and the movements with it). A due date
  // that is not stored deletes nothing (0).
  int Delete(db::Statement& statement) override;
  // The common row, as a write from a copy (copia_cargada.h): only the columns this copy changed
  // since it was loaded or last wrote the row, each only where the row still holds what the copy
  // loaded; the remitted mark and the movements are never written. Before anything is written the
  // row is held, and only while it carries a version this copy knows (vencimiento_guardado.h): a
  // due date remitted, posted, paid or held by a payment since, or another due date under the same
  // number, refuses. A refusal is the stale-copy warning and 0, nothing written. A copy that changed
  // nothing writes nothing and answers 1 while the row is stored. A copy that never loaded its row
  // writes every column.
  int Update(db::Statement& statement) override;
  // The same write inside a store of several rows (an advance stored with its document): throws
  // ECopiaAntigua instead of warning, for the store to refuse whole.
  int GuardarCambios(db::Statement& statement);
  Variant GetKey() override { return Variant(VENCIMIENTO_); }
  void SetKey(const Variant& key) override { VENCIMIENTO_ = key.ToInt(); }

  // The kind: 'C' sales-invoice instalment, 'P' purchase-invoice instalment, 'T' till due date,
  // 'A' customer advance, 'B' supplier advance.
  virtual char GetTipo() const = 0;
  // The next free instalment number within the due date's document.
  virtual int GetNextNumero(db::Query& query) = 0;
  // A new origin movement, not stored: number 1, the due date's date and text, the amount on the
  // side the kind owes it. The caller owns it.
  virtual std::unique_ptr<TMovimientoCartera> NewMovimientoInicial() = 0;
  // What is still owed: the owed side minus the other, each sum rounded to 2 decimals.
  virtual double GetSaldo(db::Query& query) = 0;
  // Deletes the stored movements other than the origin; the rows deleted.
  virtual int DeleteMovimientos(db::Statement& statement) = 0;

  // Frees every movement; the number of movements there were.
  int ClearMovimientos();
  // Replaces the list with the stored movements in number order; the rows read.
  int LoadMovimientos(db::Query& query);
  // Settled: there are movements and both sides come to the same amount in cents.
  bool IsLiquidado(db::Query& query);
  // Draws `importe` on the advance whose movement is `anticipo` (its due date set): appends and
  // stores a movement of this due date that takes the amount off, and when that settles the due
  // date stores its collected or paid mark. Requires a loaded movement list (throws
  // std::out_of_range when empty, before writing anything).
  void AplicarAnticipo(db::Query& query, const TMovimientoCartera& anticipo, double importe);
  // How much of this advance a document has already used, by the reference rows written with
  // the letter `es` ('S' sales, 'E' purchases): by document kind and number when the document
  // number is above 0, else by invoice number when above 0, else every row of the series.
  double GetSumaUsado(db::Query& query, int tipoDoc, int serie, int numDoc, int factura, char es);
  // Holds the stored due date `vencimiento` until `transaction` ends (a write of its row that
  // changes nothing), so that no other connection books on it, replaces or removes it meanwhile;
  // a hold another transaction has is waited out. False when the due date is not stored (or was
  // removed by the transaction waited for). Database errors reach the caller.
  static bool Retener(db::Transaction& transaction, int vencimiento);
  // Whether the due date `vencimiento` is stored, as `transaction` reads it now.
  static bool Guardado(db::Transaction& transaction, int vencimiento);

  // Holds the stored common row for a write from this copy, only while it carries a record version
  // this copy knows (vencimiento_guardado.h); held so, the copy knows the row as held, and a later
  // write from it is not refused for this hold. OtraVersion when it carries none of them (nothing
  // held), NoGuardada when it is not stored. A copy that knows no version (built by hand) holds the
  // row as it stands. Database errors reach the caller.
  db::Retencion RetenerComoCopia(db::Transaction& transaction);
  // The same hold for a write this copy's session makes beside the common row (a movement of it,
  // the store of its document): a row this copy no longer knows is held as it stands, and the copy
  // stays stale. False when the due date is not stored.
  bool RetenerParaEscribir(db::Transaction& transaction);
  // The record versions of the common row this copy knows: the one it was loaded at, and each it
  // held or wrote since (a write its store gave back leaves the row at an earlier one). Empty when
  // it knows none.
  const std::vector<int64_t>& VersionesConocidas() const { return versiones_; }

  int VENCIMIENTO_ = 0;  // 0: not numbered yet
  TDateTime FECHA;
  uint16_t NUMERO = 0;
  std::string REFERENCIA;
  std::string CONCEPTO;
  double IMPORTE = 0;
  std::string TIPOPAGO;
  char ESTADO = 'N';
  bool REMESADO = false;
  bool CONTABILIZADO = false;
  bool DEVUELTO = false;
  std::string VENDEDOR_;  // the seller's code
  std::string CID;
  std::vector<std::unique_ptr<TMovimientoCartera>> Movimientos;
  bool PoseeDocumento = false;
  bool PoseeTicket = false;

 protected:
  // A movement of the kind's class (customer or supplier), owned by this due date, not listed.
  std::unique_ptr<TMovimientoCartera> NuevoMovimiento();
  // The origin movement with the amount on DEBE (customer side) or HABER (supplier side).
  std::unique_ptr<TMovimientoCartera> MovimientoInicial(bool enDebe);
  // The balance of the stored movements: rounded DEBE minus rounded HABER, or the other way
  // round for the supplier side. 0 without movements.
  double SaldoMovimientos(db::Query& query, bool deudor);
  // Runs the DELETE `sql` of movements bound to this key; the rows deleted.
  int BorrarMovimientos(db::Statement& statement, std::string_view sql);
  // Stores this copy's collected or paid mark: runs `sql`, bound to this key and the flag `campo` =
  // `valor` (one character), as a write from the copy. The stored due date is held first, and only
  // while it still carries a version this copy knows (RetenerComoCopia): a
  // row written since (remitted, posted, paid) or another due date that took this number refuses
  // with the stale-copy warning and 0, nothing written. A copy that knows no version (built by
  // hand) holds the row as it stands. The rows written; the copy then knows the row as it wrote it.
  int GuardarMarca(db::Statement& statement, std::string_view sql, std::string_view campo, char valor);
  // Runs `sql` as GuardarMarca does, without comparing any version: for a mark decided from the
  // stored movements of a due date this transaction already holds. The rows written.
  int EscribirMarca(db::Statement& statement, std::string_view sql, std::string_view campo, char valor);
  // Marks the due date collected or paid and stores the mark, when its kind has one. REQUIRES: the
  // due date is held by this transaction and its stored movements settle it (AplicarAnticipo).
  virtual void MarcarLiquidado(db::Statement&) {}
  // Whether the stored due date `guardado` may not be deleted, with the refusal shown as a
  // warning: remitted, then posted ("Eliminar vencimiento"). The kinds add their own guards before
  // these.
  virtual bool RechazaBorrar(const EstadoVencimiento& guardado);
  // Reads the key, date, number, text and amount, each required.
  void LeerImporte(db::DataSet& data);
  // Reads the CID column when the row carries one.
  void LeerCid(db::DataSet& data);
  // Keeps what `data`, the common row's columns as a kind's load read them, says this copy loaded
  // (copia_cargada.h): for a kind that reads some columns by hand.
  void RecordarCargado(db::DataSet& data);
  // Keeps the stored row's record version as the one this copy is loaded at, the only one it
  // knows (none when it is not stored): the kinds' Select calls it before the row's columns are
  // read, so that the copy never stands for a newer version than the one it holds.
  void CargarVersion(db::Transaction& transaction);

 private:
  void EnlazarComun(db::Statement& statement) const;
  // The common row's columns as an UPDATE writes them.
  ValoresDeFila Escritos() const;

  // Adds the row's record version, as `transaction` reads it now, to those this copy knows.
  void ConocerVersion(db::Transaction& transaction);

  TCopiaCargada copia_;  // what this copy loaded of the common row, or last wrote
  std::vector<int64_t> versiones_;  // the common row's record versions this copy knows; none: unknown
};

// Shared by the portfolio's rows: an empty text or a number not above 0 is stored as NULL.
inline Variant NuloSiVacio(const std::string& s) { return s.empty() ? Variant::Null() : Variant(s); }
inline Variant NuloSiNoPositivo(int v) { return v > 0 ? Variant(v) : Variant::Null(); }
// A number as the portfolio's messages show it: at least seven digits, zero-filled.
std::string SieteDigitos(int n);
// The first letter of a one-letter mark ('\0' for an empty text or NULL).
char LetraDeMarca(const db::Field& field);

// The first free number from `desde` on of the first column of `query` (its SQL and parameters
// set by the caller, ordered ascending, none below `desde`): with `desde` 1, 1 for no rows, 2 for
// the numbers 1 and 3. The query ends closed.
int PrimerNumeroLibre(db::Query& query, int desde = 1);
