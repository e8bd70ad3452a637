/*
 * Reads and inserts one line of a sale tariff, which can name an article, a family or a subfamily
 * and carries a price, discounts, dates and optionally a VAT rate. LoadFromDataSet takes the codes
 * from the row and then rebuilds the article's breakdowns, so that the stored DESGLOSE_ can be
 * selected among them. Insert writes that selection back, along with the number of the tariff that
 * Tarifa points to. The line owns the article and the classification objects the article points
 * to.
 */
#include "catalogue/linea_tarifa_venta.h"

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "catalogue/tarifa_venta.h"
#include "purchasing/proveedor.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"

TLineaTarifaVenta::TLineaTarifaVenta()
    : Articulo(std::make_unique<TArticulo>()),
      Iva(std::make_unique<TIva>()),
      SubFamilia(std::make_unique<TSubFamilia>()),
      Familia(std::make_unique<TFamilia>()),
      magnitudArticulo_(std::make_unique<TMagnitud>()),
      ivaArticulo_(std::make_unique<TIva>()),
      subFamiliaArticulo_(std::make_unique<TSubFamilia>()),
      familiaSubFamiliaArticulo_(std::make_unique<TFamilia>()),
      familiaSubFamilia_(std::make_unique<TFamilia>()),
      proveedorArticulo_(std::make_unique<TProveedor>()) {
  // The article and the subfamilies hold plain pointers, so the objects behind them are members of
  // the line and must live as long as it does. The line's SubFamilia has a family object of its
  // own, distinct from the line's Familia.
  subFamiliaArticulo_->Familia = familiaSubFamiliaArticulo_.get();
  Articulo->Magnitud = magnitudArticulo_.get();
  Articulo->Iva = ivaArticulo_.get();
  Articulo->SubFamilia = subFamiliaArticulo_.get();
  Articulo->Proveedor = proveedorArticulo_.get();
  SubFamilia->Familia = familiaSubFamilia_.get();
}

TLineaTarifaVenta::~TLineaTarifaVenta() = default;

// Tarifa and the state flags are not copied: the target stays under its own tariff and keeps its
// own state.
void TLineaTarifaVenta::Assign(const TLineaTarifaVenta& o) {
  if (&o == this) return;
  Articulo->Assign(*o.Articulo);  // its breakdowns with it
  Familia->Assign(*o.Familia);
  SubFamilia->Assign(*o.SubFamilia);
  NUMLIN_ = o.NUMLIN_;
  PTV = o.PTV;
  DTO = o.DTO;
  IMPDTO = o.IMPDTO;
  FECHAALTA = o.FECHAALTA;
  FECHAINICIAL = o.FECHAINICIAL;
  FECHAFINAL = o.FECHAFINAL;
  PERIODOACTIVO = o.PERIODOACTIVO;
  CONCEPTO = o.CONCEPTO;
  Iva->Assign(*o.Iva);
}

void TLineaTarifaVenta::LoadFromDataSet(db::DataSet& d) {
  NUMLIN_ = d.FieldByName("NUMLIN_").AsInteger();
  Articulo->SetCodigo(d.FieldByName("ARTICULO_").AsString());
  Familia->SetCodigo(d.FieldByName("FAMILIA_").AsString());
  SubFamilia->SetCodigo(d.FieldByName("SUBFAMILIA_").AsString());
  PTV = d.FieldByName("PTV").AsDouble();
  DTO = d.FieldByName("DTO").AsDouble();
  IMPDTO = d.FieldByName("IMPDTO").AsDouble();
  FECHAALTA = d.FieldByName("FECHAALTA").AsDateTime();
  FECHAINICIAL = d.FieldByName("FECHAINICIAL").AsDateTime();
  FECHAFINAL = d.FieldByName("FECHAFINAL").AsDateTime();
  PERIODOACTIVO = d.FieldByName("PERIODOACTIVO").AsString() == "S";
  CONCEPTO = d.FieldByName("CONCEPTO").AsString();
  // A NULL rate clears whatever the object held from an earlier row; Insert turns the resulting
  // key back into NULL.
  if (d.FieldByName("IVA_").IsNull()) Iva->Clear();
  else Iva->LoadFromDataSet(d);

  const int desglose = d.FieldByName("DESGLOSE_").AsInteger();
  TConjuntoDesgloses& desgloses = *Articulo->Desgloses;
  // Emptied first, so that breakdowns of a previously loaded article cannot be selected for this
  // one.
  desgloses.Clear();
  // Only a dataset that is also an SQL command has a transaction to read the properties in. The
  // separate query leaves the cursor of `d` where it is.
  if (auto* cmd = dynamic_cast<db::SqlCommand*>(&d)) {
    // The line's article is known by its code only: its breakdowns are built over the
    // properties stored for it.
    db::Query q(cmd->transaction());
    Articulo->LoadPropiedades(q);
    desgloses.Generar(q, false);
  }
  // Code 1 with nothing generated gets a single breakdown, so that Seleccionar has an entry to
  // find. If the properties already gave some, nothing is added.
  if (desglose == 1 && desgloses.Count() == 0) {
    auto unico = std::make_unique<TDesglose>();
    unico->SetCodigo(1);
    desgloses.Add(std::move(unico));
  }
  desgloses.Seleccionar(desglose);
  Cargado = true;
  Nuevo = Modificado = false;
}

int TLineaTarifaVenta::Insert(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("INSERT INTO TARIFASVENTA");
  s.AddSql(
      "( TARIFA_,  ARTICULO_, FAMILIA_, SUBFAMILIA_,  NUMLIN_,  PTV,  DTO,  IMPDTO,  FECHAALTA,  "
      "FECHAINICIAL,  FECHAFINAL,  PERIODOACTIVO,  DESGLOSE_,  CONCEPTO, IVA_)");
  s.AddSql("VALUES");
  s.AddSql(
      "(:TARIFA_, :ARTICULO_, :FAMILIA_, :SUBFAMILIA_, :NUMLIN_, :PTV, :DTO, :IMPDTO, :FECHAALTA, "
      ":FECHAINICIAL, :FECHAFINAL, :PERIODOACTIVO, :DESGLOSE_, :CONCEPTO, :IVA_)");
  // An empty code is stored as NULL, so a line for a whole family leaves ARTICULO_ NULL and not an
  // empty string.
  auto codigo = [&](const char* p, const std::string& v) {
    if (v.empty()) s.ParamByName(p).SetNull();
    else s.ParamByName(p).SetString(v);
  };
  auto fecha = [&](const char* p, TDateTime v) {
    if (v.IsZero()) s.ParamByName(p).SetNull();
    else s.ParamByName(p).SetDateTime(v);
  };
  s.ParamByName("TARIFA_").SetInteger(Tarifa ? Tarifa->TARIFA_ : 0);
  codigo("ARTICULO_", Articulo->articulo_);
  codigo("FAMILIA_", Familia->FAMILIA_);
  codigo("SUBFAMILIA_", SubFamilia->SUBFAMILIA_);
  s.ParamByName("NUMLIN_").SetInteger(NUMLIN_);
  s.ParamByName("DESGLOSE_").SetInteger(Articulo->Desgloses->GetCodigoSeleccionado());
  s.ParamByName("PTV").SetDouble(PTV);
  s.ParamByName("DTO").SetDouble(DTO);
  s.ParamByName("IMPDTO").SetDouble(IMPDTO);
  // A line without a creation date takes the current moment; one that has it is written with the
  // day alone, without its time.
  s.ParamByName("FECHAALTA").SetDateTime(FECHAALTA.IsZero() ? TDateTime::Now() : FECHAALTA.DatePart());
  fecha("FECHAINICIAL", FECHAINICIAL);
  fecha("FECHAFINAL", FECHAFINAL);
  s.ParamByName("PERIODOACTIVO").SetString(PERIODOACTIVO ? "S" : "N");
  s.ParamByName("CONCEPTO").SetString(CONCEPTO);
  // Both -1, the key of a new rate, and 0, the key after Clear, mean that the line sets no rate.
  if (Iva->IVA_ > 0) s.ParamByName("IVA_").SetInteger(Iva->IVA_);
  else s.ParamByName("IVA_").SetNull();
  const int rows = db::ExecuteAndClose(s);
  Nuevo = Cargado = Modificado = false;
  return rows;
}
