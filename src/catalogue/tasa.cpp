#include "catalogue/tasa.h"

TTasa::TTasa() : IvaVenta(std::make_unique<TIva>()), IvaCompra(std::make_unique<TIva>()) {
  Tabla = "TASAS";
  CamposClave = "TASA_";
  CodigoSecuencial = true;
  NombreEntidad = "Tasa";
  CodigoEntidad = "TASA";
  Inicializar();
}

TTasa::~TTasa() = default;

const Columnas<TTasa>& TTasa::Definicion() {
  static const Columnas<TTasa> c = Columnas<TTasa>()
                                       .Entero("TASA_", &TTasa::TASA_).Clave()
                                       .Texto("NOMBRE_TASA", &TTasa::NOMBRE_TASA).Descripcion().Opcional()
                                       .Numero("PORCENTAJE_TASA", &TTasa::PORCENTAJE_TASA).Opcional()
                                       .Numero("IMPORTE_TASA", &TTasa::IMPORTE_TASA).Opcional()
                                       .Flag("TASA_INCLUIDA", &TTasa::TASA_INCLUIDA).Opcional()
                                       .Texto("CCVENTA_TASA", &TTasa::CCVENTA_TASA).Opcional()
                                       .Texto("CCCOMPRA_TASA", &TTasa::CCCOMPRA_TASA).Opcional();
  return c;
}

void TTasa::Clear() {
  TObjetoTabla<TTasa>::Clear();
  IvaVenta->Clear();
  IvaCompra->Clear();
}

void TTasa::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  if (data.FindField("ivaventa_tasa_")) IvaVenta->LoadVentaTasaFromDataSet(data);
  if (data.FindField("ivacompra_tasa_")) IvaCompra->LoadCompraTasaFromDataSet(data);
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

void TTasa::Enlazar(db::Statement& statement) const {
  Definicion().Enlazar(*this, statement);
  auto clave = [](const TIva& iva) { return iva.IVA_ > 0 ? Variant(iva.IVA_) : Variant::Null(); };
  statement.ParamByName("IVAVENTA_TASA_").Set(clave(*IvaVenta));
  statement.ParamByName("IVACOMPRA_TASA_").Set(clave(*IvaCompra));
}

int TTasa::Ejecutar(db::Statement& statement) {
  Enlazar(statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

int TTasa::Insert(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "INSERT INTO TASAS (TASA_, NOMBRE_TASA, IVAVENTA_TASA_, IVACOMPRA_TASA_, PORCENTAJE_TASA, "
      "IMPORTE_TASA, TASA_INCLUIDA, CCVENTA_TASA, CCCOMPRA_TASA)");
  statement.AddSql(
      "VALUES (:TASA_, :NOMBRE_TASA, :IVAVENTA_TASA_, :IVACOMPRA_TASA_, :PORCENTAJE_TASA, "
      ":IMPORTE_TASA, :TASA_INCLUIDA, :CCVENTA_TASA, :CCCOMPRA_TASA)");
  const int rows = Ejecutar(statement);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TTasa::Select(db::Query& query) {
  query.Close();
  query.SetSql("SELECT * FROM TASAS T WHERE T.TASA_=:TASA_");
  query.ParamByName("TASA_").SetInteger(TASA_);
  if (!query.Prepared()) query.Prepare();
  return AbrirYCargar(query);
}

int TTasa::Delete(db::Statement& statement) {
  statement.Close();
  statement.SetSql("DELETE FROM TASAS WHERE TASA_ = :TASA_");
  statement.ParamByName("TASA_").SetInteger(TASA_);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  Nuevo = false;
  Modificado = false;
  Cargado = true;
  return rows;
}

int TTasa::Update(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "UPDATE TASAS SET NOMBRE_TASA=:NOMBRE_TASA, IVAVENTA_TASA_=:IVAVENTA_TASA_, "
      "IVACOMPRA_TASA_=:IVACOMPRA_TASA_, ");
  statement.AddSql(
      "PORCENTAJE_TASA=:PORCENTAJE_TASA, IMPORTE_TASA=:IMPORTE_TASA, TASA_INCLUIDA=:TASA_INCLUIDA, "
      "CCVENTA_TASA=:CCVENTA_TASA, CCCOMPRA_TASA=:CCCOMPRA_TASA");
  statement.AddSql("WHERE TASA_=:TASA_");
  const int rows = Ejecutar(statement);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

void TTasa::Assign(const TTasa& other) {
  TASA_ = other.TASA_;
  NOMBRE_TASA = other.NOMBRE_TASA;
  IvaVenta->Assign(*other.IvaVenta);
  IvaCompra->Assign(*other.IvaCompra);
  PORCENTAJE_TASA = other.PORCENTAJE_TASA;
  IMPORTE_TASA = other.IMPORTE_TASA;
  TASA_INCLUIDA = other.TASA_INCLUIDA;
  CCVENTA_TASA = other.CCVENTA_TASA;
  CCCOMPRA_TASA = other.CCCOMPRA_TASA;
}
