#include "tills/linea_tabla_comision.h"

#include "catalogue/articulo.h"
#include "catalogue/familia.h"
#include "catalogue/sub_familia.h"
#include "platform/db/query.h"
#include "tills/tabla_comision.h"

namespace {
Variant TextoONulo(const std::string& s) { return s.empty() ? Variant::Null() : Variant(s); }
}  // namespace

TLineaTablaComision::TLineaTablaComision()
    : Familia(std::make_unique<TFamilia>()),
      SubFamilia(std::make_unique<TSubFamilia>()),
      Articulo(std::make_unique<TArticulo>()) {}

TLineaTablaComision::~TLineaTablaComision() = default;

void TLineaTablaComision::Assign(const TLineaTablaComision& origen) {
  Articulo->Assign(*origen.Articulo);
  Familia->Assign(*origen.Familia);
  SubFamilia->Assign(*origen.SubFamilia);
  Comision = origen.Comision;
}

int TLineaTablaComision::Insert(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "INSERT INTO COMISIONVENDEDOR (TABLACOMISION_, NUM_LIN, ARTICULO_, SUBFAMILIA_, FAMILIA_, COMISION) "
      "VALUES (:TABLACOMISION_, :NUM_LIN, :ARTICULO_, :SUBFAMILIA_, :FAMILIA_, :COMISION)");
  statement.ParamByName("TABLACOMISION_").SetInteger(Tabla ? static_cast<int16_t>(Tabla->Codigo) : 0);
  statement.ParamByName("NUM_LIN").SetInteger(NumLin);
  statement.ParamByName("ARTICULO_") = TextoONulo(Articulo->articulo_);
  statement.ParamByName("SUBFAMILIA_") = TextoONulo(SubFamilia->SUBFAMILIA_);
  statement.ParamByName("FAMILIA_") = TextoONulo(Familia->FAMILIA_);
  statement.ParamByName("COMISION").SetDouble(Comision);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

void TLineaTablaComision::LoadFromDataSet(db::DataSet& data) {
  if (db::Field* f = data.FindField("ARTICULO_")) Articulo->SetCodigo(f->AsString());
  if (db::Field* f = data.FindField("NOMART")) Articulo->SetNombre(f->AsString());
  if (db::Field* f = data.FindField("SUBFAMILIA_")) SubFamilia->SetCodigo(f->AsString());
  if (db::Field* f = data.FindField("NOMSUBF")) SubFamilia->SetNombre(f->AsString());
  if (db::Field* f = data.FindField("FAMILIA_")) Familia->SetCodigo(f->AsString());
  if (db::Field* f = data.FindField("NOMFAM")) Familia->SetNombre(f->AsString());
  if (db::Field* f = data.FindField("COMISION")) Comision = f->AsDouble();
}
