// Over a real socket: a device collects the ticket it holds, as a final ticket or a till
// invoice, paid in cash, by card, partly on account, or charged to a hotel room; and the
// collections refused before anything is stored.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"

using testing_support::ClienteDispositivo;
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
  // The same, called by Ana on another device `c` (tablet `id`).
  std::string Cobrar(ClienteDispositivo& c, const std::string& id, const std::string& documento, int dividido = 0) {
    auto r = Llamar(c, "ana", id, "CobrarTicketJSON",
                    documento + ",0," + std::to_string(dividido) + R"(,0,"M01","")");
    if (r.status != 200) return r.body;
    return rest::ToJsonText(r.result()[0]) + "|" + r.error();
  }
  std::string Mesa(const std::string& pago) { return Documento("M01", {{"CANA", 2, 2.2}}, pago); }
  // Units of `articulo` left in the bar's warehouse.
  int Stock(const std::string& articulo) {
    return Contar("SELECT CAST(STOCK AS INTEGER) FROM ARTALMACEN WHERE ALMACEN_ = '001' AND ARTICULO_ = '" + articulo +
                  "'");
  }
  // The lines each stored ticket sold: "<ticket>|<the device's line number>|<article>;...".
  std::string Vendidas() {
    return Filas("SELECT T.TICKET_, L.NUM_LIN_ART, L.ARTICULO_ FROM TICKET T JOIN LINEAVENTA L ON L.TICKET_ = "
                 "T.TICKET_ AND L.SERIE_ = T.SERIE_ ORDER BY T.TICKET_, L.NUM_LIN");
  }
  static constexpr const char* kMesaCambiada = "la mesa ha cambiado: recupérela de nuevo";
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
  // is stored, and its receipt is printed now, once, when the format is there.
  EXPECT_EQ(Cobrar(mesa, 0, 0, 1), primero);
  EXPECT_TRUE(Impresos().empty());
  sessions.Find(tablet.session())->Put("FORMATO_TICKET", "ticket.rpt");
  EXPECT_EQ(Cobrar(mesa, 0, 0, 1), R"({"O":"1/1"}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"caja", 1}}));
  EXPECT_TRUE(LogHas("Recibo del ticket 1/1 impreso al repetirse el cobro"));
  EXPECT_EQ(Cobrar(mesa, 0, 0, 1), R"({"O":"1/1"}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"caja", 1}}));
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

// Two diners split a bill of 4.00 in equal parts, each part sent as the whole ticket with the
// other's line at quantity 0: one pays the beer, the other the coffee, 2.00 each; or each pays one
// of two beers that the device keeps on two lines, parts that sell the same article at the same
// price and differ only in the numbers of their lines. Each part is a sale of its own; a part
// asked for again after its reply was lost answers the document it made.
TEST_F(Cobro, ABillSplitInEqualPartsStoresEveryPartOnce) {
  const struct {
    const char* como;
    int aparcado;         // the parked number of the table, 0 when never parked
    const char* segunda;  // the article of the second line, which the second diner pays
    const char* guid;
  } casos[] = {
      {"a beer and a coffee, never parked", 0, "CAFE", "g-partes"},
      {"a beer and a coffee parked at the table", 7, "CAFE", "g-mesa"},
      {"two beers, never parked", 0, "CANA", "g-canas"},
      {"two beers parked at the table", 8, "CANA", "g-canas-mesa"},
  };
  int numero = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    std::string cabecera = R"("ID":")" + std::string(c.guid) + R"(","F":2)";
    if (c.aparcado) {
      Aparcado(c.aparcado, "M01", {{"CANA", 1, 2}, {c.segunda, 1, 2}}, true, c.guid);
      cabecera += R"(,"v":"S","w":)" + std::to_string(c.aparcado) + R"(,"x":1,"y":1)";
    }
    const std::string una = Documento("M01", {{"CANA", 1, 2}, {c.segunda, 0, 2}}, cabecera);
    const std::string otra = Documento("M01", {{"CANA", 0, 2}, {c.segunda, 1, 2}}, cabecera);
    const std::string primero = R"({"O":"1/)" + std::to_string(++numero) + R"("}|)";
    const std::string segundo = R"({"O":"1/)" + std::to_string(++numero) + R"("}|)";
    EXPECT_EQ(Cobrar(una, 0, 1), primero);
    EXPECT_EQ(Cobrar(otra, 0, 1), segundo);
    // Both replies were lost: each part is asked for again.
    EXPECT_EQ(Cobrar(otra, 0, 1), segundo);
    EXPECT_EQ(Cobrar(una, 0, 1), primero);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
  }
  EXPECT_EQ(Vendidas(), "1|0|CANA;2|1|CAFE;3|0|CANA;4|1|CAFE;5|0|CANA;6|1|CANA;7|0|CANA;8|1|CANA");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET WHERE IMPORTETOTAL = 2"), 8);
  EXPECT_EQ(Stock("CANA"), 42);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), 8) << "one sale in the operation log per part";
}

// Device A collects the whole table; device B, from its older copy, then collects one diner's
// part of it. The part's line was sold with the table: B is told so (of a parked table, where the
// table went), and nothing is sold twice. B asking for A's very collection again is refused the
// same way when the table was parked (A's collection is A's), and gets A's ticket for a sale never
// parked; A asking again gets its ticket.
TEST_F(Cobro, APartOfATableAlreadyCollectedWholeIsRefused) {
  ClienteDispositivo b = Cliente();
  Entrar(b, "ana", "ana1", "tab2");
  const struct {
    const char* como;
    bool aparcado;
    std::string cabecera;
    const char* numero;
    const char* rechazo;  // why the part is refused
    const char* otroEntera;  // the other device's whole collection: refused with where the table went
  } casos[] = {
      {"parked at the table", true, R"("v":"S","w":7,"x":1,"y":1,"ID":"g-mesa")", "1/1",
       "El ticket aparcado 1/7 ya no está en la mesa: la mesa ya se ha cobrado (el ticket 1/1) y no queda nada por "
       "cobrar.",
       R"({"O":" "}|El ticket aparcado 1/7 ya no está en la mesa: la mesa ya se ha cobrado (el ticket 1/1) y no queda )"
       "nada por cobrar."},
      {"never parked", false, R"("ID":"g-barra")", "1/2",
       "La línea 1 (CANA) de este ticket ya se ha cobrado en el ticket 1/2: no se puede cobrar otra vez.",
       R"({"O":"1/2"}|)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    if (c.aparcado) Aparcado(7, "M01", {{"CANA", 1, 2}, {"CAFE", 1, 2.2}}, true, "g-mesa");
    const std::string entera = Documento("M01", {{"CANA", 1, 2}, {"CAFE", 1, 2.2}}, c.cabecera + R"(,"F":4.2)");
    const std::string parte = Documento("M01", {{"CANA", 1, 2}, {"CAFE", 0, 2.2}}, c.cabecera + R"(,"F":2)");
    const std::string cobrado = R"({"O":")" + std::string(c.numero) + R"("}|)";
    EXPECT_EQ(Cobrar(entera), cobrado);
    EXPECT_EQ(Cobrar(b, "tab2", parte, 1), std::string(R"({"O":" "}|)") + c.rechazo);
    EXPECT_EQ(Cobrar(b, "tab2", entera), c.otroEntera);
    // The device that collected it is answered with its number.
    EXPECT_EQ(Cobrar(entera), cobrado);
  }
  EXPECT_EQ(Vendidas(), "1|0|CANA;1|1|CAFE;2|0|CANA;2|1|CAFE");
  EXPECT_EQ(Stock("CANA"), 46);
  EXPECT_EQ(Stock("CAFE"), 46);
}

// The same race from two devices at once, round after round: whichever comes first, every line
// of the table is sold once at most.
TEST_F(Cobro, AWholeTableAndAPartOfItCollectedAtOnceSellEachLineOnce) {
  ClienteDispositivo b = Cliente();
  Entrar(b, "ana", "ana1", "tab2");
  constexpr int kVueltas = 6;
  for (int vuelta = 0; vuelta < kVueltas; ++vuelta) {
    SCOPED_TRACE(vuelta);
    const int numero = 20 + vuelta;
    const std::string guid = "g-vuelta-" + std::to_string(vuelta);
    Aparcado(numero, "M01", {{"CANA", 1, 2}, {"CAFE", 1, 2.2}}, true, guid);
    const std::string cabecera =
        R"("v":"S","w":)" + std::to_string(numero) + R"(,"x":1,"y":1,"ID":")" + guid + R"(")";
    std::string parte;
    std::thread otro([&] {
      parte = Cobrar(b, "tab2", Documento("M01", {{"CANA", 1, 2}, {"CAFE", 0, 2.2}}, cabecera + R"(,"F":2)"), 1);
    });
    const std::string entera = Cobrar(Documento("M01", {{"CANA", 1, 2}, {"CAFE", 1, 2.2}}, cabecera + R"(,"F":4.2)"));
    otro.join();
    EXPECT_NE(entera.rfind(R"({"O":" "})", 0) == 0, parte.rfind(R"({"O":" "})", 0) == 0) << entera << " / " << parte;
    EXPECT_EQ(Filas("SELECT L.NUM_LIN_ART FROM LINEAVENTA L JOIN TICKET T ON T.TICKET_ = L.TICKET_ AND T.SERIE_ = "
                    "L.SERIE_ WHERE T.ID = '" + guid + "' GROUP BY L.NUM_LIN_ART HAVING COUNT(*) > 1"),
              "");
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), kVueltas);
  EXPECT_EQ(Stock("CANA"), 48 - kVueltas);
}

// The bill of table 7 was printed as its final ticket (next action 9), and the diners then pay
// in two parts, each naming that final ticket: the first part is that ticket, the second one of
// its own; neither takes the other's place, and the stock moves once per line.
TEST_F(Cobro, AConsolidatedTablePaidInPartsKeepsEveryPart) {
  Aparcado(7, "M01", {{"AGUA", 1, 1.5}, {"JARRA", 1, 9.9}}, true, "g7");
  const std::string mesa = R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")";
  auto consolidado = Llamar("SincronizarTicketJSON",
                            Documento("M01", {{"AGUA", 1, 1.5}, {"JARRA", 1, 9.9}}, mesa) + ",9,\"\"");
  ASSERT_EQ(consolidado.error(1), "");
  ASSERT_EQ(consolidado.result()[0]["B"].GetInt(), 1);
  const std::string cabecera = mesa + R"(,"A":1,"B":1)";
  const std::string agua = Documento("M01", {{"AGUA", 1, 1.5}, {"JARRA", 0, 9.9}}, cabecera + R"(,"F":1.5)");
  const std::string jarra = Documento("M01", {{"AGUA", 0, 1.5}, {"JARRA", 1, 9.9}}, cabecera + R"(,"F":9.9)");
  EXPECT_EQ(Cobrar(agua, 0, 1), R"({"O":"1/1"}|)");
  EXPECT_EQ(Cobrar(jarra, 0, 1), R"({"O":"1/2"}|)");
  // Both replies were lost: each part is asked for again.
  EXPECT_EQ(Cobrar(jarra, 0, 1), R"({"O":"1/2"}|)");
  EXPECT_EQ(Cobrar(agua, 0, 1), R"({"O":"1/1"}|)");
  EXPECT_EQ(Filas("SELECT TICKET_, IMPORTETOTAL, CONTADO FROM TICKET ORDER BY TICKET_"), "1|1.5|1.5;2|9.9|9.9");
  EXPECT_EQ(Vendidas(), "1|0|AGUA;2|1|JARRA");
  EXPECT_EQ(Stock("AGUA"), 47);
  EXPECT_EQ(Stock("JARRA"), 47);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);

  // A device still holding the table's copy makes it final again: the paid ticket stays as it is.
  auto otraVez = Llamar("SincronizarTicketJSON",
                        Documento("M01", {{"AGUA", 1, 1.5}, {"JARRA", 1, 9.9}}, cabecera) + ",9,\"\"");
  EXPECT_EQ(otraVez.error(1), "El ticket 1 de la serie 1 ya se ha cobrado: no se puede consolidar otra vez.");
  EXPECT_EQ(Filas("SELECT TICKET_, IMPORTETOTAL, CONTADO FROM TICKET ORDER BY TICKET_"), "1|1.5|1.5;2|9.9|9.9");
}

// Device B parked table 7; Ana's tablet takes it, adds a flan and sends it to the kitchen. B then
// collects its older copy, without the flan: the kitchen made a flan, and the table is not
// collected without it. A copy that lowers a stored line, or a part of a split bill that leaves a
// stored line unnamed, is refused alike; the table stays as it is stored.
TEST_F(Cobro, AStaleCopyOfAParkedTableIsNotCollected) {
  Aparcado(7, "M01", {{"CANA", 2, 2.2}}, true, "g7");
  const std::string mesa = R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")";
  ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(), "");
  ASSERT_EQ(Llamar("EnviarComandaV5JSON",
                   Documento("M01", {{"CANA", 2, 2.2}, {"FLAN", 1, 4.5}}, mesa + R"(,"ap":"S")") + ",\"\"")
                .error(),
            "");
  ClienteDispositivo b = Cliente();
  Entrar(b, "ana", "ana1", "tab2");
  const struct {
    const char* regla;
    std::vector<Linea> lineas;
    const char* pago;
    int dividido;
  } casos[] = {
      {"the copy from before the flan", {{"CANA", 2, 2.2}}, R"(,"F":4.4)", 0},
      {"a copy with one beer less", {{"CANA", 1, 2.2}, {"FLAN", 1, 4.5}}, R"(,"F":6.7)", 0},
      {"a part that does not name the flan", {{"CANA", 1, 2.2}}, R"(,"F":2.2)", 1},
  };
  const std::string guardada = "CANA|2;FLAN|1";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    EXPECT_EQ(Cobrar(b, "tab2", Documento("M01", c.lineas, mesa + c.pago), c.dividido),
              std::string(R"({"O":" "}|)") + kMesaCambiada);
    EXPECT_EQ(Filas("SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7 ORDER BY NUM_LIN"), guardada);
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 0);
  // A part that names the flan, at 0 for another diner, is collected.
  EXPECT_EQ(Cobrar(b, "tab2", Documento("M01", {{"CANA", 2, 2.2}, {"FLAN", 0, 4.5}}, mesa + R"(,"F":4.4)"), 1),
            R"({"O":"1/1"}|)");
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

// A round on the house made final before its table was ever parked: a bill of nothing to pay, the
// table's and no sale. The device adds a line to that ticket (which carries the bill's number the
// consolidation handed it) and parks it; the table's collection pays that bill, and nothing else
// is stored.
TEST_F(Cobro, ABillOfNothingToPayMadeFinalBeforeItsTableWasParkedIsParkedAndCollected) {
  const auto c = Llamar("ConsolidarCuentaJSON", Documento("M01", {{"CANA", 1, 0}}, R"("ID":"g1")") + ",\"\"");
  ASSERT_EQ(c.error(), "");
  ASSERT_EQ(c.result()[0]["B"].GetInt(), 1);
  const std::vector<Linea> lineas = {{"CANA", 1, 0}, {"COLA", 1, 2.5}};
  ASSERT_EQ(Llamar("AparcarTicketJSON", Documento("M01", lineas, R"("ID":"g1","A":1,"B":1)") + ",\"\"").error(0), "");
  const std::string numero = Scalar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g1'");
  EXPECT_EQ(Filas("SELECT TICKET_DEF, SERIE_DEF FROM TICKET_APARCADO"), "1|1");
  ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + numero + R"(,1,1,"",0,0,0,"")").error(), "");
  const std::string mesa = R"("v":"S","w":)" + numero + R"(,"x":1,"y":1,"ID":"g1","A":1,"B":1)";
  EXPECT_EQ(Cobrar(Documento("M01", lineas, mesa + R"(,"F":2.5)")), R"({"O":"1/1"}|)");
  EXPECT_EQ(Filas("SELECT TICKET_, IMPORTETOTAL, CONTADO FROM TICKET"), "1|2.5|2.5");
  EXPECT_EQ(Vendidas(), "1|0|CANA;1|1|COLA");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
}

}  // namespace
