/*
 * Gives every kind of document its common steps: storing, signature, TicketBAI id, version check
 * and loyalty points. A store goes through SaveOrUpdate, which recomputes the totals and then
 * hands over to the kind's own Save or Update. The version methods all ask FilaGuardada for the
 * header row and leave the comparison to Version, so a kind takes part by overriding that one
 * method. Points and the TicketBAI update depend in the same way on VentasPuntos and
 * TablaTicketBai, whose base answers turn those steps off.
 */
#include "sales/documento.h"

#include <cmath>

#include "customers/tarjeta_fidelizacion.h"
#include "customers/tipo_tarjeta_fidelizacion.h"
#include "foundation/ficheros.h"
#include "foundation/string_utils.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "platform/picture.h"
#include "tills/serie.h"
#include "tills/ticket_bai.h"

const TTablaTicketBai TTablaTicketBai::FacturaVenta = {"FACTURA", "SERIE_"};
const TTablaTicketBai TTablaTicketBai::FacturaCompra = {"FACTURACOMPRA", "SERIEFAC_"};

// The series object exists from the start, which lets UpdateTicketBaiId read its code without a
// null check.
TDocumento::TDocumento() : Serie(std::make_unique<TSerie>()) {}

TDocumento::~TDocumento() = default;

void TDocumento::LeerTicketBai(db::DataSet& fila, db::Query& aux) {
  // A row without the column leaves the present id untouched, and the record is then looked up by
  // that id.
  if (db::Field* f = fila.FindField("TICKETBAI_ID")) TicketBaiId = f->AsInteger();
  TicketBai = TTicketBai::DeDocumento(TicketBaiId, aux);
}

void TDocumento::CalcTotales(db::Query&) {}
void TDocumento::ActualizarStock(db::Statement&) {}
void TDocumento::RevertirStock(db::Statement&) {}
int TDocumento::Validar(db::Statement&) { return 0; }

void TDocumento::SaveOrUpdate(db::Statement& statement) {
  // The query runs in the statement's own transaction, so the totals are computed from what that
  // transaction has already written. They come first because Save and Update store them. Nuevo is
  // only read here, not cleared.
  db::Query query(statement.transaction());
  CalcTotales(query);
  if (Nuevo)
    Save(statement);
  else
    Update(statement);
}

void TDocumento::ClearFirma() {
  Firma.reset();
  FechaFirma = TDateTime();
}

void TDocumento::LoadFirma(db::DataSet& fila, const std::string& columnaFirma,
                           const std::string& columnaFecha) {
  // A missing column keeps the present picture, while a column that is there but NULL or empty
  // drops it.
  if (db::Field* f = fila.FindField(columnaFirma)) {
    if (f->IsNull() || f->AsString().empty())
      Firma.reset();
    else
      Firma = std::make_unique<Picture>(Picture::Decode(f->AsString()));
  }
  if (db::Field* f = fila.FindField(columnaFecha)) FechaFirma = f->AsDateTime();
}

void TDocumento::SetFirmaParams(db::Statement& statement, const std::string& paramFirma,
                                const std::string& paramFecha) {
  db::Param& firma = statement.ParamByName(paramFirma);
  if (Firma && !Firma->Empty())
    firma.SetBlob(Firma->Encode());
  else
    firma.SetNull();
  db::Param& fecha = statement.ParamByName(paramFecha);
  // A time without a day, such as 0.75, is stored as NULL; 45000.75 is stored whole.
  if (std::trunc(FechaFirma.value) > 0)
    fecha.SetDateTime(FechaFirma);
  else
    fecha.SetNull();
}

int TDocumento::UpdateTicketBaiId(db::Statement& statement) {
  const TTablaTicketBai* t = TablaTicketBai();
  if (!t) return 0;
  // The series column's name also serves as its parameter's name, so both invoice tables share one
  // text.
  const std::string serie = t->ColumnaSerie;
  statement.Close();
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (the fiscal signature's identifier)
  statement.SetSql(std::string("UPDATE ") + t->Tabla +
                   " SET TICKETBAI_ID = :TICKETBAI_ID WHERE FACTURA_ = :FACTURA_ AND " + serie +
                   " = :" + serie);
  statement.ParamByName("FACTURA_").SetInteger(Numero);
  statement.ParamByName(serie).SetInteger(Serie->SERIE_);
  statement.ParamByName("TICKETBAI_ID").SetString(std::to_string(TicketBaiId));
  statement.ExecQuery();
  // Read before the close, while the statement still stands for the update just run.
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

bool TDocumento::FilaGuardada(TFilaDocumento&) const { return false; }

void TDocumento::CargarVersion(db::Transaction& transaction) {
  TFilaDocumento fila;
  if (FilaGuardada(fila))
    Version.Cargar(transaction, fila);
  else
    Version.Olvidar();
}

bool TDocumento::VersionAlDia(db::Transaction& transaction, TDocumento* nombrado) {
  if (AlDia(transaction)) return true;
  // Only the warning uses `nombrado`; the row compared and locked is always this document's.
  AvisarCopiaAntigua((nombrado ? *nombrado : *this).GetDescripcion());
  return false;
}

bool TDocumento::AlDia(db::Transaction& transaction) {
  TFilaDocumento fila;
  if (!FilaGuardada(fila)) return true;
  try {
    return Version.ComprobarBloqueando(transaction, fila);
  } catch (const db::Error& e) {
    // Another connection's store still holds the row once the wait has passed: this copy cannot
    // know what it would write over, as when that store has committed.
    if (!e.IsLockConflict()) throw;
  }
  return false;
}

bool TDocumento::VersionVigente(db::Transaction& transaction) {
  TFilaDocumento fila;
  // The comparison runs only when there is a row to compare. Errors are not caught here, unlike in
  // AlDia.
  if (!FilaGuardada(fila) || Version.Comprobar(transaction, fila)) return true;
  AvisarCopiaAntigua(GetDescripcion());
  return false;
}

void TDocumento::VersionPropia(db::Transaction& transaction) {
  TFilaDocumento fila;
  if (FilaGuardada(fila)) Version.Guardada(transaction, fila);
}

bool TDocumento::VentasPuntos(std::vector<TVentaPuntos>&, TDateTime&) { return false; }

int TDocumento::CalcPuntosFidelizacion(db::Query& query, TTarjetaFidelizacion& tarjeta) {
  TTipoTarjetaFidelizacion* tipo = tarjeta.Tipo.get();
  std::vector<TVentaPuntos> ventas;
  TDateTime momento;
  if (!tipo || !VentasPuntos(ventas, momento)) return 0;
  // Uses the total as it stands, rounded to cents, so the totals must have been computed before.
  if (RoundDecimals(ImporteTotal, 2) < tipo->FIDE_TT_IMP_MIN_VENTA) return 0;
  // Points per whole step of sale; a rate without a positive step earns nothing.
  auto puntos = [](double importe, double paso, int porPaso) {
    // Written as a negated test so that a step that is not a number is turned away along with zero
    // and negative ones.
    if (!(paso > 0)) return 0;
    // A sale of 25.50 with a step of 10 and 3 points per step gives 2 whole steps, so 6 points;
    // -25.50 gives -6, as the cut is towards zero. Rounding first keeps 29.9999999 from losing its
    // third step.
    return static_cast<int>(std::trunc(RoundDecimals(importe, 2) / paso)) * porPaso;
  };
  if (tipo->FIDE_TT_TODOS_ART) {
    double suma = 0;
    // The amounts are added up before the division: lines of 6 and 7 with a step of 10 earn one
    // step together, where line by line they would earn none.
    for (const TVentaPuntos& v : ventas) suma += v.Importe;
    MovPuntos += puntos(suma, tipo->FIDE_TT_IMPORTE_ACUM, tipo->FIDE_TT_PUNTOS_ACUM);
    return 0;
  }
  for (const TVentaPuntos& v : ventas) {
    std::unique_ptr<TDetalleTjtaFidelizacion> regla =
        tipo->FindDetalle(query, v.Articulo, v.SubFamilia, v.Marca, momento);
    // A line that no rule covers earns nothing, even if the type has a general rate.
    if (!regla) continue;
    // The rule's own rate applies only when both its points and its amount are set; with either at
    // 0 the type's general rate is used for that line.
    if (regla->FIDE_TT_PTOS_ACUM != 0 && regla->FIDE_TT_IMP_ACUM != 0)
      MovPuntos += puntos(v.Importe, regla->FIDE_TT_IMP_ACUM, regla->FIDE_TT_PTOS_ACUM);
    else
      MovPuntos += puntos(v.Importe, tipo->FIDE_TT_IMPORTE_ACUM, tipo->FIDE_TT_PUNTOS_ACUM);
  }
  return 0;
}
