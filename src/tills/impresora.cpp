#include "tills/impresora.h"

#include "foundation/columnas.h"
#include "platform/db/query.h"

const Columnas<TImpresora>& TImpresora::Definicion() {
  static const Columnas<TImpresora> c =
      Columnas<TImpresora>()
          .Texto("CODIMPRE_", &TImpresora::Codigo).Clave()
          .Texto("DESCICOM", &TImpresora::Nombre).Descripcion()
          .Texto("IMPSISTEMA", &TImpresora::ImpSistema)
          .Texto("PUERTOCAJON", &TImpresora::PuertoCajon)
          .Texto("FMTTICKET", &TImpresora::FmtTicket)
          .Texto("FMTTICKETBORRADOR", &TImpresora::FmtTicketBorrador)
          .Texto("FMTTICKETREGALO", &TImpresora::FmtTicketRegalo)
          .Texto("FMTRESUMENTICKET", &TImpresora::FmtResumenTicket)
          .Texto("FMTVALE", &TImpresora::FmtVale)
          .Texto("FMTFACTURA", &TImpresora::FmtFactura)
          .Texto("FMTMVTOCAJA", &TImpresora::FmtMvtoCaja)
          .Texto("FMTCOMANDA", &TImpresora::FmtComanda)
          .Texto("FMTCOMANDAENVIOORDEN", &TImpresora::FmtComandaEnvioOrden)
          .Texto("FMTCOMANDACAMBIOLOC", &TImpresora::FmtComandaCambioLoc)
          .Texto("FMTBONOCLIENTE", &TImpresora::FmtBonoCliente)
          .Texto("FMTRESUMENCIERRETURNO", &TImpresora::FmtResumenCierreTurno)
          .Texto("FMTRESUMENCIERRECAJA", &TImpresora::FmtResumenCierreCaja)
          .Texto("FMTRESUMENIVA", &TImpresora::FmtResumenIva)
          .Texto("FMTCITA", &TImpresora::FmtCita)
          .Entero("COPIASTICKET", &TImpresora::CopiasTicket).Defecto(1)
          .Texto("SECUENCIACAJON", &TImpresora::SecuenciaCajon).Defecto("27,112,48,25,255")
          .Logico("ABRIRCAJONCIERRETICKET", &TImpresora::AbrirCajonCierreTicket)
          .Texto("SECUENCIACORTEPAPEL", &TImpresora::SecuenciaCortePapel).Defecto("29,86,48")
          .Logico("CORTARPAPELFINTICKET", &TImpresora::CortarPapelFinTicket)
          .Texto("FMTCECABANK", &TImpresora::FmtCecaBank)
          .Entero("SALON_", &TImpresora::Salon, Nulo::NoPositivo);
  return c;
}

TImpresora::TImpresora() {
  Tabla = "IMPRESORA";
  CamposClave = "CODIMPRE_";
  LongitudCodigo = 8;
  NombreEntidad = "Impresora";
  CodigoEntidad = "IMPRE";
  TablaArticulos = "ARTIMPRE";
  Definicion().Reiniciar(*this);
}

TImpresora::~TImpresora() = default;

void TImpresora::Clear() {
  ImpSistema.clear();
  Salon = 0;
  TDispositivoSalida::Clear();
}

void TImpresora::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  CopiasTicket = static_cast<int16_t>(CopiasTicket);  // the column is a small integer
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

int TImpresora::Insert(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql("INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA, PUERTOCAJON, FMTTICKET,");
  statement.AddSql("FMTTICKETBORRADOR, FMTTICKETREGALO, FMTRESUMENTICKET, FMTVALE, FMTFACTURA,");
  statement.AddSql("FMTMVTOCAJA, FMTCOMANDA, FMTCOMANDAENVIOORDEN, FMTCOMANDACAMBIOLOC, FMTBONOCLIENTE,");
  statement.AddSql("FMTRESUMENCIERRETURNO, FMTRESUMENCIERRECAJA, FMTRESUMENIVA, FMTCECABANK, FMTCITA, COPIASTICKET,");
  statement.AddSql("SECUENCIACAJON, ABRIRCAJONCIERRETICKET, SECUENCIACORTEPAPEL,");
  statement.AddSql("CORTARPAPELFINTICKET,SALON_)");
  statement.AddSql("VALUES (:CODIMPRE_, :DESCICOM, :IMPSISTEMA, :PUERTOCAJON, :FMTTICKET,");
  statement.AddSql(":FMTTICKETBORRADOR, :FMTTICKETREGALO, :FMTRESUMENTICKET, :FMTVALE, :FMTFACTURA,");
  statement.AddSql(":FMTMVTOCAJA, :FMTCOMANDA, :FMTCOMANDAENVIOORDEN, :FMTCOMANDACAMBIOLOC, :FMTBONOCLIENTE,");
  statement.AddSql(":FMTRESUMENCIERRETURNO, :FMTRESUMENCIERRECAJA, :FMTRESUMENIVA, :FMTCECABANK, :FMTCITA, :COPIASTICKET,");
  statement.AddSql(":SECUENCIACAJON, :ABRIRCAJONCIERRETICKET, :SECUENCIACORTEPAPEL,");
  statement.AddSql(":CORTARPAPELFINTICKET,:SALON_)");
  Definicion().Enlazar(*this, statement);
  return EjecutarInsert(statement);
}

int TImpresora::Update(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql("UPDATE IMPRESORA SET");
  statement.AddSql("DESCICOM = :DESCICOM, IMPSISTEMA = :IMPSISTEMA, PUERTOCAJON = :PUERTOCAJON, FMTTICKET = :FMTTICKET,");
  statement.AddSql("FMTTICKETBORRADOR = :FMTTICKETBORRADOR, FMTTICKETREGALO = :FMTTICKETREGALO, FMTRESUMENTICKET = :FMTRESUMENTICKET,");
  statement.AddSql("FMTVALE = :FMTVALE, FMTFACTURA = :FMTFACTURA, FMTMVTOCAJA = :FMTMVTOCAJA, FMTCOMANDA = :FMTCOMANDA, FMTCOMANDAENVIOORDEN = :FMTCOMANDAENVIOORDEN,");
  statement.AddSql("FMTCOMANDACAMBIOLOC = :FMTCOMANDACAMBIOLOC, FMTBONOCLIENTE=:FMTBONOCLIENTE, FMTRESUMENCIERRETURNO = :FMTRESUMENCIERRETURNO, FMTRESUMENCIERRECAJA = :FMTRESUMENCIERRECAJA,");
  statement.AddSql("FMTRESUMENIVA = :FMTRESUMENIVA, FMTCITA=:FMTCITA, COPIASTICKET = :COPIASTICKET, SECUENCIACAJON = :SECUENCIACAJON, ABRIRCAJONCIERRETICKET = :ABRIRCAJONCIERRETICKET,");
  statement.AddSql("SECUENCIACORTEPAPEL = :SECUENCIACORTEPAPEL, CORTARPAPELFINTICKET = :CORTARPAPELFINTICKET, SALON_=:SALON_, FMTCECABANK=:FMTCECABANK");
  statement.AddSql("WHERE CODIMPRE_ = :CODIMPRE_");
  Definicion().Enlazar(*this, statement);
  return EjecutarUpdate(statement);
}

bool TImpresora::BuscarCodigo(db::Query& query, bool porImpSistema) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT codimpre_ FROM IMPRESORA");
  if (porImpSistema) {
    query.AddSql("WHERE IMPSISTEMA = :IMPSISTEMA");
    query.ParamByName("IMPSISTEMA").SetString(ImpSistema);
  } else {
    query.AddSql("WHERE codimpre_ = :codimpre_");
    query.ParamByName("codimpre_").SetString(Codigo);
  }
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const bool found = query.RecordCount() > 0;
  if (found) {
    query.First();
    Codigo = query.FieldByName("codimpre_").AsString();
  }
  query.Close();
  return found;
}

void TImpresora::Assign(const TImpresora& o) {
  Codigo = o.Codigo;
  Nombre = o.Nombre;
  ImpSistema = o.ImpSistema;
  PuertoCajon = o.PuertoCajon;
  FmtTicket = o.FmtTicket;
  FmtTicketBorrador = o.FmtTicketBorrador;
  FmtTicketRegalo = o.FmtTicketRegalo;
  FmtResumenTicket = o.FmtResumenTicket;
  FmtVale = o.FmtVale;
  FmtFactura = o.FmtFactura;
  FmtMvtoCaja = o.FmtMvtoCaja;
  FmtComanda = o.FmtComanda;
  FmtComandaEnvioOrden = o.FmtComandaEnvioOrden;
  FmtComandaCambioLoc = o.FmtComandaCambioLoc;
  FmtBonoCliente = o.FmtBonoCliente;
  FmtResumenCierreTurno = o.FmtResumenCierreTurno;
  FmtResumenCierreCaja = o.FmtResumenCierreCaja;
  FmtResumenIva = o.FmtResumenIva;
  FmtCita = o.FmtCita;
  CopiasTicket = o.CopiasTicket;
  SecuenciaCajon = o.SecuenciaCajon;
  AbrirCajonCierreTicket = o.AbrirCajonCierreTicket;
  SecuenciaCortePapel = o.SecuenciaCortePapel;
  CortarPapelFinTicket = o.CortarPapelFinTicket;
  Salon = o.Salon;
  FmtCecaBank = o.FmtCecaBank;
  ClearArticulos();
}
