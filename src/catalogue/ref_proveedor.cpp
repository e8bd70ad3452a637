/*
 * Adds and looks up supplier references in REFSPROVEEDOR, identified by article, supplier and
 * reference text together.
 */
#include "catalogue/ref_proveedor.h"

#include "catalogue/articulo.h"
#include "platform/db/rows.h"

int TRefProveedor::Insert(db::Statement& s) {
  if (refarticulo_.empty() || !Articulo) return 0;
  s.Close();
  // There is no column list, so the values go in by position and must follow the column order of
  // the table.
  s.SetSql("INSERT INTO REFSPROVEEDOR VALUES (:articulo_, :proveedor_, :refarticulo_, :magnitud_, :iva_, :subfamilia_, :familia_, :proveedorhabitual_)");
  s.ParamByName("articulo_").SetString(ARTICULO_);
  s.ParamByName("proveedor_").SetString(PROVEEDOR_);
  s.ParamByName("refarticulo_").SetString(refarticulo_);
  Articulo->EnlazarClasificacion(s);
  // The usual supplier comes from the attached article and may differ from PROVEEDOR_, the
  // supplier of this reference.
  s.ParamByName("proveedorhabitual_").SetString(Articulo->CodigoProveedor());
  return db::ExecuteAndClose(s);
}

bool TRefProveedor::Exists(db::Query& q) {
  q.Close();
  q.SetSql("SELECT * FROM REFSPROVEEDOR WHERE (articulo_ = :articulo_ AND proveedor_ = :proveedor_ AND refarticulo_= :refarticulo_);");
  q.ParamByName("articulo_").SetString(ARTICULO_);
  q.ParamByName("proveedor_").SetString(PROVEEDOR_);
  q.ParamByName("refarticulo_").SetString(refarticulo_);
  if (!q.Prepared()) q.Prepare();
  return db::AnyRow(q);
}
