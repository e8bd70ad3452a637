#include "sales/factura_tpv.h"

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "customers/cliente.h"
#include "customers/rapel.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/vencimiento.h"
#include "portfolio/vencimiento_tpv.h"
#include "sales/cabecera_venta.h"
#include "sales/lectura_lineas_venta.h"
#include "sales/linea_venta.h"
#include "sales/linea_venta_fila.h"
#include "sales/rapeles_lineas.h"
#include "sales/stock_lineas.h"
#include "sales/vencimiento_documento.h"
#include "tickets/ticket.h"
#include "tickets/ticket_columnas.h"
#include "tills/caja.h"
#include "tills/ticket_bai.h"

namespace {

// The FACTURA columns a till invoice writes, in the order the insert names them.
const std::vector<std::string_view>& ColumnasFactura() {
  static const std::vector<std::string_view> c = {
      "FACTURA_", "CAJA_", "TURNO", "VENDEDOR_", "NOMVENDEDOR", "ALMACEN_", "SERIE_",
      "FECHA_APERTURA", "CLIENTE_", "LOCALIZADOR", "TIPOLOCALIZADOR", "NCOMENSALES",
      "FECHACIERRE", "NUMLINEAS", "NOMCLI", "APELLIDOSCLI", "NIF", "PORDTO", "IMPORTEDTO",
      "PORCOMI_VENDEDOR", "BASE", "CUANTIAIVA", "CUANTIARECARGO", "IMPORTETOTAL", "CONTADO",
      "CUENTA", "TARJETA", "VALE", "OTRASFP", "BASE1", "BASE2", "BASE3", "BASEEXENTA",
      "IMPORTEIVA1", "IMPORTEIVA2", "IMPORTEIVA3", "RECARGO1", "RECARGO2", "RECARGO3", "CAMBIO",
      "VALIDADO", "TIPO_FACTURA", "BONIFICACION", "APAGAR", "SINCRONIZADO", "OBSERVACIONES",
      "NUMCOMANDA", "REFERENCIA", "ID_TERMINAL", "HORAIMPCUENTA", "ID", "TFIDE_NUMERO_",
      "TFIDE_MOV_PUNTOS", "TPVPC_CECABANK", "TPVPC_REDSYS", "TICKETBAI_ID", "ENVIADO_EMAIL"};
  return c;
}

// The columns an update never changes: the key, and what identifies the device's document.
bool FijaAlActualizar(std::string_view c) {
  return c == "FACTURA_" || c == "SERIE_" || c == "ID_TERMINAL" || c == "HORAIMPCUENTA" ||
         c == "ID" || c == "TICKETBAI_ID";
}

// TIPO_FACTURA of the rows a till invoice writes (a sales invoice writes 2).
constexpr int kTipoFacturaTPV = 1;

using Lector = std::function<Variant(const TFacturaTPV&)>;

// The value of each header column a till invoice does not store like a ticket, with its NULL
// rule: the GUID is NULL when blank, the bill time without a day.
const std::unordered_map<std::string_view, Lector>& Tabla() {
  static const std::unordered_map<std::string_view, Lector> t = {
      {"FACTURA_", [](const TFacturaTPV& f) { return Variant(f.Numero); }},
      {"VENDEDOR_", [](const TFacturaTPV& f) { return Variant(f.Vendedor.GetVendedor()); }},
      {"NUMLINEAS", [](const TFacturaTPV& f) { return Variant(static_cast<int>(f.Lineas->size())); }},
      {"APELLIDOSCLI", [](const TFacturaTPV& f) {
         return Variant(f.Cliente.APELLIDO1 + " " + f.Cliente.APELLIDO2);
       }},
      {"NIF", [](const TFacturaTPV& f) { return Variant(f.Cliente.NIF); }},
      {"TIPO_FACTURA", [](const TFacturaTPV&) { return Variant(kTipoFacturaTPV); }},
      {"NUMCOMANDA", [](const TFacturaTPV& f) { return Variant(f.NumComanda); }},
      {"REFERENCIA", [](const TFacturaTPV& f) { return Variant(f.Referencia); }},
      {"HORAIMPCUENTA", [](const TFacturaTPV& f) { return cabecera_venta::FechaConDia(f.HoraImpCuenta); }},
      {"ID", [](const TFacturaTPV& f) { return cabecera_venta::TextoONulo(f.ID); }},
      {"TPVPC_CECABANK", [](const TFacturaTPV& f) { return Variant(f.TpvpcCecabank); }},
      {"TPVPC_REDSYS", [](const TFacturaTPV& f) { return Variant(f.TpvpcRedsys); }},
  };
  return t;
}

// Binds every parameter of the command that names a header column.
void Enlazar(const TFacturaTPV& f, db::SqlCommand& command) {
  const auto& tabla = Tabla();
  cabecera_venta::Enlazar(command, [&](std::string_view c) -> std::optional<Variant> {
    auto it = tabla.find(c);
    if (it != tabla.end()) return it->second(f);
    return cabecera_venta::Valor(f, c);
  });
}

// A statement on the stored invoice, every parameter bound from it; rows affected.
int EjecutarSobreFactura(const TFacturaTPV& f, db::Statement& statement, const std::string& sql) {
  statement.Close();
  statement.SetSql(sql);
  Enlazar(f, statement);
  return db::ExecuteAndClose(statement);
}

db::Transaction& TransaccionDe(db::DataSet& fila) {
  if (auto* cmd = dynamic_cast<db::SqlCommand*>(&fila)) return cmd->transaction();
  throw std::invalid_argument("the invoice row does not come from a database query");
}

int SerieDe(const TFacturaTPV& f) { return f.Caja().Serie.GetSerie(); }

}  // namespace

TFacturaTPV::TFacturaTPV() : importesFP_(std::make_unique<TConjuntoImportesFP>()) {
  Tipo = tipo_documento::FacturaTPV;
  NombreClase = "TFacturaTPV";
  Lineas = &lineas_;
  ImportesFP = importesFP_.get();
}

TFacturaTPV::~TFacturaTPV() = default;

// ---- the copy from a collected ticket ----

TFacturaTPV& TFacturaTPV::AssignTicket(const TTicket& t) {
  Numero = t.Numero;
  Turno.Assign(t.Turno);
  Vendedor.Assign(t.Vendedor);
  Localizador.Assign(t.Localizador);
  Cliente.Assign(t.Cliente);
  NumeroTarjeta = t.NumeroTarjeta;
  MovPuntos = t.MovPuntos;
  FechaCierre = t.FechaCierre;
  PorDto = t.PorDto;
  ImporteDto = t.ImporteDto;
  PorComiVendedor = t.PorComiVendedor;
  Base = t.Base;
  CuantiaIva = t.CuantiaIva;
  CuantiaRecargo = t.CuantiaRecargo;
  ImporteTotal = t.ImporteTotal;
  Contado = t.Contado;
  Cuenta = t.Cuenta;
  Tarjeta = t.Tarjeta;
  Vale = t.Vale;
  Base1 = t.Base1;
  Base2 = t.Base2;
  Base3 = t.Base3;
  BaseExenta = t.BaseExenta;
  ImporteIva1 = t.ImporteIva1;
  ImporteIva2 = t.ImporteIva2;
  ImporteIva3 = t.ImporteIva3;
  Recargo1 = t.Recargo1;
  Recargo2 = t.Recargo2;
  Recargo3 = t.Recargo3;
  Cambio = t.Cambio;
  Reemplaza = t.Reemplaza;
  Bonificacion = t.Bonificacion;
  APagar = t.APagar;
  Sincronizado = t.Sincronizado;
  Observaciones = t.Observaciones;
  NumComanda = t.NumComanda;
  Referencia = t.Referencia;
  IdTerminal = t.IdTerminal;
  ID = t.GUID;
  HoraImpCuenta = t.HoraImpCuenta;
  TpvpcCecabank = t.TpvpcCecabank;
  TpvpcRedsys = t.TpvpcRedsys;
  TicketBaiId = t.TicketBaiId;
  importesFP_->Assign(*t.ImportesFP);
  return *this;
}

// ---- the line list ----

void TFacturaTPV::PrestarLineas(TListaLineas& lista) { Lineas = &lista; }

void TFacturaTPV::DevolverLineas() { Lineas = &lineas_; }

TLineaVenta* TFacturaTPV::GetLinea(int index) const { return Lineas->at(index).get(); }

int TFacturaTPV::GetNumLineas() const {
  int n = 0;
  for (const auto& l : *Lineas) n += l != nullptr;
  return n;
}

int TFacturaTPV::ClearLineas() {
  const int visitadas = static_cast<int>(Lineas->size());
  Lineas->clear();
  return visitadas;
}

// ---- stored form ----

int TFacturaTPV::Save(db::Statement& statement) {
  statement.Close();
  statement.SetSql(ticket_columnas::SqlInsert("FACTURA", ColumnasFactura()));
  Enlazar(*this, statement);
  const int filas = db::ExecuteAndClose(statement);
  InsertLineas(statement);
  InsertVencimiento(statement);
  InsertFormasPago(statement);
  VersionPropia(statement.transaction());
  Nuevo = Modificado = false;
  Notificar(OnCambio);
  return filas;
}

bool TFacturaTPV::FilaGuardada(TFilaDocumento& fila) const {
  if (Numero == 0) return false;
  fila = {"FACTURA", {{"SERIE_", SerieDe(*this)}, {"FACTURA_", Numero}}};
  return true;
}

int TFacturaTPV::Update(db::Statement& statement) {
  // A rewrite that is refused leaves nothing behind, the row's lock included.
  const int filas = db::EscribirDesdeCopia(statement.transaction(), [&] {
    // A copy older than what is stored writes nothing over it.
    if (TFilaDocumento fila; FilaGuardada(fila) && !Version.ComprobarBloqueando(statement.transaction(), fila))
      throw ECopiaAntigua(TextoDocumento());
    // The rewrite replaces the due date: one that carries a collection or is remitted keeps it.
    {
      db::Query q(statement.transaction());
      if (VencimientoCobrado(q)) {
        Notifier::Current().Message(Notifier::Kind::Warning, "Modificar factura", TextoCobrado("modificar"));
        return 0;
      }
    }
    std::string sql = "UPDATE FACTURA SET ";
    bool primera = true;
    for (std::string_view c : ColumnasFactura()) {
      if (FijaAlActualizar(c)) continue;
      if (!primera) sql += ", ";
      primera = false;
      sql += std::string(c) + " = :" + std::string(c);
    }
    sql += " WHERE FACTURA_ = :FACTURA_ AND SERIE_ = :SERIE_";
    const int escritas = EjecutarSobreFactura(*this, statement, sql);
    // Without its stored header there is nothing to rewrite: no lines, payments or due date are
    // written, and no balance moves, for an invoice that is not there.
    if (escritas == 0) return 0;
    DeleteLineas(statement);
    InsertLineas(statement);
    DeleteFormasPago(statement);
    InsertFormasPago(statement);
    DeleteVencimientos(statement);
    if (Cuenta != 0) {
      db::Query q(statement.transaction());
      CrearVencimiento(q, Cuenta);
      // The balance as the old due date's removal left it.
      Cliente.Select(q);
      InsertVencimiento(statement);
    }
    return escritas;
  });
  if (filas > 0) VersionPropia(statement.transaction());
  return filas;
}

std::string TFacturaTPV::TextoDocumento() const {
  char texto[64];
  std::snprintf(texto, sizeof texto, "Factura : %04d/%07d", SerieDe(*this), Numero);
  return texto;
}

bool TFacturaTPV::Exists(db::Query& query) {
  query.Close();
  query.SetSql("SELECT FACTURA_ FROM FACTURA WHERE FACTURA_ = :FACTURA_ AND SERIE_ = :SERIE_");
  Enlazar(*this, query);
  query.Open();
  const bool uno = query.RecordCount() == 1;
  query.Close();
  return uno;
}

int TFacturaTPV::Select(db::Query& query) {
  CargarVersion(query.transaction());
  query.Close();
  query.SetSql("SELECT * FROM FACTURA WHERE FACTURA_ = :FACTURA_ AND SERIE_ = :SERIE_");
  Enlazar(*this, query);
  query.Open();
  const int filas = query.RecordCount();
  if (filas > 0) {
    query.First();
    SetDatos(query);
  }
  LoadFormasPago(query);
  query.Close();
  return filas;
}

void TFacturaTPV::SetDatos(db::DataSet& fila) {
  db::Query aux(TransaccionDe(fila));
  auto campo = [&](const char* n) -> db::Field& { return fila.FieldByName(n); };
  auto importe = [&](const char* n) { return fila.FieldByName(n).AsDouble(); };
  auto opcional = [&](const char* n) { return fila.FindField(n); };
  Numero = campo("FACTURA_").AsInteger();
  Turno.TURNO = campo("TURNO").AsInteger();
  Vendedor.SetVendedor(campo("VENDEDOR_").AsString());
  Vendedor.Nombre = campo("NOMVENDEDOR").AsString();
  Caja().Almacen.ALMACEN_ = campo("ALMACEN_").AsString();
  Caja().CAJA_ = campo("CAJA_").AsInteger();
  Caja().Serie.SERIE_ = campo("SERIE_").AsInteger();
  Turno.FECHA_APERTURA = campo("FECHA_APERTURA").AsDateTime();
  Cliente.CLIENTE_ = campo("CLIENTE_").AsInteger();
  Cliente.Select(aux);
  Localizador.LOCALIZADOR_ = campo("LOCALIZADOR").AsString();
  Localizador.TIPO = campo("TIPOLOCALIZADOR").AsString();
  Localizador.NCOMENSALES = campo("NCOMENSALES").AsInteger();
  FechaCierre = campo("FECHACIERRE").AsDateTime();
  // The invoice keeps the name, tax id and discount it was issued with.
  Cliente.NOMBRE = NomCli = campo("NOMCLI").AsString();
  Cliente.NIF = campo("NIF").AsString();
  cabecera_venta::LeerImportes(*this, fila);
  Cliente.SetDto(PorDto);
  Bonificacion = importe("BONIFICACION");
  APagar = importe("APAGAR");
  Sincronizado = campo("SINCRONIZADO").AsString() == "S";
  Observaciones = campo("OBSERVACIONES").AsString();
  if (db::Field* f = opcional("NUMCOMANDA")) NumComanda = f->AsInteger();
  if (db::Field* f = opcional("REFERENCIA")) Referencia = f->AsString();
  if (db::Field* f = opcional("ID_TERMINAL")) IdTerminal = f->AsString();
  if (db::Field* f = opcional("HORAIMPCUENTA")) HoraImpCuenta = f->AsDateTime();
  if (db::Field* f = opcional("ID")) ID = f->AsString();
  if (db::Field* f = opcional("CID")) CID = f->AsString();
  if (db::Field* f = opcional("TFIDE_NUMERO_")) NumeroTarjeta = f->AsString();
  if (db::Field* f = opcional("TFIDE_MOV_PUNTOS")) MovPuntos = f->AsInteger();
  if (db::Field* f = opcional("TPVPC_CECABANK")) TpvpcCecabank = f->AsString();
  if (db::Field* f = opcional("TPVPC_REDSYS")) TpvpcRedsys = f->AsString();
  if (db::Field* f = opcional("ENVIADO_EMAIL")) EnviadoEmail = f->AsString() == "S";
  // A fresh list of its own: a list lent before is handed back untouched.
  DevolverLineas();
  lineas_.clear();
  LoadLineas(aux);
  LoadVencimiento(aux);
  if (db::Field* f = opcional("TICKETBAI_ID")) TicketBaiId = f->AsInteger();
  TicketBai = TTicketBai::DeDocumento(TicketBaiId, aux);
}

bool TFacturaTPV::VencimientoCobrado(db::Query& q) {
  // The due dates are held first, so that the answer stays true until the caller has replaced or
  // removed them: a collection booked meanwhile waits, and one booked before is seen.
  q.Close();
  q.SetSql("SELECT VENCIMIENTO_ FROM VENCIMIENTOTPV WHERE SERIE_=:SERIE_ AND FACTURA_=:FACTURA_");
  Enlazar(*this, q);
  q.Open();
  std::vector<int> vencimientos;
  for (q.First(); !q.Eof(); q.Next()) vencimientos.push_back(q.Fields(0).AsInteger());
  q.Close();
  for (const int v : vencimientos) TVencimiento::Retener(q.transaction(), v);
  q.ClearSql();
  q.AddSql("SELECT VT.VENCIMIENTO_");
  q.AddSql("FROM VENCIMIENTOTPV VT");
  q.AddSql("JOIN VENCIMIENTO V ON V.VENCIMIENTO_=VT.VENCIMIENTO_");
  q.AddSql("WHERE (VT.SERIE_=:SERIE_ AND VT.FACTURA_=:FACTURA_) AND ");
  q.AddSql(
      "(((SELECT MAX(MC.NUMERO) FROM MOVIMIENTOCARTERA MC WHERE "
      "MC.VENCIMIENTO_=VT.VENCIMIENTO_)>1) OR V.REMESADO='S')");
  Enlazar(*this, q);
  q.Open();
  const bool cobrado = !q.IsEmpty();
  q.Close();
  return cobrado;
}

std::string TFacturaTPV::TextoCobrado(const char* accion) const {
  char texto[160];
  std::snprintf(texto, sizeof texto,
                "No se puede %s la factura %04d/%07d ya que tiene vencimientos cobrados y/o remesados", accion,
                SerieDe(*this), Numero);
  return texto;
}

int TFacturaTPV::Delete(db::Statement& statement) {
  {
    db::Query q(statement.transaction());
    if (VencimientoCobrado(q)) throw EFacturaNoEliminable(TextoCobrado("eliminar"));
  }
  DeleteLineas(statement);
  DeleteVencimientos(statement);
  // Its payment rows go with it: a later invoice may take the freed number.
  DeleteFormasPago(statement);
  // puerta-segura: the till invoice's delete, by key once VencimientoCobrado held its due date: it puts back nothing
  return EjecutarSobreFactura(
      *this, statement,
      "DELETE FROM FACTURA WHERE factura_ = :factura_ AND caja_ = :caja_ AND serie_ = :serie_");
}

int TFacturaTPV::DeleteLineas(db::Statement& statement) {
  // The property values first: a later invoice may take the freed number.
  // puerta-segura: the till invoice's lines, rewritten by its Update (ComprobarBloqueando) or gone with its delete
  EjecutarSobreFactura(
      *this, statement,
      "DELETE FROM VAL_PROP_LINEAFACTURA WHERE factura_ = :factura_ AND caja_ = :caja_ AND "
      "serie_ = :serie_");
  // puerta-segura: the till invoice's lines, rewritten by its Update (ComprobarBloqueando) or gone with its delete
  return EjecutarSobreFactura(
      *this, statement,
      "DELETE FROM LINEAFACTURA WHERE factura_ = :factura_ AND caja_ = :caja_ AND serie_ = :serie_");
}

int TFacturaTPV::InsertLineas(db::Statement& statement) {
  NumLineas = 0;
  TListaLineas& lineas = *Lineas;
  const bool propia = NumeracionPropia(lineas);
  for (size_t i = 0; i < lineas.size(); ++i) {
    TLineaVenta* linea = lineas[i].get();
    if (!linea) continue;
    if (!propia) linea->NUM_LIN_ART = static_cast<int>(i);
    linea->Documento = this;
    linea->Insert(statement, "LINEAFACTURA");
  }
  return static_cast<int>(lineas.size());
}

int TFacturaTPV::LoadLineas(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql(
      "SELECT DISTINCT L.*, V.*, A.*, M.*, AGE.ARTICULO_ AS TIENEEXTRAS, EMP.NOMBRE AS "
      "NOMVENDEDOR, O.TIPO_ AS TIPO_OFERTA");
  query.AddSql("FROM LINEAFACTURA L ");
  query.AddSql("LEFT OUTER JOIN ARTICULO A ON L.ARTICULO_=A.ARTICULO_ ");
  query.AddSql("LEFT OUTER JOIN MAGNITUD M ON M.MAGNITUD_=A.MAGNITUD_ ");
  query.AddSql("LEFT OUTER JOIN ARTGRUPOEXTRA AGE ON AGE.ARTICULO_=A.ARTICULO_ ");
  query.AddSql(
      "LEFT OUTER JOIN VAL_PROP_LINEAFACTURA V ON (L.SERIE_=V.SERIE_ AND L.FACTURA_=V.FACTURA_ "
      "AND L.NUM_LIN=V.NUM_LIN)");
  query.AddSql("LEFT OUTER JOIN VENDEDOR EMP ON L.VENDEDOR_=EMP.VENDEDOR_");
  query.AddSql("LEFT OUTER JOIN OFERTA O ON O.OFERTA_=L.OFERTA_");
  query.AddSql("WHERE L.FACTURA_ = :FACTURA_ AND L.SERIE_ = :SERIE_");
  query.AddSql("ORDER BY L.NUM_LIN ASC;");
  Enlazar(*this, query);
  AbrirLineasGuardadas(query, "FROM LINEAFACTURA L WHERE L.FACTURA_ = :FACTURA_ AND L.SERIE_ = :SERIE_");
  const int filas = LeerLineasVenta(query, *Lineas, this, FormaLineasVenta::Factura);
  query.Close();
  return filas;
}

// ---- payments ----

int TFacturaTPV::LoadFormasPago(db::Query& query) {
  SetTotalImportesFP(0);
  return importesFP_->Load(query, TTablaImportesFP::Factura, SerieDe(*this), Numero);
}

int TFacturaTPV::InsertFormasPago(db::Statement& statement) {
  return importesFP_->Insert(statement, TTablaImportesFP::Factura, SerieDe(*this), Numero);
}

void TFacturaTPV::DeleteFormasPago(db::Statement& statement) {
  TConjuntoImportesFP::Delete(statement, TTablaImportesFP::Factura, SerieDe(*this), Numero);
}

// ---- single-column updates ----

int TFacturaTPV::Validar(db::Statement& statement) {
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (validated)
  return EjecutarSobreFactura(
      *this, statement,
      "UPDATE FACTURA SET VALIDADO = :VALIDADO WHERE FACTURA_ = :FACTURA_ AND CAJA_ = :CAJA_ AND "
      "SERIE_ = :SERIE_");
}

int TFacturaTPV::UpdateContado(db::Statement& statement) {
  // puerta-segura: a column of the till invoice set by hand; no sale or payment writes it once the invoice is made
  return EjecutarSobreFactura(
      *this, statement,
      "UPDATE FACTURA SET CONTADO = :CONTADO WHERE FACTURA_ = :FACTURA_ AND SERIE_ = :SERIE_");
}

int TFacturaTPV::UpdateCambio(db::Statement& statement) {
  // puerta-segura: columns of the till invoice set by hand; no sale or payment writes them once the invoice is made
  return EjecutarSobreFactura(*this, statement,
                              "UPDATE FACTURA SET CAMBIO = :CAMBIO, OBSERVACIONES = :OBSERVACIONES "
                              "WHERE FACTURA_ = :FACTURA_ AND SERIE_ = :SERIE_");
}

int TFacturaTPV::UpdateEnviadoEmail(db::Statement& statement) {
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (e-mailed)
  return EjecutarSobreFactura(
      *this, statement,
      "UPDATE FACTURA SET ENVIADO_EMAIL=:ENVIADO_EMAIL WHERE FACTURA_=:FACTURA_ AND "
      "SERIE_=:SERIE_");
}

int TFacturaTPV::UpdateTicketBaiId(db::Statement& statement) {
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (the fiscal signature's identifier)
  return EjecutarSobreFactura(
      *this, statement,
      "UPDATE FACTURA SET TICKETBAI_ID = :TICKETBAI_ID WHERE FACTURA_ = :FACTURA_ AND CAJA_ = "
      ":CAJA_ AND SERIE_ = :SERIE_");
}

// ---- numbering, totals, due date, stock ----

Variant TFacturaTPV::GetPrimerNumeroLibre(db::Query& query) {
  const int serie = SerieDe(*this);
  {
    db::Statement bloqueo(query.transaction());
    TSerie::Bloquear(bloqueo, serie);
  }
  query.Close();
  query.SetSql(
      "SELECT DISTINCT factura_ FROM factura WHERE serie_=:serie_ ORDER BY factura_ ASC;");
  query.ParamByName("serie_").SetInteger(serie);
  query.Open();
  const int n = cabecera_venta::PrimerNumeroLibre(query);
  Numero = n;
  return Variant(n);
}

void TFacturaTPV::CalcTotales(db::Query&) {
  Base = CuantiaIva = CuantiaRecargo = ImporteTotal = 0;
  for (const auto& l : *Lineas) {
    if (!l) continue;
    Base += l->BASE;
    CuantiaIva += l->CUANTIAIVA;
    CuantiaRecargo += l->RECARGO;
  }
  CerrarTotales();
  APagar = ImporteTotal - Bonificacion;
}

void TFacturaTPV::CrearVencimiento(db::Query&, double importe) {
  Vencimiento = vencimiento_documento::Crear(*this, importe);
}

int TFacturaTPV::InsertVencimiento(db::Statement& statement) {
  return vencimiento_documento::Insertar(*this, Vencimiento.get(), statement);
}

void TFacturaTPV::DeleteVencimientos(db::Statement& statement) {
  vencimiento_documento::Borrar(*this, statement);
}

int TFacturaTPV::LoadVencimiento(db::Query& query) {
  int filas = 0;
  if (auto v = vencimiento_documento::Cargar(*this, query, filas)) Vencimiento = std::move(v);
  return filas;
}

void TFacturaTPV::ActualizarStock(db::Statement& statement) {
  MoverStockLineas(*Lineas, Caja().Almacen.ALMACEN_, statement, 1);
  AplicarRapeles(statement);
  Notificar(OnCambio);
}

void TFacturaTPV::RevertirStock(db::Statement& statement) {
  MoverStockLineas(*Lineas, Caja().Almacen.ALMACEN_, statement, -1);
  RevertirRapeles(statement);
  Notificar(OnCambio);
}

// The ticket line each invoice line came from records the agreement through the line's own
// row update; lines from no ticket name no row.
void TFacturaTPV::AplicarRapeles(db::Statement& statement) {
  RegistrarRapeles(GetListaLineas(), Cliente.CLIENTE_, FechaCierre, statement, RegistroRapel::Aplicar,
                   [&](TLineaVenta& l) { l.UpdateRapel(statement); });
}

void TFacturaTPV::RevertirRapeles(db::Statement& statement) {
  RegistrarRapeles(GetListaLineas(), Cliente.CLIENTE_, FechaCierre, statement, RegistroRapel::Revertir,
                   [&](TLineaVenta& l) { l.UpdateRapel(statement); });
}
