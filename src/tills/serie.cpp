#include "tills/serie.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "customers/municipio.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "platform/db/lock_retry.h"
#include "platform/db/row_queue.h"

namespace {

// The report formats of the document kinds, in the order the row stores them.
#define SERIE_FORMATOS(X)                                                                       \
  X(AlbaranVenta) X(AlbaranCompra) X(FacturaVenta) X(FacturaCompra) X(ParteInventario)        \
  X(ParteSalida) X(ParteEntrada) X(PedidoProveedor) X(PedidoCliente) X(PresupuestoVenta)      \
  X(PropuestaCompra) X(ParteTransferencia) X(FormulaFabricacion) X(ParteFabricacion)          \
  X(OrdenReparacion) X(UdsClienteArticulo)

// Typed reads of one column of the current row. FieldByName throws when the column is missing,
// which is what ends a group of the load.
void Leer(db::DataSet& d, const char* col, std::string& dst) { dst = d.FieldByName(col).AsString(); }
void Leer(db::DataSet& d, const char* col, int& dst) { dst = d.FieldByName(col).AsInteger(); }
void Leer(db::DataSet& d, const char* col, bool& dst) { dst = d.FieldByName(col).AsString() == "S"; }
template <class V>
void LeerSiHay(db::DataSet& d, const char* col, V& dst) {
  if (d.FindField(col)) Leer(d, col, dst);
}

}  // namespace

const Columnas<TSerie>& TSerie::Definicion() {
  static const Columnas<TSerie> c = [] {
    Columnas<TSerie> d;
    d.Entero("SERIE_", &TSerie::SERIE_).Clave()
        .Texto("PREFIJO", &TSerie::PREFIJO)
        .Texto("SUFIJO", &TSerie::SUFIJO)
        .Texto("DESCRIPCION", &TSerie::DESCRIPCION).Descripcion()
        .Texto("NIF", &TSerie::NIF)
        .Texto("NOMBRE_FISCAL", &TSerie::NOMBRE_FISCAL)
        .Texto("NOMBRE_COMERCIAL", &TSerie::NOMBRE_COMERCIAL)
        .Texto("DIRECCION", &TSerie::DIRECCION)
        .Texto("POBLACION", &TSerie::POBLACION)
        .Texto("CPOSTAL", &TSerie::CPOSTAL)
        .Texto("TELEFONO1", &TSerie::TELEFONO1)
        .Texto("TELEFONO2", &TSerie::TELEFONO2)
        .Texto("FAX", &TSerie::FAX)
        .Texto("EMAIL", &TSerie::EMAIL)
        .Texto("WWW", &TSerie::WWW)
        .Texto("CTACON_VENTAS", &TSerie::CTACON_VENTAS)
        .Texto("CTACON_IVA_REP", &TSerie::CTACON_IVA_REP)
        .Texto("CTACON_RETENCIONES", &TSerie::CTACON_RETENCIONES)
        .Texto("CTACON_COMPRAS", &TSerie::CTACON_COMPRAS)
        .Texto("CTACON_IVA_SOP", &TSerie::CTACON_IVA_SOP)
        .Texto("CTACON_RETEN_COMPRAS", &TSerie::CTACON_RETEN_COMPRAS);
#define CONTADOR(n) d.Entero(#n, &TSerie::n).Defecto(1);
    CONTADOR(SIGUIENTETICKET) CONTADOR(SIGUIENTEFACTURA) CONTADOR(SIGFACTURACOMPRA)
    CONTADOR(SIGALBARANVENTA) CONTADOR(SIGALBARANCOMPRA) CONTADOR(SIGPEDIDOVENTA)
    CONTADOR(SIGPEDIDOCOMPRA) CONTADOR(SIGPRESUPUESTOVENTA) CONTADOR(SIGPRESUPUESTOCOMPRA)
    CONTADOR(SIGPARTEENTRADA) CONTADOR(SIGPARTESALIDA) CONTADOR(SIGPARTETRANSFERENCIA)
    CONTADOR(SIGPARTEINVENTARIO) CONTADOR(SIGPARTEFABRICACION) CONTADOR(INIFACTURAVENTA)
    CONTADOR(INIFACTURACOMPRA) CONTADOR(INIALBARANVENTA) CONTADOR(INIALBARANCOMPRA)
    CONTADOR(INIPEDIDOCLI) CONTADOR(INIPEDIDOCOM) CONTADOR(INIOFERTACLI) CONTADOR(INIOFERTACOM)
    d.Texto("REG_MERCANTIL", &TSerie::REG_MERCANTIL);
    CONTADOR(SIGORDENREPARACION) CONTADOR(SIGNUMCOMANDA)
#define X(k) d.Texto("Fmt" #k, &TSerie::Fmt##k);
    SERIE_FORMATOS(X)
#undef X
#define X(k) d.Texto("PrinterFmt" #k, &TSerie::PrinterFmt##k);
    SERIE_FORMATOS(X)
#undef X
    d.Flag("RECTIFICATIVA", &TSerie::RECTIFICATIVA)
        .Flag("RETENCIONES", &TSerie::RETENCIONES)
        .Flag("TASAS", &TSerie::TASAS)
        .Flag("IMPESPECIALES", &TSerie::IMPESPECIALES)
        .Texto("EAN13", &TSerie::EAN13)
        .Texto("PrinterFmtRecibo", &TSerie::PrinterFmtRecibo)
        .Texto("PrinterFmtPagare", &TSerie::PrinterFmtPagare)
        .Texto("FmtRecibo", &TSerie::FmtRecibo)
        .Texto("FmtPagare", &TSerie::FmtPagare)
        .Flag("ERPMOBILE", &TSerie::ERPMOBILE)
        .Texto("IDDISPOSITIVO", &TSerie::IDDISPOSITIVO)
        .Flag("RetSobreTotal", &TSerie::RetSobreTotal)
        .Texto("TEXTORGPD", &TSerie::TEXTORGPD)
        .Texto("ROPO", &TSerie::ROPO)
        .Flag("CONRECARGO", &TSerie::CONRECARGO);
    CONTADOR(SIGRESERVAHOTEL) CONTADOR(INIRESERVAHOTEL)
    d.Texto("FmtReservaHotel", &TSerie::FmtReservaHotel)
        .Texto("FmtCartaBienvenida", &TSerie::FmtCartaBienvenida)
        .Texto("PrinterFmtReservaHotel", &TSerie::PrinterFmtReservaHotel)
        .Texto("PrinterFmtCartaBienvenida", &TSerie::PrinterFmtCartaBienvenida);
    // Through the embedded objects: their codes, NULL when none.
    d.Relacion("PROVINCIA_", &TSerie::Provincia, &TProvincia::PROVINCIA_)
        .Relacion("PAIS_", &TSerie::Pais, &TPais::PAIS_)
        .Relacion("MUNICIPIO_", &TSerie::Municipio, &TMunicipio::MUNICIPIO_)
        // Bound by Enlazar: the province's name, the municipality's name with its code only, and
        // the cash-accounting scheme, a single character.
        .Propia("PROVINCIA")
        .Propia("MUNICIPIO")
        .Propia("CRITERIOCAJA");
    // Kept out of INSERT and UPDATE: only SetSigMovimientoCaja writes it.
    d.Entero("SIGMOVIMIENTOCAJA", &TSerie::SIGMOVIMIENTOCAJA).Defecto(1).SoloLectura();
#undef CONTADOR
    return d;
  }();
  return c;
}

TSerie::TSerie() : Municipio(std::make_unique<TMunicipio>()) {
  Tabla = "SERIE";
  CamposClave = "SERIE_";
  CodigoSecuencial = true;
  NombreEntidad = "Serie";
  CodigoEntidad = "SERIE";
  Inicializar();
}

TSerie::~TSerie() = default;

void TSerie::Clear() {
  TObjetoTabla<TSerie>::Clear();
  PROVINCIA.clear();
  CRITERIOCAJA = 'N';
}

void TSerie::LoadFromDataSet(db::DataSet& d) {
  Leer(d, "SERIE_", SERIE_);
  LeerSiHay(d, "PREFIJO", PREFIJO);
  LeerSiHay(d, "SUFIJO", SUFIJO);
  Leer(d, "RECTIFICATIVA", RECTIFICATIVA);
  Leer(d, "DESCRIPCION", DESCRIPCION);
  Leer(d, "NIF", NIF);
  Leer(d, "NOMBRE_FISCAL", NOMBRE_FISCAL);
  Leer(d, "NOMBRE_COMERCIAL", NOMBRE_COMERCIAL);
  Leer(d, "DIRECCION", DIRECCION);
  Leer(d, "POBLACION", POBLACION);
  Leer(d, "PROVINCIA", PROVINCIA);
  // The province's name is what a later Update writes back to PROVINCIA; taking it from the row
  // keeps a load followed by an update from emptying the stored province.
  Provincia.SetNombre(PROVINCIA);
  Leer(d, "CPOSTAL", CPOSTAL);
  Leer(d, "TELEFONO1", TELEFONO1);
  Leer(d, "TELEFONO2", TELEFONO2);
  Leer(d, "FAX", FAX);
  Leer(d, "EMAIL", EMAIL);
  Leer(d, "WWW", WWW);
  Leer(d, "CTACON_VENTAS", CTACON_VENTAS);
  Leer(d, "CTACON_IVA_REP", CTACON_IVA_REP);
  Leer(d, "CTACON_RETENCIONES", CTACON_RETENCIONES);
  Leer(d, "SIGUIENTETICKET", SIGUIENTETICKET);
  Leer(d, "SIGUIENTEFACTURA", SIGUIENTEFACTURA);

  // Columns that older databases may lack: the first missing one ends the group and the fields
  // after it keep their values.
  try {
    Leer(d, "CTACON_COMPRAS", CTACON_COMPRAS);
    Leer(d, "CTACON_IVA_SOP", CTACON_IVA_SOP);
    Leer(d, "CTACON_RETEN_COMPRAS", CTACON_RETEN_COMPRAS);
    Leer(d, "SIGFACTURACOMPRA", SIGFACTURACOMPRA);
    Leer(d, "SIGALBARANVENTA", SIGALBARANVENTA);
    Leer(d, "SIGALBARANCOMPRA", SIGALBARANCOMPRA);
    Leer(d, "SIGPEDIDOVENTA", SIGPEDIDOVENTA);
    Leer(d, "SIGPEDIDOCOMPRA", SIGPEDIDOCOMPRA);
    Leer(d, "SIGPRESUPUESTOVENTA", SIGPRESUPUESTOVENTA);
    Leer(d, "SIGPRESUPUESTOCOMPRA", SIGPRESUPUESTOCOMPRA);
    Leer(d, "SIGPARTEENTRADA", SIGPARTEENTRADA);
    Leer(d, "SIGPARTESALIDA", SIGPARTESALIDA);
    Leer(d, "SIGPARTETRANSFERENCIA", SIGPARTETRANSFERENCIA);
    Leer(d, "SIGPARTEINVENTARIO", SIGPARTEINVENTARIO);
    Leer(d, "SIGPARTEFABRICACION", SIGPARTEFABRICACION);
    Leer(d, "SIGORDENREPARACION", SIGORDENREPARACION);
    Leer(d, "SIGNUMCOMANDA", SIGNUMCOMANDA);
    Leer(d, "INIFACTURAVENTA", INIFACTURAVENTA);
    Leer(d, "INIFACTURACOMPRA", INIFACTURACOMPRA);
    Leer(d, "INIALBARANVENTA", INIALBARANVENTA);
    Leer(d, "INIALBARANCOMPRA", INIALBARANCOMPRA);
    Leer(d, "INIPEDIDOCLI", INIPEDIDOCLI);
    Leer(d, "INIPEDIDOCOM", INIPEDIDOCOM);
    Leer(d, "REG_MERCANTIL", REG_MERCANTIL);
    Leer(d, "SIGMOVIMIENTOCAJA", SIGMOVIMIENTOCAJA);
    Leer(d, "RETENCIONES", RETENCIONES);
    Leer(d, "RetSobreTotal", RetSobreTotal);
    Leer(d, "TASAS", TASAS);
    Leer(d, "IMPESPECIALES", IMPESPECIALES);
    Leer(d, "EAN13", EAN13);
    Provincia.SetCodigo(d.FieldByName("PROVINCIA_").AsInteger());
    Leer(d, "PROVINCIA", PROVINCIA);
    Provincia.SetCodigo(d.FieldByName("PROVINCIA_").AsInteger());
    Provincia.GetPais().SetCodigo(d.FieldByName("PAIS_").AsInteger());
    Pais.SetCodigo(d.FieldByName("PAIS_").AsInteger());
    if (d.FindField("MUNICIPIO_")) Municipio->SetCodigo(d.FieldByName("MUNICIPIO_").AsInteger());
    if (d.FindField("MUNICIPIO")) Municipio->SetNombre(d.FieldByName("MUNICIPIO").AsString());
    Leer(d, "ERPMOBILE", ERPMOBILE);
    Leer(d, "IDDISPOSITIVO", IDDISPOSITIVO);
    Leer(d, "SIGRESERVAHOTEL", SIGRESERVAHOTEL);
    Leer(d, "INIRESERVAHOTEL", INIRESERVAHOTEL);
  } catch (const std::exception&) {
  }

  try {
#define X(k) Leer(d, "Fmt" #k, Fmt##k);
    SERIE_FORMATOS(X)
#undef X
#define X(k) Leer(d, "PrinterFmt" #k, PrinterFmt##k);
    SERIE_FORMATOS(X)
#undef X
    Leer(d, "FmtRecibo", FmtRecibo);
    Leer(d, "FmtPagare", FmtPagare);
    Leer(d, "PrinterFmtRecibo", PrinterFmtRecibo);
    Leer(d, "PrinterFmtPagare", PrinterFmtPagare);
    LeerSiHay(d, "FmtReservaHotel", FmtReservaHotel);
    LeerSiHay(d, "FmtCartaBienvenida", FmtCartaBienvenida);
    LeerSiHay(d, "PrinterFmtReservaHotel", PrinterFmtReservaHotel);
    LeerSiHay(d, "PrinterFmtCartaBienvenida", PrinterFmtCartaBienvenida);
  } catch (const std::exception&) {
  }

  LeerSiHay(d, "TEXTORGPD", TEXTORGPD);
  LeerSiHay(d, "ROPO", ROPO);
  LeerSiHay(d, "CONRECARGO", CONRECARGO);
  // Read so that a load followed by an update keeps the stored values.
  LeerSiHay(d, "INIOFERTACLI", INIOFERTACLI);
  LeerSiHay(d, "INIOFERTACOM", INIOFERTACOM);

  const std::string criterio = d.FieldByName("CRITERIOCAJA").AsString();
  CRITERIOCAJA = criterio.empty() ? '\0' : criterio[0];
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

void TSerie::Enlazar(db::Statement& s) {
  Definicion().Enlazar(*this, s);
  s.ParamByName("PROVINCIA").SetString(Provincia.GetNombre());
  if (Municipio->GetCodigo() >= 1) s.ParamByName("MUNICIPIO").SetString(Municipio->GetNombre());
  // No scheme at all is stored as NULL, which reads back as no scheme.
  if (CRITERIOCAJA != '\0') s.ParamByName("CRITERIOCAJA").SetString(std::string(1, CRITERIOCAJA));
}

int TSerie::Insert(db::Statement& statement) { return Escribir(statement, true); }
int TSerie::Update(db::Statement& statement) { return Escribir(statement, false); }

// The notices name the series' documents, so their text is the class's own rather than the
// base's.
int TSerie::Escribir(db::Statement& statement, bool nueva) {
  try {
    statement.Close();
    statement.SetSql(nueva ? Definicion().SqlInsert(Tabla) : Definicion().SqlUpdate(Tabla));
    Nuevo = nueva;
    Modificado = false;
    Enlazar(statement);
    statement.ExecQuery();
    const int rows = statement.RowsAffected();
    statement.Close();
    Nuevo = Modificado = false;
    Cargado = !nueva;
    return rows;
  } catch (const std::exception& e) {
    notifier().Message(Notifier::Kind::Error, "Error",
                       std::string(nueva ? "Save" : "Update") + " - Series de facturación: \n\n" + e.what());
    return 0;
  }
}

int TSerie::Select(db::Query& query) {
  const int count = TObjetoTabla<TSerie>::Select(query);
  if (count > 0) Pais.Select(query);
  return count;
}

TSerie& TSerie::Assign(const TSerie& other) {
  const int sigMovimiento = SIGMOVIMIENTOCAJA;
  const std::string fmtUds = FmtUdsClienteArticulo, printerUds = PrinterFmtUdsClienteArticulo;
  Definicion().Copiar(*this, other);
  SIGMOVIMIENTOCAJA = sigMovimiento;
  FmtUdsClienteArticulo = fmtUds;
  PrinterFmtUdsClienteArticulo = printerUds;
  PROVINCIA = other.PROVINCIA;
  CRITERIOCAJA = other.CRITERIOCAJA;
  return *this;
}

// ---- counters -------------------------------------------------------------------------------

int TSerie::LeerContador(db::Query& query, const char* columna) {
  query.Close();
  query.SetSql(std::string("SELECT ") + columna + " FROM SERIE WHERE serie_ = :serie_");
  query.ParamByName("serie_").SetString(std::to_string(SERIE_));
  if (!query.Prepared()) query.Prepare();
  query.Open();
  int valor = 0;
  if (query.RecordCount() > 0) {
    query.First();
    valor = query.FieldByName(columna).AsInteger();
  }
  query.Close();
  return valor;
}

// Every device of a restaurant numbers in the same few series: the calls of this service that
// are about to write a series row queue for it in arrival order (db::QueueForRow), so that each
// meets the row once its predecessor has committed instead of all of them retrying at once. The
// queue is orderly, so a busy service's turn is waited for as long as the queue's own wait; a
// row held by another process is then waited for as `espera` says.
void TSerie::EsperarTurno(db::Transaction& transaction, int serie, std::chrono::milliseconds espera) {
  db::QueueForRow(transaction, "SERIE " + std::to_string(serie), std::max(espera, db::kRowQueueWait));
}

int TSerie::Incrementar(db::Statement& statement, const char* columna,
                        std::chrono::milliseconds espera) {
  EsperarTurno(statement.transaction(), SERIE_, espera);
  statement.Close();
  statement.SetSql(std::string("UPDATE SERIE SET ") + columna + " = " + columna +
                   "+1 WHERE SERIE_ = :SERIE_");
  statement.ParamByName("SERIE_").SetInteger(SERIE_);
  db::RetryIfLocked(statement.transaction(), [&] { statement.ExecQuery(); }, espera);
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

void TSerie::Bloquear(db::Statement& statement, int serie) {
  EsperarTurno(statement.transaction(), serie, db::kLockWait);
  statement.Close();
  statement.SetSql("UPDATE SERIE SET SERIE_ = SERIE_ WHERE SERIE_ = :SERIE_");
  statement.ParamByName("SERIE_").SetInteger(serie);
  db::RetryIfLocked(statement.transaction(), [&] { statement.ExecQuery(); });
  statement.Close();
}

int TSerie::Poner(db::Statement& statement, const char* columna, int valor, int& campo) {
  EsperarTurno(statement.transaction(), SERIE_, EsperaBloqueo);
  statement.Close();
  statement.SetSql(std::string("UPDATE SERIE SET ") + columna + " = :" + columna +
                   " WHERE SERIE_ = :SERIE_");
  statement.ParamByName("SERIE_").SetInteger(SERIE_);
  statement.ParamByName(columna).SetInteger(valor);
  db::RetryIfLocked(statement.transaction(), [&] { statement.ExecQuery(); }, EsperaBloqueo);
  const int rows = statement.RowsAffected();
  statement.Close();
  if (rows > 0) campo = valor;
  return rows;
}

int TSerie::GetSiguienteTicket(db::Query& q) { return LeerContador(q, "SIGUIENTETICKET"); }
int TSerie::GetSiguienteFactura(db::Query& q) { return LeerContador(q, "SIGUIENTEFACTURA"); }
int TSerie::GetSigNumComanda(db::Query& q) { return LeerContador(q, "SIGNUMCOMANDA"); }
int TSerie::IncSiguienteTicket(db::Statement& s) {
  return Incrementar(s, "SIGUIENTETICKET", EsperaBloqueo);
}
int TSerie::IncSiguienteFactura(db::Statement& s) {
  return Incrementar(s, "SIGUIENTEFACTURA", EsperaBloqueo);
}
int TSerie::IncSigNumComanda(db::Statement& s) {
  return Incrementar(s, "SIGNUMCOMANDA", EsperaBloqueo);
}

int TSerie::SetSiguienteFactura(db::Statement& s, int v) {
  return Poner(s, "SIGUIENTEFACTURA", v, SIGUIENTEFACTURA);
}
int TSerie::SetSigFacturaCompra(db::Statement& s, int v) {
  return Poner(s, "SIGFACTURACOMPRA", v, SIGFACTURACOMPRA);
}
int TSerie::SetSigAlbaranVenta(db::Statement& s, int v) {
  return Poner(s, "SIGALBARANVENTA", v, SIGALBARANVENTA);
}
int TSerie::SetSigAlbaranCompra(db::Statement& s, int v) {
  return Poner(s, "SIGALBARANCOMPRA", v, SIGALBARANCOMPRA);
}
int TSerie::SetSigPedidoCompra(db::Statement& s, int v) {
  return Poner(s, "SIGPEDIDOCOMPRA", v, SIGPEDIDOCOMPRA);
}
int TSerie::SetSigMovimientoCaja(db::Statement& s, int v) {
  return Poner(s, "SIGMOVIMIENTOCAJA", v, SIGMOVIMIENTOCAJA);
}
int TSerie::SetSigPedidoVenta(db::Statement& s, int v) {
  return Poner(s, "SIGPEDIDOVENTA", v, SIGPEDIDOVENTA);
}
int TSerie::SetSigPresupuestoVenta(db::Statement& s, int v) {
  return Poner(s, "SIGPRESUPUESTOVENTA", v, SIGPRESUPUESTOVENTA);
}
int TSerie::SetSigPresupuestoCompra(db::Statement& s, int v) {
  return Poner(s, "SIGPRESUPUESTOCOMPRA", v, SIGPRESUPUESTOCOMPRA);
}

int TSerie::TomarNumero(Contador contador, db::Statement& statement, db::Query& query,
                        std::chrono::milliseconds espera) {
  db::Transaction& tr = statement.transaction();
  // The read-back must see this increment and nobody else's: one transaction for both.
  if (&query.transaction() != &tr)
    throw std::logic_error("TSerie::TomarNumero: statement and query in different transactions");
  tr.EnsureStarted();
  const char* columna = contador == Contador::Ticket    ? "SIGUIENTETICKET"
                        : contador == Contador::Factura ? "SIGUIENTEFACTURA"
                                                        : "SIGNUMCOMANDA";
  const int filas = Incrementar(statement, columna, espera);
  if (filas == 0)
    throw db::Error("La serie " + std::to_string(SERIE_) + " no existe: no se puede numerar");
  const int leido = LeerContador(query, columna);
  return leido - 1;
}
