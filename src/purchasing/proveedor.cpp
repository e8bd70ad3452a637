#include "purchasing/proveedor.h"

#include <algorithm>
#include <array>

#include "platform/db/rows.h"
#include "foundation/ficheros.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "portfolio/banco.h"
#include "portfolio/cartera.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/forma_pago.h"
#include "purchasing/contacto_proveedor.h"
#include "purchasing/posible_proveedor.h"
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

namespace {

// The value, or NULL when it names nothing.
Variant ProveedorNuloSi(bool nulo, Variant v) { return nulo ? Variant::Null() : std::move(v); }

// Columns Update leaves as they are: the key, the fixed Intrastat type and the balances.
bool ProveedorFueraDeUpdate(const std::string& columna) {
  return columna == "PROVEEDOR_" || columna == "INTST_TIPO" || columna == "SALDO" ||
         columna == "DEBE" || columna == "HABER";
}

}  // namespace

std::vector<std::pair<std::string, Variant>> TProveedor::ValoresFila() const {
  const bool sinBanco = Banco->ENTIDAD == 0 && Banco->SUCURSAL == 0;
  const std::string vendedor = Vendedor->GetKey().ToString();
  const bool municipio = Municipio->MUNICIPIO_ >= 1;
  return {
      {"PROVEEDOR_", Variant(PROVEEDOR_)},
      {"NOMBRE", Variant(NOMBRE)},
      {"NIF", Variant(NIF)},
      {"DIRECCION", Variant(DIRECCION)},
      {"POBLACION", Variant(POBLACION)},
      // The embedded objects' names; the row's own, while those were never loaded.
      {"PROVINCIA", Variant(Provincia.PROVINCIA.empty() ? PROVINCIA : Provincia.PROVINCIA)},
      {"CPOSTAL", Variant(CPOSTAL)},
      {"PAIS", Variant(Pais.PAIS.empty() ? PAIS : Pais.PAIS)},
      {"PAIS_", ProveedorNuloSi(Pais.PAIS_ == 0, Variant(Pais.PAIS_))},
      {"PROVINCIA_", ProveedorNuloSi(Provincia.PROVINCIA_ == 0, Variant(Provincia.PROVINCIA_))},
      {"MUNICIPIO_", ProveedorNuloSi(!municipio, Variant(Municipio->MUNICIPIO_))},
      {"MUNICIPIO", ProveedorNuloSi(!municipio, Variant(Municipio->MUNICIPIO))},
      {"EMAIL", Variant(EMAIL)},
      {"TIPOIVA", Variant(TIPOIVA)},
      {"ACTIVO", Variant(ACTIVO)},
      {"OBSERVACIONES", Variant(OBSERVACIONES)},
      {"CTACON", Variant(CTACON)},
      {"CEE", Variant(CEE)},
      {"TIPOOPER", Variant(TIPOOPER)},
      {"TLFFIJO", Variant(TLFFIJO)},
      {"TLFMOVIL", Variant(TLFMOVIL)},
      {"FAX", Variant(FAX)},
      {"DTO", Variant(DTO)},
      {"FECHAALTA", Variant(FECHAALTA.DatePart())},
      {"WWW", Variant(WWW)},
      {"DIAPAGO1", Variant(DIAPAGO1)},
      {"DIAPAGO2", Variant(DIAPAGO2)},
      {"DIAPAGO3", Variant(DIAPAGO3)},
      {"FORMAPAGO_", ProveedorNuloSi(FormaPago->FORMAPAGO_ == 0, Variant(static_cast<int>(FormaPago->FORMAPAGO_)))},
      {"ENTIDAD", ProveedorNuloSi(sinBanco, Variant(Banco->ENTIDAD))},
      {"SUCURSAL", ProveedorNuloSi(sinBanco, Variant(Banco->SUCURSAL))},
      {"CUENTA_", ProveedorNuloSi(CuentaBancaria->CUENTA_ == 0, Variant(CuentaBancaria->CUENTA_))},
      {"SALDO", Variant(SALDO)},
      {"DEBE", Variant(DEBE)},
      {"HABER", Variant(HABER)},
      {"RECFINANCIERO", Variant(RECFINANCIERO)},
      {"VENDEDOR_PRO", ProveedorNuloSi(vendedor.empty() || vendedor == "0", Variant(vendedor))},
      {"ENTIDAD_PAGO", ProveedorNuloSi(BancoPago->ENTIDAD == 0, Variant(BancoPago->ENTIDAD))},
      {"SUCURSAL_PAGO", ProveedorNuloSi(BancoPago->SUCURSAL == 0, Variant(BancoPago->SUCURSAL))},
      {"CUENTA_PAGO", ProveedorNuloSi(CuentaPago->CUENTA_ == 0, Variant(CuentaPago->CUENTA_))},
      {"OBS_ESTADO", Variant(ACTIVO == "S" ? std::string() : OBS_ESTADO)},
      {"PORRETENCION", Variant(PORRETENCION)},
      {"TIPORETENCION", Variant(TIPORETENCION)},
      {"LIMITECOMPRA", Variant(LIMITECOMPRA)},
      {"PORIMPESPECIAL", Variant(PORIMPESPECIAL)},
      {"CTACONANTICIPOS", Variant(CTACONANTICIPOS)},
      {"ANTICIPOS", Variant(ANTICIPOS)},
      {"PRVVALIDADO", Variant(PRVVALIDADO ? "S" : "N")},
      {"PATH_CARPETA_DOCUMENTACION", Variant(PATH_CARPETA_DOCUMENTACION)},
      {"INTST_CONDICIONES_", ProveedorNuloSi(INTST_CONDICIONES_.empty(), Variant(INTST_CONDICIONES_))},
      {"INTST_NATURALEZA_", ProveedorNuloSi(INTST_NATURALEZA_ == 0, Variant(INTST_NATURALEZA_))},
      {"INTST_TRANSPORTE_", ProveedorNuloSi(INTST_TRANSPORTE_ == 0, Variant(INTST_TRANSPORTE_))},
      {"INTST_PUERTO_", ProveedorNuloSi(INTST_PUERTO_ == 0, Variant(INTST_PUERTO_))},
      {"INTST_REG_", ProveedorNuloSi(INTST_REG_ == 0, Variant(INTST_REG_))},
      {"INTST_TIPO", Variant("I")},
      {"CONTROL_RIESGO", Variant(CONTROL_RIESGO)},
      {"CONTROL_RIESGO_EN", Variant(CONTROL_RIESGO_EN)},
      {"CRITERIOCAJA", Variant(CRITERIOCAJA)},
      {"ROPO", Variant(ROPO)},
      {"RETO_TIPOPER", Variant(RETO_TIPOPER)},
  };
}

int TProveedor::Insert(db::Statement& s) {
  FECHAALTA = TDateTime::Now();
  std::array<int, 3> dias{DIAPAGO1, DIAPAGO2, DIAPAGO3};
  std::stable_sort(dias.begin(), dias.end());
  DIAPAGO1 = dias[0];
  DIAPAGO2 = dias[1];
  DIAPAGO3 = dias[2];
  const auto valores = ValoresFila();
  std::string columnas, parametros;
  for (const auto& [columna, valor] : valores) {
    columnas += (columnas.empty() ? "" : ", ") + columna;
    parametros += (parametros.empty() ? "" : ", ") + (columna == "INTST_TIPO" ? std::string("'I'") : ":" + columna);
  }
  db::Savepoint punto(s.transaction());
  s.Close();
  s.ClearSql();
  s.AddSql("INSERT INTO PROVEEDOR (" + columnas + ")");
  s.AddSql("VALUES (" + parametros + ")");
  for (const auto& [columna, valor] : valores)
    if (db::Param* p = s.FindParam(columna)) p->Set(valor);
  const int rows = db::ExecuteAndClose(s);
  Ficheros->Save(s);
  s.Close();
  punto.Release();
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TProveedor::Update(db::Statement& s) {
  const auto valores = ValoresFila();
  std::string asignaciones;
  for (const auto& [columna, valor] : valores)
    if (!ProveedorFueraDeUpdate(columna))
      asignaciones += (asignaciones.empty() ? "" : ", ") + columna + " = :" + columna;
  db::Savepoint punto(s.transaction());
  s.Close();
  s.ClearSql();
  s.AddSql("UPDATE PROVEEDOR SET " + asignaciones);
  s.AddSql("WHERE proveedor_ = :proveedor_");
  for (const auto& [columna, valor] : valores)
    if (db::Param* p = s.FindParam(columna)) p->Set(valor);
  if (!s.Prepared()) s.Prepare();
  const int rows = db::ExecuteAndClose(s);
  s.ClearSql();
  DeleteContactos(s);
  InsertContactos(s);
  // The own account and its bank keep a changed IBAN or BIC; the payment account is never
  // written from here.
  if (CuentaBancaria->Modificado) CuentaBancaria->UpdateIBAN(s);
  if (Banco->Modificado) Banco->UpdateBIC(s);
  Ficheros->Delete(s);
  Ficheros->Save(s);
  s.Close();
  punto.Release();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

int TProveedor::UpdateDebeHaber(db::Statement& s, double debe, double haber) {
  s.Close();
  s.ClearSql();
  s.AddSql("UPDATE PROVEEDOR SET DEBE = COALESCE(DEBE, 0) + :DEBE, HABER = COALESCE(HABER, 0) + :HABER");
  s.AddSql("WHERE PROVEEDOR_ = :PROVEEDOR_ RETURNING DEBE, HABER");
  s.ParamByName("DEBE").SetDouble(debe);
  s.ParamByName("HABER").SetDouble(haber);
  s.ParamByName("PROVEEDOR_").SetString(PROVEEDOR_);
  s.ExecQuery();
  const int rows = s.RowsAffected();
  if (rows > 0 && s.RecordCount() > 0) {
    DEBE = s.FieldByName("DEBE").AsDouble();
    HABER = s.FieldByName("HABER").AsDouble();
  }
  s.Close();
  return rows;
}

int TProveedor::UpdateSaldo(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("UPDATE PROVEEDOR SET SALDO = COALESCE(HABER, 0) - COALESCE(DEBE, 0)");
  s.AddSql("WHERE PROVEEDOR_ = :PROVEEDOR_ RETURNING SALDO");
  s.ParamByName("PROVEEDOR_").SetString(PROVEEDOR_);
  s.ExecQuery();
  const int rows = s.RowsAffected();
  if (rows > 0 && s.RecordCount() > 0) SALDO = s.FieldByName("SALDO").AsDouble();
  s.Close();
  return rows;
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
    const int provincia = Provincia.PROVINCIA_;
    const int pais = Pais.PAIS_;
    if (Provincia.Select(q) == 0) {
      Provincia.SetCodigo(provincia);
      Provincia.SetNombre(PROVINCIA);
    }
    if (Pais.Select(q) == 0) {
      Pais.SetCodigo(pais);
      Pais.SetNombre(PAIS);
    }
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

TProveedor& TProveedor::AssignPosibleProveedor(const TPosibleProveedor& p) {
  PROVEEDOR_ = p.POSIBLEPROVEEDOR_;
  NOMBRE = p.NOMBRE;
  NIF = p.NIF;
  DIRECCION = p.DIRECCION;
  POBLACION = p.POBLACION;
  PROVINCIA = p.PROVINCIA;
  CPOSTAL = p.CPOSTAL;
  PAIS = p.PAIS;
  TLFFIJO = p.TLFFIJO;
  TLFMOVIL = p.TLFMOVIL;
  FAX = p.FAX;
  Vendedor->Assign(*p.Vendedor);
  EMAIL = p.EMAIL;
  OBSERVACIONES = p.OBSERVACIONES;
  FECHAALTA = TDateTime::Today();
  Provincia.Assign(p.Provincia);
  Pais.Assign(p.Pais);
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
