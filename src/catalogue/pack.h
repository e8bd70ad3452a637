// A pack: a fixed set of articles sold together at one price, each with the units one pack
// holds (a breakfast of coffee, juice and toast).
#pragma once

#include "catalogue/kit.h"

class TPack : public TKit {
 public:
  TPack();
  // A new pack holding a copy of `otro`.
  explicit TPack(const TPack& otro);
  ~TPack() override;

  // The head article back to its presets (family "PAC", subfamily "PACK", VAT 21, unit "U"),
  // the parts freed, then the kit's own fields.
  void Clear() override;
  // Code and name from "ppack_"/"pnombre" when present, else "pack_"/"nombre".
  bool LoadFromDataSet(db::DataSet& data) override;
  // Whether the kit's own table has its code (a bono asks its own table).
  bool Exists(db::Query& query) override;
  // The head article (only when ARTICULO lacks it), the pack row and its parts; the rows of the
  // pack insert. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // The head article and the pack with its parts as stored; the record count, 0 when there is
  // no such pack. The parts come in the database's order.
  int Select(db::Query& query) override;
  // The parts' rows and the pack's row; the head article stays.
  int Delete(db::Statement& statement) override;
  // As Insert, an existing head article rewritten in full and the parts replaced.
  int Update(db::Statement& statement) override;
  // The parts alone, in article-code order, with code, factor and whether they move stock.
  int LoadComponentes(db::Query& query) override;
  void LoadCabecera(db::DataSet& data) override;
  // Code, name, price, the head article and a copy of every part.
  virtual TPack& Assign(const TPack& origen);

 protected:
  int Guardar(db::Statement& statement, bool actualizar);
};
