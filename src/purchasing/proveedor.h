// A supplier of the restaurant: who sells it goods, how it is paid and who to contact there.
// Every article names its usual supplier by one of these.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "customers/municipio.h"
#include "customers/pais.h"
#include "customers/provincia.h"
#include "foundation/columnas.h"
#include "foundation/diferido.h"
#include "platform/date_time.h"
#include "foundation/reciclado.h"

class TBanco;
class TCarteraPagos;
class TContactoProveedor;
class TCuentaBancaria;
class TFormaPago;
class TPosibleProveedor;
class TVendedor;

class TProveedor : public TObjetoTabla<TProveedor>, public Reciclado<TProveedor> {
 public:
  TProveedor();
  ~TProveedor() override;
  static const Columnas<TProveedor>& Definicion();

  // Every field to its start (registration date: now), the owned objects cleared, the contacts
  // freed; INTST_TIPO is kept. A new supplier.
  void Clear() override;
  // Reads the row: the supplier's own columns (the later additions only when present), its
  // province, country and municipality codes, payment method, seller code and bank accounts.
  // A missing column or unreadable value ends the load there, quietly, and the answer is false
  // (a failure inside the address block alone is passed over); the supplier counts as loaded
  // either way.
  bool LoadFromDataSet(db::DataSet& data) override;
  // The supplier of the code with its payment method, bank account, province, country, contacts
  // and attachments; the record count (0 leaves it as it was). A province or country that has no
  // row of its own keeps the code the supplier's row gave it and takes the name stored there, so
  // that writing the supplier back loses neither. A failure loading the contacts is ignored;
  // other errors reach the caller.
  int Select(db::Query& query) override;
  // The row with the registration date stamped now (stored as the day) and the payment days in
  // ascending order (the object keeps both), then the attached files; all or nothing. The row
  // stores the embedded province's and country's names, or the names read from the supplier's
  // row while those are empty; codes of 0 (a municipality below 1, an empty or "0" seller, a bank
  // of entity and branch 0) as NULL, INTST_TIPO as 'I', and no remark on the state of an active
  // supplier. All three flags end false. Failures reach the caller, contacts are not written.
  int Insert(db::Statement& statement) override;
  // The row as Insert writes it, with the date and payment days as held, but neither INTST_TIPO
  // nor the balances DEBE, HABER and SALDO, which move only through UpdateDebeHaber (so that an
  // edit never overwrites what invoices booked meanwhile); then the contacts rewritten from the
  // list (numbered 1, 2, 3 ...; none left when the list is empty), the own account's IBAN and its
  // bank's BIC when they were changed, and the attached files; all or nothing, failures reach the
  // caller. The rows the row's update affected.
  int Update(db::Statement& statement) override;
  std::string GetImagen() override { return {}; }

  // Adds `debe` to DEBE and `haber` to HABER of the stored row, and sets SALDO to the stored HABER
  // − DEBE that result, in one statement, so that invoices of one supplier booked at once (or
  // a booking reversed with negative amounts) never overwrite each other; the object then holds
  // the stored balances. Rows affected.
  int UpdateDebeHaber(db::Statement& statement, double debe, double haber);

  // Copies the row's fields, seller, payment method, bank accounts' own fields, province, country
  // and municipality; not the contacts, the attachments or the flags.
  TProveedor& Assign(const TProveedor& other);
  // Fills the supplier from a prospect: code, name, tax number, address, town, the province and
  // country texts and objects, telephones, fax, seller, e-mail, remarks, and today as the
  // registration date. Nothing else changes: callers clear the supplier first.
  TProveedor& AssignPosibleProveedor(const TPosibleProveedor& posible);

  void SetCodigo(const std::string& v) { PROVEEDOR_ = v; }
  void SetNombre(const std::string& v) { NOMBRE = v; }
  void SetCtaCon(const std::string& v) { CTACON = v; }
  void SetCtaConAnticipos(const std::string& v) { CTACONANTICIPOS = v; }
  void SetIntstCondiciones(const std::string& v) { INTST_CONDICIONES_ = v; }
  void SetFechaAlta(TDateTime v) { FECHAALTA = v; }
  void SetSaldo(double v) { SALDO = v; }
  void SetIntstNaturaleza(int v) { INTST_NATURALEZA_ = v; }
  void SetIntstTransporte(int v) { INTST_TRANSPORTE_ = v; }
  void SetIntstPuerto(int v) { INTST_PUERTO_ = v; }
  void SetIntstReg(int v) { INTST_REG_ = v; }

  // ---- contacts ----
  int ClearContactos();
  // Replaces the list by the supplier's CONTACTOPROV rows in number order; the row count.
  int LoadContactos(db::Query& query);
  int DeleteContactos(db::Statement& statement);
  // One row per contact, numbered 1, 2, 3 ... in list order.
  int InsertContactos(db::Statement& statement);

  std::string NOMBRE, NIF, DIRECCION, POBLACION, PROVINCIA, CPOSTAL, PAIS, TLFFIJO, TLFMOVIL, FAX,
      EMAIL;
  std::string CEE = "N";
  std::string OBSERVACIONES;
  int TIPOIVA = 1;
  double DTO = 0;
  std::string CTACON;
  std::string TIPOOPER;
  std::string ACTIVO = "S";
  TDateTime FECHAALTA;
  std::string WWW;
  double DEBE = 0, HABER = 0, SALDO = 0;
  int DIAPAGO1 = 0, DIAPAGO2 = 0, DIAPAGO3 = 0;
  double RECFINANCIERO = 0;
  std::string OBS_ESTADO;
  double PORRETENCION = 0;
  int TIPORETENCION = 0;
  double LIMITECOMPRA = 0;
  double PORIMPESPECIAL = 0;
  std::string CTACONANTICIPOS;
  double ANTICIPOS = 0;
  bool PRVVALIDADO = false;
  std::string PATH_CARPETA_DOCUMENTACION;
  TProvincia Provincia;
  TPais Pais;
  std::string INTST_CONDICIONES_;
  int INTST_NATURALEZA_ = 0, INTST_TRANSPORTE_ = 0, INTST_PUERTO_ = 0, INTST_REG_ = 0;
  int INTST_TIPO = 'I';
  std::string CONTROL_RIESGO = "N";
  std::string CONTROL_RIESGO_EN = "F";
  std::string CRITERIOCAJA = "N";
  std::string ROPO;
  std::string RETO_TIPOPER;
  std::string PROVEEDOR_CID;  // identifier in the accounting link; only read
  std::vector<std::unique_ptr<TContactoProveedor>> Contactos;
  // Owned, never replaced; each built the first time it is reached (an article's usual supplier
  // is mostly only its code). The own account points to Banco, the payment one to BancoPago.
  Diferido<TVendedor> Vendedor;
  Diferido<TMunicipio> Municipio;
  Diferido<TFormaPago> FormaPago;
  Diferido<TBanco> Banco;
  Diferido<TCuentaBancaria> CuentaBancaria;
  Diferido<TBanco> BancoPago;
  Diferido<TCuentaBancaria> CuentaPago;
  std::string PROVEEDOR_;  // the key, up to 8 characters
  // The supplier's portfolio, pointed back at this supplier; Clear empties it. Loaded only on
  // request.
  std::unique_ptr<TCarteraPagos> Cartera;
};
