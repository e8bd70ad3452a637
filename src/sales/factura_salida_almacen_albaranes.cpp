// The delivery notes a sales invoice covers: accepted into the invoice, loaded with it, and tied
// to it (or released) through the invoice columns of SALIDAALMACEN.
#include "catalogue/iva.h"
#include "platform/db/query.h"
#include "sales/factura_salida_almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/documento_almacen.h"
#include "tickets/tipo_venta.h"
#include "tills/serie.h"

namespace {

// A stored sales delivery note of the invoice, by its series and number, pointing to it.
std::unique_ptr<TSalidaAlmacen> AlbaranVentaDeFactura(int serie, int numero) {
  auto doc = CrearDocumentoAlmacen(LadoAlmacen::Salida, tipo_documento::Albaran, serie, numero);
  auto* salida = dynamic_cast<TSalidaAlmacen*>(doc.get());
  if (!salida) throw std::logic_error("a sales delivery note is an exit document");
  doc.release();
  return std::unique_ptr<TSalidaAlmacen>(salida);
}

}  // namespace

bool TFacturaSalidaAlmacen::AddAlbaran(TSalidaAlmacen* albaran, db::Query*, TSerie* serie) {
  if (!albaran || albaran->GetFacturado()) return false;
  if (Albaranes.empty()) {
    Nuevo = Modificado = true;
    Serie->SERIE_ = serie ? serie->SERIE_ : albaran->GetSerieCodigo();
    FechaCierre = TDateTime::Now();
    if (albaran->Vendedor) Vendedor.Assign(*albaran->Vendedor);
    Cliente.Assign(*albaran->Cliente);
    NomCli = Cliente.NOMBRE;
    CopiarTipoVenta(*albaran);
  } else {
    if (albaran->Cliente->CLIENTE_ != Cliente.CLIENTE_) return false;
    const int ivaNota = albaran->IvaPortes ? albaran->IvaPortes->IVA_ : -1;
    if (IvaPortes->IVA_ >= 0 && IvaPortes->IVA_ != ivaNota) return false;
    if (!MismoTipoVenta(*albaran)) return false;
    if (!serie && albaran->GetSerieCodigo() != GetSerieCodigo()) return false;
  }
  SincronizarDatosFactura();
  auto copia = std::make_unique<TSalidaAlmacen>();
  copia->Assign(*albaran);
  copia->Tipo = albaran->Tipo;
  copia->Numero = albaran->Numero;
  copia->SetCobrado(albaran->GetCobrado());
  copia->SetAnticipo(albaran->ANTICIPO);
  copia->SetAnticipoTotal(albaran->ANTICIPOTOTAL);
  copia->Factura = &datosFactura_;
  Albaranes.push_back(std::move(copia));
  albaran->Factura = &datosFactura_;
  albaran->SetFacturado(true);
  albaran->SetFinalizado(true);
  if (albaran->IvaPortes) IvaPortes->Assign(*albaran->IvaPortes);
  return true;
}

int TFacturaSalidaAlmacen::ClearLineas() {
  for (auto& a : Albaranes) a->Factura = nullptr;
  Albaranes.clear();
  return 0;
}

int TFacturaSalidaAlmacen::LoadLineas(db::Query& query) {
  ClearLineas();
  SincronizarDatosFactura();
  query.Close();
  query.SetSql(
      "select TIPO_,SERIE_,NUMEROSALIDA_ from SALIDAALMACEN where NUMEROFAC_=:NUMEROFAC_ AND "
      "SERIEFAC_ = :SERIEFAC_ order by TIPO_,SERIE_,NUMEROSALIDA_");
  query.ParamByName("NUMEROFAC_").SetInteger(Numero);
  query.ParamByName("SERIEFAC_").SetInteger(GetSerieCodigo());
  query.Open();
  int filas = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    ++filas;
    if (query.FieldByName("TIPO_").AsInteger() != tipo_documento::Albaran) continue;
    auto a = AlbaranVentaDeFactura(query.FieldByName("SERIE_").AsInteger(),
                                   query.FieldByName("NUMEROSALIDA_").AsInteger());
    a->Factura = &datosFactura_;
    Albaranes.push_back(std::move(a));
  }
  query.Close();
  for (auto& a : Albaranes) a->Select(query);
  query.Close();
  return filas;
}

int TFacturaSalidaAlmacen::DeleteLineas(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "update SALIDAALMACEN set SERIEFAC_=NULL, NUMEROFAC_=NULL, FECHAFAC=NULL, "
      "FACTURADO=:FACTURADO, FINALIZADO='N'");
  statement.AddSql(" where NUMEROFAC_=:NUMEROFAC_ and SERIEFAC_=:SERIEFAC_");
  statement.ParamByName("FACTURADO").SetString("N");
  statement.ParamByName("NUMEROFAC_").SetInteger(Numero);
  statement.ParamByName("SERIEFAC_").SetInteger(GetSerieCodigo());
  statement.ExecQuery();
  const int filas = statement.RowsAffected();
  statement.Close();
  return filas;
}

int TFacturaSalidaAlmacen::UpdateAlbaranes(db::Statement& statement) {
  int filas = 0;
  for (const auto& a : Albaranes) {
    statement.Close();
    statement.ClearSql();
    statement.AddSql(
        "update SALIDAALMACEN set SERIEFAC_=:SERIEFAC_, NUMEROFAC_=:NUMEROFAC_, FECHAFAC=:FECHAFAC, "
        "FACTURADO=:FACTURADO, COBRADO=:COBRADO, fecha=:fecha");
    statement.AddSql(" where NUMEROSALIDA_=:NUMEROSALIDA_ and SERIE_=:SERIE_ and TIPO_=:TIPO_");
    statement.ParamByName("SERIEFAC_").SetInteger(GetSerieCodigo());
    statement.ParamByName("NUMEROFAC_").SetInteger(Numero);
    statement.ParamByName("FECHAFAC").SetDateTime(FechaCierre);
    statement.ParamByName("FACTURADO").SetString("S");
    statement.ParamByName("COBRADO").SetString(GetCobrado() || a->GetCobrado() ? "S" : "N");
    statement.ParamByName("fecha").SetDateTime(a->GetFecha());
    statement.ParamByName("NUMEROSALIDA_").SetInteger(a->Numero);
    statement.ParamByName("SERIE_").SetInteger(a->GetSerieCodigo());
    statement.ParamByName("TIPO_").SetInteger(a->GetTipo());
    statement.ExecQuery();
    filas += statement.RowsAffected();
    statement.Close();
  }
  return filas;
}

int TFacturaSalidaAlmacen::SelectAlbaranes(db::Query& query) {
  for (auto& a : Albaranes) a->Select(query);
  return static_cast<int>(Albaranes.size());
}

void TFacturaSalidaAlmacen::CopiarTipoVenta(const TSalidaAlmacen& albaran) {
  const auto* venta = dynamic_cast<const TAlbaranVenta*>(&albaran);
  if (!venta || !venta->TipoVenta) return;
  TipoVenta = venta->TipoVenta->TIPOVENTA_;
  DescTipoVenta = venta->TipoVenta->DESCTIPOVENTA;
}

bool TFacturaSalidaAlmacen::MismoTipoVenta(const TSalidaAlmacen& albaran) const {
  const auto* venta = dynamic_cast<const TAlbaranVenta*>(&albaran);
  if (!venta || !venta->TipoVenta) return true;
  TTipoVenta propio;
  propio.TIPOVENTA_ = TipoVenta;
  propio.DESCTIPOVENTA = DescTipoVenta;
  return propio.IsEqual(*venta->TipoVenta);
}
