#include "catalogue/codigo_barras.h"

#include "catalogue/articulo.h"
#include "catalogue/desglose.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "platform/db/query.h"

namespace {

int Ejecutar(db::Statement& s) {
  if (!s.Prepared()) s.Prepare();
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  return rows;
}

}  // namespace

const TArticulo* TCodigoBarras::ArticuloFila() const {
  return Desglose ? Desglose->Articulo : Articulo;
}

void TCodigoBarras::Enlazar(db::Statement& s) const {
  const TArticulo* a = ArticuloFila();
  auto texto = [&](const char* p, const std::string* v) {
    if (v && !v->empty()) s.ParamByName(p).SetString(*v);
    else s.ParamByName(p).SetNull();
  };
  texto("magnitud_", a && a->Magnitud ? &a->Magnitud->MAGNITUD_ : nullptr);
  if (a && a->Iva && a->Iva->IVA_ > 0) s.ParamByName("iva_").SetInteger(a->Iva->IVA_);
  else s.ParamByName("iva_").SetNull();
  texto("subfamilia_", a && a->SubFamilia ? &a->SubFamilia->SUBFAMILIA_ : nullptr);
  texto("familia_",
        a && a->SubFamilia && a->SubFamilia->Familia ? &a->SubFamilia->Familia->FAMILIA_ : nullptr);
  s.ParamByName("tipo").SetString(tipo);
  s.ParamByName("codigo_").SetString(codigo_);
  s.ParamByName("articulo_").SetString(a ? a->articulo_ : std::string());
  s.ParamByName("desglose_").SetInteger(Desglose ? Desglose->DESGLOSE_ : 0);
}

int TCodigoBarras::Insert(db::Statement& s) {
  const TArticulo* a = ArticuloFila();
  if (codigo_.empty() || !a || a->articulo_.empty()) return 0;
  s.Close();
  s.SetSql(
      "INSERT INTO CODIGOBARRAS (codigo_, tipo, articulo_, subfamilia_, familia_, iva_, magnitud_, "
      "desglose_) VALUES (:codigo_, :tipo, :articulo_, :subfamilia_, :familia_, :iva_, :magnitud_, "
      ":desglose_)");
  Enlazar(s);
  return Ejecutar(s);
}

int TCodigoBarras::Update(db::Statement& s) {
  s.Close();
  s.SetSql(
      "UPDATE CODIGOBARRAS SET magnitud_ = :magnitud_, iva_ = :iva_, subfamilia_ = :subfamilia_, "
      "familia_ = :familia_, tipo = :tipo, desglose_ = :desglose_ WHERE articulo_ = :articulo_ AND "
      "codigo_ = :codigo_");
  Enlazar(s);
  return Ejecutar(s);
}

bool TCodigoBarras::Exists(db::Query& q) {
  const TArticulo* a = ArticuloFila();
  q.Close();
  q.SetSql(
      "SELECT * FROM CODIGOBARRAS WHERE articulo_ = :articulo_ AND codigo_ = :codigo_  AND "
      "desglose_ = :desglose_");
  q.ParamByName("articulo_").SetString(a ? a->articulo_ : std::string());
  q.ParamByName("codigo_").SetString(codigo_);
  q.ParamByName("desglose_").SetInteger(Desglose ? Desglose->DESGLOSE_ : 0);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const bool found = q.RecordCount() > 0;
  q.Close();
  return found;
}

bool TCodigoBarras::BuscarArticulo(db::Query& q, const std::string& codigo) {
  ArticuloEncontrado.clear();
  DesgloseEncontrado = 0;
  q.Close();
  q.SetSql("SELECT articulo_, desglose_ FROM CODIGOBARRAS WHERE codigo_ = :codigo");
  q.ParamByName("codigo").SetString(codigo);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const bool uno = q.RecordCount() == 1;
  if (uno) {
    q.First();
    ArticuloEncontrado = q.FieldByName("articulo_").AsString();
    DesgloseEncontrado = q.FieldByName("desglose_").AsInteger();
  }
  q.Close();
  return uno;
}
