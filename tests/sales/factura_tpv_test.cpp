// The till invoice a collected ticket becomes: its FACTURA row and what hangs from it (lines,
// payments, due date), its numbering, totals, the customer balance it moves and the stock it
// takes out and gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/articulo_propio.h"
#include "catalogue/bono.h"
#include "catalogue/combinado.h"
#include "catalogue/comentario.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/magnitud.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/oferta.h"
#include "catalogue/pack.h"
#include "catalogue/valor_propiedad.h"
#include "customers/cliente.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/row_queue.h"
#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/forma_pago.h"
#include "portfolio/numero_vencimiento.h"
#include "portfolio/vencimiento_tpv.h"
#include "sales/factura_tpv.h"
#include "sales/linea_venta.h"
#include "support/cajas_a_la_vez.h"
#include "support/consultas.h"
#include "support/hasta.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

using testing_support::TestDatabase;

namespace {

// Till 2 of a bar invoicing in series 1 from warehouse BAR; customer 40 owes 100 and has paid
// 30 of it; three ways of paying, one without an accounting account; the articles it sells.
class FacturaTPVTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (1, 'Bar');"
        "INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (2, 'Terraza');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, APELLIDO1, APELLIDO2, NIF, DTO, DEBE, HABER, SALDO) "
        "VALUES (40, 'Ana', 'Gil', 'Sanz', '12345678Z', 0, 100, 30, 70);"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (1, 'Bizum', '570');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (2, 'Cheque', '571');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (3, 'Vale', '572');");
    for (const char* a : {"CAFE", "AGUA", "LECHE", "HIELO", "MENUDIA"})
      tdb.Exec(std::string("INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('") + a + "', '" + a + "');");
  }
  // Invoice `numero` of till `caja`, table M01, customer 40 as stored now, 12.10 in cash.
  void Rellenar(TFacturaTPV& f, int numero, int caja = 2) { Rellenar(f, numero, caja, q); }
  void Rellenar(TFacturaTPV& f, int numero, int caja, db::Query& consulta) {
    f.Numero = numero;
    f.Caja().CAJA_ = caja;
    f.Caja().Serie.SERIE_ = 1;
    f.Caja().Almacen.ALMACEN_ = "BAR";
    f.Turno.TURNO = 3;
    f.Turno.FECHA_APERTURA = TDateTime::FromParts(2026, 12, 13);
    f.Vendedor.SetVendedor("ANA");
    f.Vendedor.Nombre = "Ana G.";
    f.Localizador.LOCALIZADOR_ = "M01";
    f.Localizador.TIPO = "MESA";
    f.Localizador.NCOMENSALES = 4;
    f.Cliente.SetCodigo(40);
    f.Cliente.Select(consulta);
    f.FechaCierre = TDateTime::FromParts(2026, 12, 13, 21, 30);
    f.Base = 11;
    f.CuantiaIva = 1.1;
    f.ImporteTotal = 12.1;
    f.APagar = 12.1;
    f.Contado = 12.1;
    f.Observaciones = "terraza";
  }
  Variant Columna(const std::string& columna, int numero = 5) {
    db::Query c(tr);
    c.SetSql("SELECT " + columna + " FROM FACTURA WHERE SERIE_ = 1 AND FACTURA_ = :N");
    c.ParamByName("N").SetInteger(numero);
    c.Open();
    return c.RecordCount() ? c.Fields(0).AsVariant() : Variant();
  }
  int Contar(const std::string& sql) { return testing_support::Contar(tr, sql); }
  void Exec(const std::string& sql) { testing_support::Ejecutar(tr, sql); }
  // DEBE, HABER and SALDO of customer 40 as stored now.
  std::vector<double> Saldos() { return testing_support::SaldosCliente(tr, 40); }
  void AddPago(TFacturaTPV& f, int formaPago, double importe) {
    TFormaPago forma;
    forma.FORMAPAGO_ = formaPago;
    forma.Select(q);
    f.GetImportesFP().AddImporte(forma, importe);
  }
  // The invoice of series 1 read back by its number.
  void Leer(TFacturaTPV& f, int numero) {
    f.Numero = numero;
    f.Caja().Serie.SERIE_ = 1;
    ASSERT_EQ(f.Select(q), 1);
  }

  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
};

TEST_F(FacturaTPVTest, AStoredInvoiceReadsBackAsItWasWritten) {
  TFacturaTPV f;
  Rellenar(f, 5);
  f.ID = "g-5";
  f.IdTerminal = "PDA1";
  f.NumeroTarjeta = "F-1";
  f.MovPuntos = 6;
  f.HoraImpCuenta = TDateTime::FromParts(2026, 12, 13, 21, 0);
  f.NumComanda = 77;
  f.Referencia = "R-9";
  f.TpvpcCecabank = "ceca";
  f.TpvpcRedsys = "redsys";
  f.EnviadoEmail = true;
  f.Validado = true;
  int avisos = 0;
  f.OnCambio = [&](void*) { ++avisos; };
  ASSERT_EQ(f.Save(st), 1);
  EXPECT_FALSE(f.GetNuevo());
  EXPECT_FALSE(f.GetModificado());
  EXPECT_EQ(avisos, 1);
  EXPECT_EQ(Columna("TIPO_FACTURA").ToInt(), 1);
  EXPECT_EQ(Columna("APELLIDOSCLI").ToString(), "Gil Sanz");

  TFacturaTPV leido;
  Leer(leido, 5);
  EXPECT_TRUE(leido.GetNuevo());  // loading leaves the flags alone
  EXPECT_EQ(leido.Caja().CAJA_, 2);
  EXPECT_EQ(leido.Caja().Almacen.ALMACEN_, "BAR");
  EXPECT_EQ(leido.Turno.TURNO, 3);
  EXPECT_EQ(leido.Vendedor.GetVendedor(), "ANA");
  EXPECT_EQ(leido.Vendedor.Nombre, "Ana G.");
  EXPECT_EQ(leido.Localizador.LOCALIZADOR_, "M01");
  EXPECT_EQ(leido.Localizador.TIPO, "MESA");
  EXPECT_EQ(leido.Localizador.NCOMENSALES, 4);
  EXPECT_EQ(leido.Cliente.CLIENTE_, 40);
  EXPECT_EQ(leido.Cliente.NOMBRE, "Ana");
  EXPECT_EQ(leido.Cliente.NIF, "12345678Z");
  EXPECT_DOUBLE_EQ(leido.FechaCierre.value, f.FechaCierre.value);
  EXPECT_DOUBLE_EQ(leido.ImporteTotal, 12.1);
  EXPECT_DOUBLE_EQ(leido.Contado, 12.1);
  EXPECT_EQ(leido.Observaciones, "terraza");
  EXPECT_EQ(leido.ID, "g-5");
  EXPECT_EQ(leido.IdTerminal, "PDA1");
  EXPECT_EQ(leido.NumeroTarjeta, "F-1");
  EXPECT_EQ(leido.MovPuntos, 6);
  EXPECT_DOUBLE_EQ(leido.HoraImpCuenta.value, f.HoraImpCuenta.value);
  EXPECT_EQ(leido.NumComanda, 77);
  EXPECT_EQ(leido.Referencia, "R-9");
  EXPECT_EQ(leido.TpvpcCecabank, "ceca");
  EXPECT_EQ(leido.TpvpcRedsys, "redsys");
  EXPECT_TRUE(leido.EnviadoEmail);
  EXPECT_TRUE(leido.Validado);
  EXPECT_EQ(leido.TicketBai, nullptr);
  EXPECT_TRUE(leido.GetListaLineas().empty());
  EXPECT_EQ(leido.Vencimiento, nullptr);
}

// What an empty or missing value is stored as.
TEST_F(FacturaTPVTest, BlankValuesAreStoredAsNull) {
  struct Caso {
    const char* nombre;
    std::function<void(TFacturaTPV&)> preparar;
    std::vector<const char*> nulas;
  };
  const std::vector<Caso> casos = {
      {"a table without a code", [](TFacturaTPV& f) { f.Localizador.LOCALIZADOR_.clear(); },
       {"LOCALIZADOR", "TIPOLOCALIZADOR", "NCOMENSALES"}},
      {"blank terminal and GUID", [](TFacturaTPV& f) { f.IdTerminal = "  "; f.ID = " "; },
       {"ID_TERMINAL", "ID"}},
      {"a blank card keeps no points", [](TFacturaTPV& f) { f.NumeroTarjeta = " "; f.MovPuntos = 9; },
       {"TFIDE_NUMERO_", "TFIDE_MOV_PUNTOS"}},
      {"a bill time without a day", [](TFacturaTPV& f) { f.HoraImpCuenta = TDateTime(0.75); },
       {"HORAIMPCUENTA"}},
  };
  int numero = 10;
  for (const Caso& c : casos) {
    TFacturaTPV f;
    Rellenar(f, ++numero);
    f.IdTerminal = "PDA1";
    f.ID = "g";
    f.NumeroTarjeta = "F-1";
    f.HoraImpCuenta = TDateTime::FromParts(2026, 12, 13, 21, 0);
    c.preparar(f);
    f.Save(st);
    for (const char* columna : c.nulas)
      EXPECT_TRUE(Columna(columna, numero).IsNull()) << c.nombre << ": " << columna;
  }
  EXPECT_EQ(Columna("LOCALIZADOR", 12).ToString(), "M01");
}

TEST_F(FacturaTPVTest, PaymentRowsKeepTheirOrderAndAMissingAccountIsTheMethodsOwn) {
  Exec("UPDATE FORMAPAGO SET CTACONTABLE = '  ' WHERE FORMAPAGO_ = 3");
  TFacturaTPV f;
  Rellenar(f, 5);
  AddPago(f, 3, 1.5);
  AddPago(f, 1, 2.5);
  AddPago(f, 2, 3);
  f.Save(st);
  EXPECT_DOUBLE_EQ(Columna("OTRASFP").ToDouble(), 7);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA_FP WHERE SERIE_ = 1 AND FACTURA_ = 5 AND "
                   "CTACONTABLEFP IS NULL AND NUMERO = 0 AND FORMAPAGO_ = 3"),
            1);
  // The method's account changes after the invoice: the stored one is kept, a missing one is
  // the method's current account.
  Exec("UPDATE FORMAPAGO SET CTACONTABLE = '579' WHERE FORMAPAGO_ IN (1, 3)");

  TFacturaTPV leido;
  Leer(leido, 5);
  const TConjuntoImportesFP& fp = leido.GetImportesFP();
  ASSERT_EQ(fp.GetCount(), 3);
  EXPECT_DOUBLE_EQ(fp.GetTotal(), 7);
  EXPECT_EQ(fp.GetItem(0).FormaPago->FORMAPAGO_, 3);
  EXPECT_EQ(fp.GetItem(0).FormaPago->CTACONTABLE, "579");
  EXPECT_EQ(fp.GetItem(1).FormaPago->CTACONTABLE, "570");
  EXPECT_DOUBLE_EQ(fp.GetItem(2).Importe, 3);

  // A number that is not stored: nothing found, the header as it was, no payments.
  leido.Numero = 6;
  EXPECT_EQ(leido.Select(q), 0);
  EXPECT_EQ(leido.Numero, 6);
  EXPECT_EQ(leido.Cliente.CLIENTE_, 40);
  EXPECT_EQ(leido.GetImportesFP().GetCount(), 0);
  EXPECT_FALSE(leido.Exists(q));
  leido.Numero = 5;
  EXPECT_TRUE(leido.Exists(q));
}

TEST_F(FacturaTPVTest, SingleColumnUpdatesChangeOnlyTheirColumn) {
  TFacturaTPV f;
  Rellenar(f, 5);
  f.Save(st);
  struct Caso {
    const char* columna;
    std::function<void(TFacturaTPV&)> cambiar;
    std::function<int(TFacturaTPV&, db::Statement&)> guardar;
    Variant esperado;
  };
  const std::vector<Caso> casos = {
      {"VALIDADO", [](TFacturaTPV& f) { f.Validado = true; },
       [](TFacturaTPV& f, db::Statement& s) { return f.Validar(s); }, Variant("S")},
      {"CONTADO", [](TFacturaTPV& f) { f.Contado = 20; },
       [](TFacturaTPV& f, db::Statement& s) { return f.UpdateContado(s); }, Variant(20.0)},
      {"CAMBIO", [](TFacturaTPV& f) { f.Cambio = 7.9; f.Observaciones = "cambio"; },
       [](TFacturaTPV& f, db::Statement& s) { return f.UpdateCambio(s); }, Variant(7.9)},
      {"ENVIADO_EMAIL", [](TFacturaTPV& f) { f.EnviadoEmail = true; },
       [](TFacturaTPV& f, db::Statement& s) { return f.UpdateEnviadoEmail(s); }, Variant("S")},
      {"TICKETBAI_ID", [](TFacturaTPV& f) { f.TicketBaiId = 31; },
       [](TFacturaTPV& f, db::Statement& s) { return f.UpdateTicketBaiId(s); }, Variant(31)},
  };
  for (const Caso& c : casos) {
    c.cambiar(f);
    EXPECT_EQ(c.guardar(f, st), 1) << c.columna;
    EXPECT_EQ(Columna(c.columna).ToString(), c.esperado.ToString()) << c.columna;
  }
  EXPECT_EQ(Columna("OBSERVACIONES").ToString(), "cambio");
  EXPECT_DOUBLE_EQ(Columna("IMPORTETOTAL").ToDouble(), 12.1);
  // The validated and TicketBAI writes name the till too.
  f.Caja().CAJA_ = 3;
  EXPECT_EQ(f.Validar(st), 0);
  EXPECT_EQ(f.UpdateTicketBaiId(st), 0);
}

// The first free number of the series: invoices of every kind count, other series do not.
TEST_F(FacturaTPVTest, TheFirstFreeNumberFillsTheFirstGapOfTheSeries) {
  struct Caso {
    std::vector<int> guardados;
    int esperado;
  };
  const std::vector<Caso> casos = {{{}, 1}, {{1, 2, 3}, 4}, {{1, 2, 4}, 3}, {{0, 1}, 2}, {{2, 3}, 1}};
  for (const Caso& c : casos) {
    Exec("DELETE FROM FACTURA");
    Exec("INSERT INTO FACTURA (FACTURA_, SERIE_, TIPO_FACTURA) VALUES (1, 2, 1)");
    for (size_t i = 0; i < c.guardados.size(); ++i)
      Exec("INSERT INTO FACTURA (FACTURA_, SERIE_, TIPO_FACTURA) VALUES (" +
           std::to_string(c.guardados[i]) + ", 1, " + (i % 2 ? "2" : "1") + ")");
    TFacturaTPV f;
    f.Caja().Serie.SERIE_ = 1;
    EXPECT_EQ(f.GetPrimerNumeroLibre(q).ToInt(), c.esperado);
    EXPECT_EQ(f.Numero, c.esperado);
  }
}

TEST_F(FacturaTPVTest, TwoTillsInvoicingAtOnceNeverShareANumber) {
  constexpr int kPorCaja = 40;
  const auto r = testing_support::NumerarALaVez(tdb, kPorCaja, [this](int caja, db::Database& conexion, int) {
    db::Transaction t(conexion);  // read committed, no wait
    db::Statement s(t);
    db::Query c(t);
    TFacturaTPV f;
    Rellenar(f, 0, caja + 1, c);
    const int numero = f.GetPrimerNumeroLibre(c).ToInt();
    f.Save(s);
    t.Commit();
    return std::optional<int>(numero);
  });
  EXPECT_EQ(r.fallos, 0) << r.primerFallo;
  EXPECT_EQ(r.Repetidos(), std::vector<int>{});
  ASSERT_EQ(r.numeros.size(), static_cast<size_t>(2 * kPorCaja));
  EXPECT_EQ(r.numeros.back(), 2 * kPorCaja);
}

// Totals come from the lines' own amounts; the customer's discount comes off base, VAT and
// surcharge, and the base takes the rounding.
TEST_F(FacturaTPVTest, TotalsTakeTheCustomersDiscountAndTheBaseAbsorbsTheRounding) {
  struct Caso {
    const char* nombre;
    double dto, base, iva, recargo, bonificacion;
    double porDto, importeDto, cuantiaIva, cuantiaRecargo, total, baseFinal;
  };
  const std::vector<Caso> casos = {
      {"ten percent off", 10, 100, 10, 0, 0, 10, 10, 9, 0, 99, 90},
      {"no discount clears an old one", 0, 100, 21, 0, 0, 0, 0, 21, 0, 121, 100},
      {"halves round up", 0, 2, 0.125, 0, 0, 0, 0, 0.13, 0, 2.13, 2},
      {"negative halves round down", 0, -2, -0.125, 0, 0, 0, 0, -0.13, 0, -2.13, -2},
      {"surcharge rounded, base takes the rest", 0, 10.004, 2.1, 0.525, 1, 0, 0, 2.1, 0.53,
       12.63, 10},
  };
  for (const Caso& c : casos) {
    TFacturaTPV f;
    f.PorDto = 5;
    f.ImporteDto = 5;
    f.Bonificacion = c.bonificacion;
    f.Cliente.SetDto(c.dto);
    for (int i = 0; i < 2; ++i) {  // the amounts split over two lines and an empty entry
      f.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
      TLineaVenta& l = *f.GetListaLineas().back();
      l.BASE = c.base / 2;
      l.CUANTIAIVA = c.iva / 2;
      l.RECARGO = c.recargo / 2;
    }
    f.GetListaLineas().push_back(nullptr);
    f.CalcTotales(q);
    EXPECT_DOUBLE_EQ(f.PorDto, c.porDto) << c.nombre;
    EXPECT_DOUBLE_EQ(f.ImporteDto, c.importeDto) << c.nombre;
    EXPECT_DOUBLE_EQ(f.CuantiaIva, c.cuantiaIva) << c.nombre;
    EXPECT_DOUBLE_EQ(f.CuantiaRecargo, c.cuantiaRecargo) << c.nombre;
    EXPECT_DOUBLE_EQ(f.ImporteTotal, c.total) << c.nombre;
    EXPECT_NEAR(f.Base, c.baseFinal, 1e-9) << c.nombre;
    EXPECT_DOUBLE_EQ(f.Base, f.ImporteTotal - (f.CuantiaIva + f.CuantiaRecargo)) << c.nombre;
    EXPECT_DOUBLE_EQ(f.APagar, c.total - c.bonificacion) << c.nombre;
  }
}

// What the customer leaves on account becomes one due date, stored with the invoice and posted
// once to the customer's debit and balance; an update takes the old posting back before it
// posts the new one, and a delete takes it back.
TEST_F(FacturaTPVTest, TheAmountOnAccountIsOneDueDateMovingTheBalanceOnce) {
  TFacturaTPV f;
  Rellenar(f, 125);
  f.Cuenta = 25.5;
  f.CrearVencimiento(q, f.Cuenta);
  ASSERT_TRUE(f.Vencimiento);
  EXPECT_EQ(f.Vencimiento->CONCEPTO, "Vto. Fac TPV: 002/0001/0000125");
  f.Save(st);
  EXPECT_EQ(Saldos(), (std::vector<double>{125.5, 30, 95.5}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOTPV WHERE CLIENTE_ = 40 AND CAJA_ = 2 AND "
                   "SERIE_ = 1 AND FACTURA_ = 125 AND TICKET_ IS NULL AND NUMERO = 1"),
            1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO WHERE TIPO = 'T' AND IMPORTE = 25.5 AND "
                   "FECHA = DATE '2026-12-13' AND CONCEPTO = 'Vto. Fac TPV: 002/0001/0000125'"),
            1);

  TFacturaTPV leido;
  Leer(leido, 125);
  ASSERT_TRUE(leido.Vencimiento);
  EXPECT_EQ(leido.Vencimiento->IMPORTE, 25.5);
  EXPECT_EQ(leido.Vencimiento->Cliente->CLIENTE_, 40);
  ASSERT_TRUE(leido.Vencimiento->FacturaTPV);
  EXPECT_EQ(leido.Vencimiento->FacturaTPV->Numero, 125);

  // Another till moves the customer meanwhile; the invoice is rewritten with 20 on account.
  Exec("UPDATE CLIENTE SET DEBE = DEBE + 10, SALDO = SALDO + 10 WHERE CLIENTE_ = 40");
  leido.Cuenta = 20;
  EXPECT_EQ(leido.Update(st), 1);
  EXPECT_EQ(Saldos(), (std::vector<double>{130, 30, 100}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOTPV"), 1);

  // Nothing on account any more: the due date goes and its posting with it.
  leido.Cuenta = 0;
  leido.Update(st);
  EXPECT_EQ(Saldos(), (std::vector<double>{110, 30, 80}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO"), 0);

  // Without a due date the balance columns are still brought in step.
  leido.Vencimiento.reset();
  EXPECT_EQ(leido.InsertVencimiento(st), 0);
  EXPECT_EQ(Saldos(), (std::vector<double>{110, 30, 80}));
}

// A rewrite on account takes the customer's old due date off the balance and then draws a new
// one: it takes the due-date numbering before the customer's row. Transaction A has drawn a due
// date for customer 41 (invoice 126 on account, so it holds the numbering until it ends); the
// rewrite of invoice 125 (customer 40, 25.50 on account, now 20) runs on another connection and
// waits for the numbering; A then stores invoice 127 with 10 on account for customer 40 and
// commits. Both end and both are stored.
TEST_F(FacturaTPVTest, ARewriteOnAccountAndAnotherStoreOfItsCustomerNeverWaitOnEachOther) {
  tdb.Exec("INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DEBE, HABER, SALDO) VALUES (41, 'Luis', 0, 0, 0)");
  {
    TFacturaTPV f;
    Rellenar(f, 125);
    f.Cuenta = 25.5;
    f.CrearVencimiento(q, f.Cuenta);
    ASSERT_EQ(f.Save(st), 1);
    tr.Commit();
  }
  db::Transaction a(tdb.database());
  db::Statement sa(a);
  db::Query qa(a);
  auto enCuenta = [&](TFacturaTPV& f, int numero, int cliente, double cuenta) {
    Rellenar(f, numero, 2, qa);
    f.Cliente.SetCodigo(cliente);
    f.Cliente.Select(qa);
    f.Cuenta = cuenta;
    f.CrearVencimiento(qa, cuenta);
    return f.Save(sa);
  };
  TFacturaTPV otroCliente;
  ASSERT_EQ(enCuenta(otroCliente, 126, 41, 5), 1);
  std::atomic<bool> terminada{false};
  std::string fallo;
  int respuesta = -1;
  std::thread reescritura([&] {
    try {
      auto base = tdb.AttachAgain();
      db::Transaction tr2(*base);
      db::Statement st2(tr2);
      db::Query q2(tr2);
      TFacturaTPV b;
      b.Numero = 125;
      b.Caja().Serie.SERIE_ = 1;
      if (b.Select(q2) == 1) {
        b.Cuenta = 20;
        respuesta = b.Update(st2);
      }
      tr2.Commit();
    } catch (const std::exception& e) {
      fallo = e.what();
    }
    terminada = true;
  });
  EXPECT_TRUE(testing_support::Hasta([&] {
    return db::WaitingForRow(a, numero_vencimiento::kFilaNumeroVencimiento) == 1 || terminada.load();
  }));
  std::string falloA;
  int respuestaA = -1;
  try {
    TFacturaTPV mismoCliente;
    respuestaA = enCuenta(mismoCliente, 127, 40, 10);
    a.Commit();
  } catch (const std::exception& e) {
    falloA = e.what();
    a.Rollback();
  }
  reescritura.join();
  EXPECT_EQ(falloA, "");
  EXPECT_EQ(respuestaA, 1);
  EXPECT_EQ(fallo, "");
  EXPECT_EQ(respuesta, 1);
  // 100 owed before, the invoices now leave 20 and 10 on account.
  EXPECT_EQ(Saldos(), (std::vector<double>{130, 30, 100}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOTPV"), 3);
}

TEST_F(FacturaTPVTest, AnUpdateOfAnInvoiceNotStoredWritesNothing) {
  TFacturaTPV f;
  Rellenar(f, 9);
  f.Cuenta = 15;
  f.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
  f.GetListaLineas().back()->Articulo->SetCodigo("CAFE");
  AddPago(f, 1, 3);
  EXPECT_EQ(f.Update(st), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAFACTURA"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA_FP"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO"), 0);
  EXPECT_EQ(Saldos(), (std::vector<double>{100, 30, 70}));
}

// A delete takes everything of the invoice away and its due date off the balance, unless the due
// date has been collected or remitted: then the caller is told and nothing changes.
TEST_F(FacturaTPVTest, ADeleteRemovesEverythingUnlessTheDueDateWasCollectedOrRemitted) {
  struct Caso {
    const char* nombre;
    const char* despues;  // what happened to the due date after the invoice
    bool borra;
  };
  const std::vector<Caso> casos = {
      {"only its origin movement", "", true},
      {"a collection posted", "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, "
                              "HABER, SUBTIPO) SELECT VENCIMIENTO_, 2, 'C', 0, 5, 'T' FROM VENCIMIENTO",
       false},
      {"remitted", "UPDATE VENCIMIENTO SET REMESADO = 'S'", false},
  };
  for (const Caso& c : casos) {
    TFacturaTPV f;
    Rellenar(f, 5);
    f.Cuenta = 12.1;
    f.Contado = 0;
    f.CrearVencimiento(q, f.Cuenta);
    AddPago(f, 1, 3);
    f.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
    f.GetListaLineas().back()->Articulo->SetCodigo("CAFE");
    f.Save(st);
    if (*c.despues) Exec(c.despues);
    if (c.borra) {
      EXPECT_EQ(f.Delete(st), 1) << c.nombre;
      EXPECT_EQ(Saldos(), (std::vector<double>{100, 30, 70})) << c.nombre;
      for (const char* tabla :
           {"FACTURA", "LINEAFACTURA", "FACTURA_FP", "VENCIMIENTO", "VENCIMIENTOTPV"})
        EXPECT_EQ(Contar(std::string("SELECT COUNT(*) FROM ") + tabla), 0) << c.nombre << tabla;
      continue;
    }
    try {
      f.Delete(st);
      ADD_FAILURE() << c.nombre << ": deleted";
    } catch (const EFacturaNoEliminable& e) {
      EXPECT_STREQ(e.what(),
                   "No se puede eliminar la factura 0001/0000005 ya que tiene vencimientos "
                   "cobrados y/o remesados")
          << c.nombre;
    }
    for (const char* tabla : {"FACTURA", "LINEAFACTURA", "FACTURA_FP", "VENCIMIENTOTPV"})
      EXPECT_EQ(Contar(std::string("SELECT COUNT(*) FROM ") + tabla), 1) << c.nombre << tabla;
    tr.Rollback();
    tr.Start();
  }
}

// Invoice 5 or 6 is stored with 12.10 on account and loaded as copy A; another session, on a
// connection of its own, then stores its own copy with a remark, or books a collection of 5 on
// the due date (the customer's HABER taking it). A rewrites its copy: refused with a warning, 0,
// and what the other session left stands: its remark, its collection, the balance.
TEST_F(FacturaTPVTest, AStaleCopyRewritesNothingOverWhatAnotherSessionStoredOrCollected) {
  struct Caso {
    const char* nombre;
    int numero;
    std::function<void(db::Transaction&, int)> otraSesion;
    const char* aviso;
  };
  const Caso casos[] = {
      {"another session stored its own copy", 5,
       [](db::Transaction& tr2, int numero) {
         db::Query q2(tr2);
         db::Statement st2(tr2);
         TFacturaTPV b;
         b.Numero = numero;
         b.Caja().Serie.SERIE_ = 1;
         ASSERT_EQ(b.Select(q2), 1);
         b.Observaciones = "de B";
         ASSERT_EQ(b.Update(st2), 1);
       },
       "Factura : 0001/0000005\n\nHa sido modificado por otro usuario desde que se cargó. Vuelva a cargarlo: no se "
       "ha guardado nada."},
      {"another session collected on the due date", 6,
       [](db::Transaction& tr2, int numero) {
         testing_support::Ejecutar(
             tr2, "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER, SUBTIPO) SELECT "
                  "VENCIMIENTO_, 2, 'C', 0, 5, 'T' FROM VENCIMIENTOTPV WHERE FACTURA_=" + std::to_string(numero));
         testing_support::Ejecutar(tr2, "UPDATE CLIENTE SET HABER = HABER + 5, SALDO = SALDO - 5 WHERE CLIENTE_ = 40");
       },
       "No se puede modificar la factura 0001/0000006 ya que tiene vencimientos cobrados y/o remesados"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TFacturaTPV f;
    Rellenar(f, c.numero);
    f.Cuenta = 12.1;
    f.Contado = 0;
    f.CrearVencimiento(q, f.Cuenta);
    f.Save(st);
    tr.Commit();
    tr.Start();
    TFacturaTPV a;
    Leer(a, c.numero);
    tr.Commit();
    {
      auto otra = tdb.AttachAgain();
      db::Transaction tr2(*otra);
      c.otraSesion(tr2, c.numero);
      tr2.Commit();
    }
    tr.Start();
    const std::string guardado =
        "SELECT F.OBSERVACIONES || ';' || (SELECT LIST(M.NUMERO || ':' || M.DEBE || ':' || M.HABER) FROM "
        "MOVIMIENTOCARTERA M JOIN VENCIMIENTOTPV V ON V.VENCIMIENTO_ = M.VENCIMIENTO_ WHERE V.FACTURA_ = F.FACTURA_) "
        "FROM FACTURA F WHERE F.SERIE_ = 1 AND F.FACTURA_ = " + std::to_string(c.numero);
    const std::string antes = testing_support::FilaTexto(tr, guardado);
    const std::vector<double> saldos = Saldos();
    testing_support::RecordingNotifier avisos;
    a.Observaciones = "de A";
    a.Cuenta = 10;
    EXPECT_EQ(a.Update(st), 0);
    EXPECT_EQ(avisos.texts(), std::vector<std::string>{c.aviso});
    EXPECT_EQ(testing_support::FilaTexto(tr, guardado), antes);
    EXPECT_EQ(Saldos(), saldos);
    tr.Commit();
    tr.Start();
  }
}

// A lent list goes back to its owner whole; the invoice frees only its own lines.
TEST_F(FacturaTPVTest, ALentLineListIsNeverFreedByTheInvoice) {
  TTicket t;
  t.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
  {
    TFacturaTPV f;
    f.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
    f.PrestarLineas(t.GetListaLineas());
    EXPECT_EQ(f.GetNumLineas(), 1);
    EXPECT_EQ(f.GetLinea(0), t.GetLinea(0));
    f.DevolverLineas();
    EXPECT_EQ(f.GetNumLineas(), 1);
    EXPECT_NE(f.GetLinea(0), t.GetLinea(0));
    f.PrestarLineas(t.GetListaLineas());
  }
  ASSERT_EQ(t.GetListaLineas().size(), 1u);
  EXPECT_NE(t.GetLinea(0), nullptr);
}

// ---- stock ----

// Warehouse BAR with 100 of each article.
class FacturaTPVStockTest : public FacturaTPVTest {
 protected:
  void SetUp() override {
    FacturaTPVTest::SetUp();
    for (const char* a : {"CAFE", "AGUA", "LECHE", "HIELO"})
      tdb.Exec(std::string("INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('") + a +
               "', 'BAR', 100);");
    Rellenar(factura, 5);
  }
  TLineaVenta& Linea(const char* articulo, double cantidad, double factor = 1) {
    factura.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
    TLineaVenta& l = *factura.GetListaLineas().back();
    l.Articulo->SetCodigo(articulo);
    l.Articulo->SetFactor(factor);
    l.CANTIDAD = cantidad;
    return l;
  }
  // A set menu of `cantidad` whose one course holds `plato` with quantity `porMenu`.
  TLineaVenta& Menu(double cantidad, const char* plato, double porMenu) {
    TLineaVenta& l = Linea("MENUDIA", cantidad, 0);
    auto m = std::make_unique<TMenuTPV>();
    m->Grupos.push_back(std::make_unique<TGrupo>());
    TArticulo& p = m->Grupos.back()->AddArticulo(plato);
    p.Cantidad = porMenu;
    p.SetFactor(1);
    l.Menu = std::move(m);
    l.EsMenu = true;
    return l;
  }
  std::map<std::string, double> Stock() { return testing_support::StockAlmacen(tr, "BAR"); }
  // Invoice 5 read back and deleted, then what its lines moved given back.
  void BorrarFactura() {
    TFacturaTPV leido;
    Leer(leido, 5);
    leido.PrestarLineas(factura.GetListaLineas());
    EXPECT_EQ(leido.Delete(st), 1);
    leido.RevertirStock(st);
    leido.DevolverLineas();
  }
  TFacturaTPV factura;
};

TEST_F(FacturaTPVStockTest, TheInvoiceTakesOutWhatItSoldAndItsDeleteGivesTheSameBack) {
  Linea("CAFE", 2, 3);                                      // 2 sold, 3 stock units each
  Linea("AGUA", 2, 6).Articulo.magnitud->PORCAJAS = true;  // sold by the box: 2 boxes
  TLineaVenta& conExtra = Linea("CAFE", 1);
  conExtra.Articulo->Extras.push_back(std::make_unique<TExtraArticulo>());
  conExtra.Articulo->Extras.back()->Articulo = std::make_unique<TArticuloPropio>();
  (*conExtra.Articulo->Extras.back()->Articulo)->SetCodigo("LECHE");
  conExtra.Articulo->Extras.back()->SetFactor(2);
  auto kit = std::make_unique<TCombinado>();
  kit->AddComponente("HIELO", 2);
  Linea("AGUA", 3).Kit = std::move(kit);
  factura.GetListaLineas().push_back(nullptr);
  int avisos = 0;
  factura.OnCambio = [&](void*) { ++avisos; };

  const auto antes = Stock();
  factura.Save(st);
  factura.ActualizarStock(st);
  auto despues = Stock();
  EXPECT_EQ(despues["CAFE"], 100 - 6 - 1);
  EXPECT_EQ(despues["AGUA"], 100 - 2 - 3);
  EXPECT_EQ(despues["LECHE"], 100 - 2);
  EXPECT_EQ(despues["HIELO"], 100 - 6);

  // Read back and deleted: what was taken out comes back, boxes included.
  BorrarFactura();
  EXPECT_EQ(Stock(), antes);
  EXPECT_EQ(avisos, 2);  // the store and the stock
}

// A set-menu line moves each dish by its own whole units (the dishes already hold the menus
// sold); the line's quantity gives only the direction.
TEST_F(FacturaTPVStockTest, MenuDishesMoveByTheirOwnWholeUnits) {
  struct Caso {
    const char* nombre;
    double cantidadMenu, porMenu, esperado;
  };
  const std::vector<Caso> casos = {
      {"two menus whose dish holds two", 2, 2, 98},
      {"a dish of 1.5 moves one", 1, 1.5, 99},
      {"a returned menu gives the dish back", -1, 1, 101},
  };
  for (const Caso& c : casos) {
    factura.ClearLineas();
    Menu(c.cantidadMenu, "LECHE", c.porMenu);
    const auto antes = Stock();
    factura.ActualizarStock(st);
    EXPECT_EQ(Stock()["LECHE"], c.esperado) << c.nombre;
    factura.RevertirStock(st);
    EXPECT_EQ(Stock(), antes) << c.nombre;
  }
}

// An invoice and its stock moves are kept or lost together: a stock move that fails leaves
// nothing of either once the caller rolls back.
TEST_F(FacturaTPVStockTest, AFailedStockMoveLeavesNeitherInvoiceNorStock) {
  tdb.Exec(
      "CREATE EXCEPTION SIN_HIELO 'no ice';"
      "SET TERM ^ ;"
      "CREATE TRIGGER SIN_HIELO_TRG FOR ARTALMACEN BEFORE UPDATE AS BEGIN "
      "IF (NEW.ARTICULO_ = 'HIELO') THEN EXCEPTION SIN_HIELO; END^"
      "SET TERM ; ^");
  tr.Rollback();
  tr.Start();
  Rellenar(factura, 5);
  const auto antes = Stock();
  Linea("CAFE", 2);
  Linea("HIELO", 1);
  factura.Save(st);
  EXPECT_THROW(factura.ActualizarStock(st), db::Error);
  tr.Rollback();
  tr.Start();
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 0);
  EXPECT_EQ(Stock(), antes);
}

// ---- rebates ----

// Customer 40 has a rebate of 0.50 a coffee in December and 9 a unit on drinks (the family) from
// agreement 4; agreements of another customer and one already ended never apply. Ticket 77,
// collected to the cash customer, is invoiced to customer 40 as invoice 5: a coffee line, a water
// line, and a water line that came from no ticket.
class FacturaTPVRapelTest : public FacturaTPVStockTest {
 protected:
  void SetUp() override {
    FacturaTPVStockTest::SetUp();
    tdb.Exec(
        "INSERT INTO RAPEL (RAPEL_, NOMBRE, CLIENTE_, FECHAINI, FECHAFIN, ARTICULO_, TIPO_RAPEL) "
        "VALUES (1, 'Cafe diciembre', 40, '2026-12-01', '2026-12-31', 'CAFE', 1);"
        "INSERT INTO RAPEL_TRAMO (RAPEL_, TRAMO_, UDS_INICIAL, UDS_FINAL, CUANTIA) VALUES (1, 1, 0, 0, 0.5);"
        "INSERT INTO RAPEL (RAPEL_, NOMBRE, CLIENTE_, FECHAINI, FECHAFIN, ARTICULO_, TIPO_RAPEL) "
        "VALUES (2, 'Otro cliente', 41, '2026-12-01', '2026-12-31', 'AGUA', 1);"
        "INSERT INTO RAPEL (RAPEL_, NOMBRE, CLIENTE_, FECHAINI, FECHAFIN, SUBFAMILIA_, TIPO_RAPEL) "
        "VALUES (3, 'Aguas noviembre', 40, '2026-11-01', '2026-11-30', 'AGU', 1);"
        "INSERT INTO RAPEL (RAPEL_, NOMBRE, CLIENTE_, FECHAINI, FECHAFIN, FAMILIA_, TIPO_RAPEL) "
        "VALUES (4, 'Bebidas', 40, '2026-12-13', '2026-12-13', 'BEB', 1);"
        "INSERT INTO RAPEL_TRAMO (RAPEL_, TRAMO_, UDS_INICIAL, UDS_FINAL, CUANTIA) VALUES (4, 1, 0, 0, 9);"
        "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, CLIENTE_, FECHA_APERTURA) "
        "VALUES (77, 1, 2, 1, '2026-12-13');"
        "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CANTIDAD, RAPEL_CODIGO) "
        "VALUES (77, 2, 1, 0, 'CAFE', 3, NULL);"
        "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CANTIDAD, RAPEL_CODIGO) "
        "VALUES (77, 2, 1, 1, 'AGUA', 1, NULL);");
    DelTicket(Linea("CAFE", 3), "CAF", 0);
    DelTicket(Linea("AGUA", 1), "AGU", 1);
    Linea("AGUA", 2).Articulo.familia->SetCodigo("BEB");
  }
  void DelTicket(TLineaVenta& l, const char* subfamilia, int posicion) {
    l.Articulo.familia->SetCodigo("BEB");
    l.Articulo.subFamilia->SetCodigo(subfamilia);
    l.TieneTicketOrigen = true;
    l.SERIE_TICKET = 1;
    l.NUM_TICKET = 77;
    l.SetNumLinArt(posicion);
  }
  // "RAPEL_GENERADO|RAPEL_CODIGO" of ticket 77's lines, in line order.
  std::vector<std::string> LineasTicket() {
    std::vector<std::string> out;
    db::Query c(tr);
    c.SetSql("SELECT RAPEL_GENERADO, RAPEL_CODIGO FROM LINEAVENTA WHERE TICKET_ = 77 ORDER BY NUM_LIN");
    c.Open();
    for (c.First(); !c.Eof(); c.Next())
      out.push_back(c.Fields(0).AsString() + "|" + c.Fields(1).AsString());
    return out;
  }
  // "IMPORTE_GENERADO|CANTIDAD_VENDIDA" of an agreement.
  std::string Rapel(int codigo) {
    db::Query c(tr);
    c.SetSql("SELECT IMPORTE_GENERADO, CANTIDAD_VENDIDA FROM RAPEL WHERE RAPEL_ = :R");
    c.ParamByName("R").SetInteger(codigo);
    c.Open();
    return c.Fields(0).AsString() + "|" + c.Fields(1).AsString();
  }
};

TEST_F(FacturaTPVRapelTest, TheInvoiceRecordsItsAgreementsOnTheTicketLinesAndItsDeleteTakesThemBack) {
  factura.Save(st);
  factura.ActualizarStock(st);
  // The coffee falls under agreement 1 (the lowest of 1 and 4); the water under agreement 4 by
  // its family. Each agreement was recounted over the stored invoice: 3 coffees; 6 drinks. A line
  // records the whole amount its agreement has generated at that moment, not a share of its own.
  EXPECT_EQ(LineasTicket(), (std::vector<std::string>{"1.5|1", "54|4"}));
  EXPECT_EQ(Rapel(1), "1.5|3");
  EXPECT_EQ(Rapel(4), "54|6");
  EXPECT_EQ(Rapel(2), "0|0");
  EXPECT_EQ(Rapel(3), "0|0");
  EXPECT_EQ(factura.GetLinea(0)->RAPEL_CODIGO, 1);
  EXPECT_EQ(factura.GetLinea(2)->RAPEL_CODIGO, 4);
  EXPECT_EQ(factura.GetLinea(2)->RAPEL_GENERADO, 54);

  // Deleted, then its stock and rebates taken back: the agreements are recounted without it and
  // the ticket lines record none.
  BorrarFactura();
  EXPECT_EQ(LineasTicket(), (std::vector<std::string>{"0|0", "0|0"}));
  EXPECT_EQ(Rapel(1), "0|0");
  EXPECT_EQ(Rapel(4), "0|0");
}

// A customer with no agreement for the day leaves every line as it was.
TEST_F(FacturaTPVRapelTest, WithoutAnAgreementForTheDayTheLinesStayAsTheyWere) {
  factura.FechaCierre = TDateTime::FromParts(2027, 1, 2, 10, 0);
  factura.Save(st);
  factura.ActualizarStock(st);
  EXPECT_EQ(LineasTicket(), (std::vector<std::string>{"0|", "0|"}));
  EXPECT_EQ(factura.GetLinea(0)->RAPEL_CODIGO, 0);
  EXPECT_EQ(Rapel(1), "0|0");
}

// ---- lines ----

// The demo restaurant (its menu of the day, a combination, a pack, a bono, extras and offers), an
// octopus sold by the half or whole portion, and customer 40.
class FacturaTPVLineasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"demo/working.sql", "demo/working_articulos.sql", "demo/working_compuestos.sql",
                          "demo/working_ofertas.sql"})
      tdb.Exec(testing_support::SchemaFile(f));
    tdb.Exec(
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DTO, DEBE, HABER, SALDO) VALUES (40, 'Ana', 0, 0, 0, 0);"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('RACION', 'Ración');"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES "
        "('RACION', ' MED ', 'Media', 1, 1);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES "
        "('RACION', 'ENT', 'Entera', 2, 1);"
        "INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_, NOMBRE, FECHAALTA, "
        "TARIFA1, FACTOR, ORDART, AFECTA_STOCK) VALUES ('PULPO', 'UD', 2, 'ENTR', 'COM', 'Pulpo', "
        "'2026-01-01', 12, 2, 1, 'N');"
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('PULPO', 'RACION');"
        "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, FACTOR) VALUES (1, 'PULPO', 0.5);"
        "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, FACTOR) VALUES (2, 'PULPO', 1);"
        "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('RACION', ' MED ', "
        "1, 'PULPO');"
        "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('RACION', 'ENT', 2, "
        "'PULPO');");
    ticket.Numero = 33;
    ticket.Caja().CAJA_ = 1;
    ticket.Caja().Serie.SERIE_ = 1;
    ticket.Caja().Almacen.ALMACEN_ = "001";
    ticket.Cliente.SetCodigo(40);
    ticket.Cliente.Select(q);
    ticket.FechaCierre = TDateTime::FromParts(2026, 12, 13, 14, 0);
  }
  // A line of `cantidad` of the stored article at `precio`, sold on ticket 1/33.
  TLineaVenta& Linea(const char* articulo, double cantidad, double precio) {
    ticket.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
    TLineaVenta& l = *ticket.GetListaLineas().back();
    l.Articulo->SetCodigo(articulo);
    l.Articulo->Select(q);
    l.CONCEPTO = l.Articulo->nombre;
    l.CANTIDAD = cantidad;
    l.PRECIO = precio;
    l.BASE = cantidad * precio;
    l.IVA = 10;
    l.CUANTIAIVA = l.BASE / 10;
    l.TieneTicketOrigen = true;
    l.SERIE_TICKET = 1;
    l.NUM_TICKET = 33;
    return l;
  }
  static void Comentario(TArticulo& a, const char* texto) {
    a.Extras.push_back(std::make_unique<TExtraArticulo>());
    a.Extras.back()->Comentario = std::make_unique<TComentario>();
    a.Extras.back()->Comentario->SetTexto(texto);
  }
  // What a line sells, as one text: article, amounts, breakdown, set menu, kit, extras, offer,
  // origin and the line it cancels.
  static std::string Resumen(const TLineaVenta& l) {
    std::ostringstream o;
    const TArticulo& a = *l.Articulo;
    o << a.articulo_ << " '" << l.CONCEPTO << "' x" << l.CANTIDAD << " @" << l.PRECIO << " base "
      << l.BASE << " iva " << l.CUANTIAIVA;
    if (const TDesglose* d = a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr) {
      o << " desglose " << d->GetCodigo() << ":";
      for (const auto& v : d->Valores) o << " [" << v->VALOR << "]";
    }
    if (l.Menu) {
      o << " menu " << l.Menu->Codigo;
      for (int g = 0; g < l.Menu->CountGrupos(); ++g) {
        const TGrupo& grupo = *l.Menu->GetGrupo(g);
        o << " {" << grupo.Orden << " " << grupo.Descripcion << ":";
        for (int i = 0; i < grupo.CountArticulos(); ++i) {
          const TArticulo& p = *grupo.GetArticulo(i);
          o << " " << p.articulo_ << " x" << p.Cantidad;
          for (const auto& e : p.Extras) o << " +" << e->GetDescripcion();
        }
        o << "}";
      }
    }
    if (l.Kit) {
      o << (dynamic_cast<const TBono*>(l.Kit.get())        ? " bono "
            : dynamic_cast<const TPack*>(l.Kit.get())      ? " pack "
            : dynamic_cast<const TCombinado*>(l.Kit.get()) ? " combinado "
                                                           : " kit ")
        << l.Kit->Codigo << ":";
      for (int i = 0; i < l.Kit->CountComponentes(); ++i) o << " " << l.Kit->GetComponente(i)->articulo_;
    }
    for (const auto& e : a.Extras) o << " +" << e->GetDescripcion();
    if (l.Oferta) o << " oferta " << l.Oferta->GetCodigo();
    if (l.TieneTicketOrigen) o << " de " << l.SERIE_TICKET << "/" << l.NUM_TICKET;
    if (l.LIN_ANULADA) o << " anula " << (l.LineaAnulada ? l.LineaAnulada->NUM_LIN_ART : -1);
    return o.str();
  }
  static std::vector<std::string> Resumenes(const TListaLineas& lineas) {
    std::vector<std::string> out;
    for (const auto& l : lineas) out.push_back(Resumen(*l));
    return out;
  }

  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
  TTicket ticket;
};

// A collected ticket with every kind of line becomes an invoice whose stored lines read back as
// the same lines.
TEST_F(FacturaTPVLineasTest, AnInvoiceOfATicketReadsBackEveryKindOfLine) {
  TLineaVenta& cafe = Linea("CAFE", 2, 1.2);
  Comentario(*cafe.Articulo, "Sin azúcar");

  TLineaVenta& pulpo = Linea("PULPO", 1, 8);
  pulpo.Articulo->Desgloses->Generar(q, true);
  pulpo.Articulo->Desgloses->Seleccionar(1);

  auto combinado = std::make_unique<TCombinado>();
  combinado->SetCodigo("TINTOVER");
  combinado->Select(q);
  TLineaVenta& tinto = Linea("TINTOVER", 1, 3.5);
  tinto.Kit = std::move(combinado);
  tinto.EsKit = true;

  auto pack = std::make_unique<TPack>();
  pack->SetCodigo("DESAYUNO");
  pack->Select(q);
  TLineaVenta& desayuno = Linea("DESAYUNO", 1, 4.5);
  desayuno.Kit = std::move(pack);
  desayuno.EsKit = true;

  auto bono = std::make_unique<TBono>();
  bono->SetCodigo("BONOCAFE");
  bono->Select(q);
  TLineaVenta& bonoCafe = Linea("BONOCAFE", 1, 12);
  bonoCafe.Kit = std::move(bono);
  bonoCafe.EsKit = true;

  TLineaVenta& menu = Linea("MENUDIA", 1, 14);
  auto m = std::make_unique<TMenuTPV>();
  m->SetCodigo("MENUDIA");
  const char* const platos[][2] = {{"Primeros", "ENSALADA"}, {"Segundos", "ENTRECOT"}, {"Postres", "FLAN"}};
  for (int g = 0; g < 3; ++g) {
    TGrupo& grupo = m->AddGrupo(platos[g][0], 1, 1);
    grupo.SetOrden(g);
    TArticulo& plato = grupo.AddArticulo(platos[g][1]);
    plato.SetNombre(platos[g][1]);
    plato.Cantidad = 1;
    if (g == 1) Comentario(plato, "Poco hecho");
  }
  menu.Menu = std::move(m);
  menu.EsMenu = true;

  TLineaVenta& cana = Linea("CANA", 2, 2);
  cana.Oferta = TOferta::Crear("DTO");
  cana.Oferta->SetCodigo(1);

  TLineaVenta& anula = Linea("CAFE", -2, 1.2);
  anula.LIN_ANULADA = true;
  anula.LineaAnulada = &cafe;
  anula.TieneTicketOrigen = false;

  TFacturaTPV factura;
  factura.AssignTicket(ticket);
  factura.PrestarLineas(ticket.GetListaLineas());
  EXPECT_EQ(factura.GetPrimerNumeroLibre(q).ToInt(), 1);
  ASSERT_EQ(factura.Save(st), 1);
  factura.DevolverLineas();
  const std::vector<std::string> vendidas = Resumenes(ticket.GetListaLineas());
  for (const auto& l : ticket.GetListaLineas()) EXPECT_EQ(l->Documento, &factura);

  TFacturaTPV leida;
  leida.Numero = 1;
  leida.Caja().Serie.SERIE_ = 1;
  ASSERT_EQ(leida.Select(q), 1);
  EXPECT_EQ(Resumenes(leida.GetListaLineas()), vendidas);
  ASSERT_EQ(leida.GetNumLineas(), 8);
  EXPECT_EQ(leida.GetLinea(7)->LineaAnulada, leida.GetLinea(0));
  for (const auto& l : leida.GetListaLineas()) EXPECT_EQ(l->Documento, &leida);
  // The bono sold on the invoice gave the customer one bono of its own.
  db::Query bonos(tr);
  bonos.SetSql("SELECT COUNT(*) FROM CLIBONO WHERE FACTURA_ = 1");
  bonos.Open();
  EXPECT_EQ(bonos.Fields(0).AsInteger(), 1);
}

// An invoice line reads back the units its kitchen orders already sent.
TEST_F(FacturaTPVLineasTest, AnInvoiceLineReadsBackItsSentUnits) {
  tdb.Exec("INSERT INTO FACTURA (FACTURA_, CAJA_, SERIE_, TIPO_FACTURA, CLIENTE_) VALUES (9, 1, 1, 1, 40);"
           "INSERT INTO LINEAFACTURA (FACTURA_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CANTIDAD, UDS_COMANDA, "
           "CODIGOMENU) VALUES (9, 1, 1, 0, 'CAFE', 3, 2, '0');");
  TFacturaTPV f;
  f.Numero = 9;
  f.Caja().Serie.SERIE_ = 1;
  ASSERT_EQ(f.Select(q), 1);
  ASSERT_EQ(f.GetNumLineas(), 1);
  EXPECT_DOUBLE_EQ(f.GetLinea(0)->CANTIDAD, 3);
  EXPECT_DOUBLE_EQ(f.GetLinea(0)->UDS_COMANDA, 2);
}

// A line whose stored values match none of the article's breakdowns gets a new one, selected;
// the value comparison ignores blanks around the values.
TEST_F(FacturaTPVLineasTest, StoredValuesSelectTheArticlesBreakdownOrANewOne) {
  struct Caso {
    const char* valor;
    int desglose;
  };
  const std::vector<Caso> casos = {{"MED", 1}, {"ENT", 2}, {"XL", 7}};
  int numero = 0;
  for (const Caso& c : casos) {
    ++numero;
    tdb.Exec("INSERT INTO FACTURA (FACTURA_, CAJA_, SERIE_, TIPO_FACTURA, CLIENTE_) VALUES (" +
             std::to_string(numero) + ", 1, 1, 1, 40);"
             "INSERT INTO LINEAFACTURA (FACTURA_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CANTIDAD, CODIGOMENU) "
             "VALUES (" + std::to_string(numero) + ", 1, 1, 0, 'PULPO', 1, '0');"
             "INSERT INTO VAL_PROP_LINEAFACTURA (CAJA_, SERIE_, FACTURA_, NUM_LIN, PROPIEDAD_, DESGLOSE_, "
             "ARTICULO_, VALOR_) VALUES (1, 1, " + std::to_string(numero) + ", 0, 'RACION', 7, 'PULPO', '" +
             c.valor + "');");
    TFacturaTPV f;
    f.Numero = numero;
    f.Caja().Serie.SERIE_ = 1;
    ASSERT_EQ(f.Select(q), 1) << c.valor;
    ASSERT_EQ(f.GetNumLineas(), 1) << c.valor;
    const TDesglose* d = f.GetLinea(0)->Articulo->Desgloses->GetSeleccionado();
    ASSERT_NE(d, nullptr) << c.valor;
    EXPECT_EQ(d->GetCodigo(), c.desglose) << c.valor;
  }
}

}  // namespace
