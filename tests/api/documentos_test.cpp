// Over a real socket: a device looks back at closed sales, the final tickets or till invoices of a
// day (closed that day or of a shift opened that day), of every waiter or one, newest number first;
// and one of them whole, as collected at the till.
#include <string>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"

using testing_support::MesaPrueba;

namespace {

// The fixture stores no sales by itself: a test calls Cierres, collects a table or loads the demo
// script, so each expectation depends on what that test put there.
class Documentos : public MesaPrueba {
 protected:
  // The reply of `metodo` with the request `datos`, as "<reply>|<error>".
  std::string Pedir(const char* metodo, const std::string& datos) {
    // The methods take the error text as a last argument, so `datos` must be one JSON value
    // without a trailing comma: "{}" goes out as {},"".
    auto r = Llamar(metodo, datos + ",\"\"");
    // A failed HTTP call returns its raw body, which then shows in the mismatch, instead of
    // looking for a result inside it.
    if (r.status != 200) return r.body;
    // The bar is there even when the error is empty, so a listing that went well reads "[...]|".
    return rest::ToJsonText(r.result()[0]) + "|" + r.error();
  }

  // Closed sales around new year 2024 and one of today, of the cash customer (1) unless said:
  //   tickets  series/number  till shift waiter table opened      closed               total room
  //            1/2            1    4     0002   -     30/12/2024  30/12/2024 23:59:59   4
  //            2/5            2    6     0002   T01   30/12/2024  31/12/2024 00:00:00   7.25
  //            1/3            1    5     0001   M01   31/12/2024  31/12/2024 23:30:00   12.5  204
  //            1/4            1    5     0001   M02   31/12/2024  01/01/2025 00:00:00   3
  //            2/9 of customer 99, who is not on file, closed 31/12/2024 12:00
  //            1/1            1    1     0001   M01   today       today 00:00:01        9.9
  //   invoices 1/8 (till 1, shift 5, waiter 0001, M01, 31/12/2024 13:00, 20.5) and 3/2 (till 2,
  //            shift 6, waiter 0002, no table, 30/12/2024 21:00, 6)
  void Cierres() {
    // The tickets go in as 2, 5, 3, 4, 9, 1, so a list in descending order cannot be the order of
    // insertion. Three of them close on the edges of a day: 23:59:59 on 30/12, and 00:00:00 on
    // 31/12 and on 01/01. Ticket 2/9 has the highest number and would head the lists of 31/12 if
    // its unknown customer did not keep it out.
    working->Exec(R"(
      INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE,
        IMPORTETOTAL, HABITACION_POSARIN, CLIENTE_) VALUES (2, 1, 1, 4, '0002', NULL, '2024-12-30',
        '2024-12-30 23:59:59', 4, NULL, 1);
      INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE,
        IMPORTETOTAL, HABITACION_POSARIN, CLIENTE_) VALUES (5, 2, 2, 6, '0002', 'T01', '2024-12-30',
        '2024-12-31 00:00:00', 7.25, NULL, 1);
      INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE,
        IMPORTETOTAL, HABITACION_POSARIN, CLIENTE_) VALUES (3, 1, 1, 5, '0001', 'M01', '2024-12-31',
        '2024-12-31 23:30:00', 12.5, '204', 1);
      INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE,
        IMPORTETOTAL, HABITACION_POSARIN, CLIENTE_) VALUES (4, 1, 1, 5, '0001', 'M02', '2024-12-31',
        '2025-01-01 00:00:00', 3, NULL, 1);
      INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE,
        IMPORTETOTAL, HABITACION_POSARIN, CLIENTE_) VALUES (9, 2, 2, 6, '0002', 'T01', '2024-12-31',
        '2024-12-31 12:00:00', 1, NULL, 99);
      INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE,
        IMPORTETOTAL, HABITACION_POSARIN, CLIENTE_) VALUES (1, 1, 1, 1, '0001', 'M01', CURRENT_DATE,
        CURRENT_DATE + TIME '00:00:01', 9.9, NULL, 1);
      INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE,
        IMPORTETOTAL, CLIENTE_, TIPO_FACTURA) VALUES (8, 1, 1, 5, '0001', 'M01', '2024-12-31', '2024-12-31 13:00:00',
        20.5, 1, 1);
      INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE,
        IMPORTETOTAL, CLIENTE_, TIPO_FACTURA) VALUES (2, 3, 2, 6, '0002', NULL, '2024-12-30', '2024-12-30 21:00:00',
        6, 1, 1);
    )");
  }
};

// The entries of the listing, as the devices read them.
const std::string kT2 = R"({"a":2,"b":1,"c":1,"e":4,"f":"0002","g":"","l":"30/12/2024 23:59:59","s":4,"hab":""})";
// Closed at exactly midnight, this ticket belongs to the day that begins, 31/12; it is also in the
// list asked by shift for 30/12.
const std::string kT5 = R"({"a":5,"b":2,"c":2,"e":6,"f":"0002","g":"T01","l":"31/12/2024 00:00:00","s":7.25,"hab":""})";
// The one stored room, "204"; the tickets whose room is NULL carry an empty "hab" instead of
// leaving it out.
const std::string kT3 = R"({"a":3,"b":1,"c":1,"e":5,"f":"0001","g":"M01","l":"31/12/2024 23:30:00","s":12.5,"hab":"204"})";
// Closed at 00:00:00 on 01/01/2025, so the list of 31/12 must lack it: the end of a day is
// exclusive. It shows only where every day is asked for.
const std::string kT4 = R"({"a":4,"b":1,"c":1,"e":5,"f":"0001","g":"M02","l":"01/01/2025 00:00:00","s":3,"hab":""})";
// Invoices have no "hab" member at all, unlike a ticket without a room.
const std::string kF8 = R"({"a":8,"b":1,"c":1,"e":5,"f":"0001","g":"M01","l":"31/12/2024 13:00:00","s":20.5})";
// The only entry whose till and series differ: till 2 comes out as "b" and series 3 as "c". In the
// others both numbers are equal, so a swap would go unnoticed there.
const std::string kF2 = R"({"a":2,"b":2,"c":3,"e":6,"f":"0002","g":"","l":"30/12/2024 21:00:00","s":6})";

// Replies are compared as whole text, so the order of the entries, the order of their members and
// the form of the amounts (4, 7.25) are all part of what is checked.
TEST_F(Documentos, TheDaysDocumentsNewestNumberFirst) {
  Cierres();
  // Built at run time because this ticket is stored under the database's current date; the other
  // entries have fixed dates.
  const std::string kT1 = R"({"a":1,"b":1,"c":1,"e":1,"f":"0001","g":"M01","l":")" + TDateTime::Today().FormatDate() +
                          R"( 00:00:01","s":9.9,"hab":""})";
  const struct {
    const char* regla;
    // A missing DOC lists tickets, while "F" and an empty DOC list invoices. A missing TIPO_FECHA
    // or "T" goes by closing day and "R" by shift; "x", "-" and an empty text drop the date
    // filter, so FECHA is not needed.
    const char* datos;
    std::string lista;
  } casos[] = {
      {"nothing asked: today's final tickets", "{}", "[" + kT1 + "]"},
      {"closed on a day, whatever the time asked; two series interleave by number",
       R"({"FECHA":"31/12/2024 23:30:00"})", "[" + kT5 + "," + kT3 + "]"},
      {"the same day in another form", R"({"TIPO_FECHA":"T","FECHA":"2024-12-31"})", "[" + kT5 + "," + kT3 + "]"},
      {"of the shifts opened that day", R"({"TIPO_FECHA":"R","FECHA":"30/12/2024"})", "[" + kT5 + "," + kT2 + "]"},
      {"another kind of date: every day", R"({"TIPO_FECHA":"x"})",
       "[" + kT5 + "," + kT4 + "," + kT3 + "," + kT2 + "," + kT1 + "]"},
      {"one waiter", R"({"TIPO_FECHA":"","VENDEDOR":"0002"})", "[" + kT5 + "," + kT2 + "]"},
      {"a waiter code is a value, never a condition", R"({"TIPO_FECHA":"","VENDEDOR":"0001' OR '1'='1"})", "[]"},
      {"till invoices have no room", R"({"DOC":"F","TIPO_FECHA":"-"})", "[" + kF8 + "," + kF2 + "]"},
      {"till invoices of a day", R"({"DOC":"","FECHA":"30/12/2024 08:00"})", "[" + kF2 + "]"},
      {"a day without sales", R"({"FECHA":"01/01/2000"})", "[]"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    // The closing bar also demands an empty error text, even for the lists that come back empty.
    EXPECT_EQ(Pedir("GetDocumentos", c.datos), c.lista + "|");
  }
  // The five are the tickets listed when every day is asked for: 5, 4, 3, 2 and 1.
  EXPECT_TRUE(LogHas("Exportados 5 documentos para consulta"));
  EXPECT_TRUE(LogHas("Exportados 1 documentos para consulta"));
  // Two of the cases above return an empty list, and neither may leave a line in the log.
  EXPECT_FALSE(LogHas("Exportados 0"));
}

// The empty reply keeps the shape of its method, "[]" for a listing and "{}" for a single
// document. An empty FECHA is refused, although a missing one means today.
TEST_F(Documentos, RequestsThatCannotBeReadAnswerEmptyWithTheirReason) {
  const struct {
    const char* metodo;
    const char* datos;
    const char* respuesta;
  } casos[] = {
      {"GetDocumentos", R"({"FECHA":"mañana"})", "[]|'mañana' no es una fecha válida"},
      {"GetDocumentos", R"({"FECHA":""})", "[]|'' no es una fecha válida"},
      {"GetDocumento", R"({"SERIE":1,"NUMERO":"abc"})", "{}|'abc' no es un valor entero válido"},
      {"GetDocumento", R"({"DOC":"F","SERIE":"1.5","NUMERO":1})", "{}|'1.5' no es un valor entero válido"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.datos);
    const std::string r = Pedir(c.metodo, c.datos);
    EXPECT_EQ(r, c.respuesta);
    // The empty replies hold no bar, so the first one found is the separator and the rest is the
    // reason, which must be in the log as well.
    EXPECT_TRUE(LogHas(r.substr(r.find('|') + 1)));
  }
}

// A SERIE left out is read as 0, as the first message shows, and numbers sent as text ("2", "77")
// are accepted like plain ones.
TEST_F(Documentos, ADocumentNotStoredIsRefusedWithAnEmptyReply) {
  const struct {
    const char* datos;
    const char* respuesta;
  } casos[] = {
      {R"({"NUMERO":77})", "{}|No existe el ticket 77 de la serie 0."},
      {R"({"DOC":"F","SERIE":"2","NUMERO":"77"})", "{}|No existe la factura 77 de la serie 2."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.datos);
    const std::string r = Pedir("GetDocumento", c.datos);
    EXPECT_EQ(r, c.respuesta);
    EXPECT_TRUE(LogHas(r.substr(r.find('|') + 1)));
  }
}

// A ticket and a till invoice collected at the table on a device read back whole.
TEST_F(Documentos, CollectedTicketsAndInvoicesReadBackWhole) {
  // the listings show documents of customers on file: the ticket goes to the cash customer, the
  // invoice, which the cash customer cannot take, to Lucía
  for (const char* factura : {"0", "1"}) {
    // `factura` is a C string, so one side is made a std::string to compare the text and not the
    // addresses. Both fragments end in a comma because "F" follows them.
    const std::string cliente = factura == std::string("1") ? R"("i":3,)" : R"("i":1,)";
    // The amount matches the lines, 2 x 2.2 + 1 x 1.3 = 5.7, and is the total expected when the
    // documents are read back.
    const std::string mesa = Documento("M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, cliente + R"("F":5.7)");
    auto r = Llamar("CobrarTicketJSON", mesa + "," + factura + ",0,0,\"M01\",\"\"");
    ASSERT_EQ(r.error(), "");
  }
  const std::string numeroFactura = Filas("SELECT FACTURA_ FROM FACTURA");
  const std::string serieFactura = Filas("SELECT SERIE_ FROM FACTURA");
  // Without a stored invoice the request built below would have nothing after "NUMERO": and would
  // not be valid JSON.
  ASSERT_FALSE(numeroFactura.empty());

  auto lista = Llamar("GetDocumentos", "{},\"\"");
  // One entry each here and in the invoice listing: neither kind of document leaks into the
  // other's list. The test stops on another size, since the next line reads the first entry.
  ASSERT_EQ(lista.result()[0].Size(), 1u);
  EXPECT_EQ(rest::MemberText(lista.result()[0][0], "s"), "5.7");
  lista = Llamar("GetDocumentos", R"({"DOC":"F"},"")");
  ASSERT_EQ(lista.result()[0].Size(), 1u);
  EXPECT_EQ(rest::MemberText(lista.result()[0][0], "a"), numeroFactura);

  const struct {
    std::string datos;
    std::string numero, serie;
    bool ticket;
  } casos[] = {
      {R"({"SERIE":1,"NUMERO":1})", "1", "1", true},
      {R"({"DOC":"F","SERIE":)" + serieFactura + R"(,"NUMERO":)" + numeroFactura + "}", numeroFactura, serieFactura,
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.datos);
    auto r = Llamar("GetDocumento", c.datos + ",\"\"");
    EXPECT_EQ(r.error(), "");
    const rapidjson::Value& d = r.result()[0];
    EXPECT_EQ(rest::MemberText(d, "a"), c.numero);
    EXPECT_EQ(rest::MemberText(d, "c"), c.serie);
    EXPECT_EQ(rest::MemberText(d, "g"), "M01");
    EXPECT_EQ(rest::MemberText(d, "s"), "5.7");
    // the ticket's own opening is no member of the invoice
    EXPECT_EQ(rest::HasMember(d, "k"), c.ticket);
    ASSERT_TRUE(d["D"].IsArray());
    // Fatal, because the lines are then read by index: they must come back in the order they were
    // collected.
    ASSERT_EQ(d["D"].Size(), 2u);
    // Each line repeats the number of the document it belongs to.
    for (const auto& linea : d["D"].GetArray()) EXPECT_EQ(rest::MemberText(linea, "C"), c.numero);
    EXPECT_EQ(rest::MemberText(d["D"][0], "a"), "CANA");
    EXPECT_EQ(rest::MemberText(d["D"][1], "a"), "CAFE");
  }
}

// The demo's closed sales are there to be looked back at on the day the demo was made.
TEST_F(Documentos, TheDemosClosedSalesReadBackWhole) {
  // The expected texts below carry today's date, so the script has to date its sales on the day it
  // is run.
  working->Exec(testing_support::SchemaFile("demo/working_documentos.sql"));
  const std::string hoy = TDateTime::Today().FormatDate();
  EXPECT_EQ(Pedir("GetDocumentos", "{}"),
            R"([{"a":2,"b":1,"c":1,"e":1,"f":"0001","g":"M02","l":")" + hoy +
                R"( 14:15:00","s":2.6,"hab":"102"},{"a":1,"b":1,"c":1,"e":1,"f":"0001","g":"M01","l":")" + hoy +
                R"( 13:40:00","s":11.9,"hab":""}]|)");
  EXPECT_EQ(Pedir("GetDocumentos", R"({"DOC":"F"})"),
            R"([{"a":1,"b":1,"c":1,"e":1,"f":"0001","g":"M03","l":")" + hoy + R"( 15:00:00","s":50}]|)");
  const struct {
    const char* datos;
    const char* articulos;
  } casos[] = {
      {R"({"SERIE":1,"NUMERO":1})", "CANA CROQUETAS"},
      {R"({"SERIE":1,"NUMERO":2})", "CAFE"},
      {R"({"DOC":"F","SERIE":1,"NUMERO":1})", "RIOJA JAMON"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.datos);
    // Called directly and not through Pedir, since the lines are walked as JSON and not compared
    // as text.
    auto r = Llamar("GetDocumento", std::string(c.datos) + ",\"\"");
    EXPECT_EQ(r.error(), "");
    // The articles are joined by single spaces in the order of the lines, so a missing, extra or
    // misplaced line changes the text.
    std::string articulos;
    for (const auto& linea : r.result()[0]["D"].GetArray())
      articulos += (articulos.empty() ? "" : " ") + rest::MemberText(linea, "a");
    EXPECT_EQ(articulos, c.articulos);
  }
}

}  // namespace
