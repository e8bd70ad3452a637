#include "stock_documents/documento_almacen.h"

#include <cstdio>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock_documents/linea_almacen.h"
#include "tills/serie.h"

namespace {

std::string Caption(const char* nombre, int serie, int numero) {
  char texto[96];
  std::snprintf(texto, sizeof texto, "%s : %04d/%07d", nombre, serie, numero);
  return texto;
}

}  // namespace

TDocumentoAlmacen::TDocumentoAlmacen(const LadoAlmacen& lado)
    : Lado(lado), Almacen(std::make_unique<TAlmacen>()) {
  Serie = std::make_unique<TSerie>();
  SetActualizaStock(true);
  SetDocumentoAlmacen(true);
  SetCobrado(false);
  Fecha = TDateTime::Now();
}

TDocumentoAlmacen::~TDocumentoAlmacen() { ClearLineas(); }

int TDocumentoAlmacen::ClearLineas() {
  const int n = static_cast<int>(Lineas.size());
  Lineas.clear();
  return n;
}

int TDocumentoAlmacen::GetSerieCodigo() const { return Serie ? Serie->SERIE_ : 0; }

namespace {

constexpr const char* kDocumento = "NUMERO_=:NUMERO_ AND SERIE_=:SERIE_ AND TIPO_=:TIPO_";

// Runs "DELETE FROM <tabla> WHERE <document>[ AND <extra>]" for the document's key.
int BorrarFilas(db::Statement& st, const TDocumentoAlmacen& d, const std::string& tabla,
                const std::string& extra, int desde = 0) {
  st.Close();
  st.ClearSql();
  st.AddSql("DELETE FROM " + tabla + " WHERE " + kDocumento + (extra.empty() ? "" : " AND " + extra));
  st.ParamByName("NUMERO_").SetInteger(d.GetNumero());
  st.ParamByName("SERIE_").SetInteger(d.GetSerieCodigo());
  st.ParamByName("TIPO_").SetInteger(d.GetTipo());
  if (db::Param* p = st.FindParam("DESDE")) p->SetInteger(desde);
  if (!st.Prepared()) st.Prepare();
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

}  // namespace

int TDocumentoAlmacen::DeleteLineas(db::Statement& st) {
  BorrarFilas(st, *this, "INTST_DECLARACION", std::string("ES='") + Lado.letra + "'");
  return BorrarFilas(st, *this, Lado.tablaLineas, "");
}

int TDocumentoAlmacen::InsertLineas(db::Statement& st) {
  int i = 0;
  for (auto& l : Lineas) {
    l->SetNumLinArt(i++);
    l->Almacen->Assign(*Almacen);
    l->InsertLinea(st);
  }
  return i;
}

int TDocumentoAlmacen::UpdateLineas(db::Statement& st) {
  const int n = static_cast<int>(Lineas.size());
  for (int i = 0; i < n; ++i) {
    Lineas[i]->SetNumLinArt(i);
    Lineas[i]->Almacen->Assign(*Almacen);
  }
  // Rows past the last line belong to lines that are gone.
  BorrarFilas(st, *this, Lado.tablaLineas, "NUM_LIN>=:DESDE", n);
  BorrarFilas(st, *this, Lado.tablaValores, "NUM_LIN>=:DESDE", n);
  BorrarFilas(st, *this, "INTST_DECLARACION", std::string("ES='") + Lado.letra + "' AND NUM_LIN>=:DESDE", n);
  if (Lado.salida) BorrarFilas(st, *this, "FACE_AMP_LIN_FAC", "NUM_LIN>=:DESDE", n);
  db::Query q(st.transaction());
  for (auto& l : Lineas) {
    if (l->Exists(q))
      l->UpdateLinea(st);
    else
      l->InsertLinea(st);
  }
  return n;
}

TSalidaAlmacen::TSalidaAlmacen()
    : TDocumentoAlmacen(LadoAlmacen::Salida), Cliente(std::make_unique<TCliente>()) {
  NombreClase = "TSalidaAlmacen";
}

TSalidaAlmacen::~TSalidaAlmacen() = default;

std::string TSalidaAlmacen::GetDescripcion() {
  return Caption("Albarán de Venta", GetSerieCodigo(), Numero);
}

CondicionesDocumento TSalidaAlmacen::Condiciones() const {
  CondicionesDocumento c;
  const bool serieRecargo = Serie && Serie->CONRECARGO;
  c.sinIva = Cliente->EXENTOIVA;
  c.conRecargo = Cliente->CONRECARGO || serieRecargo;
  c.retencionSobreTotal = Serie && Serie->RetSobreTotal;
  c.cee = Cliente->CEE == "S";
  c.condiciones = Cliente->INTST_CONDICIONES_;
  c.naturaleza = Cliente->INTST_NATURALEZA_;
  c.transporte = Cliente->INTST_TRANSPORTE_;
  c.puerto = Cliente->INTST_PUERTO_;
  c.reg = Cliente->INTST_REG_;
  return c;
}

TEntradaAlmacen::TEntradaAlmacen()
    : TDocumentoAlmacen(LadoAlmacen::Entrada), Proveedor(std::make_unique<TProveedor>()) {
  NombreClase = "TEntradaAlmacen";
}

TEntradaAlmacen::~TEntradaAlmacen() = default;

std::string TEntradaAlmacen::GetDescripcion() {
  return Caption("Albarán de Compra", GetSerieCodigo(), Numero);
}

CondicionesDocumento TEntradaAlmacen::Condiciones() const {
  CondicionesDocumento c;
  const bool serieRecargo = Serie && Serie->CONRECARGO;
  c.sinIva = Proveedor->TIPOIVA == 2;
  c.conRecargo = Proveedor->TIPOIVA == 3 || serieRecargo;
  c.tipoRetencion = Proveedor->TIPORETENCION;
  c.tipoOper = Proveedor->TIPOOPER;
  c.cee = Proveedor->CEE == "S";
  c.condiciones = Proveedor->INTST_CONDICIONES_;
  c.naturaleza = Proveedor->INTST_NATURALEZA_;
  c.transporte = Proveedor->INTST_TRANSPORTE_;
  c.puerto = Proveedor->INTST_PUERTO_;
  c.reg = Proveedor->INTST_REG_;
  return c;
}

std::unique_ptr<TDocumentoAlmacen> CrearDocumentoAlmacen(const LadoAlmacen& lado, int tipo,
                                                         int serie, int numero) {
  std::unique_ptr<TDocumentoAlmacen> d;
  if (lado.salida)
    d = std::make_unique<TSalidaAlmacen>();
  else
    d = std::make_unique<TEntradaAlmacen>();
  d->SetTipo(tipo);
  d->SetEsPresupuesto(tipo == tipo_documento::Presupuesto);
  d->SetEsPedido(tipo == tipo_documento::Pedido);
  d->Serie->SetSerie(serie);
  d->SetNumero(numero);
  return d;
}
