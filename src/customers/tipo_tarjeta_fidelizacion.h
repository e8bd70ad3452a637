// A loyalty card type: how many points a sale earns and how points are redeemed, with its point
// rules per article, brand or subfamily.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/columnas.h"

class TTipoTarjetaFidelizacion;

// One point rule of a card type: the points a given amount of sale earns for an article, a brand
// or a subfamily (held by code and name), optionally only between two days.
class TDetalleTjtaFidelizacion {
 public:
  // Copies the values, codes and names; not the card type link.
  void Assign(const TDetalleTjtaFidelizacion& other);
  // The rule's columns and, for each code present, the name the join gave it (NOMBRE_ART,
  // NOMBRE_SUBF, NOMBRE_MARCA, read when the row has them). Errors reach the caller.
  void LoadFromDataSet(db::DataSet& ds);
  // Stores the rule for its card type; days are stored without their time, a day 0 as NULL.
  // Errors reach the caller.
  int Insert(db::Statement& statement);
  void SetPuntosAcum(int v) { FIDE_TT_PTOS_ACUM = v; }
  void SetImporteAcum(double v) { FIDE_TT_IMP_ACUM = v; }
  void SetInicio(TDateTime v) { FIDE_TT_INICIO = v; }
  void SetFin(TDateTime v) { FIDE_TT_FIN = v; }

  int FIDE_TT_PTOS_ACUM = 0;
  double FIDE_TT_IMP_ACUM = 0;
  TDateTime FIDE_TT_INICIO;  // 0: none
  TDateTime FIDE_TT_FIN;
  TTipoTarjetaFidelizacion* TipoTarjeta = nullptr;  // not owned
  std::string FIDE_TT_ARTICULO_;  // empty: none
  std::string NOMBRE_ART;
  std::string FIDE_TT_SUBFAMILIA_;
  std::string NOMBRE_SUBF;
  std::string FIDE_TT_MARCA_;
  std::string NOMBRE_MARCA;
};

class TTipoTarjetaFidelizacion : public TObjetoTabla<TTipoTarjetaFidelizacion> {
 public:
  TTipoTarjetaFidelizacion();
  ~TTipoTarjetaFidelizacion() override;
  static const Columnas<TTipoTarjetaFidelizacion>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  // The cleared values (redeeming for articles off) and no rules.
  void Clear() override;
  // The card type and its rules. Errors reach the caller.
  int Select(db::Query& query) override;
  // The row and its rules, all or nothing; errors reach the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;

  // The columns and a copy of every rule, linked to this card type.
  TTipoTarjetaFidelizacion& Assign(const TTipoTarjetaFidelizacion& other);
  void ClearDetalles() { Detalles.clear(); }
  int LoadDetalles(db::Query& query);
  int DeleteDetalles(db::Statement& statement);
  int InsertDetalles(db::Statement& statement);

  // The rule that applies to a sale of the article at that moment, by priority: the article's,
  // the brand's, the subfamily's rule valid that day (both ends included), then the article's,
  // the subfamily's, the brand's rule without dates. None when no rule applies; the caller owns
  // the rule, which is linked to no card type. Errors reach the caller.
  std::unique_ptr<TDetalleTjtaFidelizacion> FindDetalle(db::Query& query, const std::string& articulo,
                                                        const std::string& subfamilia,
                                                        const std::string& marca, TDateTime momento);

  int FIDE_TT_TIPO_ = 0;
  std::string FIDE_TT_DESCRIPCION;
  std::string FIDE_TT_CTA_CONTABLE;
  std::string FIDE_TT_OBSERVACIONES;
  int FIDE_TT_PUNTOS_ACUM = 0;
  double FIDE_TT_IMPORTE_ACUM = 0;
  double FIDE_TT_IMP_MIN_VENTA = 0;
  bool FIDE_TT_TODOS_ART = true;
  int FIDE_TT_PUNTOS_META = 0;
  bool FIDE_TT_CANJE_DTO = true;
  int FIDE_TT_PUNTOS_DTO = 0;
  double FIDE_TT_IMP_DTO = 0;
  bool FIDE_TT_CANJE_ART = true;
  bool FIDE_TT_SUP_SALDO_CANJE = true;
  int FIDE_TT_EQUIV_PUNTOS = 0;
  double FIDE_TT_EQUIV_IMPORTE = 0;
  bool FIDE_TT_TODOS_ART_CANJ = false;
  bool FIDE_TT_APLI_COSTE_ART = true;
  int FIDE_TT_EQUIV_COSTE_PTOS = 0;
  double FIDE_TT_EQUIV_COSTE_IMP = 0;
  bool FIDE_TT_SINCRONIZADO = false;
  std::vector<std::unique_ptr<TDetalleTjtaFidelizacion>> Detalles;

 private:
  void EnlazarTextos(db::Statement& statement) const;
  // The row by `sql`, then its rules rewritten, all or nothing.
  int Escribir(db::Statement& statement, const std::string& sql);
};
