// One entry of a due date's running account: the amount owed when the due date is made, each
// collection or payment against it, an advance and each use of one. Customer entries are
// `TMvtoCarteraCobro`, supplier entries `TMvtoCarteraPago`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/copia_cargada.h"
#include "foundation/objeto_gestion.h"

template <class T>
class Columnas;
class TConceptoCartera;
class TVencimiento;

class TMovimientoCartera : public TObjetoGestion {
 public:
  TMovimientoCartera();
  ~TMovimientoCartera() override;

  // The MOVIMIENTOCARTERA row, found by its due date's number and its own. The kind's letter,
  // the concept's code (NULL when none), the due date's number and the cash movement that paid
  // it come from the objects; the references and the seller keep their values over a NULL, and
  // the subtype written follows the due date's kind. The concept is the class's own.
  static const Columnas<TMovimientoCartera>& Definicion();

  // A movement is never browsed: the navigation operations do nothing.
  void Locate() override {}
  bool FindFirst() override { return false; }
  bool Next() override { return false; }
  bool Prior() override { return false; }
  bool First() override { return false; }
  bool Last() override { return false; }
  // Amounts, texts, number, references and concept back to empty; all three flags false. The
  // seller, the due date and the cash movement stay.
  void Clear() override;
  bool LoadFromDataSet(db::DataSet& data) override;
  // Operations on the database need the due date (its number is the row's VENCIMIENTO_);
  // without one they throw std::logic_error. Database errors reach the caller.
  // Insert also links the row to its cash movement (number and series); a cash movement that
  // belongs to no shift has no series, and then only its number is written. A movement after the
  // origin on a stored due date holds that due date first (TVencimiento::RetenerParaEscribir: a copy
  // of the due date that knew its row goes on knowing it), and throws
  // std::runtime_error, writing nothing, when another transaction removed it meanwhile.
  int Insert(db::Statement& statement) override;
  int Select(db::Query& query) override;
  // Refuses, with a warning and 0, the origin movement of a collected or paid invoice due date,
  // a movement without concept of a remitted due date and a posted movement, as the due date's
  // and the movement's stored rows say under the due date's hold (vencimiento_guardado), whatever
  // the copies say; then deletes the row only while it still holds every column as this copy
  // loaded it (copia_cargada.h), else the stale-copy warning and 0: a copy of a movement deleted
  // since never deletes the one that took its number. A refusal holds nothing.
  int Delete(db::Statement& statement) override;
  // A write from a copy (copia_cargada.h): only the columns this copy changed, each only where the
  // row still holds what the copy loaded (what invoices drew on it, USADO, another session's
  // posting, are never written back); a refusal is the stale-copy warning and 0, nothing written.
  // A copy that never loaded its row writes every column. A write that changes something holds
  // the stored due date first (TVencimiento::RetenerParaEscribir), as a payment does.
  int Update(db::Statement& statement) override;
  // The same write inside a store of several rows: throws ECopiaAntigua instead of warning.
  int GuardarCambios(db::Statement& statement);

  // Copies the concept, date, text, number, amounts, posted mark, counterpart account, used
  // amount, subtype, seller and remittance; not the references, the due date or the cash movement.
  void Assign(const TMovimientoCartera& other);
  // 'C' for customer movements, 'P' for supplier movements, '\0' for neither.
  char GetTipo() const { return tipo_; }
  // The first free number of the due date's movements (not stored).
  int GetNextNumero(db::Query& query);
  // Books the amount on the side the concept names ('D' debit, 'H' credit); no side, no change.
  void SetImporte(double importe);
  // Adds `importe` to the used amount stored on the advance payment (movement 2) of the due date,
  // to what is stored there now; when this movement is that payment, its used amount takes the
  // stored result. The rows.
  int UpdateUsado(db::Statement& statement, double importe);
  // Adds `importe` (a negative one gives back) to the used amount stored on movement `numero` of
  // due date `vencimiento`, to what is stored there now: how an invoice draws on an advance's
  // movement and gives back what it drew, the movement found by the key the drawing records
  // (VTO_REF, NUM_REF). The rows (0 when the movement is not there).
  static int SumarUsado(db::Statement& statement, int vencimiento, int numero, double importe);

  TDateTime FECHA;  // stored as a date
  std::string CONCEPTO;
  uint16_t NUMERO = 0;
  double DEBE = 0;
  double HABER = 0;
  std::string CONTRAPARTIDA;
  bool CONTABILIZADO = false;
  char SUBTIPO = '\0';  // 'F' applied advance, 'A' advance payment, 'T' till due date
  double USADO = 0;
  int VTO_REF = 0;
  int NUM_REF = 0;
  std::string VENDEDOR_;  // the seller's code
  int REMESA_ = 0;
  // The concept of the movement's side; a plain movement has none.
  std::unique_ptr<TConceptoCartera> ConceptoCartera;
  TVencimiento* Vencimiento = nullptr;      // not owned
  // The cash movement that paid it (its series and number); none for a movement of its own.
  std::optional<int> SERIE_MOV_;
  std::optional<int> MOVIMIENTOCAJA_;

 protected:
  char tipo_ = '\0';

 private:
  TVencimiento& RequiereVencimiento() const;
  void EnlazarComun(db::Statement& statement) const;
  // The row's columns as an UPDATE writes them, and the row's key.
  ValoresDeFila Escritos() const;
  db::Fila Fila() const;
  std::string Descripcion() const;

  TCopiaCargada copia_;  // what this copy loaded of its row, or last wrote
};

class TMvtoCarteraCobro : public TMovimientoCartera {
 public:
  TMvtoCarteraCobro();
};

class TMvtoCarteraPago : public TMovimientoCartera {
 public:
  TMvtoCarteraPago();
};
