/*
 * Keeps a list of amounts by payment method with their running total, and stores it as rows
 * belonging to a ticket, an invoice or a cash movement. One set of statements serves the three
 * tables, since a TTablaImportesFP supplies the table, number column and alias. Load replaces the
 * list, while Insert only adds rows and does not remove those already stored; Delete does that.
 */
#include "portfolio/conjunto_importes_fp.h"

#include <stdexcept>

#include "platform/db/query.h"
#include "platform/text.h"
#include "portfolio/forma_pago.h"

TImporteFP::TImporteFP() = default;
TImporteFP::~TImporteFP() = default;

// These names are joined into the SQL text as they stand, while series and number are bound as
// parameters.
const TTablaImportesFP TTablaImportesFP::Ticket{"TICKET_FP", "TICKET_", "TFP"};
const TTablaImportesFP TTablaImportesFP::Factura{"FACTURA_FP", "FACTURA_", "FFP"};
const TTablaImportesFP TTablaImportesFP::MovimientoCaja{"MOVIMIENTOCAJA_FP", "MOVIMIENTO_", "MFP"};

TConjuntoImportesFP::TConjuntoImportesFP() = default;

TConjuntoImportesFP::~TConjuntoImportesFP() { Clear(); }

void TConjuntoImportesFP::AddImporte(const TFormaPago& formaPago, double importe) {
  auto item = std::make_unique<TImporteFP>();
  // The item owns its own TFormaPago, filled from the caller's, so the list does not depend on how
  // long the argument lives.
  item->FormaPago = std::make_unique<TFormaPago>();
  item->FormaPago->Assign(formaPago);
  item->Importe = importe;
  Total += importe;
  items_.push_back(std::move(item));
}

void TConjuntoImportesFP::AddFromDataSet(db::DataSet& fila, double importe) {
  auto item = std::make_unique<TImporteFP>();
  item->FormaPago = std::make_unique<TFormaPago>();
  item->FormaPago->LoadFromDataSet(fila);
  item->Importe = importe;
  Total += importe;
  items_.push_back(std::move(item));
}

void TConjuntoImportesFP::Assign(const TConjuntoImportesFP& other) {
  // Without this test, Clear would empty the very list about to be copied.
  if (&other == this) return;
  Clear();
  for (const auto& item : other.items_) AddImporte(*item->FormaPago, item->Importe);
}

void TConjuntoImportesFP::Clear() {
  items_.clear();
  Total = 0;
}

const TImporteFP& TConjuntoImportesFP::GetItem(int index) const {
  // With three items, 0 to 2 are valid; -1 and 3 throw.
  if (index < 0 || index >= GetCount())
    throw std::out_of_range("Índice de lista fuera de límites (" + std::to_string(index) + ")");
  return *items_[index];
}

int TConjuntoImportesFP::Load(db::Query& query, const TTablaImportesFP& t, int serie, int numero) {
  Clear();
  SetTotal(0);
  const std::string a = t.Alias;
  query.Close();
  query.ClearSql();
  // The account stored with the amount wins over the payment method's current one, which serves
  // only when the stored one is NULL. The row's own columns stand before FP.* so that they come
  // first under their names, ahead of the method's CTACONTABLE.
  query.AddSql("SELECT " + a + ".FORMAPAGO_," + a + ".DESCFORMAPAGO AS DESCRIPCION, " + a +
               ".IMPORTE, COALESCE(" + a + ".CTACONTABLEFP, FP.CTACONTABLE) AS CTACONTABLE, FP.*");
  query.AddSql("FROM " + std::string(t.Tabla) + " " + a + " JOIN FORMAPAGO FP ON " + a +
               ".FORMAPAGO_=FP.FORMAPAGO_");
  query.AddSql("WHERE " + a + ".SERIE_=:SERIE_ AND " + a + "." + t.ColumnaNumero + "=:" +
               t.ColumnaNumero);
  query.AddSql("ORDER BY " + a + ".NUMERO ASC;");
  query.ParamByName("SERIE_").SetInteger(serie);
  query.ParamByName(t.ColumnaNumero).SetInteger(numero);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  for (query.First(); count > 0 && !query.Eof(); query.Next())
    AddFromDataSet(query, query.FieldByName("IMPORTE").AsDouble());
  query.Close();
  return count;
}

int TConjuntoImportesFP::Insert(db::Statement& s, const TTablaImportesFP& t, int serie,
                                int numero) const {
  const std::string col = t.ColumnaNumero;
  s.Close();
  s.SetSql("INSERT INTO " + std::string(t.Tabla) + " (SERIE_, " + col +
           ", NUMERO, FORMAPAGO_, DESCFORMAPAGO, CTACONTABLEFP, IMPORTE) VALUES (:SERIE_, :" + col +
           ", :NUMERO, :FORMAPAGO_, :DESCFORMAPAGO, :CTACONTABLEFP, :IMPORTE)");
  // The text is set once and run again for each item with new values. An empty list runs nothing
  // and returns 0.
  for (int i = 0; i < GetCount(); ++i) {
    const TImporteFP& item = *items_[i];
    s.ParamByName("SERIE_").SetInteger(serie);
    s.ParamByName(col).SetInteger(numero);
    // The position in the list, from 0; Load sorts by it.
    s.ParamByName("NUMERO").SetString(std::to_string(i));
    s.ParamByName("FORMAPAGO_").SetInteger(item.FormaPago->GetCodigo());
    s.ParamByName("DESCFORMAPAGO").SetString(item.FormaPago->GetDescripcion());
    const std::string& cuenta = item.FormaPago->GetCtaContable();
    // A blank account is stored as NULL so that the COALESCE in Load falls back to the payment
    // method's account; an empty text would count as a value and win.
    if (text::IsBlankText(cuenta, text::Blanks::Whitespace))
      s.ParamByName("CTACONTABLEFP").SetNull();
    else
      s.ParamByName("CTACONTABLEFP").SetString(cuenta);
    s.ParamByName("IMPORTE").SetDouble(item.Importe);
    s.ExecQuery();
  }
  s.Close();
  return GetCount();
}

int TConjuntoImportesFP::Delete(db::Statement& s, const TTablaImportesFP& t, int serie,
                                int numero) {
  const std::string col = t.ColumnaNumero;
  s.Close();
  // puerta-segura: a document's payment amounts, by its key, rewritten or deleted with it under its own rule
  s.SetSql("DELETE FROM " + std::string(t.Tabla) + " WHERE SERIE_=:SERIE_ AND " + col + "=:" + col);
  s.ParamByName("SERIE_").SetInteger(serie);
  s.ParamByName(col).SetInteger(numero);
  if (!s.Prepared()) s.Prepare();
  s.ExecQuery();
  // Read before the statement is closed; 0 when the document had no amounts.
  const int rows = s.RowsAffected();
  s.Close();
  return rows;
}
