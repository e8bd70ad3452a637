// An offer of the catalogue (a discount, buy X pay Y, a volume price) as an article's offer
// look-up finds it: its number, kind, validity window and weekday mask.
#pragma once

#include <memory>
#include <string>

#include "platform/date_time.h"

namespace db {
class Query;
}

class TOferta {
 public:
  virtual ~TOferta() = default;

  // The kind as OFERTADETALLE.TIPO names it ("XY", "VOL", "DTO").
  virtual std::string Tipo() const = 0;
  // A new offer of the kind named by `tipo`; null for any other text.
  static std::unique_ptr<TOferta> Crear(const std::string& tipo);

  void SetCodigo(int codigo) { OFERTA_ = codigo; }
  int GetCodigo() const { return OFERTA_; }
  // Reads the offer's row from its kind's table; the record count (0 leaves it as it was).
  // Errors reach the caller.
  int Select(db::Query& query);

  int OFERTA_ = 0;
  TDateTime FECHAINI, HORAINI, FECHAFIN, HORAFIN;
  std::string DIASEMANA;  // one "1" or "0" per weekday, Monday first

 protected:
  virtual const char* TablaTipo() const = 0;
};

class TOfertaXY : public TOferta {
 public:
  std::string Tipo() const override { return "XY"; }

 protected:
  const char* TablaTipo() const override { return "OFERTA_XY"; }
};

class TOfertaVol : public TOferta {
 public:
  std::string Tipo() const override { return "VOL"; }

 protected:
  const char* TablaTipo() const override { return "OFERTA_VOL"; }
};

class TOfertaDto : public TOferta {
 public:
  std::string Tipo() const override { return "DTO"; }

 protected:
  const char* TablaTipo() const override { return "OFERTA_DTO"; }
};
