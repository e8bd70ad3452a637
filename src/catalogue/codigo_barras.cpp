/*
 * Stores barcodes in CODIGOBARRAS, whose rows repeat the classification of their article, and
 * finds the article behind a scanned code. ArticuloDeLaFila and DesgloseDeLaFila settle which
 * article and breakdown a row names, for the writes and for Exists alike. Insert and Update share
 * Enlazar, so both statements must use the same eight parameter names.
 */
#include "catalogue/codigo_barras.h"

#include "catalogue/articulo.h"
#include "catalogue/desglose.h"
#include "platform/db/rows.h"

// A breakdown with no article attached falls back to Articulo, while DesgloseDeLaFila still gives
// that breakdown's number.
const TArticulo* TCodigoBarras::ArticuloDeLaFila() const {
  if (Desglose && Desglose->Articulo) return Desglose->Articulo;
  return Articulo;
}

int TCodigoBarras::DesgloseDeLaFila() const { return Desglose ? Desglose->DESGLOSE_ : 0; }

void TCodigoBarras::Enlazar(db::SqlCommand& c) const {
  const TArticulo* a = ArticuloDeLaFila();
  if (a) {
    a->EnlazarClasificacion(c);
  } else {
    // Without an article the classification parameters still have to be bound, or the statement
    // would lack values for them.
    TArticulo::EnlazarSinClasificacion(c);
  }
  c.ParamByName("tipo").SetString(tipo);
  c.ParamByName("codigo_").SetString(codigo_);
  c.ParamByName("articulo_").SetString(a ? a->articulo_ : std::string());
  c.ParamByName("desglose_").SetInteger(DesgloseDeLaFila());
}

int TCodigoBarras::Insert(db::Statement& s) {
  const TArticulo* a = ArticuloDeLaFila();
  if (codigo_.empty() || !a || a->articulo_.empty()) return 0;
  s.Close();
  // No columns are named, so the values follow the column order of the table; a change to
  // CODIGOBARRAS has to be matched here.
  s.SetSql("INSERT INTO CODIGOBARRAS VALUES (:codigo_, :tipo, :articulo_, :subfamilia_, :familia_, :iva_, :magnitud_, :desglose_)");
  Enlazar(s);
  return db::ExecuteAndClose(s);
}

int TCodigoBarras::Update(db::Statement& s) {
  s.Close();
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  s.SetSql("UPDATE CODIGOBARRAS SET magnitud_ = :magnitud_, iva_ = :iva_, subfamilia_ = :subfamilia_, familia_ = :familia_, tipo = :tipo, desglose_ = :desglose_ WHERE articulo_ = :articulo_ AND codigo_ = :codigo_");
  Enlazar(s);
  return db::ExecuteAndClose(s);
}

bool TCodigoBarras::Exists(db::Query& q) {
  const TArticulo* a = ArticuloDeLaFila();
  q.Close();
  q.SetSql("SELECT * FROM CODIGOBARRAS WHERE articulo_ = :articulo_ AND codigo_ = :codigo_  AND desglose_ = :desglose_");
  q.ParamByName("articulo_").SetString(a ? a->articulo_ : std::string());
  q.ParamByName("codigo_").SetString(codigo_);
  q.ParamByName("desglose_").SetInteger(DesgloseDeLaFila());
  return db::AnyRow(q);
}

bool TCodigoBarras::BuscarArticulo(db::Query& q, const std::string& codigo) {
  ArticuloEncontrado.clear();
  DesgloseEncontrado = 0;
  q.Close();
  q.SetSql("SELECT articulo_, desglose_ FROM CODIGOBARRAS WHERE codigo_ = :codigo");
  q.ParamByName("codigo").SetString(codigo);
  q.Open();
  // Two rows with the same code give a count of 2 and no answer, rather than whichever article
  // came first.
  const bool unico = q.RecordCount() == 1;
  if (unico) {
    q.First();
    ArticuloEncontrado = q.FieldByName("articulo_").AsString();
    DesgloseEncontrado = q.FieldByName("desglose_").AsInteger();
  }
  q.Close();
  return unico;
}
