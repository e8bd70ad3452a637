// A combination: a base article served with others as one sale (a gin with its tonic), possibly
// tied to one value of a property, so that the till finds it from the two articles chosen.
#pragma once

#include <memory>
#include <string>

#include "catalogue/kit.h"

class TPropiedad;
class TValorPropiedad;

class TCombinado : public TKit {
 public:
  TCombinado();
  ~TCombinado() override;

  // The head article back to its presets (family "COM", subfamily "COMB", VAT 10, unit "U"),
  // the property value emptied, the parts freed, then the kit's own fields.
  void Clear() override;
  // Code and name from "ccombinado_"/"cnombre" when present, else "combinado_"/"nombre"; the
  // base article ("CODARTBASE"), property and value when present.
  bool LoadFromDataSet(db::DataSet& data) override;
  bool Exists(db::Query& query) override;
  // The head article (when its code is not blank and ARTICULO lacks it), the combination row
  // and its parts; the rows of the combination insert. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // As Insert; an existing head article is rewritten only while it is the combination's own
  // (not a base article), and the parts are replaced.
  int Update(db::Statement& statement) override;
  // The part rows and the combination row; the head article stays.
  int Delete(db::Statement& statement) override;
  // The head article, then the combination with its parts; the record count.
  int Select(db::Query& query) override;
  // The parts alone by article code, with the base article and name; always 0.
  int LoadComponentes(db::Query& query) override;
  void LoadCabecera(db::DataSet& data) override;
  // Code, name, price, head article, a copy of every part and the property value.
  TCombinado& Assign(const TCombinado& origen);
  // What LoadComponentes leaves in `cargado`, a combination of the same code it loaded, given to
  // this one, built the same way and not loaded yet (a document naming one combination on many
  // lines reads it once): when it found rows, the head article's code and the name; and a part
  // of this combination's own for each of its parts, with its code, units and stock rule.
  TCombinado& CopiarComponentes(const TCombinado& cargado);

  // The code of the combination made of exactly the two articles (in either order) for that
  // property value, or, when none has it, of the two articles without a property; empty when
  // there is none. Among several matches the lowest code is taken. The property and value of
  // the one found are kept. It never raises: a failure of the search (a lost connection, say)
  // answers what was found before it, normally the empty text.
  std::string BuscarCombinado(db::Query& query, const std::string& articulo1, const std::string& articulo2,
                              const TValorPropiedad* valor);

  std::unique_ptr<TPropiedad> Propiedad;
  std::unique_ptr<TValorPropiedad> ValorPropiedad;  // points to Propiedad

 private:
  int Guardar(db::Statement& statement, bool actualizar);
};
