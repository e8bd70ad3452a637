// A customer of the restaurant: who a ticket on account, a due date or a cash movement is for,
// with its addresses, commercial terms, balance on account and the notes, shipping addresses and
// contacts that hang from it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "customers/automovil.h"
#include "customers/centros_administrativos.h"
#include "customers/contacto.h"
#include "customers/direccion_envio.h"
#include "customers/grupo_cliente.h"
#include "customers/observacion_seguimiento.h"
#include "customers/ruta.h"
#include "customers/subcuenta.h"
#include "customers/tarjeta_fidelizacion.h"
#include "foundation/columnas.h"

class TBanco;
class TCarteraCobros;
class TCuentaBancaria;
class TFormaPago;
class TMunicipio;
class TPosibleCliente;
class TPais;
class TProvincia;

class TCliente : public TObjetoTabla<TCliente> {
 public:
  TCliente();
  ~TCliente() override;
  static constexpr unsigned kLanzan = Errores::Consulta;

  // Joined rows of documents and movements carry only some of the customer's columns, so every
  // column is read only when the row has it.
  static const Columnas<TCliente>& Definicion();

  // Every field to its cleared value (active, not EU, operation type "01", tariff "1", registered
  // and changed now), the owned objects cleared and the satellite lists emptied.
  void Clear() override;
  // The row's columns that are present, then the fixed rules: the Intrastat flow is always "E",
  // a NULL risk control means "N" on invoices ("F"), the operation type loses its blanks.
  bool LoadFromDataSet(db::DataSet& data) override;
  // The customer of the code with its payment method, own account and bank, route, group, card
  // type, region, accounting identifier, province, country, notes, shipping addresses and
  // contacts. Errors reach the caller.
  int Select(db::Query& query) override;
  // The row, the notes and the attached files, all or nothing: a failure reaches the caller and
  // leaves nothing of them written. A registration or change time of 0 is stamped now.
  int Insert(db::Statement& statement) override;
  // The row, then the notes, shipping addresses (renumbered from 1) and contacts (likewise)
  // rewritten, the sub-accounts and vehicles when their lists were changed, the own account's
  // IBAN and its bank's BIC when they were changed, and the attached files; all or nothing,
  // failures reach the caller. The balance
  // columns move by what this record changed since it read them, never to a value from memory.
  // A card the record loaded is written through the card's copy (TTarjetaFidelizacion::
  // GuardarCambios): a stale card refuses the whole store with the stale-copy warning and 0,
  // nothing written; so does a customer whose row is gone (0, nothing written).
  int Update(db::Statement& statement) override;
  // The notes, then the row (the base's delete, which reports its own errors). Addresses and
  // contacts stay.
  int Delete(db::Statement& statement) override;
  std::string GetImagen() override { return {}; }

  // Deep copy of the record, the shipping addresses and the owned objects; not the contacts, the
  // notes, the banks of the two accounts, the last greeting, the agency mark nor the flags.
  TCliente& Assign(const TCliente& other);
  // Takes over a prospect's identity, address, phones, seller, notes, province, country and
  // document type, registered today; the code stays.
  TCliente& AssignPosibleCliente(const TPosibleCliente& prospecto);

  int LoadDireccionesEnvio(db::Query& query);
  int LoadContactos(db::Query& query);
  int LoadObservaciones(db::Query& query);
  void ClearDireccionesEnvio() { DireccionesEnvio.clear(); }
  void ClearContactos() { Contactos.clear(); }
  void ClearObservaciones() { Observaciones.clear(); }
  void ClearSubcuentas();
  void ClearAutomoviles() {
    Automoviles.clear();
    AutomovilesModificados = false;
  }

  int DeleteObservaciones(db::Statement& statement);
  int DeleteDireccionesEnvio(db::Statement& statement);
  int DeleteContactos(db::Statement& statement);
  int DeleteSubcuentas(db::Statement& statement);
  int DeleteAutomoviles(db::Statement& statement);
  // One row per item, in list order; addresses and contacts numbered by their place from 1.
  int InsertObservaciones(db::Statement& statement);
  int InsertDireccionesEnvio(db::Statement& statement);
  int InsertContactos(db::Statement& statement);
  // Sub-accounts keep their own numbers and carry the customer's position.
  int InsertSubcuentas(db::Statement& statement);
  int InsertAutomoviles(db::Statement& statement);

  // Balance on account: DEBE (charged), HABER (paid against it) and SALDO (owed). A document
  // moves them by its own amounts in one relative update of the stored row, never to figures
  // computed from what a record read earlier, so that however many tills move one customer's
  // balance at once, each movement counts once.
  //
  // Takes `importe` off SALDO in memory and keeps it for UpdateSaldo to store.
  TCliente& RestarSaldo(double importe) {
    SALDO -= importe;
    saldoPorGuardar_ -= importe;
    return *this;
  }
  // Moves the stored SALDO by what RestarSaldo took off since the balances were last stored or
  // read (nothing to move runs no statement); the record then holds the stored balances. Rows
  // affected (0 when nothing was moved).
  int UpdateSaldo(db::Statement& statement);
  // Adds `debe` to the stored DEBE and `haber` to HABER and sets SALDO to the stored DEBE − HABER
  // that result, in one statement; the record then holds the stored balances (less what
  // RestarSaldo took off and UpdateSaldo has not stored yet). Rows affected.
  int UpdateDebeHaber(db::Statement& statement, double debe, double haber);
  // Re-reads SALDO, DEBE, HABER and IMPRIESGO; answers SALDO (unchanged when there is no row).
  double LoadSaldo(db::Query& query);
  // The first code from `primero` not held by a customer; `ultimo` when every code up to
  // `ultimo` − 1 is held. Reserves nothing.
  int GetNextCodigoEnRango(db::Query& query, int primero, int ultimo);
  // Takes the lowest code in [primero, ultimo] that no customer holds and inserts the customer
  // under it; the rows inserted. Calls of this process that register customers so take turns
  // (each keeps its turn until its transaction ends), so two of them never scan the same free
  // code; a code that another process took meanwhile (the insert meets its row) makes it take the
  // next free one. Other errors reach the caller.
  int InsertConCodigoLibre(db::Statement& statement, db::Query& query, int primero, int ultimo);

  void SetCodigo(int codigo) { CLIENTE_ = codigo; }
  void SetFechaAlta(TDateTime fecha) { FECHAALTA = fecha; }
  void SetNIF(const std::string& nif) { NIF = nif; }
  void SetNombre(const std::string& nombre) { NOMBRE = nombre; }
  void SetDireccion(const std::string& v) { DIRECCION = v; }
  void SetPoblacion(const std::string& v) { POBLACION = v; }
  void SetProvincia(const std::string& v) { ProvinciaTexto = v; }
  void SetNomComercial(const std::string& v) { NOMCOMERCIAL = v; }
  void SetCPostal(const std::string& v) { CPOSTAL = v; }
  void SetDto(double v) { DTO = v; }
  void SetSaldo(double v) { SALDO = v; }
  void SetCtaContable(const std::string& v) { CTACONTABLE = v; }
  void SetDebe(double v) { DEBE = v; }
  void SetCtaConAnticipos(const std::string& v) { CTACONANTICIPOS = v; }
  void SetEFacturable(bool v) { EFACTURABLE = v; }
  void SetIntstCondiciones(const std::string& v) { INTST_CONDICIONES_ = v; }
  void SetIntstNaturaleza(int v) { INTST_NATURALEZA_ = v; }
  void SetIntstTransporte(int v) { INTST_TRANSPORTE_ = v; }
  void SetIntstPuerto(int v) { INTST_PUERTO_ = v; }
  void SetIntstReg(int v) { INTST_REG_ = v; }

  int CLIENTE_ = 0;
  TDateTime FECHAALTA;
  std::string NIF;
  std::string NOMBRE;
  std::string APELLIDO2;
  std::string APELLIDO1;
  std::string DIRECCION;
  std::string POBLACION;
  std::string ProvinciaTexto;  // as a joined row names it; the row stores the province's name
  std::string PaisTexto;       // likewise for the country
  std::string EMAIL;
  std::string WWW;
  std::string NOMCOMERCIAL;
  std::string CPOSTAL;
  double DTO = 0;
  double SALDO = 0;
  std::string TARIFA;
  std::string TLFFIJO;
  std::string TLFMOVIL;
  std::string FAX;
  std::string OBSERVACIONES;
  std::string ACTIVO;  // one letter; empty until cleared
  std::string CEE;
  std::string TIPOOPER;
  double IMPRIESGO = 0;
  std::string CTACONTABLE;
  bool CONRECARGO = false;
  bool EXENTOIVA = false;
  double DEBE = 0;
  double HABER = 0;
  int DIAPAGO1 = 0;
  int DIAPAGO2 = 0;
  int DIAPAGO3 = 0;
  double RECFINANCIERO = 0;
  std::string OBS_ESTADO;
  int NCOPIASDOCS = 1;
  TDateTime FECHAULTFACTURA;
  double PORRETENCION = 0;
  bool CLIVALIDADO = false;
  double INCREMENTO = 0;
  std::string EAN13;
  std::string CTACONANTICIPOS;
  double ANTICIPOS = 0;
  bool EFACTURABLE = false;
  int TIPOEFACTURA = 0;
  TDateTime FECHA_NAC;
  bool AVISO_CUMPLE = false;
  bool AGRUPAR_SCTA = false;
  bool ROMPER_ALB = false;
  std::string PATH_CARPETA_DOCUMENTACION;
  std::string TIPOCLIENTE_KORSVALD;
  std::string TIPOESTABLECIMIENTO_KORSVALD;
  std::string CODIGO_KORSVALD;
  double DTO_MAT = 0;
  double DTO_MO = 0;
  double DTO_MAQ = 0;
  double DTO_ITEMS = 0;
  std::string CODIGO_BRUMALOSTERVIAS;
  std::string TIPOCLIENTE_BRUMALOSTERVIAS;
  std::string CATEGORIA_BRUMALOSTERVIAS;
  std::string CODIGO_CLAS;
  TDateTime TIMEUPDATE;
  bool SINCRONIZADO = false;
  std::unique_ptr<TProvincia> Provincia;
  std::unique_ptr<TPais> Pais;
  std::string INTST_CONDICIONES_;
  int INTST_NATURALEZA_ = 0;
  int INTST_TRANSPORTE_ = 0;
  int INTST_PUERTO_ = 0;
  int INTST_REG_ = 0;
  std::string INTST_TIPO;  // "E" once loaded; always stored as "E"
  std::string CONTROL_RIESGO = "N";
  std::string CONTROL_RIESGO_EN = "F";
  int TARIFA_REP = 1;
  bool ROMPER_POR_ORDEN = false;
  std::string ORDENRUTA;
  bool AGRUPAR_POR_MATRICULA = false;
  double LONGITUD = 0;
  double LATITUD = 0;
  bool ENVIO_DOCS_EMAIL = false;
  bool LOPD_FIRMADO = false;
  TDateTime LOPD_FECFIRMA;
  std::string SEXO;
  bool ENVIO_FELICITACIONES = true;
  bool ENVIO_PROMOCIONES = false;
  bool ENVIO_RECORDCITAS = true;
  TDateTime ULT_FELICITACION;
  std::string TIPODOCUMENTO;
  int IDSINQRO = 0;  // written by the insert only
  bool ES_AGENCIA = false;
  std::string ROPO;
  std::string RETO_TIPOPER;

  // Codes of the records the customer refers to, held as codes: loaded by their own owners.
  std::string VENDEDOR_CLI;   // seller; NULL when empty or "0"
  int TABLA_DTOS = 0;         // discount table
  // Payment method, stored as FORMAPAGO_: NULL when 0 (and, on insert, -1).
  std::unique_ptr<TFormaPago> FormaPago;
  // Own bank account (CUENTA_, NULL when 0) at its bank (ENTIDAD, SUCURSAL: both NULL when both
  // 0). The account points at the bank.
  std::unique_ptr<TBanco> Banco;
  std::unique_ptr<TCuentaBancaria> CuentaBancaria;
  // Collection account, likewise (ENTIDAD_COBRO and SUCURSAL_COBRO each NULL when 0).
  std::unique_ptr<TBanco> BancoCobro;
  std::unique_ptr<TCuentaBancaria> CuentaCobro;
  // Administrative centres of a public-administration customer; the row keeps their three codes.
  std::unique_ptr<TCentrosAdministrativos> Centros;
  // Loyalty card, kept in the customer's own row: stored only when it has a number.
  std::unique_ptr<TTarjetaFidelizacion> Tarjeta;

  std::unique_ptr<TMunicipio> Municipio;
  std::unique_ptr<TGrupoCliente> Grupo;  // stored as GRUPO; empty code: no group
  std::unique_ptr<TRuta> Ruta;           // stored as RUTA_
  std::vector<std::unique_ptr<TDireccionEnvio>> DireccionesEnvio;
  std::vector<std::unique_ptr<TContactoCliente>> Contactos;
  std::vector<std::unique_ptr<TObservacionSeguimiento>> Observaciones;  // newest first
  // Never loaded by the customer; rewritten by Update only when their flag says they changed.
  std::vector<std::unique_ptr<TSubcuenta>> Subcuentas;
  std::vector<std::unique_ptr<TAutomovil>> Automoviles;
  bool SubcuentasModificadas = false;
  bool AutomovilesModificados = false;
  // The customer's portfolio, pointed back at this customer; Clear empties it. Loaded only on
  // request.
  std::unique_ptr<TCarteraCobros> Cartera;

 private:
  void CompletarParametros(db::Statement& statement, bool insertando) const;
  void RecordarSaldos();
  // Runs `sql`, a relative update of the balances, on the customer's row; the record takes the
  // stored DEBE, HABER and SALDO, and keeps `pendiente` of what RestarSaldo took off still to
  // store. Rows affected.
  template <class F>
  int MoverSaldos(db::Statement& statement, const std::string& sql, double pendiente, F&& enlazar);
  // The balance columns as this record last read or wrote them: a full Update stores what the
  // record changed since.
  double saldoLeido_ = 0;
  // What RestarSaldo took off and UpdateSaldo has not stored yet.
  double saldoPorGuardar_ = 0;
  double debeLeido_ = 0;
  double haberLeido_ = 0;
};
