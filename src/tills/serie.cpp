#include "tills/serie.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "customers/municipio.h"
#include "platform/db/error.h"
#include "platform/db/fila_de_copia.h"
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

}  // namespace

// Declared in the order the row is read: the columns of older databases come in two groups that
// are read up to their first missing column.
const Columnas<TSerie>& TSerie::Definicion() {
  static const Columnas<TSerie> c = [] {
    Columnas<TSerie> d;
#define CONTADOR(n) d.Entero(#n, &TSerie::n).Defecto(1);
    d.Entero("SERIE_", &TSerie::SERIE_).Clave()
        .Texto("PREFIJO", &TSerie::PREFIJO).Opcional()
        .Texto("SUFIJO", &TSerie::SUFIJO).Opcional()
        .Flag("RECTIFICATIVA", &TSerie::RECTIFICATIVA)
        .Texto("DESCRIPCION", &TSerie::DESCRIPCION).Descripcion()
        .Texto("NIF", &TSerie::NIF)
        .Texto("NOMBRE_FISCAL", &TSerie::NOMBRE_FISCAL)
        .Texto("NOMBRE_COMERCIAL", &TSerie::NOMBRE_COMERCIAL)
        .Texto("DIRECCION", &TSerie::DIRECCION)
        .Texto("POBLACION", &TSerie::POBLACION)
        // Written from the embedded province's name (Enlazar). Its name is taken from the row so
        // that a load followed by an update does not empty the stored province.
        .Texto("PROVINCIA", &TSerie::PROVINCIA)
        .AlLeer([](TSerie& s) { s.Provincia.SetNombre(s.PROVINCIA); })
        .Texto("CPOSTAL", &TSerie::CPOSTAL)
        .Texto("TELEFONO1", &TSerie::TELEFONO1)
        .Texto("TELEFONO2", &TSerie::TELEFONO2)
        .Texto("FAX", &TSerie::FAX)
        .Texto("EMAIL", &TSerie::EMAIL)
        .Texto("WWW", &TSerie::WWW)
        .Texto("CTACON_VENTAS", &TSerie::CTACON_VENTAS)
        .Texto("CTACON_IVA_REP", &TSerie::CTACON_IVA_REP)
        .Texto("CTACON_RETENCIONES", &TSerie::CTACON_RETENCIONES);
    CONTADOR(SIGUIENTETICKET) CONTADOR(SIGUIENTEFACTURA)

    d.GrupoEscalonado()
        .Texto("CTACON_COMPRAS", &TSerie::CTACON_COMPRAS)
        .Texto("CTACON_IVA_SOP", &TSerie::CTACON_IVA_SOP)
        .Texto("CTACON_RETEN_COMPRAS", &TSerie::CTACON_RETEN_COMPRAS);
    CONTADOR(SIGFACTURACOMPRA) CONTADOR(SIGALBARANVENTA) CONTADOR(SIGALBARANCOMPRA)
    CONTADOR(SIGPEDIDOVENTA) CONTADOR(SIGPEDIDOCOMPRA) CONTADOR(SIGPRESUPUESTOVENTA)
    CONTADOR(SIGPRESUPUESTOCOMPRA) CONTADOR(SIGPARTEENTRADA) CONTADOR(SIGPARTESALIDA)
    CONTADOR(SIGPARTETRANSFERENCIA) CONTADOR(SIGPARTEINVENTARIO) CONTADOR(SIGPARTEFABRICACION)
    CONTADOR(SIGORDENREPARACION) CONTADOR(SIGNUMCOMANDA) CONTADOR(INIFACTURAVENTA)
    CONTADOR(INIFACTURACOMPRA) CONTADOR(INIALBARANVENTA) CONTADOR(INIALBARANCOMPRA)
    CONTADOR(INIPEDIDOCLI) CONTADOR(INIPEDIDOCOM)
    d.Texto("REG_MERCANTIL", &TSerie::REG_MERCANTIL)
        // Kept out of INSERT and UPDATE: only SetSigMovimientoCaja writes it.
        .Entero("SIGMOVIMIENTOCAJA", &TSerie::SIGMOVIMIENTOCAJA).Defecto(1).SoloLectura()
        .Flag("RETENCIONES", &TSerie::RETENCIONES)
        .Flag("RetSobreTotal", &TSerie::RetSobreTotal)
        .Flag("TASAS", &TSerie::TASAS)
        .Flag("IMPESPECIALES", &TSerie::IMPESPECIALES)
        .Texto("EAN13", &TSerie::EAN13)
        // Through the embedded objects: their codes, NULL when none.
        .Relacion("PROVINCIA_", &TSerie::Provincia, &TProvincia::PROVINCIA_)
        .Relacion("PAIS_", &TSerie::Pais, &TPais::PAIS_)
        .AlLeer([](TSerie& s) { s.Provincia.GetPais().SetCodigo(s.Pais.PAIS_); })
        .Relacion("MUNICIPIO_", &TSerie::Municipio, &TMunicipio::MUNICIPIO_).Opcional()
        // The municipality's name, stored only with its code (Enlazar).
        .Unida("MUNICIPIO", &TSerie::Municipio, &TMunicipio::MUNICIPIO).Escrita()
        .Flag("ERPMOBILE", &TSerie::ERPMOBILE)
        .Texto("IDDISPOSITIVO", &TSerie::IDDISPOSITIVO);
    CONTADOR(SIGRESERVAHOTEL) CONTADOR(INIRESERVAHOTEL)
    d.FinGrupo();

    d.GrupoEscalonado();
#define X(k) d.Texto("Fmt" #k, &TSerie::Fmt##k);
    SERIE_FORMATOS(X)
#undef X
#define X(k) d.Texto("PrinterFmt" #k, &TSerie::PrinterFmt##k);
    SERIE_FORMATOS(X)
#undef X
    d.Texto("FmtRecibo", &TSerie::FmtRecibo)
        .Texto("FmtPagare", &TSerie::FmtPagare)
        .Texto("PrinterFmtRecibo", &TSerie::PrinterFmtRecibo)
        .Texto("PrinterFmtPagare", &TSerie::PrinterFmtPagare)
        .Texto("FmtReservaHotel", &TSerie::FmtReservaHotel).Opcional()
        .Texto("FmtCartaBienvenida", &TSerie::FmtCartaBienvenida).Opcional()
        .Texto("PrinterFmtReservaHotel", &TSerie::PrinterFmtReservaHotel).Opcional()
        .Texto("PrinterFmtCartaBienvenida", &TSerie::PrinterFmtCartaBienvenida).Opcional()
        .FinGrupo();

    d.Texto("TEXTORGPD", &TSerie::TEXTORGPD).Opcional()
        .Texto("ROPO", &TSerie::ROPO).Opcional()
        .Flag("CONRECARGO", &TSerie::CONRECARGO).Opcional();
    // Read when present, so that a load followed by an update keeps the stored values.
    CONTADOR(INIOFERTACLI) d.Opcional();
    CONTADOR(INIOFERTACOM) d.Opcional();
    // The cash-accounting scheme, one character; none at all is stored as NULL.
    d.Letra("CRITERIOCAJA", &TSerie::CRITERIOCAJA, Nulo::Vacio).Defecto("N");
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

void TSerie::Enlazar(db::Statement& s) {
  Definicion().Enlazar(*this, s);
  s.ParamByName("PROVINCIA").SetString(Provincia.GetNombre());
  if (Municipio->GetCodigo() < 1) s.ParamByName("MUNICIPIO").SetNull();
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

namespace {

// The name of the row of series `serie` in this service's row queues.
std::string FilaSerie(int serie) { return "SERIE " + std::to_string(serie); }

}  // namespace

void TSerie::LlegarAlTurno(db::Transaction& transaction, int serie) {
  db::ComeToHeadOfRow(transaction, FilaSerie(serie));
}

// Every device of a restaurant numbers in the same few series: the calls of this service that
// are about to write a series row queue for it in arrival order (db::QueueForRow), so that each
// meets the row once its predecessor has committed instead of all of them retrying at once. The
// queue is orderly, so a busy service's turn is waited for as long as the queue's own wait; a
// row held by another process is then waited for as `espera` says.
void TSerie::EsperarTurno(db::Transaction& transaction, int serie, std::chrono::milliseconds espera) {
  db::QueueForRow(transaction, FilaSerie(serie), std::max(espera, db::kRowQueueWait));
}

namespace {

// Whether the series of :SERIE_ is there. Its counters number every document of every till: an
// increment, a counter set or a lock of the row that changed nothing while the series is there ran
// while another connection was writing the row, and runs again (db::ExecuteOnExistingRow), so
// that no number is handed out twice and no lock is missed.
constexpr const char* kExisteSerie = "SELECT 1 FROM SERIE WHERE SERIE_ = :SERIE_";

}  // namespace

int TSerie::Incrementar(db::Statement& statement, const char* columna,
                        std::chrono::milliseconds espera) {
  EsperarTurno(statement.transaction(), SERIE_, espera);
  statement.Close();
  // A NULL counter was never advanced: it stands for 1, the first number.
  statement.SetSql(std::string("UPDATE SERIE SET ") + columna + " = COALESCE(" + columna +
                   ", 1)+1 WHERE SERIE_ = :SERIE_");
  statement.ParamByName("SERIE_").SetInteger(SERIE_);
  const int rows = db::ExecuteOnExistingRow(statement, kExisteSerie, espera);
  statement.Close();
  return rows;
}

void TSerie::Bloquear(db::Statement& statement, int serie) {
  EsperarTurno(statement.transaction(), serie, db::kLockWait);
  statement.Close();
  db::Retener(statement.transaction(), {"SERIE", {{"SERIE_", Variant(serie)}}});
}

int TSerie::Poner(db::Statement& statement, const char* columna, int valor, int& campo) {
  EsperarTurno(statement.transaction(), SERIE_, EsperaBloqueo);
  statement.Close();
  // puerta-segura: a series counter set by the numbering of a new document, after its turn on the row (EsperarTurno)
  statement.SetSql(std::string("UPDATE SERIE SET ") + columna + " = :" + columna +
                   " WHERE SERIE_ = :SERIE_");
  statement.ParamByName("SERIE_").SetInteger(SERIE_);
  statement.ParamByName(columna).SetInteger(valor);
  const int rows = db::ExecuteOnExistingRow(statement, kExisteSerie, EsperaBloqueo);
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
