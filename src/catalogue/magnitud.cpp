#include "catalogue/magnitud.h"

TMagnitud::TMagnitud() {
  Tabla = "MAGNITUD";
  CamposClave = "MAGNITUD_";
  LongitudCodigo = 2;
  NombreEntidad = "Magnitud";
  CodigoEntidad = "MAGNIT";
  Inicializar();
}

const Columnas<TMagnitud>& TMagnitud::Definicion() {
  static const Columnas<TMagnitud> c = Columnas<TMagnitud>()
                                           .Texto("MAGNITUD_", &TMagnitud::MAGNITUD_).Clave()
                                           .Texto("DESCRIPCION", &TMagnitud::DESCRIPCION).Descripcion().Opcional()
                                           .Flag("SEXAGESIMAL", &TMagnitud::SEXAGESIMAL).Opcional()
                                           .Flag("PORCAJAS", &TMagnitud::PORCAJAS).Opcional()
                                           .Texto("RETO_CODUD", &TMagnitud::RETO_CODUD).Opcional();
  return c;
}

int TMagnitud::Ejecutar(db::Statement& statement) {
  Definicion().Enlazar(*this, statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

int TMagnitud::Insert(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "INSERT INTO magnitud VALUES (UPPER(:magnitud_), :descripcion, :sexagesimal, :porcajas, "
      ":RETO_CODUD)");
  const int rows = Ejecutar(statement);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TMagnitud::Select(db::Query& query) {
  query.Close();
  query.SetSql("SELECT * FROM magnitud WHERE magnitud_ = :magnitud_");
  query.ParamByName("magnitud_").SetString(MAGNITUD_);
  return AbrirYCargar(query);
}

int TMagnitud::Update(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "UPDATE magnitud SET descripcion = :descripcion, sexagesimal=:sexagesimal, porcajas=:porcajas, "
      "RETO_CODUD=:RETO_CODUD WHERE magnitud_ = :magnitud_");
  const int rows = Ejecutar(statement);
  Nuevo = Modificado = false;
  Cargado = true;
  return rows;
}

void TMagnitud::Assign(const TMagnitud& other) {
  MAGNITUD_ = other.MAGNITUD_;
  DESCRIPCION = other.DESCRIPCION;
  SEXAGESIMAL = other.SEXAGESIMAL;
  PORCAJAS = other.PORCAJAS;
  RETO_CODUD = other.RETO_CODUD;
}
