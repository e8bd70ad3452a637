// A bono: a prepaid bundle of article units (ten coffees, five menus) defined once and sold to
// customers; each sale is a customer bono that records the units bought and consumed per article,
// the selling document and delegation, and its expiry.
#pragma once

#include <string>

#include "catalogue/pack.h"
#include "platform/date_time.h"

class TBono : public TPack {
 public:
  TBono();
  ~TBono() override;

  // The pack's reset, then the head article with no family or subfamily (VAT 21, unit "U")
  // and every customer-bono member back to zero or empty.
  void Clear() override;
  // Code and name ("bbono_"/"bnombre" when present, else "bono_"/"nombre"), validity days, and
  // each customer-bono column the row has.
  bool LoadFromDataSet(db::DataSet& data) override;
  // The head article (when ARTICULO lacks it), the bono row and its parts. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // The head article and the bono with its parts; the record count.
  int Select(db::Query& query) override;
  // The bono row alone; its part rows and head article stay.
  int Delete(db::Statement& statement) override;
  // As Insert, an existing head article rewritten in full and the parts replaced.
  int Update(db::Statement& statement) override;
  // The parts alone by article code, with the bono's name and validity; always 0.
  int LoadComponentes(db::Query& query) override;
  void LoadCabecera(db::DataSet& data) override;
  using TPack::Assign;
  // The pack part and the validity days; not the customer bono nor the flags.
  TBono& Assign(const TBono& origen);

  // ---- the customer bono ----
  // The lowest number no customer bono holds: from 1 without a delegation (-1 or 0), else in the
  // block of `bloque` (bloque × 1,000,000 + 1 to + 999,999). Also kept as the bono's number.
  int GetSiguienteIdCliBono(db::Statement& statement, int bloque, int delegacion);
  // The customer bono `numero` (0: the bono's own) with its articles' units bought and consumed
  // as the parts; the record count.
  int SelectCliBono(db::Query& query, int numero);
  // Deletes the customer bono's row and clears the bono; the rows deleted.
  int DeleteCliBono(db::Statement& statement, int numero);
  // One consumption row per part with its consumed units, by that seller.
  void InsertConsumo(db::Statement& statement, const std::string& vendedor, int numero);
  // Stores the sale of the bono to the customer: its customer-bono row in the document column
  // named ("ticket_" or "factura_"; any other is refused before anything is written) and one
  // row per part with its units. A number taken by another sale meanwhile is replaced by the
  // next free one of the same block when it came from GetSiguienteIdCliBono. The parts written.
  int Vender(db::Statement& statement, int cliente);

  void SetDiasCaducidad(int v) { diascaducidad = v; }
  // A number chosen by the caller is stored as it is.
  void SetIdCliBono(int v) {
    idclibono_ = v;
    numeroPropio_ = false;
  }
  void SetFechaCaducidad(TDateTime v) { fechacaducidad = v; }
  void SetCampoDocumento(const std::string& v) { DocVenta = v; }
  void SetSerie(int v) { serie_ = v; }
  void SetNDoc(int v) { ndoc_ = v; }
  void SetObservaciones(const std::string& v) { observaciones = v; }
  void SetDelegacion(int v) { delegacion = v; }

  int diascaducidad = 0;
  int idclibono_ = 0;
  TDateTime fechacaducidad;  // 0: none
  TDateTime fecha;           // 0: none
  bool CONSUMIDO = false;
  std::string DocVenta;  // selling: "ticket_" or "factura_"; read back: "TICKET", "FACTURA" or ""
  int serie_ = 0;
  int ndoc_ = 0;
  std::string observaciones;
  int delegacion = 0;

 private:
  void ClearCliBono();
  int Guardar(db::Statement& statement, bool actualizar);
  // How the number was found, to find the next one when another sale takes it first.
  bool numeroPropio_ = false;
  int bloque_ = 0;
  int delegacionNumero_ = 0;
};
