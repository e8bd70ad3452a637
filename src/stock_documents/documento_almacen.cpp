#include "stock_documents/documento_almacen.h"

#include <cstdio>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <utility>

#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "foundation/ficheros.h"
#include "portfolio/forma_pago.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vto_anticipo.h"
#include "tills/vendedor.h"
#include "platform/db/query.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/pedido_cliente.h"
#include "stock_documents/pedido_compra.h"
#include "stock_documents/presupuesto.h"
#include "stock_documents/propuesta_compra.h"
#include "tills/serie.h"

namespace {

std::string Caption(const char* nombre, int serie, int numero) {
  char texto[96];
  std::snprintf(texto, sizeof texto, "%s : %04d/%07d", nombre, serie, numero);
  return texto;
}

}  // namespace

TDocumentoAlmacen::TDocumentoAlmacen(const LadoAlmacen& lado)
    : Lado(lado),
      Almacen(std::make_unique<TAlmacen>()),
      Vendedor(std::make_unique<TVendedor>()),
      IvaPortes(std::make_unique<TIva>()),
      FormaPago(std::make_unique<TFormaPago>()) {
  Serie = std::make_unique<TSerie>();
  Ficheros = std::make_unique<TConjuntoFicherosDocumento>(
      [this] { return TClaveDocumento{Tipo, GetSerieCodigo(), Numero}; }, lado.tablaFicheros);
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

bool TDocumentoAlmacen::FilaGuardada(TFilaDocumento& fila) const {
  if (Numero == 0) return false;
  fila = {Lado.tablaCabecera, {{"TIPO_", Tipo}, {"SERIE_", GetSerieCodigo()}, {Lado.columnaNumero, Numero}}};
  return true;
}

int TDocumentoAlmacen::GetSerieCodigo() const { return Serie ? Serie->SERIE_ : 0; }

namespace {

// 0 when every line has 0 (or there are none), 1 when every line has 1, 2 otherwise.
template <class F>
int Estado(const std::vector<std::unique_ptr<TLineaAlmacen>>& lineas, F valor) {
  const bool ninguna = std::all_of(lineas.begin(), lineas.end(), [&](auto& l) { return valor(*l) == 0; });
  if (ninguna) return 0;
  const bool todas = std::all_of(lineas.begin(), lineas.end(), [&](auto& l) { return valor(*l) == 1; });
  return todas ? 1 : 2;
}

}  // namespace

int TDocumentoAlmacen::GetEstadoServido() const {
  return Estado(Lineas, [](const TLineaAlmacen& l) { return l.SERVIDO; });
}

int TDocumentoAlmacen::GetEstadoPedido() const {
  return Estado(Lineas, [](const TLineaAlmacen& l) { return l.PEDIDO; });
}

Variant TDocumentoAlmacen::GetSiguienteNumero(db::Query& q) {
  {
    db::Statement bloqueo(q.transaction());
    TSerie::Bloquear(bloqueo, GetSerieCodigo());
  }
  const std::string numero = Lado.columnaNumero;
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT " + numero + " FROM " + Lado.tablaCabecera + " WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND " +
           numero + " >= :INICIO ORDER BY " + numero + " ASC");
  q.ParamByName("TIPO_").SetInteger(Tipo);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("INICIO").SetInteger(NumeroInicial());
  if (!q.Prepared()) q.Prepare();
  q.Open();
  int n = NumeroInicial();
  for (q.First(); n < INT_MAX && !q.Eof() && q.Fields(0).AsInteger() == n; q.Next()) ++n;
  Numero = n;
  return Variant(n);
}

void TDocumentoAlmacen::AssignComun(const TDocumentoAlmacen& o) {
  Almacen->Assign(*o.Almacen);
  if (Serie && o.Serie) Serie->Assign(*o.Serie);
  IvaPortes->Assign(*o.IvaPortes);
  Vendedor->Assign(*o.Vendedor);
  BASE1 = o.BASE1;
  BASE2 = o.BASE2;
  BASE3 = o.BASE3;
  BASEEXENTA = o.BASEEXENTA;
  CodigoVendedor = o.CodigoVendedor;
  TOTALBASE = o.TOTALBASE;
  TOTALIVA = o.TOTALIVA;
  TOTALRECARGO = o.TOTALRECARGO;
  Fecha = o.Fecha;
  IMPORTEDTO = o.IMPORTEDTO;
  ImporteRecFinanciero = o.ImporteRecFinanciero;
  IVA1 = o.IVA1;
  IVA2 = o.IVA2;
  IVA3 = o.IVA3;
  ImporteTotal = o.ImporteTotal;
  NUMBULTOS = o.NUMBULTOS;
  Tipo = o.Tipo;
  Numero = o.Numero;
  NumLineas = o.NumLineas;
  PORDTO = o.PORDTO;
  PorRecFinanciero = o.PorRecFinanciero;
  PORTES = o.PORTES;
  IVAPORTES = o.IVAPORTES;
  RECPORTES = o.RECPORTES;
  RECARGO1 = o.RECARGO1;
  RECARGO2 = o.RECARGO2;
  RECARGO3 = o.RECARGO3;
  REFERENCIA = o.REFERENCIA;
  SUBTOTAL = o.SUBTOTAL;
  Facturado = o.Facturado;
  FINALIZADO = o.FINALIZADO;
  Stock = o.Stock;
  OnAntesCalcTotales = o.OnAntesCalcTotales;
  OnCambio = o.OnCambio;
  Cobrado = o.Cobrado;
  ClearLineas();
  for (const auto& origen : o.Lineas) {
    auto l = std::make_unique<TLineaAlmacen>();
    l->Assign(*origen);
    l->SetPropietario(this);
    Lineas.push_back(std::move(l));
  }
  FormaPago->Assign(*o.FormaPago);
  OBSERVACIONES = o.OBSERVACIONES;
  IMPRETENCION = o.IMPRETENCION;
  PORRETENCION = o.PORRETENCION;
  TOTALTASAS = o.TOTALTASAS;
  TOTALIVA_TASAS = o.TOTALIVA_TASAS;
  TOTALRECARGO_TASAS = o.TOTALRECARGO_TASAS;
}

namespace {

constexpr const char* kDocumento = "NUMERO_=:NUMERO_ AND SERIE_=:SERIE_ AND TIPO_=:TIPO_";

// Runs "DELETE FROM <tabla> WHERE <document>[ AND <extra>]" for the document's key.
int BorrarFilas(db::Statement& st, const TDocumentoAlmacen& d, const std::string& tabla,
                const std::string& extra, int desde = 0) {
  st.Close();
  st.ClearSql();
  // puerta-segura: a document's line rows by its key, rewritten by its store after VersionAlDia or gone with it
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
  // Nothing is left under the document's key for a later document of the same number to find.
  BorrarFilas(st, *this, Lado.tablaValores, "");
  if (Lado.salida) BorrarFilas(st, *this, "FACE_AMP_LIN_FAC", "");
  BorrarFilas(st, *this, "INTST_DECLARACION", std::string("ES='") + Lado.letra + "'");
  return BorrarFilas(st, *this, Lado.tablaLineas, "");
}

namespace {

// While rows are moved, their line numbers sit above every real line number.
constexpr int kDesplazamiento = 1000000;

// A table whose rows hang from lines of the document: the columns of the document's kind, series
// and number, the line column, and what narrows the rows further (the side letter).
struct TablaLineas {
  std::string tabla;
  const char *tipo, *serie, *numero, *linea;
  std::string extra;
};

// The references of the document's lines: those made by it (its side's table, line column
// NUM_LIN) and those made to it by documents of either side (line column NUM_LIN_REF).
std::vector<TablaLineas> TablasReferencias(const TDocumentoAlmacen& d) {
  const LadoAlmacen& otro = d.Lado.salida ? LadoAlmacen::Entrada : LadoAlmacen::Salida;
  const std::string hacia = std::string("ES_REF='") + d.Lado.letra + "'";
  return {{d.Lado.tablaReferencias, "TIPO_", "SERIE_", "NUMERO_", "NUM_LIN", ""},
          {d.Lado.tablaReferencias, "TIPO_REF", "SERIE_REF", "NUMERO_REF", "NUM_LIN_REF", hacia},
          {otro.tablaReferencias, "TIPO_REF", "SERIE_REF", "NUMERO_REF", "NUM_LIN_REF", hacia}};
}

// The line rows themselves and the rows written with each line: property values, the side's
// Intrastat rows and, on the exit side, the e-invoice extension rows.
std::vector<TablaLineas> TablasFilasLineas(const TDocumentoAlmacen& d) {
  std::vector<TablaLineas> t = {
      {d.Lado.tablaLineas, "TIPO_", "SERIE_", "NUMERO_", "NUM_LIN", ""},
      {d.Lado.tablaValores, "TIPO_", "SERIE_", "NUMERO_", "NUM_LIN", ""},
      {"INTST_DECLARACION", "TIPO_", "SERIE_", "NUMERO_", "NUM_LIN", std::string("ES='") + d.Lado.letra + "'"}};
  if (d.Lado.salida) t.push_back({"FACE_AMP_LIN_FAC", "TIPO_", "SERIE_", "NUMERO_", "NUM_LIN", ""});
  return t;
}

// Updates by `set` (deletes, when `set` is empty) the rows of `tablas` that hang from the
// document's lines and that `donde` picks. ":COL" in `set` and `donde` stands for the line
// column; `enlazar` binds their further parameters.
void PorFilasDeLineas(db::Statement& st, const TDocumentoAlmacen& d, const std::vector<TablaLineas>& tablas,
                      const std::string& set, const std::string& donde,
                      const std::function<void(db::Statement&)>& enlazar) {
  for (const TablaLineas& x : tablas) {
    auto cambiar = [&](std::string t) {
      for (std::string::size_type p; (p = t.find(":COL")) != std::string::npos;) t.replace(p, 4, x.linea);
      return t;
    };
    st.Close();
    st.ClearSql();
    // puerta-segura: a document's line rows by its key and a stated condition, inside its store after VersionAlDia
    st.AddSql(set.empty() ? "DELETE FROM " + x.tabla : "UPDATE " + x.tabla + " SET " + cambiar(set));
    st.AddSql(std::string("WHERE ") + x.tipo + "=:TIPO_ AND " + x.serie + "=:SERIE_ AND " + x.numero + "=:NUMERO_" +
              (x.extra.empty() ? std::string() : " AND " + x.extra) + " AND " + cambiar(donde));
    st.ParamByName("TIPO_").SetInteger(d.GetTipo());
    st.ParamByName("SERIE_").SetInteger(d.GetSerieCodigo());
    st.ParamByName("NUMERO_").SetInteger(d.GetNumero());
    enlazar(st);
    st.Execute();
    st.Close();
  }
}

// Moves the rows of `tablas` of each line whose number changed from the number they are stored
// under to its position `i` in the list; rows of numbers no line keeps any more go. The number a
// line's rows are under is the one it was stored with; with `sinGuardar`, a line not stored yet
// counts as under its current number when no stored line had that number (its references are
// written before the line is). When no line changed its number, only the rows past the last line
// go.
void MoverFilasLineas(db::Statement& st, const TDocumentoAlmacen& d, const std::vector<TablaLineas>& tablas,
                      bool sinGuardar) {
  const int n = static_cast<int>(d.Lineas.size());
  std::set<int> guardadas;
  for (const auto& l : d.Lineas)
    if (l->NumLinGuardada >= 0) guardadas.insert(l->NumLinGuardada);
  std::vector<std::pair<int, int>> movimientos;
  // The runs of positions whose line keeps its number, as [first, last].
  std::vector<std::pair<int, int>> quietas;
  for (int i = 0; i < n; ++i) {
    const TLineaAlmacen& l = *d.Lineas[i];
    const int antes = l.NumLinGuardada >= 0 ? l.NumLinGuardada
                      : (sinGuardar && l.NUM_LIN_ART >= 0 && !guardadas.count(l.NUM_LIN_ART)) ? l.NUM_LIN_ART
                                                                                              : -1;
    if (antes == i) {
      if (!quietas.empty() && quietas.back().second == i - 1)
        quietas.back().second = i;
      else
        quietas.emplace_back(i, i);
    } else if (antes >= 0) {
      movimientos.emplace_back(antes, i);
    }
  }
  // The delete below names each run; past a few runs, the lines of the further runs move like the
  // others, so that no statement grows with the number of lines.
  constexpr size_t kMaxTramosQuietos = 8;
  while (quietas.size() > kMaxTramosQuietos) {
    for (int j = quietas.back().first; j <= quietas.back().second; ++j) movimientos.emplace_back(j, j);
    quietas.pop_back();
  }
  if (movimientos.empty() && (quietas.empty() || (quietas.size() == 1 && quietas[0].first == 0))) {
    const int desde = quietas.empty() ? 0 : quietas[0].second + 1;
    PorFilasDeLineas(st, d, tablas, "", ":COL>=:DESDE", [desde](db::Statement& s) { s.ParamByName("DESDE").SetInteger(desde); });
    return;
  }
  for (const auto& [antes, despues] : movimientos)
    PorFilasDeLineas(st, d, tablas, ":COL=:NUEVO", ":COL=:VIEJO", [&, antes = antes, despues = despues](db::Statement& s) {
      s.ParamByName("NUEVO").SetInteger(despues + kDesplazamiento);
      s.ParamByName("VIEJO").SetInteger(antes);
    });
  // What is left below the offset, but for the lines that kept their number, belongs to lines
  // that are gone.
  std::string fuera = ":COL<:TOPE";
  for (size_t k = 0; k < quietas.size(); ++k)
    fuera += " AND :COL NOT BETWEEN :Q" + std::to_string(k) + "A AND :Q" + std::to_string(k) + "B";
  PorFilasDeLineas(st, d, tablas, "", fuera, [&](db::Statement& s) {
    s.ParamByName("TOPE").SetInteger(kDesplazamiento);
    for (size_t k = 0; k < quietas.size(); ++k) {
      s.ParamByName("Q" + std::to_string(k) + "A").SetInteger(quietas[k].first);
      s.ParamByName("Q" + std::to_string(k) + "B").SetInteger(quietas[k].second);
    }
  });
  if (!movimientos.empty())
    PorFilasDeLineas(st, d, tablas, ":COL=:COL-:TOPE", ":COL>=:TOPE",
                     [](db::Statement& s) { s.ParamByName("TOPE").SetInteger(kDesplazamiento); });
}

}  // namespace

int TDocumentoAlmacen::InsertLineas(db::Statement& st) {
  MoverFilasLineas(st, *this, TablasReferencias(*this), true);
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
  // Each stored line's rows follow it to its new number, so that what only other documents
  // write on a line (the bought quantity, the rebate) stays with that line; the rows of lines
  // that are gone go.
  MoverFilasLineas(st, *this, TablasReferencias(*this), true);
  MoverFilasLineas(st, *this, TablasFilasLineas(*this), false);
  db::Query q(st.transaction());
  for (int i = 0; i < n; ++i) {
    TLineaAlmacen& l = *Lineas[i];
    l.SetNumLinArt(i);
    l.Almacen->Assign(*Almacen);
    if (l.NumLinGuardada >= 0 && l.Exists(q))
      l.UpdateLinea(st);
    else
      l.InsertLinea(st);
  }
  return n;
}

void TDocumentoAlmacen::NumerarLineasEnlazadas(db::Transaction& tr) {
  std::vector<std::pair<TLineaAlmacen*, int>> nuevas;  // each with its place
  std::set<int> usados;
  for (size_t i = 0; i < Lineas.size(); ++i) {
    TLineaAlmacen* l = Lineas[i].get();
    if (l->LineaEnlazada && l->NumLinGuardada < 0)
      nuevas.emplace_back(l, static_cast<int>(i));
    else if (l->NUM_LIN_ART >= 0)
      usados.insert(l->NUM_LIN_ART);
    if (l->NumLinGuardada >= 0) usados.insert(l->NumLinGuardada);
  }
  if (nuevas.empty()) return;
  // The highest line number that a stored line or reference of the document uses.
  std::string sql = std::string("SELECT MAX(NUM_LIN) FROM ") + Lado.tablaLineas +
                    " WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_";
  for (const auto& t : TablasReferencias(*this))
    sql += std::string(" UNION ALL SELECT MAX(") + t.linea + ") FROM " + t.tabla + " WHERE " + t.tipo + "=:TIPO_ AND " +
           t.serie + "=:SERIE_ AND " + t.numero + "=:NUMERO_" + (t.extra.empty() ? "" : " AND " + t.extra);
  db::Query q(tr);
  q.SetSql(sql);
  q.ParamByName("TIPO_").SetInteger(GetTipo());
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("NUMERO_").SetInteger(GetNumero());
  q.Open();
  int guardado = -1;
  for (q.First(); !q.Eof(); q.Next())
    if (!q.Fields(0).IsNull()) guardado = std::max(guardado, q.Fields(0).AsInteger());
  q.Close();
  for (auto [l, numero] : nuevas) {
    if (numero <= guardado || usados.count(numero))
      numero = std::max(guardado, usados.empty() ? -1 : *usados.rbegin()) + 1;
    l->SetNumLinArt(numero);
    usados.insert(numero);
  }
}

void TDocumentoAlmacen::LineasGuardadas() {
  for (auto& l : Lineas) l->NumLinGuardada = l->NUM_LIN_ART;
  RecordarTomado();
}

void TDocumentoAlmacen::RecordarTomado() {
  TomadoGuardado.clear();
  for (auto& l : Lineas)
    if (l->NumLinGuardada >= 0) TomadoGuardado[l->NumLinGuardada] = {l->CANT_SERVIDA, l->CANT_PEDIDA};
}

std::vector<std::pair<int, int>> TDocumentoAlmacen::NumerosGuardados() const {
  std::vector<std::pair<int, int>> numeros;
  for (const auto& l : Lineas) numeros.emplace_back(l->NumLinGuardada, l->NUM_LIN_ART);
  return numeros;
}

void TDocumentoAlmacen::RestaurarNumerosGuardados(const std::vector<std::pair<int, int>>& numeros) {
  for (size_t i = 0; i < Lineas.size() && i < numeros.size(); ++i) {
    Lineas[i]->NumLinGuardada = numeros[i].first;
    Lineas[i]->SetNumLinArt(numeros[i].second);
  }
}

TSalidaAlmacen::TSalidaAlmacen()
    : TDocumentoAlmacen(LadoAlmacen::Salida), Cliente(std::make_unique<TCliente>()) {
  NombreClase = "TSalidaAlmacen";
}

TSalidaAlmacen::~TSalidaAlmacen() = default;

TSalidaAlmacen& TSalidaAlmacen::Assign(const TSalidaAlmacen& o) {
  if (&o == this) return *this;
  Cliente->Assign(*o.Cliente);
  NOMCLI = o.NOMCLI;
  AssignComun(o);
  return *this;
}

int TSalidaAlmacen::NumeroInicial() const {
  switch (Tipo) {
    case tipo_documento::Presupuesto: return Serie->SIGPRESUPUESTOVENTA;
    case tipo_documento::Pedido: return Serie->SIGPEDIDOVENTA;
    case tipo_documento::Albaran: return std::max(Serie->SIGALBARANVENTA, Serie->INIALBARANVENTA);
    case 20: return Serie->SIGPARTETRANSFERENCIA;
    case 21: return Serie->SIGPARTEINVENTARIO;
    case 22: return Serie->SIGPARTEFABRICACION;
    default: return 1;
  }
}

std::unique_ptr<TVtoAnticipo> TSalidaAlmacen::NuevoAnticipo() const {
  return std::make_unique<TVtoAnticipoCobro>();
}

std::string TSalidaAlmacen::CodigoParte() const { return std::to_string(Cliente->CLIENTE_); }

int TSalidaAlmacen::GetEstadoComprado() const {
  auto todas = [&](int v) {
    return std::all_of(Lineas.begin(), Lineas.end(), [&](auto& l) { return l->COMPRADO == v; });
  };
  int estado = 0;
  if (todas(0)) estado = 0;
  if (std::any_of(Lineas.begin(), Lineas.end(), [](auto& l) { return l->COMPRADO == 1; })) estado = 1;
  if (todas(2)) estado = 2;
  return estado;
}

int TSalidaAlmacen::CalcVencimientos(std::vector<std::unique_ptr<TVencimientoCobro>>* lista, db::Query&,
                                     double) {
  vencimientos_almacen::Reglas reglas;
  reglas.finDeFebrero = true;
  reglas.conceptoRectificativa = true;
  reglas.diaPago[0] = Cliente->DIAPAGO1;
  reglas.diaPago[1] = Cliente->DIAPAGO2;
  reglas.diaPago[2] = Cliente->DIAPAGO3;
  return vencimientos_almacen::Calcular<TVencimientoCobro>(*this, reglas, lista, [this](TVencimientoCobro& v) {
    const TCliente& cliente = Factura && Factura->Cliente ? *Factura->Cliente : *Cliente;
    v.Cliente->Assign(cliente);
    if (!Factura) return;
    v.Factura = std::make_unique<TFacturaVentaVencimiento>();
    v.Factura->Numero = Factura->Numero;
    v.Factura->Serie = Factura->Serie;
    v.Factura->EsRectificativa = Serie && Serie->RECTIFICATIVA;
    v.Factura->Cliente->Assign(cliente);
  });
}

int TSalidaAlmacen::UpdateEnviadoEmail(db::Statement& st) {
  st.Close();
  st.ClearSql();
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (e-mailed)
  st.AddSql("UPDATE SALIDAALMACEN SET ENVIADO_EMAIL=:ENVIADO_EMAIL WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ "
            "AND NUMEROSALIDA_=:NUMEROSALIDA_");
  st.ParamByName("ENVIADO_EMAIL").SetString(EnviadoEmail ? "S" : "N");
  st.ParamByName("TIPO_").SetInteger(Tipo);
  st.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  st.ParamByName("NUMEROSALIDA_").SetInteger(Numero);
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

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
    : TDocumentoAlmacen(LadoAlmacen::Entrada),
      Proveedor(std::make_unique<TProveedor>()),
      IvaImpEspecial(std::make_unique<TIva>()) {
  NombreClase = "TEntradaAlmacen";
}

TEntradaAlmacen::~TEntradaAlmacen() = default;

TEntradaAlmacen& TEntradaAlmacen::Assign(const TEntradaAlmacen& o) {
  if (&o == this) return *this;
  Proveedor->Assign(*o.Proveedor);
  NOMPROVEEDOR = o.NOMPROVEEDOR;
  AssignComun(o);
  IvaImpEspecial->Assign(*o.IvaImpEspecial);
  PORIMPESPECIAL = o.PORIMPESPECIAL;
  TOTALIMPESPECIAL = o.TOTALIMPESPECIAL;
  IMPIVAIMPESPECIAL = o.IMPIVAIMPESPECIAL;
  RECIMPESPECIAL = o.RECIMPESPECIAL;
  return *this;
}

int TEntradaAlmacen::CalcVencimientos(std::vector<std::unique_ptr<TVencimientoPago>>* lista, db::Query&,
                                      double) {
  vencimientos_almacen::Reglas reglas;
  reglas.diaPago[0] = Proveedor->DIAPAGO1;
  reglas.diaPago[1] = Proveedor->DIAPAGO2;
  reglas.diaPago[2] = Proveedor->DIAPAGO3;
  return vencimientos_almacen::Calcular<TVencimientoPago>(*this, reglas, lista, [this](TVencimientoPago& v) {
    const TProveedor& proveedor = Factura && Factura->Proveedor ? *Factura->Proveedor : *Proveedor;
    v.Proveedor->Assign(proveedor);
    if (!Factura) return;
    v.Factura = std::make_unique<TFacturaCompraVencimiento>();
    v.Factura->Numero = Factura->Numero;
    v.Factura->Serie = Factura->Serie;
    v.Factura->Fecha = Factura->Fecha;
    v.Factura->Proveedor->Assign(proveedor);
  });
}

std::unique_ptr<TVtoAnticipo> TEntradaAlmacen::NuevoAnticipo() const {
  return std::make_unique<TVtoAnticipoPago>();
}

std::string TEntradaAlmacen::CodigoParte() const { return Proveedor->PROVEEDOR_; }

int TEntradaAlmacen::NumeroInicial() const {
  switch (Tipo) {
    case tipo_documento::Presupuesto: return Serie->SIGPRESUPUESTOCOMPRA;
    case tipo_documento::Pedido: return Serie->SIGPEDIDOCOMPRA;
    case tipo_documento::Albaran: return std::max(Serie->SIGALBARANCOMPRA, Serie->INIALBARANCOMPRA);
    case 20: return Serie->SIGPARTETRANSFERENCIA;
    case 21: return Serie->SIGPARTEINVENTARIO;
    case 22: return Serie->SIGPARTEFABRICACION;
    default: return 1;
  }
}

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
  if (lado.salida && tipo == tipo_documento::Pedido)
    d = std::make_unique<TPedidoCliente>();
  else if (lado.salida && tipo == tipo_documento::Presupuesto)
    d = std::make_unique<TPresupuesto>();
  else if (lado.salida && tipo == tipo_documento::Albaran)
    d = std::make_unique<TAlbaranVenta>();
  else if (lado.salida)
    d = std::make_unique<TSalidaAlmacen>();
  else if (tipo == tipo_documento::Pedido)
    d = std::make_unique<TPedidoCompra>();
  else if (tipo == tipo_documento::Presupuesto)
    d = std::make_unique<TPropuestaCompra>();
  else if (tipo == tipo_documento::Albaran)
    d = std::make_unique<TAlbaranCompra>();
  else
    d = std::make_unique<TEntradaAlmacen>();
  d->SetTipo(tipo);
  d->SetEsPresupuesto(tipo == tipo_documento::Presupuesto);
  d->SetEsPedido(tipo == tipo_documento::Pedido);
  d->Serie->SetSerie(serie);
  d->SetNumero(numero);
  return d;
}
