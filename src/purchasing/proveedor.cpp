#include "purchasing/proveedor.h"

#include "platform/db/rows.h"
#include "foundation/ficheros.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "portfolio/banco.h"
#include "portfolio/cartera.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/forma_pago.h"
#include "purchasing/contacto_proveedor.h"
#include "tills/vendedor.h"

TProveedor::TProveedor()
    : Vendedor(std::make_unique<TVendedor>()),
      Municipio(std::make_unique<TMunicipio>()),
      FormaPago(std::make_unique<TFormaPago>()),
      Banco(std::make_unique<TBanco>()),
      CuentaBancaria(std::make_unique<TCuentaBancaria>()),
      BancoPago(std::make_unique<TBanco>()),
      CuentaPago(std::make_unique<TCuentaBancaria>()) {
  Tabla = "PROVEEDOR";
  CamposClave = "PROVEEDOR_";
  NombreEntidad = "Proveedor";
  CodigoEntidad = "PROV";
  LongitudCodigo = 8;
  Ficheros = std::make_unique<TConjuntoFicherosObjeto>(this, "FICHERO_PROVEEDOR", "PROVEEDOR_");
  CuentaBancaria->Banco = Banco.get();
  CuentaPago->Banco = BancoPago.get();
  Cartera = std::make_unique<TCarteraPagos>();
  Cartera->Proveedor = this;
  Pais.Clear();
}

TProveedor::~TProveedor() = default;

// The supplier's own columns as they stand; the embedded and owned objects, and the columns
// with rules of their own, are read by LoadFromDataSet itself.
const Columnas<TProveedor>& TProveedor::Definicion() {
  using P = TProveedor;
  static const Columnas<P> c =
      Columnas<P>()
          .Texto("PROVEEDOR_", &P::PROVEEDOR_).Clave()
          .Texto("NOMBRE", &P::NOMBRE).Descripcion()
          .Texto("NIF", &P::NIF)
          .Texto("DIRECCION", &P::DIRECCION)
          .Texto("POBLACION", &P::POBLACION)
          .Texto("CPOSTAL", &P::CPOSTAL)
          .Texto("TLFFIJO", &P::TLFFIJO)
          .Texto("TLFMOVIL", &P::TLFMOVIL)
          .Texto("FAX", &P::FAX)
          .Texto("EMAIL", &P::EMAIL)
          .Texto("WWW", &P::WWW)
          .Texto("CEE", &P::CEE).Defecto(Variant("N"))
          .Texto("OBSERVACIONES", &P::OBSERVACIONES)
          .Entero("TIPOIVA", &P::TIPOIVA).Defecto(Variant(1))
          .Numero("DTO", &P::DTO)
          .Numero("RECFINANCIERO", &P::RECFINANCIERO)
          .Texto("CTACON", &P::CTACON)
          .Numero("SALDO", &P::SALDO)
          .Numero("DEBE", &P::DEBE)
          .Numero("HABER", &P::HABER)
          .Texto("TIPOOPER", &P::TIPOOPER).Defecto(Variant("01"))
          .Fecha("FECHAALTA", &P::FECHAALTA).DefectoAhora()
          .Texto("ACTIVO", &P::ACTIVO).Defecto(Variant("S"))
          .Flag("PRVVALIDADO", &P::PRVVALIDADO)
          .Entero("DIAPAGO1", &P::DIAPAGO1)
          .Entero("DIAPAGO2", &P::DIAPAGO2)
          .Entero("DIAPAGO3", &P::DIAPAGO3)
          .Texto("OBS_ESTADO", &P::OBS_ESTADO)
          .Numero("PORRETENCION", &P::PORRETENCION)
          .Entero("TIPORETENCION", &P::TIPORETENCION)
          .Numero("LIMITECOMPRA", &P::LIMITECOMPRA)
          .Numero("PORIMPESPECIAL", &P::PORIMPESPECIAL)
          .Texto("CTACONANTICIPOS", &P::CTACONANTICIPOS)
          .Numero("ANTICIPOS", &P::ANTICIPOS)
          .Texto("PATH_CARPETA_DOCUMENTACION", &P::PATH_CARPETA_DOCUMENTACION).Opcional()
          .Texto("INTST_CONDICIONES_", &P::INTST_CONDICIONES_).Opcional()
          .Entero("INTST_NATURALEZA_", &P::INTST_NATURALEZA_).Opcional()
          .Entero("INTST_TRANSPORTE_", &P::INTST_TRANSPORTE_).Opcional()
          .Entero("INTST_PUERTO_", &P::INTST_PUERTO_).Opcional()
          .Entero("INTST_REG_", &P::INTST_REG_).Opcional()
          .Texto("CRITERIOCAJA", &P::CRITERIOCAJA).Opcional().Defecto(Variant("N"))
          .Texto("ROPO", &P::ROPO).Opcional()
          .Texto("RETO_TIPOPER", &P::RETO_TIPOPER).Opcional();
  return c;
}

void TProveedor::Clear() {
  const int intst = INTST_TIPO;
  Definicion().Reiniciar(*this);
  INTST_TIPO = intst;
  PROVINCIA.clear();
  PAIS.clear();
  CONTROL_RIESGO = "N";
  CONTROL_RIESGO_EN = "F";
  Provincia.Clear();
  Pais.Clear();
  Municipio->Clear();
  FormaPago->Clear();
  FormaPago->FORMAPAGO_ = 0;
  Vendedor->Clear();
  CuentaBancaria->Clear();
  Banco->Clear();
  CuentaPago->Clear();
  BancoPago->Clear();
  ClearContactos();
  Cartera->Clear();
  Nuevo = true;
  Modificado = false;
  Cargado = false;
}

bool TProveedor::LoadFromDataSet(db::DataSet& d) {
  bool leida = true;
  try {
    Definicion().Cargar(*this, d);
    if (db::Field* f = d.FindField("PROVEEDOR_CID")) PROVEEDOR_CID = f->AsString();
    try {
      PROVINCIA = d.FieldByName("provincia").AsString();
      PAIS = d.FieldByName("pais").AsString();
      Provincia.SetCodigo(d.FieldByName("PROVINCIA_").AsInteger());
      Provincia.GetPais().SetCodigo(d.FieldByName("PAIS_").AsInteger());
      Pais.SetCodigo(d.FieldByName("PAIS_").AsInteger());
    } catch (const db::Error&) {
      // The address block is best effort: the rest of the row still loads.
    }
    if (db::Field* f = d.FindField("MUNICIPIO_")) Municipio->SetCodigo(f->AsInteger());
    if (db::Field* f = d.FindField("MUNICIPIO")) Municipio->SetNombre(f->AsString());
    db::Field& riesgo = d.FieldByName("CONTROL_RIESGO");
    CONTROL_RIESGO = riesgo.IsNull() ? "N" : riesgo.AsString().substr(0, 1);
    db::Field& riesgoEn = d.FieldByName("CONTROL_RIESGO_EN");
    CONTROL_RIESGO_EN = riesgoEn.IsNull() ? "F" : riesgoEn.AsString().substr(0, 1);
    FormaPago->LoadFromDataSet(d);
    if (db::Field* f = d.FindField("VENDEDOR_PRO")) Vendedor->SetKey(Variant(f->AsString()));
    BancoPago->ENTIDAD = d.FieldByName("Entidad_pago").AsInteger();
    BancoPago->SUCURSAL = d.FieldByName("Sucursal_pago").AsInteger();
    CuentaPago->CUENTA_ = d.FieldByName("cuenta_pago").AsDouble();
    CuentaBancaria->LoadFromDataSet(d);
    Banco->LoadFromDataSet(d);
    INTST_TIPO = 'I';
  } catch (const db::Error&) {
    // A row that lacks a column loads as far as it goes, and says so.
    leida = false;
  }
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return leida;
}

int TProveedor::Update(db::Statement& s) {
  return ActualizarConDetalle(
      s, [this](db::Statement& st) { DeleteContactos(st); },
      [this](db::Statement& st) {
        InsertContactos(st);
        // The own account and its bank keep a changed IBAN or BIC; the payment account is never
        // written from here.
        if (CuentaBancaria->Modificado) CuentaBancaria->UpdateIBAN(st);
        if (Banco->Modificado) Banco->UpdateBIC(st);
        Ficheros->Delete(st);
        Ficheros->Save(st);
      });
}

int TProveedor::Select(db::Query& q) {
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT P.*, FP.*, CB.*, B.*, A3I.PROVEEDOR_CID");
  q.AddSql("FROM PROVEEDOR P");
  q.AddSql("LEFT OUTER JOIN FORMAPAGO FP ON P.FORMAPAGO_=FP.FORMAPAGO_");
  q.AddSql("LEFT OUTER JOIN CUENTABANCARIA CB ON P.CUENTA_=CB.CUENTA_ AND P.ENTIDAD=CB.ENTIDAD AND P.SUCURSAL=CB.SUCURSAL LEFT OUTER JOIN BANCO B ON CB.ENTIDAD=B.ENTIDAD AND CB.SUCURSAL=B.SUCURSAL");
  q.AddSql("LEFT OUTER JOIN A3INNUVA_PROVEEDOR A3I ON A3I.PROVEEDOR_=P.PROVEEDOR_");
  q.AddSql("WHERE P.proveedor_ = :proveedor_");
  q.ParamByName("proveedor_").SetString(PROVEEDOR_);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int count = q.RecordCount();
  if (count > 0) {
    q.First();
    LoadFromDataSet(q);
    q.Close();
    Provincia.Select(q);
    Pais.Select(q);
    try {
      LoadContactos(q);
    } catch (const db::Error&) {
      // The supplier stands without its contacts.
    }
    Ficheros->Load(q);
    Nuevo = false;
    Modificado = false;
  }
  q.Close();
  return count;
}

TProveedor& TProveedor::Assign(const TProveedor& o) {
  if (&o == this) return *this;
  Definicion().Copiar(*this, o);
  INTST_TIPO = o.INTST_TIPO;
  PROVINCIA = o.PROVINCIA;
  PAIS = o.PAIS;
  CONTROL_RIESGO = o.CONTROL_RIESGO;
  CONTROL_RIESGO_EN = o.CONTROL_RIESGO_EN;
  Vendedor->Assign(*o.Vendedor);
  FormaPago->Assign(*o.FormaPago);
  CuentaBancaria->Assign(*o.CuentaBancaria);
  CuentaPago->Assign(*o.CuentaPago);
  Provincia.Assign(o.Provincia);
  Pais.Assign(o.Pais);
  Municipio->Assign(*o.Municipio);
  return *this;
}

int TProveedor::ClearContactos() {
  const int n = static_cast<int>(Contactos.size());
  Contactos.clear();
  return n;
}

int TProveedor::LoadContactos(db::Query& q) {
  ClearContactos();
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT *");
  q.AddSql("FROM CONTACTOPROV");
  q.AddSql("WHERE PROVEEDOR_ = :PROVEEDOR_");
  q.AddSql("ORDER BY NUMEROCONT_ ASC");
  q.ParamByName("PROVEEDOR_").SetString(PROVEEDOR_);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int count = q.RecordCount();
  for (q.First(); count > 0 && !q.Eof(); q.Next())
    Contactos.emplace_back(std::make_unique<TContactoProveedor>())->LoadFromDataSet(q);
  q.Close();
  return count;
}

int TProveedor::DeleteContactos(db::Statement& s) {
  s.Close();
  s.SetSql("DELETE FROM CONTACTOPROV WHERE proveedor_ = :proveedor_");
  s.ParamByName("proveedor_").SetString(PROVEEDOR_);
  return db::ExecuteAndClose(s);
}

int TProveedor::InsertContactos(db::Statement& s) {
  int numero = 0;
  for (const auto& c : Contactos) {
    s.Close();
    s.SetSql("INSERT INTO CONTACTOPROV (proveedor_, numerocont_, CONTACTO_Nombre, CONTACTO_APELLIDO1, CONTACTO_APELLIDO2, CONTACTO_NIF, CONTACTO_Direccion, CONTACTO_Poblacion, CONTACTO_Provincia, CONTACTO_CPostal, CONTACTO_Pais, CONTACTO_Telefono1, CONTACTO_Telefono2, CONTACTO_Fax, CONTACTO_Email, Provincia_, Pais_, MUNICIPIO_, MUNICIPIO) VALUES (:proveedor_, :numerocont_, :Nombre, :APELLIDO1, :APELLIDO2, :CONTACTO_NIF, :Direccion, :Poblacion, :Provincia, :CPostal, :Pais, :Telefono1, :Telefono2, :Fax, :Email, :Provincia_, :Pais_, :MUNICIPIO_, :MUNICIPIO)");
    c->Enlazar(s, PROVEEDOR_, ++numero);
    s.ExecQuery();
  }
  s.Close();
  return numero;
}
