#include "catalogue/marca.h"

TMarca::TMarca() {
  Tabla = "MARCA";
  CamposClave = "MARCA_";
  LongitudCodigo = 8;
  NombreEntidad = "Marca";
  CodigoEntidad = "MARCA";
  Inicializar();
}

const Columnas<TMarca>& TMarca::Definicion() {
  static const Columnas<TMarca> c = Columnas<TMarca>()
                                        .Texto("MARCA_", &TMarca::MARCA_).Clave()
                                        .Texto("MARCA", &TMarca::MARCA)
                                        .Texto("DESCRIPCION", &TMarca::DESCRIPCION).Descripcion();
  return c;
}

int TMarca::Insert(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql("INSERT INTO MARCA ");
  statement.AddSql(" (MARCA_,MARCA, DESCRIPCION)");
  statement.AddSql(" VALUES (:MARCA_,:MARCA,:DESCRIPCION)");
  Definicion().Enlazar(*this, statement);
  return EjecutarInsert(statement);
}

int TMarca::Update(db::Statement& statement) {
  statement.Close();
  statement.SetSql("UPDATE MARCA SET MARCA=:MARCA,DESCRIPCION = :DESCRIPCION WHERE MARCA_ = :MARCA_");
  Definicion().Enlazar(*this, statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  Nuevo = Modificado = false;
  Cargado = true;
  return rows;
}

void TMarca::Assign(const TMarca& other) {
  MARCA_ = other.MARCA_;
  MARCA = other.MARCA;
  DESCRIPCION = other.DESCRIPCION;
  IncPrecio = other.IncPrecio;
}
