/*
 * Binds the rate record to its table through a single column list and keeps the two VAT objects in
 * step with it. Loading runs that list first and then lets each VAT object read its own joined
 * columns. Deleting and updating go through the base class and set Cargado to a fixed value
 * afterwards.
 */
#include "catalogue/tasa.h"

// Both VAT objects are created before the body runs, so LoadFromDataSet can use them without a
// null check.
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
  // Built on the first call and shared by later ones.
  static const Columnas<TTasa> c = Columnas<TTasa>()
                                       .Entero("TASA_", &TTasa::TASA_).Clave()
                                       .Texto("NOMBRE_TASA", &TTasa::NOMBRE_TASA).Descripcion().Opcional()
                                       .Relacion("IVAVENTA_TASA_", &TTasa::IvaVenta, &TIva::IVA_).Opcional()
                                       .Relacion("IVACOMPRA_TASA_", &TTasa::IvaCompra, &TIva::IVA_).Opcional()
                                       .Numero("PORCENTAJE_TASA", &TTasa::PORCENTAJE_TASA).Opcional()
                                       .Numero("IMPORTE_TASA", &TTasa::IMPORTE_TASA).Opcional()
                                       .Flag("TASA_INCLUIDA", &TTasa::TASA_INCLUIDA).Opcional()
                                       .Texto("CCVENTA_TASA", &TTasa::CCVENTA_TASA).Opcional()
                                       .Texto("CCCOMPRA_TASA", &TTasa::CCCOMPRA_TASA).Opcional();
  return c;
}

bool TTasa::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  // A query without this key column leaves the sale VAT object untouched.
  if (data.FindField("ivaventa_tasa_")) IvaVenta->LoadVentaTasaFromDataSet(data);
  if (data.FindField("ivacompra_tasa_")) IvaCompra->LoadCompraTasaFromDataSet(data);
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return true;
}

int TTasa::Delete(db::Statement& statement) {
  const int rows = TObjetoTabla<TTasa>::Delete(statement);
  Cargado = true;
  return rows;
}

int TTasa::Update(db::Statement& statement) {
  const int rows = TObjetoTabla<TTasa>::Update(statement);
  Cargado = false;
  return rows;
}
