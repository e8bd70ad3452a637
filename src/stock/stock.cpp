#include "stock/stock.h"

#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/desglose.h"
#include "foundation/columnas.h"
#include "platform/db/query.h"
#include "stock/almacen.h"
#include "platform/db/lock_retry.h"

namespace {

const std::string& CodigoArticulo(const TDesglose& d) {
  if (!d.Articulo) throw std::logic_error("TStock: el desglose no tiene artículo");
  return d.Articulo->articulo_;
}

}  // namespace

TStock::TStock() : Almacen(std::make_unique<TAlmacen>()) {}

TStock::~TStock() = default;

const Columnas<TStock>& TStock::Definicion() {
  static const Columnas<TStock> c = Columnas<TStock>()
      .Calculada("ALMACEN_", [](const TStock& o) { return Variant(o.Almacen->GetCodigo()); })
      .Calculada("DESGLOSE_", [](const TStock& o) { return Variant(o.Desglose->DESGLOSE_); },
                 TipoColumna::Entero)
      .Calculada("ARTICULO_", [](const TStock& o) { return Variant(CodigoArticulo(*o.Desglose)); })
      .Numero("STOCK", &TStock::STOCK)
      .Numero("EXMIN", &TStock::EXMIN)
      .Numero("EXMAX", &TStock::EXMAX)
      .Calculada("DESGFECHAALTA",
                 [](const TStock& o) {
                   return Variant(o.DESGFECHAALTA.IsZero() ? TDateTime::Now() : o.DESGFECHAALTA);
                 },
                 TipoColumna::Fecha);
  return c;
}

void TStock::Assign(const TStock& o) {
  Definicion().Copiar(*this, o);
  DESGFECHAALTA = o.DESGFECHAALTA;
  Almacen->Assign(*o.Almacen);
  Desglose = o.Desglose;
}

int TStock::Insert(db::Statement& s) {
  if (!Desglose) return 0;
  s.Close();
  s.SetSql(Definicion().SqlInsert("DESG_ALMACEN"));
  Definicion().Enlazar(*this, s);
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  return rows;
}

int TStock::UpdateMinMax(db::Statement& s) {
  if (!Desglose) return 0;
  s.Close();
  s.ClearSql();
  // puerta-segura: the minimum and maximum of a breakdown's stock row, which no sale or document writes
  s.AddSql("UPDATE DESG_ALMACEN SET exmin=:exmin, exmax=:exmax WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_ AND desglose_ = :desglose_);");
  s.ParamByName("exmin").SetDouble(EXMIN);
  s.ParamByName("exmax").SetDouble(EXMAX);
  s.ParamByName("almacen_").SetString(Almacen->GetCodigo());
  s.ParamByName("articulo_").SetString(CodigoArticulo(*Desglose));
  s.ParamByName("desglose_").SetInteger(Desglose->DESGLOSE_);
  if (!s.Prepared()) s.Prepare();
  // A till selling the breakdown holds its row until its ticket is stored, and another store may
  // remove it meanwhile: the update waits for the one and answers 0 for the other
  // (db::ExecuteOnExistingRow), never the engine's failure.
  const int rows = db::ExecuteOnExistingRow(
      s, "SELECT 1 FROM DESG_ALMACEN WHERE almacen_ = :almacen_ AND articulo_ = :articulo_ AND desglose_ = :desglose_");
  s.Close();
  return rows;
}

int TStock::DescontarStock(db::Statement& s, double cantidad) {
  if (!Desglose) return 0;
  s.Close();
  s.ClearSql();
  // A stock never counted (NULL) counts from 0.
  s.AddSql("UPDATE DESG_ALMACEN SET stock = COALESCE(stock, 0) - :cantidad WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_ AND desglose_ = :desglose_);");
  s.ParamByName("cantidad").SetDouble(cantidad);
  s.ParamByName("almacen_").SetString(Almacen->GetCodigo());
  s.ParamByName("articulo_").SetString(CodigoArticulo(*Desglose));
  s.ParamByName("desglose_").SetInteger(Desglose->DESGLOSE_);
  if (!s.Prepared()) s.Prepare();
  // Another till selling the same breakdown holds the row only until its ticket is stored; a sale
  // that found nothing to change while the row is there runs again, so that it always counts.
  const int rows = db::UpdateExistingRow(
      s.transaction(),
      [&] {
        s.ExecQuery();
        return s.RowsAffected();
      },
      [&] {
        db::Query q(s.transaction());
        q.SetSql("SELECT 1 FROM DESG_ALMACEN WHERE almacen_ = :almacen_ AND articulo_ = :articulo_ AND desglose_ = :desglose_");
        q.ParamByName("almacen_").SetString(Almacen->GetCodigo());
        q.ParamByName("articulo_").SetString(CodigoArticulo(*Desglose));
        q.ParamByName("desglose_").SetInteger(Desglose->DESGLOSE_);
        q.Open();
        return q.RecordCount() > 0;
      });
  s.Close();
  return rows;
}
