#include "catalogue/grupo_extra_articulo.h"

#include "platform/db/dataset.h"

void TGrupoExtraArticulo::LoadFromDataSet(db::DataSet& d) {
  GRUPOEXTRA_ = d.FieldByName("GRUPOEXTRA_").AsString();
  ARTICULO_ = d.FieldByName("ARTICULO_").AsString();
  ORDENEXTRA = d.FieldByName("ORDENEXTRA").AsInteger();
  MINEXTRAS = d.FieldByName("MINEXTRAS").AsInteger();
  MAXEXTRAS = d.FieldByName("MAXEXTRAS").AsInteger();
  if (db::Field* f = d.FindField("DESCGRUPOEXTRA")) DESCGRUPOEXTRA = f->AsString();
}
