/*
 * Reads an article's own figures and the properties linked to it, with one bound query each. Both
 * functions close the query before setting its text and again after reading, so a caller can pass
 * the same object to one after the other.
 */
#include "catalogue/datos_articulo.h"

#include "catalogue/conjunto_propiedades.h"
#include "platform/db/query.h"

TDatosArticulo LeerDatosArticulo(db::Query& q, const std::string& articulo) {
  TDatosArticulo d;
  q.Close();
  q.SetSql(
      "SELECT A.FACTOR, A.FACTORCOMPRA, A.PORTASA, A.IMPTASA, A.FORMULASTOCK, "
      "(SELECT COUNT(*) FROM ART_PROP P WHERE P.ARTICULO_ = A.ARTICULO_) AS NUMPROPIEDADES "
      "FROM ARTICULO A WHERE A.ARTICULO_ = :ARTICULO_");
  q.ParamByName("ARTICULO_").SetString(articulo);
  q.Open();
  if (q.RecordCount() > 0) {
    q.First();
    d.existe = true;
    // A null factor becomes 1, as for an article without a row, but a stored 0 stays 0.
    d.factor = q.FieldByName("FACTOR").IsNull() ? 1.0 : q.FieldByName("FACTOR").AsDouble();
    d.factorcompra =
        q.FieldByName("FACTORCOMPRA").IsNull() ? 1.0 : q.FieldByName("FACTORCOMPRA").AsDouble();
    d.portasa = q.FieldByName("PORTASA").AsDouble();
    d.imptasa = q.FieldByName("IMPTASA").AsDouble();
    d.formulastock = q.FieldByName("FORMULASTOCK").AsString();
    d.numPropiedades = q.FieldByName("NUMPROPIEDADES").AsInteger();
  }
  q.Close();
  return d;
}

int LeerPropiedadesArticulo(db::Query& q, const std::string& articulo, TConjuntoPropiedades& props) {
  // Emptied before the query runs, so a read that throws doesn't leave another article's
  // properties behind.
  props.Clear();
  q.Close();
  q.ClearSql();
  q.AddSql(
      "SELECT P.PROPIEDAD_, P.NOMBRE, P.DESCRIPCION, P.VALORESVARIABLES, P.VALORESDINAMICOS, "
      "P.VALORESNUMERICOS, P.VALORESFECHA, P.VALORESFECHACAD, P.IMAGEN, P.CONTADOR_GA, "
      "P.MASCARA_GA, P.NUMDIGITCONTADOR");
  // The join drops links whose property has no row, while NUMPROPIEDADES counts every link.
  q.AddSql("FROM ART_PROP AP JOIN PROPIEDAD P ON AP.PROPIEDAD_=P.PROPIEDAD_");
  q.AddSql("WHERE AP.ARTICULO_ = :ARTICULO_");
  q.AddSql("ORDER BY P.PROPIEDAD_ ASC");
  q.ParamByName("ARTICULO_").SetString(articulo);
  q.Open();
  const int count = q.RecordCount();
  for (q.First(); count > 0 && !q.Eof(); q.Next()) {
    props.Lista.push_back(std::make_unique<TPropiedad>());
    props.Lista.back()->LoadFromDataSet(q);
  }
  q.Close();
  return count;
}
