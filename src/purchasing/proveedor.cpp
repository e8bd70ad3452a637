#include "purchasing/proveedor.h"

#include <algorithm>
#include <array>

#include "platform/db/rows.h"
#include "foundation/ficheros.h"
#include "platform/db/error.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "portfolio/banco.h"
#include "portfolio/cartera.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/forma_pago.h"
#include "purchasing/contacto_proveedor.h"
#include "purchasing/posible_proveedor.h"
#include "tills/vendedor.h"

TProveedor::TProveedor()
    : CuentaBancaria([](TCuentaBancaria& c, void* p) { c.Banco = static_cast<TProveedor*>(p)->Banco.get(); }, this),
      CuentaPago([](TCuentaBancaria& c, void* p) { c.Banco = static_cast<TProveedor*>(p)->BancoPago.get(); }, this) {
  Tabla = "PROVEEDOR";
  CamposClave = "PROVEEDOR_";
  NombreEntidad = "Proveedor";
  CodigoEntidad = "PROV";
  LongitudCodigo = 8;
  Ficheros = std::make_unique<TConjuntoFicherosObjeto>(this, "FICHERO_PROVEEDOR", "PROVEEDOR_");
  Cartera = std::make_unique<TCarteraPagos>();
  Cartera->Proveedor = this;
  Pais.Clear();
}

TProveedor::~TProveedor() = default;

namespace {

// The value, or NULL when it names nothing.
Variant ProveedorNuloSi(bool nulo, Variant v) { return nulo ? Variant::Null() : std::move(v); }

}  // namespace

// The supplier's row: its own columns, the codes of its province, country and municipality, and
// the columns written from its owned objects. Those read through the joined rows of Select (payment
// method, bank accounts, seller) and the address names are read by LoadFromDataSet itself.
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
          // The balances move only through UpdateDebeHaber.
          .Numero("SALDO", &P::SALDO).SoloAlInsertar()
          .Numero("DEBE", &P::DEBE).SoloAlInsertar()
          .Numero("HABER", &P::HABER).SoloAlInsertar()
          .Texto("TIPOOPER", &P::TIPOOPER).Defecto(Variant("01"))
          // Held as the moment, stored as the day (written below).
          .Fecha("FECHAALTA", &P::FECHAALTA).DefectoAhora().SoloLectura()
          .Texto("ACTIVO", &P::ACTIVO).Defecto(Variant("S"))
          .Flag("PRVVALIDADO", &P::PRVVALIDADO)
          .Entero("DIAPAGO1", &P::DIAPAGO1)
          .Entero("DIAPAGO2", &P::DIAPAGO2)
          .Entero("DIAPAGO3", &P::DIAPAGO3)
          // Held as given; an active supplier stores no remark on its state (written below).
          .Texto("OBS_ESTADO", &P::OBS_ESTADO).SoloLectura()
          .Numero("PORRETENCION", &P::PORRETENCION)
          .Entero("TIPORETENCION", &P::TIPORETENCION)
          .Numero("LIMITECOMPRA", &P::LIMITECOMPRA)
          .Numero("PORIMPESPECIAL", &P::PORIMPESPECIAL)
          .Texto("CTACONANTICIPOS", &P::CTACONANTICIPOS)
          .Numero("ANTICIPOS", &P::ANTICIPOS)
          .Texto("PATH_CARPETA_DOCUMENTACION", &P::PATH_CARPETA_DOCUMENTACION).Opcional()
          .Texto("INTST_CONDICIONES_", &P::INTST_CONDICIONES_, Nulo::Vacio).Opcional()
          .Entero("INTST_NATURALEZA_", &P::INTST_NATURALEZA_, Nulo::Cero).Opcional()
          .Entero("INTST_TRANSPORTE_", &P::INTST_TRANSPORTE_, Nulo::Cero).Opcional()
          .Entero("INTST_PUERTO_", &P::INTST_PUERTO_, Nulo::Cero).Opcional()
          .Entero("INTST_REG_", &P::INTST_REG_, Nulo::Cero).Opcional()
          .Texto("CRITERIOCAJA", &P::CRITERIOCAJA).Opcional().Defecto(Variant("N"))
          .Texto("ROPO", &P::ROPO).Opcional()
          .Texto("RETO_TIPOPER", &P::RETO_TIPOPER).Opcional()
          .Relacion("PROVINCIA_", &P::Provincia, &TProvincia::PROVINCIA_, Nulo::Cero).Opcional()
          .Relacion("PAIS_", &P::Pais, &TPais::PAIS_, Nulo::Cero).Opcional()
          .AlLeer([](P& p) { p.Provincia.GetPais().SetCodigo(p.Pais.PAIS_); })
          .Relacion("MUNICIPIO_", &P::Municipio, &TMunicipio::MUNICIPIO_).Opcional()
          // Written from the object; read by LoadFromDataSet.
          .Calculada("FECHAALTA", [](const P& p) { return Variant(p.FECHAALTA.DatePart()); }, TipoColumna::Fecha)
          .Calculada("OBS_ESTADO", [](const P& p) { return Variant(p.ACTIVO == "S" ? std::string() : p.OBS_ESTADO); })
          // The embedded objects' names; the row's own, while those were never loaded (a supplier
          // read from a row alone, or made from a prospect).
          .Calculada("PROVINCIA",
                     [](const P& p) {
                       return Variant(p.Provincia.PROVINCIA.empty() ? p.PROVINCIA : p.Provincia.PROVINCIA);
                     })
          .Calculada("PAIS", [](const P& p) { return Variant(p.Pais.PAIS.empty() ? p.PAIS : p.Pais.PAIS); })
          .Calculada("MUNICIPIO",
                     [](const P& p) {
                       return ProveedorNuloSi(p.Municipio->MUNICIPIO_ < 1, Variant(p.Municipio->MUNICIPIO));
                     })
          .Calculada("FORMAPAGO_",
                     [](const P& p) {
                       return ProveedorNuloSi(p.FormaPago->FORMAPAGO_ == 0,
                                              Variant(static_cast<int>(p.FormaPago->FORMAPAGO_)));
                     },
                     TipoColumna::Entero)
          // The own account: its bank NULL when both codes are 0, its number when 0.
          .Calculada("ENTIDAD",
                     [](const P& p) {
                       return ProveedorNuloSi(p.Banco->ENTIDAD == 0 && p.Banco->SUCURSAL == 0,
                                              Variant(p.Banco->ENTIDAD));
                     },
                     TipoColumna::Entero)
          .Calculada("SUCURSAL",
                     [](const P& p) {
                       return ProveedorNuloSi(p.Banco->ENTIDAD == 0 && p.Banco->SUCURSAL == 0,
                                              Variant(p.Banco->SUCURSAL));
                     },
                     TipoColumna::Entero)
          .Calculada("CUENTA_",
                     [](const P& p) {
                       return ProveedorNuloSi(p.CuentaBancaria->CUENTA_ == 0, Variant(p.CuentaBancaria->CUENTA_));
                     },
                     TipoColumna::Entero64)
          .Calculada("VENDEDOR_PRO",
                     [](const P& p) {
                       const std::string vendedor = p.Vendedor->GetKey().ToString();
                       return ProveedorNuloSi(vendedor.empty() || vendedor == "0", Variant(vendedor));
                     })
          // The payment account: each code NULL when 0.
          .Calculada("ENTIDAD_PAGO",
                     [](const P& p) {
                       return ProveedorNuloSi(p.BancoPago->ENTIDAD == 0, Variant(p.BancoPago->ENTIDAD));
                     },
                     TipoColumna::Entero)
          .Calculada("SUCURSAL_PAGO",
                     [](const P& p) {
                       return ProveedorNuloSi(p.BancoPago->SUCURSAL == 0, Variant(p.BancoPago->SUCURSAL));
                     },
                     TipoColumna::Entero)
          .Calculada("CUENTA_PAGO",
                     [](const P& p) {
                       return ProveedorNuloSi(p.CuentaPago->CUENTA_ == 0, Variant(p.CuentaPago->CUENTA_));
                     },
                     TipoColumna::Entero64)
          .Calculada("CONTROL_RIESGO", [](const P& p) { return Variant(p.CONTROL_RIESGO); })
          .Calculada("CONTROL_RIESGO_EN", [](const P& p) { return Variant(p.CONTROL_RIESGO_EN); })
          // Always 'I' when inserted; an update leaves it as stored.
          .Calculada("INTST_TIPO", [](const P&) { return Variant("I"); }).AlInsertar("'I'").SoloAlInsertar();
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
  // Objects nobody has reached yet are cleared when they are built.
  FormaPago.Reiniciar();
  if (FormaPago.Creado()) FormaPago->FORMAPAGO_ = 0;
  Vendedor.Reiniciar();
  CuentaBancaria.Reiniciar();
  Banco.Reiniciar();
  CuentaPago.Reiniciar();
  BancoPago.Reiniciar();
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
    } catch (const db::Error&) {
      // The address names are best effort: the rest of the row still loads.
    }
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

int TProveedor::Insert(db::Statement& s) {
  FECHAALTA = TDateTime::Now();
  std::array<int, 3> dias{DIAPAGO1, DIAPAGO2, DIAPAGO3};
  std::stable_sort(dias.begin(), dias.end());
  DIAPAGO1 = dias[0];
  DIAPAGO2 = dias[1];
  DIAPAGO3 = dias[2];
  return InsertarConDetalle(s, [&](db::Statement& st) {
    Ficheros->Save(st);
    st.Close();
  });
}

int TProveedor::Update(db::Statement& s) {
  return ActualizarConDetalle(
      s, [&](db::Statement& st) { DeleteContactos(st); },
      [&](db::Statement& st) {
        InsertContactos(st);
        // The own account and its bank keep a changed IBAN or BIC; the payment account is never
        // written from here.
        if (CuentaBancaria->Modificado) CuentaBancaria->UpdateIBAN(st);
        if (Banco->Modificado) Banco->UpdateBIC(st);
        Ficheros->Delete(st);
        Ficheros->Save(st);
        st.Close();
      });
}

namespace {

// Whether the supplier of :PROVEEDOR_ is there. Its balances move by what each document adds, so
// an update of them that changed nothing while the supplier is there ran while another
// connection was moving them, and runs again (db::ExecuteOnExistingRow).
constexpr const char* kExisteProveedor = "SELECT 1 FROM PROVEEDOR WHERE PROVEEDOR_ = :PROVEEDOR_";

}  // namespace

int TProveedor::UpdateDebeHaber(db::Statement& s, double debe, double haber) {
  s.Close();
  s.ClearSql();
  // SALDO becomes what is owed to the supplier, HABER - DEBE, from the stored totals after this
  // movement: the SET expressions read the row as it was before the update.
  s.AddSql("UPDATE PROVEEDOR SET DEBE = COALESCE(DEBE, 0) + :DEBE, HABER = COALESCE(HABER, 0) + :HABER,");
  s.AddSql("SALDO = (COALESCE(HABER, 0) + :HABER) - (COALESCE(DEBE, 0) + :DEBE)");
  s.AddSql("WHERE PROVEEDOR_ = :PROVEEDOR_ RETURNING DEBE, HABER, SALDO");
  s.ParamByName("DEBE").SetDouble(debe);
  s.ParamByName("HABER").SetDouble(haber);
  s.ParamByName("PROVEEDOR_").SetString(PROVEEDOR_);
  const int rows = db::ExecuteOnExistingRow(s, kExisteProveedor);
  if (rows > 0 && s.RecordCount() > 0) {
    DEBE = s.FieldByName("DEBE").AsDouble();
    HABER = s.FieldByName("HABER").AsDouble();
    SALDO = s.FieldByName("SALDO").AsDouble();
  }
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
  AsignarDiferido(Vendedor, o.Vendedor);
  AsignarDiferido(FormaPago, o.FormaPago);
  AsignarDiferido(CuentaBancaria, o.CuentaBancaria);
  AsignarDiferido(CuentaPago, o.CuentaPago);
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
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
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
