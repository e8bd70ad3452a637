// Over a real socket: a device collects the ticket it holds, as a final ticket or a till
// invoice, paid in cash, by card, partly on account, or charged to a hotel room; and the
// collections refused before anything is stored.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"

using testing_support::MesaPrueba;

namespace {

class Cobro : public MesaPrueba {
 protected:
  // The reply of CobrarTicketJSON as "<reply>|<error>".
  std::string Cobrar(const std::string& documento, int factura = 0, int dividido = 0, int imprimir = 0) {
    auto r = Llamar("CobrarTicketJSON", documento + "," + std::to_string(factura) + "," + std::to_string(dividido) +
                                            "," + std::to_string(imprimir) + ",\"M01\",\"\"");
    if (r.status != 200) return r.body;
    return rest::ToJsonText(r.result()[0]) + "|" + r.error();
  }
  std::string Mesa(const std::string& pago) { return Documento("M01", {{"CANA", 2, 2.2}}, pago); }
  // `documento` with its first `de` written as `a`.
  static std::string Cambiar(std::string documento, const std::string& de, const std::string& a) {
    const size_t p = documento.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    return p == std::string::npos ? documento : documento.replace(p, de.size(), a);
  }
};

TEST_F(Cobro, CollectionsRefusedBeforeAnythingIsStored) {
  working->Exec(
      "INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA, FECHA_CIERRE, "
      "SALDO_CIERRE, VENDEDOR_CIERRE) VALUES (1, 12, '2024-05-03', '001', 1, '0001', '2024-05-03 23:00:00', 50, "
      "'0001')");
  const std::string turnoCerrado = R"({"b":1,"c":1,"e":12,"f":"0001","g":"M01","j":"03/05/2024 00:00:00","D":[]})";
  const struct {
    const char* regla;
    std::string documento;
    std::string error;
  } casos[] = {
      {"a closed shift, named with its opening day", turnoCerrado,
       "Ticket del turno 12 de fecha 03/05/2024. El turno ya se ha cerrado. No se puede cobrar."},
      {"a customer code that is no number", Mesa(R"("i":"abc")"), "'abc' no es un valor entero válido"},
      {"an amount with a decimal comma", Mesa(R"("F":"10,5")"), "'10,5' no es un valor numérico válido"},
      {"a room charge without its room", Mesa(R"("hot_res":7)"), "Falta el campo hot_hab"},
      {"a document without lines array", R"({"b":1,"c":1,"g":"M01"})", "Falta el campo D"},
      {"a till not on file", R"({"b":99,"c":1,"e":1,"g":"M01","D":[]})", "La caja 99 no existe. No se puede cobrar."},
      {"a shift not on file", R"({"b":1,"c":1,"e":5,"g":"M01","j":"03/05/2024 00:00:00","D":[]})",
       "El turno 5 de la caja 1 de fecha 03/05/2024 no existe. No se puede cobrar."},
      {"a customer not on file", Mesa(R"("i":"99","F":4.4)"), "El cliente 99 no existe. No se puede cobrar."},
      {"a payment short of the total", Mesa(R"("F":1)"), "El cobro no cuadra: se ha pagado 1.00 y el ticket es de 4.40."},
      {"more on account than the total", Mesa(R"("i":"4","G":10,"J":5.6)"),
       "El cambio (5.60) no puede ser mayor que lo pagado en efectivo (0.00)."},
      {"a ticket without lines", Documento("M01", {}), "El ticket no tiene líneas: no se puede cerrar un ticket vacío."},
      {"a quantity no till holds", Documento("M01", {{"CANA", 1e308, 2.2}}, R"("F":4.4)"),
       "La cantidad de la línea 1 (CANA) no es válida: 1E+308."},
      {"a VAT rate not on file, which would sell at 0 %", Cambiar(Mesa(R"("F":4.4)"), R"("e":2,"j")", R"("e":99,"j")"),
       "El tipo de IVA 99 de la línea 1 (CANA) no existe."},
      {"a seller not on file", Cambiar(Mesa(R"("F":4.4)"), R"("f":"0001")", R"("f":"9999")"),
       "El vendedor 9999 no existe."},
      {"a line's seller not on file", Cambiar(Mesa(R"("F":4.4)"), R"("j":"0001","l")", R"("j":"9999","l")"),
       "El vendedor 9999 de la línea 1 (CANA) no existe."},
      {"a warehouse not on file", Cambiar(Mesa(R"("F":4.4)"), R"("d":"001")", R"("d":"999")"),
       "El almacén 999 no existe."},
      {"fewer than no diners", Mesa(R"("h":-5,"F":4.4)"), "El número de comensales (-5) debe estar entre 0 y 9999."},
      {"a thousand million diners", Mesa(R"("h":1000000000,"F":4.4)"),
       "El número de comensales (1000000000) debe estar entre 0 y 9999."},
      {"a discount of 10 % that takes nothing off", Cambiar(Mesa(R"("F":4.4)"), R"("m":2.2)", R"("m":2.2,"q":10)"),
       "El descuento de la línea 1 (CANA) no cuadra: el 10 % de 2.20 son 0.22 por unidad y la línea descuenta 0.00."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    EXPECT_EQ(Cobrar(c.documento), R"({"O":" "}|)" + c.error);
    EXPECT_TRUE(LogHas(c.error));
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), 0);
}

// A table's ticket holds what its collection will take: codes that are not on file and diners
// out of range are refused when the ticket is parked, by whichever call parks it, and nothing of
// it is stored or printed.
TEST_F(Cobro, ATableIsNeverParkedWithWhatItsCollectionWouldRefuse) {
  const struct {
    const char* regla;
    std::string documento;
    std::string error;
  } casos[] = {
      {"a VAT rate not on file", Cambiar(Mesa(""), R"("e":2,"j")", R"("e":99,"j")"),
       "El tipo de IVA 99 de la línea 1 (CANA) no existe."},
      {"a seller not on file", Cambiar(Mesa(""), R"("f":"0001")", R"("f":"9999")"), "El vendedor 9999 no existe."},
      {"a line's seller not on file", Cambiar(Mesa(""), R"("j":"0001","l")", R"("j":"9999","l")"),
       "El vendedor 9999 de la línea 1 (CANA) no existe."},
      {"a warehouse not on file", Cambiar(Mesa(""), R"("d":"001")", R"("d":"999")"), "El almacén 999 no existe."},
      {"a till not on file", Cambiar(Mesa(""), R"("b":1,)", R"("b":99,)"), "La caja 99 no existe."},
      {"no till at all", Cambiar(Mesa(""), R"("b":1,)", ""), "La caja 0 no existe."},
      {"fewer than no diners", Mesa(R"("h":-5)"), "El número de comensales (-5) debe estar entre 0 y 9999."},
      {"a thousand million diners", Mesa(R"("h":1000000000)"),
       "El número de comensales (1000000000) debe estar entre 0 y 9999."},
  };
  const auto conMiembro = [](std::string d, const std::string& m) { return d.insert(1, m + ","); };
  const struct {
    const char* como;
    const char* metodo;
    std::function<std::string(const std::string&)> argumentos;
    size_t error;
    std::string prefijo;
  } formas[] = {
      {"parked", "AparcarTicketJSON", [](const std::string& d) { return d; }, 0, ""},
      {"synchronised and parked", "SincronizarTicketJSON", [](const std::string& d) { return d + ",1"; }, 1,
       "Error sincronizando ticket : "},
      {"sent and parked", "EnviarComandaV5JSON", [&](const std::string& d) { return conMiembro(d, R"("ap":"S")"); }, 1,
       ""},
      {"sent, kept open", "EnviarComandaV5JSON", [](const std::string& d) { return d; }, 1, ""},
      {"course called and parked", "EnviarOrdenJSON", [](const std::string& d) { return d + R"(,"1",1)"; }, 0, ""},
  };
  Configurar(true);
  for (const auto& f : formas) {
    SCOPED_TRACE(f.como);
    for (const auto& c : casos) {
      SCOPED_TRACE(c.regla);
      const std::string regla = c.regla;
      const bool sincronizar = std::string(f.metodo) == "SincronizarTicketJSON";
      const bool enviar = std::string(f.metodo) == "EnviarComandaV5JSON";
      // A synchronised ticket is repriced first: its lines take their article's VAT rate.
      if (sincronizar && regla == "a VAT rate not on file") continue;
      auto r = Llamar(f.metodo, f.argumentos(c.documento) + ",\"\"");
      // A kitchen order names its seller: the send refuses one not on file before it stores anything.
      const std::string esperado = enviar && regla == "a seller not on file" ? "Debe seleccionar un vendedor!" : c.error;
      EXPECT_NE(r.error(f.error).find(esperado), std::string::npos) << r.body;
    }
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), 0);
  EXPECT_TRUE(Impresos().empty());
}

TEST_F(Cobro, TicketBaiRefusesEveryCollectionWhateverTheDocument) {
  working->Exec("INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('TicketBai', 'Activado', 'TRUE')");
  const char* texto = "No se pueden cobrar tickets desde Mesav@nt con TicketBai activado.";
  for (const std::string& documento : {Mesa(R"("F":4.4)"), std::string(R"({"D":"x"})"), std::string("{}")}) {
    SCOPED_TRACE(documento);
    EXPECT_EQ(Cobrar(documento), R"({"O":" "}|)" + std::string(texto));
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 0);
}

}  // namespace

namespace {

TEST_F(Cobro, ATicketPaidInCashBecomesTheSeriesNextFinalTicket) {
  EXPECT_EQ(Cobrar(Mesa(R"("F":5,"J":0.6,"I":3)")), R"({"O":"1/1"}|)");
  // The voucher the device sent is not taken: only cash, card, account, change and bonus are.
  EXPECT_EQ(Filas("SELECT TICKET_, SERIE_, CAJA_, LOCALIZADOR, CONTADO, CAMBIO, VALE, IMPORTETOTAL FROM TICKET"),
            "1|1|1|M01|5|0.6|0|4.4");
  EXPECT_EQ(Filas("SELECT CODOPER, DESCOPER, LOGIN, ID_TERMINAL FROM LOG"),
            "INSTICKET|Alta nuevo ticket: 01/01/0000001 por importe de 4.40|ana|tab1");
  EXPECT_EQ(Cobrar(Mesa(R"("H":4.4)")), R"({"O":"1/2"}|)");
  EXPECT_EQ(Filas("SELECT TARJETA FROM TICKET WHERE TICKET_ = 2"), "4.4");
}

// A line's discount is what it takes off each unit: 10 % of 2.20 rounded to the cent is the
// 10 % it names.
TEST_F(Cobro, ALineWhoseDiscountTakesOffItsPercentageIsCollected) {
  EXPECT_EQ(Cobrar(Cambiar(Mesa(R"("F":3.96)"), R"("m":2.2)", R"("m":2.2,"q":10,"r":0.22)")), R"({"O":"1/1"}|)");
  EXPECT_EQ(Filas("SELECT DTO FROM LINEAVENTA"), "10");
  EXPECT_EQ(Filas("SELECT IMPORTETOTAL FROM TICKET"), "3.96");
}

TEST_F(Cobro, ATicketPartlyOnTheCustomersAccountLeavesADueDate) {
  EXPECT_EQ(Cobrar(Mesa(R"("i":"3","F":"2.4","G":2)")), R"({"O":"1/1"}|)");
  EXPECT_EQ(Filas("SELECT CLIENTE_, CONTADO, CUENTA FROM TICKET"), "3|2.4|2");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOTPV"), 1);
}

TEST_F(Cobro, ASplitBillLeavesOutTheLinesWithNoQuantity) {
  const std::string ticket =
      Documento("M01", {{"CANA", 2, 2.2}, {"CAFE", 0, 1.3}, {"AGUA", 1, 1.5}, {"COLA", 0.001, 2}}, R"("F":5.9)");
  const struct {
    int dividido;
    int lineas;
  } casos[] = {{1, 3}, {0, 4}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.dividido);
    EXPECT_EQ(Cobrar(ticket, 0, c.dividido).substr(0, 6), R"({"O":")");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA WHERE TICKET_ = (SELECT MAX(TICKET_) FROM TICKET)"), c.lineas);
  }
}

// A collected table is no longer parked; with the kitchen orders deleted on closing the sale, the
// monitors no longer show its dishes either.
TEST_F(Cobro, ACollectedTableIsNoLongerParked) {
  const struct {
    const char* eliminarComandas;  // ELIMINAR_COMANDA_CERRAR_VENTA
    const char* guid;
    const char* numero;
    int filasComanda;  // the kitchen-order rows left: header and monitor row
  } casos[] = {{"N", "g7", "1/1", 1}, {"S", "g7b", "1/2", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.eliminarComandas);
    sessions.Find(tablet.session())->Put("ELIMINAR_COMANDA_CERRAR_VENTA", c.eliminarComandas);
    working->Exec("DELETE FROM LINEACOMANDA; DELETE FROM COMANDA;");
    Aparcado(7, "M01", {{"CANA", 2, 2.2}}, true, c.guid);
    const std::string cabecera = R"("v":"S","w":7,"x":1,"y":1,"ID":")" + std::string(c.guid) + R"(","F":4.4)";
    EXPECT_EQ(Cobrar(Documento("M01", {{"CANA", 2, 2.2}}, cabecera)), R"({"O":")" + std::string(c.numero) + R"("}|)");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA"), c.filasComanda);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), c.filasComanda);
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 2);
}

}  // namespace

namespace {

TEST_F(Cobro, AStoredCollectionWhosePrintFailsStillAnswersItsNumber) {
  // The terminal's ticket format is missing: the ticket is stored, and does not print.
  sessions.Find(tablet.session())->Put("FORMATO_TICKET", "no_existe.rpt");
  const std::string mesa = Documento("M01", {{"CANA", 2, 2.2}}, R"("ID":"g-barra","F":4.4)");
  const std::string primero = Cobrar(mesa, 0, 0, 1);
  EXPECT_EQ(primero.substr(0, primero.find('|') + 1), R"({"O":"1/1"}|)");
  EXPECT_EQ(primero.find(R"(|Cobrado 1/1, pero: )"), primero.find('|')) << primero;
  EXPECT_TRUE(LogHas("Cobrado 1/1, pero: "));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), 1);

  // The device retries the sale it was told did not print: the same ticket answers, nothing more
  // is stored or printed.
  EXPECT_EQ(Cobrar(mesa, 0, 0, 1), R"({"O":"1/1"}|)");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), 1);
  EXPECT_EQ(Contar("SELECT SIGUIENTETICKET FROM SERIE WHERE SERIE_ = 1"), 2);
}

TEST_F(Cobro, AParkedTableCollectedAgainAfterALostReplyAnswersTheSameTicket) {
  Aparcado(7, "M01", {{"CANA", 2, 2.2}}, true, "g7");
  const std::string mesa = Documento("M01", {{"CANA", 2, 2.2}}, R"("v":"S","w":7,"x":1,"y":1,"ID":"g7","F":4.4)");
  EXPECT_EQ(Cobrar(mesa), R"({"O":"1/1"}|)");
  EXPECT_EQ(Cobrar(mesa), R"({"O":"1/1"}|)");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), 1) << "one sale in the operation log";
}

// Two diners split a bill of 4.00 in equal parts: one pays the beer, the other the coffee, 2.00
// each, each part sent as the whole ticket with the other's line at quantity 0. Each part is a
// sale of its own; a part asked for again after its reply was lost answers the document it made.
TEST_F(Cobro, ABillSplitInEqualPartsStoresEveryPartOnce) {
  const struct {
    const char* como;
    bool aparcado;
    std::string cabecera;
    const char *primero, *segundo;
  } casos[] = {
      {"never parked", false, R"("ID":"g-partes","F":2)", "1/1", "1/2"},
      {"parked at the table", true, R"("v":"S","w":7,"x":1,"y":1,"ID":"g-mesa","F":2)", "1/3", "1/4"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    if (c.aparcado) Aparcado(7, "M01", {{"CANA", 1, 2}, {"CAFE", 1, 2}}, true, "g-mesa");
    const std::string cana = Documento("M01", {{"CANA", 1, 2}, {"CAFE", 0, 2}}, c.cabecera);
    const std::string cafe = Documento("M01", {{"CANA", 0, 2}, {"CAFE", 1, 2}}, c.cabecera);
    const std::string primero = R"({"O":")" + std::string(c.primero) + R"("}|)";
    const std::string segundo = R"({"O":")" + std::string(c.segundo) + R"("}|)";
    EXPECT_EQ(Cobrar(cana, 0, 1), primero);
    EXPECT_EQ(Cobrar(cafe, 0, 1), segundo);
    // Both replies were lost: each part is asked for again.
    EXPECT_EQ(Cobrar(cafe, 0, 1), segundo);
    EXPECT_EQ(Cobrar(cana, 0, 1), primero);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
  }
  EXPECT_EQ(Filas("SELECT T.TICKET_, L.ARTICULO_, T.IMPORTETOTAL FROM TICKET T JOIN LINEAVENTA L ON "
                  "L.TICKET_ = T.TICKET_ AND L.SERIE_ = T.SERIE_ ORDER BY T.TICKET_"),
            "1|CANA|2;2|CAFE|2;3|CANA|2;4|CAFE|2");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), 4) << "one sale in the operation log per part";
}

TEST_F(Cobro, ACallNamingAnotherDatabaseThanItsSessionsIsRefused) {
  const std::string mesa = Mesa(R"("F":4.4)");
  auto r = tablet.Post("CobrarTicketJSON", R"([{"FIELD_BD":2,"FIELD_LOGIN":"ana","id":"tab1"},)" + mesa +
                                               R"(,0,0,0,"M01",""])");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(rest::ToJsonText(r.result()[0]) + "|" + r.error(),
            R"({"O":" "}|La base de datos 2 no es la de esta sesión. Vuelva a hacer login desde Mesavant.)");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 0);
  EXPECT_TRUE(LogHas("Llamada rechazada: la base de datos 2 no es la de esta sesión (1)."));
  // Its own database goes on working.
  EXPECT_EQ(Cobrar(mesa), R"({"O":"1/1"}|)");
}

}  // namespace
