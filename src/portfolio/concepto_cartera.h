// A kind of entry in the portfolio of receivables or payables (a collection, a refund, an
// advance ...): on which side of a due date's account its amount goes and which counterpart
// account its movements carry. Customer and supplier concepts share one table, told apart by
// the side letter of the row (`TIPO_`), and each side numbers its concepts on its own.
#pragma once

#include <string>

#include "foundation/columnas.h"

class TConceptoCartera : public TObjetoTabla<TConceptoCartera> {
 public:
  TConceptoCartera();

  // The key is the number alone; the side letter `TIPO_` is written from Tipo() and never read.
  static const Columnas<TConceptoCartera>& Definicion();
  // Exists reports its errors; Select's side look-up and Delete let them reach the caller.
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // Every operation keeps to the rows of this object's side (`TIPO_`).
  // The declared defaults, and the side's default posting side.
  void Clear() override;
  // The next free concept number of this side, at most 9999 (returned even when taken).
  Variant GetNextCode(db::Query& query) override;
  // First the generic look-up by number alone (which may load the other side's row), then the
  // row of this side; the rows of this side found (0 or 1).
  int Select(db::Query& query) override;
  int Delete(db::Statement& statement) override;
  int Update(db::Statement& statement) override;

  void SetCodigo(int codigo) { Codigo = codigo; }
  void SetDescripcion(const std::string& descripcion) { Descripcion = descripcion; }
  void SetPartida(char partida) { Partida = partida; }

  // The side of the rows this concept belongs to: 'C' customers, 'P' suppliers.
  virtual char Tipo() const = 0;
  // The side letter a new concept books on.
  virtual char PartidaDefecto() const = 0;

  int Codigo = 0;  // 0: no concept
  std::string Descripcion;
  std::string Contrapartida;
  // 'D' books on DEBE, 'H' on HABER; '\0' no side.
  char Partida = '\0';

 private:
  std::string TipoTexto() const { return std::string(1, Tipo()); }
};

class TConceptoCarteraCliente : public TConceptoCartera {
 public:
  TConceptoCarteraCliente();
  char Tipo() const override { return 'C'; }
  char PartidaDefecto() const override { return 'H'; }
};

class TConceptoCarteraProveedor : public TConceptoCartera {
 public:
  TConceptoCarteraProveedor();
  char Tipo() const override { return 'P'; }
  char PartidaDefecto() const override { return 'D'; }
};
