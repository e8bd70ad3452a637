// A VAT rate: its number, the VAT percentage and the equivalence surcharge that goes with it.
// Articles, additional taxes and document lines each hold their own.
#pragma once

#include "foundation/columnas.h"
#include "foundation/reciclado.h"

class TIva : public TObjetoTabla<TIva>, public Reciclado<TIva> {
 public:
  // Key -1: no rate at all (writers of rows that refer to a rate store NULL below 1). Clear
  // gives key 0, which they treat the same way.
  TIva();
  static const Columnas<TIva>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // The lowest free rate number from 1 in an unbroken run, at most 99 (returned even when taken).
  Variant GetNextCode(db::Query& query) override;
  // LoadFromDataSet: key from "iva_" (required); "iva" and "rec" only when the dataset has them.
  // Select: with no row the object is left as it was. Errors of Select and Delete reach the
  // caller. After Delete the object counts as loaded.
  int Delete(db::Statement& statement) override;
  // Afterwards no flag is set.
  int Update(db::Statement& statement) override;
  // The VAT percentage as "21%", "10.5%": at most two decimals, no thousands separator.
  std::string GetDescripcion() override;

  void SetCodigo(int codigo) { IVA_ = codigo; }
  void SetIva(double iva) { IVA = iva; }
  void SetRec(double rec) { REC = rec; }

  // The joined rows of an article: its purchase rate ("ivacompra_" required, "iva1", "rec1"),
  // its tax's purchase rate ("ivacompra_tasa_", "iva2", "rec2") and its tax's sale rate
  // ("ivaventa_tasa_", "iva3", "rec3"); the last two read only the columns present.
  void LoadCompraFromDataSet(db::DataSet& data);
  void LoadCompraTasaFromDataSet(db::DataSet& data);
  void LoadVentaTasaFromDataSet(db::DataSet& data);

  int IVA_ = -1;
  double IVA = 0;  // 21 means 21 %
  double REC = 0;  // equivalence surcharge, same unit

 private:
  void LoadColumnas(db::DataSet& data, const char* clave, bool claveRequerida, const char* iva,
                    const char* rec);
};
