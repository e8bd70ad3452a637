// Writing a supplier: the row's rules, what an update leaves alone, and its balances.
#include <gtest/gtest.h>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "portfolio/banco.h"
#include "portfolio/cuenta_bancaria.h"
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/vendedor.h"

namespace {

class ProveedorAlmacenamientoTest : public ::testing::Test {
 protected:
  // The stored values of the columns, each followed by ";" (NULL as "-"); empty without the row.
  std::string Fila(const std::string& codigo, const std::string& columnas) {
    return testing_support::FilaTexto(tr, "SELECT " + columnas + " FROM PROVEEDOR WHERE PROVEEDOR_ = '" + codigo + "'");
  }

  testing_support::TestDatabase tdb;
  testing_support::RecordingNotifier notes;
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
};

// Each case: what the supplier holds, and the stored PROVINCIA, PAIS, PROVINCIA_, PAIS_,
// MUNICIPIO_, MUNICIPIO, ENTIDAD, SUCURSAL, CUENTA_, VENDEDOR_PRO, ENTIDAD_PAGO, SUCURSAL_PAGO,
// OBS_ESTADO, DIAPAGO1-3, INTST_TIPO, INTST_NATURALEZA_, INTST_CONDICIONES_.
TEST_F(ProveedorAlmacenamientoTest, InsertWritesTheRowByItsRules) {
  struct Caso {
    const char* codigo;
    int provincia, pais, municipio;
    int entidad, sucursal;
    int64_t cuenta;
    const char* vendedor;
    int entidadPago, sucursalPago;
    const char* activo;
    int d1, d2, d3;
    const char* fila;
  } casos[] = {
      {"CEROS", 0, 0, 0, 0, 0, 0, "", 0, 0, "S", 20, 0, 0,
       ";;-;-;-;-;-;-;-;-;-;-;;0;0;20;I;-;-;"},
      {"SUCUR", 0, 0, -2, 0, 5, 12345678901, "0", 0, 7, "S", 15, 5, 10,
       ";;-;-;-;-;0;5;12345678901;-;-;7;;5;10;15;I;-;-;"},
      {"BAJA", 41, 724, 9, 2100, 1, 0, "0002", 3, 0, "N", 1, 2, 3,
       "Sevilla;España;41;724;9;Utrera;2100;1;-;0002;3;-;cerrado;1;2;3;I;-;-;"},
  };
  for (const Caso& c : casos) {
    TProveedor p;
    p.Clear();
    p.SetCodigo(c.codigo);
    p.Provincia.SetCodigo(c.provincia);
    p.Pais.SetCodigo(c.pais);
    if (c.provincia != 0) p.Provincia.SetNombre("Sevilla");
    if (c.pais == 0) p.Pais.SetNombre("");
    p.Municipio->SetCodigo(c.municipio);
    p.Municipio->SetNombre("Utrera");
    p.Banco->ENTIDAD = c.entidad;
    p.Banco->SUCURSAL = c.sucursal;
    p.CuentaBancaria->CUENTA_ = c.cuenta;
    p.Vendedor->SetKey(Variant(c.vendedor));
    p.BancoPago->ENTIDAD = c.entidadPago;
    p.BancoPago->SUCURSAL = c.sucursalPago;
    p.ACTIVO = c.activo;
    p.OBS_ESTADO = "cerrado";
    p.DIAPAGO1 = c.d1, p.DIAPAGO2 = c.d2, p.DIAPAGO3 = c.d3;
    p.INTST_TIPO = 'Z';
    p.SetFechaAlta(TDateTime(1000.5));
    p.SetCargado(true);
    const TDateTime antes = TDateTime::Now();
    ASSERT_EQ(p.Insert(s), 1) << c.codigo;
    EXPECT_GE(p.FECHAALTA.value, antes.value) << c.codigo;  // stamped now, kept by the object
    EXPECT_FALSE(p.Nuevo || p.Modificado || p.Cargado) << c.codigo;
    EXPECT_EQ(Fila(c.codigo,
                   "PROVINCIA, PAIS, PROVINCIA_, PAIS_, MUNICIPIO_, MUNICIPIO, ENTIDAD, SUCURSAL, CUENTA_,"
                   " VENDEDOR_PRO, ENTIDAD_PAGO, SUCURSAL_PAGO, OBS_ESTADO, DIAPAGO1, DIAPAGO2, DIAPAGO3,"
                   " INTST_TIPO, INTST_NATURALEZA_, INTST_CONDICIONES_"),
              c.fila)
        << c.codigo;
    EXPECT_TRUE(p.DIAPAGO1 <= p.DIAPAGO2 && p.DIAPAGO2 <= p.DIAPAGO3) << c.codigo;
  }
  EXPECT_EQ(Fila("CEROS", "EXTRACT(HOUR FROM FECHAALTA) * 60 + EXTRACT(MINUTE FROM FECHAALTA)"), "0;");  // the day only

  TProveedor repetido;
  repetido.SetCodigo("CEROS");
  EXPECT_THROW(repetido.Insert(s), db::Error);
  EXPECT_TRUE(repetido.Nuevo);  // flags as they were
}

// An update writes the payment days as held; INTST_TIPO and the balances stay as stored, so
// that an edit never undoes what invoices booked meanwhile.
TEST_F(ProveedorAlmacenamientoTest, UpdateKeepsIntrastatTypeAndBalancesAsStored) {
  TProveedor p;
  p.Clear();
  p.SetCodigo("P1");
  p.NOMBRE = "Bebidas";
  ASSERT_EQ(p.Insert(s), 1);
  s.SetSql("UPDATE PROVEEDOR SET INTST_TIPO = 'X', DEBE = 40, HABER = 100, SALDO = 60 WHERE PROVEEDOR_ = 'P1'");
  s.ExecQuery();
  s.Close();
  p.DIAPAGO1 = 15, p.DIAPAGO2 = 5, p.DIAPAGO3 = 10;
  p.NOMBRE = "Bebidas S.L.";
  p.ACTIVO = "N";
  p.OBS_ESTADO = "impagos";
  ASSERT_EQ(p.Update(s), 1);
  EXPECT_TRUE(p.Cargado);
  EXPECT_FALSE(p.Nuevo || p.Modificado);
  EXPECT_EQ(Fila("P1", "NOMBRE, DIAPAGO1, DIAPAGO2, DIAPAGO3, INTST_TIPO, DEBE, HABER, SALDO, OBS_ESTADO"),
            "Bebidas S.L.;15;5;10;X;40;100;60;impagos;");
  p.SetCodigo("NADIE");
  EXPECT_EQ(p.Update(s), 0);
}

// A supplier loaded and written back keeps the province and country it was stored with, also
// when the province and country have no rows of their own, and when it was only loaded from a
// row (its province and country objects never loaded).
TEST_F(ProveedorAlmacenamientoTest, WritingALoadedSupplierBackKeepsItsProvinceAndCountry) {
  tdb.Exec(
      "INSERT INTO PAIS (PAIS_, PAIS, ISO3166_2, ISO3166_3) VALUES (724, 'España', 'ES', 'ESP');"
      "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, PROVINCIA, PAIS, PROVINCIA_, PAIS_)"
      " VALUES ('P1', 'Bebidas', 'Sevilla', 'España', 41, 724);"
      "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, PROVINCIA, PAIS, PROVINCIA_, PAIS_)"
      " VALUES ('P2', 'Quesos', 'Gironde', 'Francia', 64, 250);");
  const char* columnas = "PROVINCIA, PAIS, PROVINCIA_, PAIS_";
  for (const char* codigo : {"P1", "P2"}) {
    TProveedor p;
    p.SetCodigo(codigo);
    ASSERT_EQ(p.Select(q), 1);
    const std::string antes = Fila(codigo, columnas);
    ASSERT_EQ(p.Update(s), 1);
    EXPECT_EQ(Fila(codigo, columnas), antes) << codigo;
  }
  EXPECT_EQ(Fila("P2", columnas), "Gironde;Francia;64;250;");

  q.SetSql("SELECT * FROM PROVEEDOR WHERE PROVEEDOR_ = 'P1'");
  q.Open();
  TProveedor cargado;
  cargado.LoadFromDataSet(q);
  q.Close();
  ASSERT_EQ(cargado.Update(s), 1);
  EXPECT_EQ(Fila("P1", columnas), "Sevilla;España;41;724;");
}

// Two connections book on one supplier, each from a copy read before the other's booking: both
// amounts stay, and the balance follows the stored totals.
TEST_F(ProveedorAlmacenamientoTest, BalancesMoveByWhatEachBookingAdds) {
  tdb.Exec("INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, DEBE, HABER, SALDO) VALUES ('P1', 'Bebidas', 5, 10, 5);");
  auto otra = tdb.AttachAgain();
  db::Transaction tr2(*otra);
  db::Query q2(tr2);
  db::Statement s2(tr2);
  TProveedor a, b;
  a.SetCodigo("P1");
  b.SetCodigo("P1");
  ASSERT_EQ(a.Select(q), 1);
  ASSERT_EQ(b.Select(q2), 1);

  ASSERT_EQ(a.UpdateDebeHaber(s, 100, 250), 1);
  EXPECT_DOUBLE_EQ(a.DEBE, 105);
  EXPECT_DOUBLE_EQ(a.HABER, 260);
  EXPECT_DOUBLE_EQ(a.SALDO, 155);
  tr.Commit();

  ASSERT_EQ(b.UpdateDebeHaber(s2, 10, 20), 1);
  EXPECT_DOUBLE_EQ(b.SALDO, 165);
  // A booking reversed gives the amounts back.
  ASSERT_EQ(b.UpdateDebeHaber(s2, -100, -250), 1);
  tr2.Commit();
  EXPECT_EQ(Fila("P1", "DEBE, HABER, SALDO"), "15;30;15;");

  TProveedor nadie;
  nadie.SetCodigo("NADIE");
  EXPECT_EQ(nadie.UpdateDebeHaber(s, 1, 1), 0);
  EXPECT_DOUBLE_EQ(nadie.DEBE, 0);
}

// Building a supplier from a prospect takes the prospect's identity and address and today's
// date; everything else stays as the supplier held it.
TEST_F(ProveedorAlmacenamientoTest, AssignPosibleProveedorTakesTheProspectsIdentity) {
  TPosibleProveedor pp;
  pp.SetCodigo("PP1");
  pp.NOMBRE = "Aceites Luna";
  pp.NIF = "B22222222";
  pp.DIRECCION = "Calle Olivo 1";
  pp.POBLACION = "Jaén";
  pp.PROVINCIA = "Jaén";
  pp.PAIS = "España";
  pp.CPOSTAL = "23001";
  pp.TLFFIJO = "953000000";
  pp.TLFMOVIL = "600000000";
  pp.FAX = "953000001";
  pp.EMAIL = "luna@example.com";
  pp.OBSERVACIONES = "aceite de oliva";
  pp.Provincia.SetCodigo(23);
  pp.Provincia.SetNombre("Jaén");
  pp.Pais.SetCodigo(724);
  pp.Vendedor->SetKey(Variant("0003"));

  TProveedor p;
  p.Clear();
  p.CTACON = "400000001";
  p.SetCargado(true);
  p.AssignPosibleProveedor(pp);
  EXPECT_EQ(p.PROVEEDOR_, "PP1");
  EXPECT_EQ(p.NOMBRE, "Aceites Luna");
  EXPECT_EQ(p.NIF, "B22222222");
  EXPECT_EQ(p.DIRECCION, "Calle Olivo 1");
  EXPECT_EQ(p.POBLACION, "Jaén");
  EXPECT_EQ(p.PROVINCIA, "Jaén");
  EXPECT_EQ(p.PAIS, "España");
  EXPECT_EQ(p.CPOSTAL, "23001");
  EXPECT_EQ(p.TLFFIJO + p.TLFMOVIL + p.FAX, "953000000600000000953000001");
  EXPECT_EQ(p.EMAIL, "luna@example.com");
  EXPECT_EQ(p.OBSERVACIONES, "aceite de oliva");
  EXPECT_EQ(p.Provincia.PROVINCIA_, 23);
  EXPECT_EQ(p.Provincia.PROVINCIA, "Jaén");
  EXPECT_EQ(p.Pais.PAIS_, 724);
  EXPECT_EQ(p.Vendedor->GetKey().ToString(), "0003");
  EXPECT_EQ(p.FECHAALTA.value, TDateTime::Today().value);
  EXPECT_EQ(p.CTACON, "400000001");
  EXPECT_TRUE(p.Cargado);
}

}  // namespace
