/*
 * Maps a printer to its IMPRESORA row and looks up its code by system printer or by the code
 * itself. One column declaration serves the initial reset, the load, both write statements and the
 * copy, so a new column needs a member and an entry there. BuscarCodigo fills in nothing but the
 * code; the remaining fields stay as they were until a row is loaded.
 */
#include "tills/impresora.h"

#include "foundation/columnas.h"
#include "platform/db/query.h"

const Columnas<TImpresora>& TImpresora::Definicion() {
  // The defaults for copies and for the two byte sequences repeat the initialisers in the class,
  // so change them together.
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
  // Goes through the declaration and not through Clear, which resets far less.
  Definicion().Reiniciar(*this);
}

TImpresora::~TImpresora() = default;

// A printer loaded with three ticket copies still has three after this, so an object reused for a
// new printer carries old settings over.
void TImpresora::Clear() {
  ImpSistema.clear();
  Salon = 0;
  TDispositivoSalida::Clear();
}

bool TImpresora::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  // Values from -32768 to 32767 pass unchanged; 40000 would become -25536.
  CopiasTicket = static_cast<int16_t>(CopiasTicket);  // the column is a small integer
  // The flags are set after the read, so an exception from Cargar leaves them as they were.
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return true;
}

// Not on TObjetoTabla (the device base is shared with the catalogue's allergens), so the
// declaration's statements are used here directly.
int TImpresora::Insert(db::Statement& statement) {
  statement.Close();
  statement.SetSql(Definicion().SqlInsert(Tabla));
  // Binding follows SetSql because the parameters come from the statement text.
  Definicion().Enlazar(*this, statement);
  return EjecutarInsert(statement);
}

// Follows the same route and binding as Insert, so a column added to the declaration is bound for
// both.
int TImpresora::Update(db::Statement& statement) {
  statement.Close();
  statement.SetSql(Definicion().SqlUpdate(Tabla));
  Definicion().Enlazar(*this, statement);
  return EjecutarUpdate(statement);
}

bool TImpresora::BuscarCodigo(db::Query& query, bool porImpSistema) {
  query.Close();
  // AddSql appends, so without this the new text would be joined to that of the previous query.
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
    // Read before Close, while the row is still available. When nothing is found, Codigo keeps the
    // value it had.
    Codigo = query.FieldByName("codimpre_").AsString();
  }
  query.Close();
  return found;
}

void TImpresora::Assign(const TImpresora& o) {
  Definicion().Copiar(*this, o);
  // Codigo now belongs to the other printer, so a list gathered for the old one would no longer
  // fit. Assigning a printer to itself empties its list too.
  ClearArticulos();
}
