/*
 * Stores and reads a sales invoice that points to the one it corrects. Save and Update both go
 * through Guardar, which checks that the corrected invoice is stored, runs the base class's store
 * and then completes the written row with UPDATE statements. All of it runs on the caller's
 * statement, and nothing here commits. On reading, both row readers let the base class fill the
 * invoice and then rebuild FacturaRectificada as a bare key.
 */
#include "sales/factura_rectificativa.h"

#include "platform/db/query.h"
#include "platform/notifier.h"
#include "tills/serie.h"

TFacturaSalidaRectificativa::TFacturaSalidaRectificativa() {
  FraRectificativa = true;
  Tipo = tipo_documento::FacturaRectificativa;
  NombreClase = "TFacturaSalidaRectificativa";
}

TFacturaSalidaRectificativa::~TFacturaSalidaRectificativa() = default;

int TFacturaSalidaRectificativa::Save(db::Statement& statement) { return Guardar(statement, true); }

int TFacturaSalidaRectificativa::Update(db::Statement& statement) { return Guardar(statement, false); }

int TFacturaSalidaRectificativa::Guardar(db::Statement& statement, bool nueva) {
  bool existe = false;
  // With no corrected invoice set, existe stays false and the store is refused, which is what lets
  // the lines further down use the pointer without testing it. The check has its own query but
  // shares the statement's transaction, so it sees what that transaction has written.
  if (FacturaRectificada) {
    db::Query query(statement.transaction());
    existe = FacturaRectificada->Exists(query);
  }
  if (!existe) {
    Notifier::Current().Message(Notifier::Kind::Error,
                                nueva ? "Guardar Factura Rectificativa" : "Actualizar Factura Rectificativa",
                                "¡La factura a rectificar no existe!");
    return 0;
  }
  // A store the invoice refused (a stale copy, due dates that may not be replaced) writes nothing
  // of the rectifying invoice's own either.
  if ((nueva ? TFacturaSalidaAlmacen::Save(statement) : TFacturaSalidaAlmacen::Update(statement)) == 0) return 0;

  statement.Close();
  statement.ClearSql();
  // puerta-segura: written only once the invoice's own store (VersionAlDia) succeeded, in its transaction
  statement.AddSql("UPDATE FACTURA SET ");
  statement.AddSql("NUMFRA_RECTIFICADA_=:NUMFRA_RECTIFICADA, SERIEFRA_RECTIFICADA_=:SERIEFRA_RECTIFICADA");
  statement.AddSql("WHERE SERIE_=:SERIE_ AND FACTURA_=:FACTURA_");
  statement.ParamByName("NUMFRA_RECTIFICADA").SetInteger(FacturaRectificada->Numero);
  statement.ParamByName("SERIEFRA_RECTIFICADA").SetInteger(FacturaRectificada->GetSerieCodigo());
  statement.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  statement.ParamByName("FACTURA_").SetInteger(Numero);
  statement.ExecQuery();
  int filas = statement.RowsAffected();
  statement.Close();

  // The link must already be written at this point, because the subquery finds the corrected
  // invoice through the row's own SERIEFRA_RECTIFICADA_ and NUMFRA_RECTIFICADA_.
  if (Vencimientos.empty()) {
    statement.ClearSql();
    // puerta-segura: the collected mark copied in SQL from the rectified invoice's stored row, not from the copy
    statement.AddSql("UPDATE FACTURA FR SET FR.COBRADO=");
    statement.AddSql(
        "(SELECT FO.COBRADO FROM FACTURA FO WHERE FO.SERIE_=FR.SERIEFRA_RECTIFICADA_ AND "
        "FO.FACTURA_=FR.NUMFRA_RECTIFICADA_)");
    statement.AddSql("WHERE FR.SERIE_=:SERIE_ AND FR.FACTURA_=:FACTURA_");
    statement.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
    statement.ParamByName("FACTURA_").SetInteger(Numero);
    statement.ExecQuery();
    filas = statement.RowsAffected();
    statement.Close();
  }
  return filas;
}

void TFacturaSalidaRectificativa::LeerRectificada(db::DataSet& fila) {
  auto entero = [&](const char* n) {
    db::Field& f = fila.FieldByName(n);
    return f.IsNull() ? 0 : f.AsInteger();
  };
  // A new object for each row, so nothing of a previously read invoice stays behind. Only the key
  // is filled, with 0 for a NULL column; the corrected invoice itself is not loaded.
  FacturaRectificada = std::make_unique<TFacturaSalidaAlmacen>();
  FacturaRectificada->Serie->SERIE_ = entero("SERIEFRA_RECTIFICADA_");
  FacturaRectificada->Numero = entero("NUMFRA_RECTIFICADA_");
}

void TFacturaSalidaRectificativa::SetDatos(db::DataSet& fila) {
  TFacturaSalidaAlmacen::SetDatos(fila);
  LeerRectificada(fila);
}

int TFacturaSalidaRectificativa::SetDatosLista(db::DataSet& fila) {
  TFacturaSalidaAlmacen::SetDatosLista(fila);
  LeerRectificada(fila);
  return 1;
}
