#include "portfolio/vencimiento_tpv.h"

#include <stdexcept>

#include "customers/cliente.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"

TDocumentoVencimientoTPV::TDocumentoVencimientoTPV() : Cliente(std::make_unique<TCliente>()) {}

TDocumentoVencimientoTPV::~TDocumentoVencimientoTPV() = default;

TDocumentoVencimientoTPV& TDocumentoVencimientoTPV::Assign(const TDocumentoVencimientoTPV& other) {
  Numero = other.Numero;
  Caja = other.Caja;
  Serie = other.Serie;
  Cliente->Assign(*other.Cliente);
  return *this;
}

TVencimientoTPV::TVencimientoTPV() : Cliente(std::make_unique<TCliente>()) {}

TVencimientoTPV::~TVencimientoTPV() = default;

std::string TVencimientoTPV::ConceptoDocumento(bool facturaTPV, int caja, int serie, int numero) {
  return std::string(facturaTPV ? "Vto. Fac TPV: " : "Vto. Ticket: ") +
         ZeroFillCode(std::to_string(caja), 3) + "/" + ZeroFillCode(std::to_string(serie), 4) + "/" +
         ZeroFillCode(std::to_string(numero), 7);
}

bool TVencimientoTPV::LoadFromDataSet(db::DataSet& data) {
  LeerImporte(data);
  LeerCid(data);
  RecordarCargado(data);
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return true;
}

int TVencimientoTPV::Insert(db::Statement& statement) {
  TVencimiento::Insert(statement);
  statement.Close();
  statement.ClearSql();
  const TDocumentoVencimientoTPV* doc = nullptr;
  if (FacturaTPV) {
    doc = FacturaTPV.get();
    statement.AddSql(
        "INSERT INTO VENCIMIENTOTPV (CLIENTE_, SERIE_, CAJA_, FACTURA_, NUMERO,VENCIMIENTO_,COBRADO) "
        "VALUES (:CLIENTE_,:SERIE_,:CAJA_,:FACTURA_,:NUMERO,:VENCIMIENTO_,:COBRADO)");
  } else if (Ticket) {
    doc = Ticket.get();
    statement.AddSql(
        "INSERT INTO VENCIMIENTOTPV (CLIENTE_, SERIE_, CAJA_, TICKET_, NUMERO,VENCIMIENTO_,COBRADO) "
        "VALUES (:CLIENTE_,:SERIE_,:CAJA_,:TICKET_,:NUMERO,:VENCIMIENTO_,:COBRADO)");
  }
  if (doc) {
    statement.ParamByName("CLIENTE_").SetInteger(doc->Cliente->CLIENTE_);
    statement.ParamByName("SERIE_") = NuloSiNoPositivo(doc->Serie);
    statement.ParamByName("CAJA_") = NuloSiNoPositivo(doc->Caja);
    statement.ParamByName(FacturaTPV ? "FACTURA_" : "TICKET_") = NuloSiNoPositivo(doc->Numero);
    statement.ParamByName("NUMERO").SetInteger(NUMERO);
    statement.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
    statement.ParamByName("COBRADO").SetString(std::string(1, COBRADO));
  }
  return EjecutarInsert(statement);
}

int TVencimientoTPV::Select(db::Query& query) {
  static constexpr const char* kColumnas =
      "SELECT VENCIMIENTO_, VTO.FECHA, VTO.CONCEPTO, VTO.IMPORTE, VTO.ESTADO, VTO.REMESADO, "
      "VTO.TIPOPAGO, VTO.REMESA_, VTO.CAJA_, VTO.SERIE_, VTO.FACTURA_, VTO.TICKET_, "
      "CAST(F.FECHACIERRE AS DATE) AS FECHAFACTURA, VTO.NUMERO, VTO.TERCERO_, VTO.NOMTERCERO, "
      "VTO.CONTABILIZADO, VTO.COBRO_PAGO, VTO.CTACONTABLE, VTO.REFERENCIA, VTO.DEVUELTO, VTO.CID";
  query.Close();
  query.ClearSql();
  query.AddSql(kColumnas);
  query.AddSql(
      "FROM VIEW_VENCIMIENTOS VTO LEFT OUTER JOIN FACTURA F ON VTO.CAJA_=F.CAJA_ AND "
      "VTO.SERIE_=F.SERIE_ AND VTO.FACTURA_=F.FACTURA_");
  query.AddSql("WHERE VTO.VENCIMIENTO_=:VENCIMIENTO_");
  query.AddSql("UNION ALL ");
  query.AddSql(kColumnas);
  query.AddSql(
      "FROM VIEW_VENCIMIENTOS VTO LEFT OUTER JOIN TICKET F ON VTO.CAJA_=F.CAJA_ AND "
      "VTO.SERIE_=F.SERIE_ AND VTO.TICKET_=F.TICKET_");
  query.AddSql("WHERE VTO.VENCIMIENTO_=:VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  CargarVersion(query.transaction());
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    // Each half of the union gives the row, but only the half joined with the due date's own
    // document finds its closing date.
    TDateTime cierre;
    for (query.First(); !query.Eof(); query.Next())
      if (db::Field& f = query.FieldByName("FECHAFACTURA"); !f.IsNull()) cierre = f.AsDateTime();
    query.First();
    LoadFromDataSet(query);
    const std::string cobro = query.FieldByName("COBRO_PAGO").AsString();
    COBRADO = cobro.empty() ? '\0' : cobro[0];
    const int tercero = query.FieldByName("TERCERO_").AsInteger();
    const std::string nombre = query.FieldByName("NOMTERCERO").AsString();
    const std::string cuenta = query.FieldByName("CTACONTABLE").AsString();
    auto documento = [&]() {
      auto d = std::make_unique<TDocumentoVencimientoTPV>();
      d->FechaCierre = cierre;
      d->Serie = query.FieldByName("SERIE_").AsInteger();
      d->Caja = query.FieldByName("CAJA_").AsInteger();
      d->Cliente->SetCodigo(tercero);
      d->Cliente->SetNombre(nombre);
      d->Cliente->SetCtaContable(cuenta);
      return d;
    };
    if (db::Field& f = query.FieldByName("FACTURA_"); !f.IsNull()) {
      FacturaTPV = documento();
      FacturaTPV->Numero = f.AsInteger();
      PoseeDocumento = true;
    }
    if (db::Field& f = query.FieldByName("TICKET_"); !f.IsNull()) {
      Ticket = documento();
      Ticket->Numero = f.AsInteger();
      PoseeTicket = true;
    }
    Cliente->SetCodigo(tercero);
    Cliente->SetNombre(nombre);
    Cliente->SetCtaContable(cuenta);
    Nuevo = false;
    Modificado = false;
  }
  query.Close();
  return count;
}

int TVencimientoTPV::GetNextNumero(db::Query& query) {
  if (!FacturaTPV) throw std::logic_error("Sólo un vencimiento de factura TPV se numera");
  query.Close();
  query.SetSql(
      "SELECT numero FROM vencimientotpv WHERE caja_=:caja_ and serie_=:serie_ AND "
      "factura_=:factura_ ORDER BY numero ASC;");
  query.ParamByName("caja_").SetInteger(FacturaTPV->Caja);
  query.ParamByName("serie_").SetInteger(FacturaTPV->Serie);
  query.ParamByName("factura_").SetInteger(FacturaTPV->Numero);
  return PrimerNumeroLibre(query);
}

std::unique_ptr<TMovimientoCartera> TVencimientoTPV::NewMovimientoInicial() {
  return MovimientoInicial(true);
}

double TVencimientoTPV::GetSaldo(db::Query& query) { return SaldoMovimientos(query, true); }

int TVencimientoTPV::DeleteMovimientos(db::Statement& statement) {
  // puerta-segura: a due date's movements but its origin, by its key: no door runs it, and it puts back nothing
  return BorrarMovimientos(statement,
                           "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='C' AND VENCIMIENTO_=:VENCIMIENTO_ "
                           "AND NUMERO>1 AND SUBTIPO='T'");
}

TVencimientoTPV& TVencimientoTPV::Assign(const TVencimientoTPV& other) {
  Definicion().Copiar(*this, other);  // the common row but the seller and CID
  auto copia = [](const std::unique_ptr<TDocumentoVencimientoTPV>& d) {
    std::unique_ptr<TDocumentoVencimientoTPV> c;
    if (d) {
      c = std::make_unique<TDocumentoVencimientoTPV>();
      c->Assign(*d);
    }
    return c;
  };
  if (other.FacturaTPV) {
    FacturaTPV = copia(other.FacturaTPV);
    PoseeDocumento = true;
  } else if (other.Ticket) {
    Ticket = copia(other.Ticket);
    PoseeTicket = true;
  }
  Cliente->Assign(*other.Cliente);
  return *this;
}

namespace {

// puerta-segura: run by GuardarMarca (held at a version its copy knows) or EscribirMarca (decided from held rows)
constexpr const char* kMarcaTPV = "UPDATE VENCIMIENTOTPV SET COBRADO=:COBRADO WHERE VENCIMIENTO_=:VENCIMIENTO_";

}  // namespace

int TVencimientoTPV::UpdateCobrado(db::Statement& statement) {
  return GuardarMarca(statement, kMarcaTPV, "COBRADO", COBRADO);
}

void TVencimientoTPV::MarcarLiquidado(db::Statement& statement) {
  COBRADO = 'S';
  EscribirMarca(statement, kMarcaTPV, "COBRADO", COBRADO);
}
