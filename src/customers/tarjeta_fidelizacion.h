// A customer's loyalty card: its number, points balance and card type. The card has no table of
// its own; its columns live in the customer's row.
#pragma once

#include <memory>
#include <string>

#include "customers/tipo_tarjeta_fidelizacion.h"
#include "foundation/columnas.h"
#include "foundation/copia_cargada.h"

class TCliente;

class TTarjetaFidelizacion : public TObjetoTabla<TTarjetaFidelizacion> {
 public:
  TTarjetaFidelizacion();
  ~TTarjetaFidelizacion() override;
  static const Columnas<TTarjetaFidelizacion>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // The card columns the row has; when it has TFIDE_TIPO_, the card type then reads whatever
  // FIDE_TT_* columns the row joins (not its rules). A row that cannot be read leaves the card
  // and its flags as they were.
  bool LoadFromDataSet(db::DataSet& data) override;
  // The customer row holding the number, and its card type with the rules. When several
  // customers carry the number, the first row read. Errors reach the caller.
  int Select(db::Query& query) override;
  // A card is stored with its customer's row: nothing to insert of its own.
  int Insert(db::Statement&) override { return 0; }
  // Writes the type, balances, consolidation and active flag into the owner's row whose card
  // has this number (the number itself never moves); the row is marked unsynchronised. A card
  // loaded from its row is written as a write from its copy (foundation/copia_cargada.h): only
  // what the copy changed, each only where the row still holds what the copy loaded (points
  // another screen or a till gave meanwhile are never taken back); a refusal is the stale-copy
  // warning and 0, nothing written.
  int Update(db::Statement& statement) override;
  // The same write from the copy inside the customer's store, the number among its columns (a
  // card given or taken off by the copy, compared with the number it loaded): throws
  // ECopiaAntigua instead of warning. The row is the owner's that still carries the number the
  // copy loaded, when it loaded one. REQUIRES CopiaConocida.
  int GuardarCambios(db::Statement& statement);
  // Whether this card knows its columns as loaded or last written.
  bool CopiaConocida() const { return copia_.Conocida(); }
  // The card's columns as its owner's row now holds them, after a write of the whole row.
  void Escrita();
  // The six columns a write of the card carries, its number first, as the owner's row stores
  // them: all NULL for a card without number, NULL for no consolidation. The owner's insert and
  // whole-row update write these values, so that what the card's copy knows is what the row holds.
  ValoresDeFila Escritos() const;
  // Empties the card columns of the owner's row and marks it unsynchronised; the object keeps
  // its values. A copy that knows its columns empties only the row that still carries the number
  // it loaded: otherwise the stale-copy warning and 0, nothing written.
  int Delete(db::Statement& statement) override;

  // Every column and the card type with its rules, and what the copy loaded; not the owner nor
  // the flags.
  TTarjetaFidelizacion& Assign(const TTarjetaFidelizacion& other);

  std::string TFIDE_NUMERO_;  // empty: the customer has no card
  int TFIDE_SALDO = 0;
  int TFIDE_SALDO_CONSOL = 0;
  TDateTime TFIDE_FECHA_CONSOL;  // 0: never consolidated
  bool TFIDE_ACTIVA = true;
  int CLIENTE_ = 0;  // the customer row the card was read from
  std::unique_ptr<TTipoTarjetaFidelizacion> Tipo;  // its number is TFIDE_TIPO_
  TCliente* Cliente = nullptr;  // the owner, not owned; set by the customer's load

 private:
  // The owner's code, or the code the card was read with when it has no owner.
  int CodigoCliente() const;

  TCopiaCargada copia_;  // the card's columns as loaded or last written
};
