// The header of the ticket document: the keys the writer puts for a ticket with customer, table,
// waiter, diners, dates, flags and amounts; what the reader does with each key (flags only as "S",
// absent keys, old and unset dates, reloads, the guarded groups); and a header round trip.
#include <functional>

#include <gtest/gtest.h>

#include "documento_ticket_fixture.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

using rapidjson::Value;

const TDateTime kApertura = TDateTime::FromParts(2026, 12, 13, 13, 5, 9);

class CabeceraTicket : public DocumentoTicketTest {
 protected:
  void SetUp() override {
    DocumentoTicketTest::SetUp();
    working->Exec(
        "INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO, NCOMENSALES) VALUES ('T03', 'TERRAZA', 4);"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DTO) VALUES (40, 'Ana Soler', 0);");
  }

  // Ticket 15 of the rich sale, opened at 13:05:09, parked, validated, its bill printed.
  static void Rico(TTicket& t) {
    t.Numero = 15;
    VentaRica(t);
    t.FechaApertura = kApertura;
    t.ImpresoBorrador = true;
    t.ValidadoAparcado = true;
    t.Aparcado = true;
    t.NumeroAparcado = 31;
    t.SerieAparcado = 2;
    t.CajaAparcado = 3;
    t.NumComanda = 4;
    t.SerieDef = 2;
    t.TicketDef = 88;
    t.MaxOrdenEnviado = 2;
    t.SetIdTerminal("PDA-7");
    t.Referencia = "REF-1";
    t.EstadoPrep = "3";
    t.GUID = "6f1c2a9e-0b7d-4c1e-9a55-0d2f3b4c5d6e";
    t.HabitacionPosarin = "204";
    t.HoraImpCuenta = kCuenta;
  }

  // Removes the first member `key`, keeping the order of the others.
  static void Quitar(Value& o, const char* key) {
    auto it = o.FindMember(key);
    if (it != o.MemberEnd()) o.EraseMember(it);
  }
};

// ---- writing ----

TEST_F(CabeceraTicket, RichTicketWritesEveryHeaderKeyInOrderWithItsValue) {
  TTicket ticket;
  Rico(ticket);
  rapidjson::Document doc;
  Value o = t->FromTicket(ticket, doc.GetAllocator());
  EXPECT_EQ(Claves(o), "a b c d e f g E h i j k l m n o p q r s F G H I J K t u v w x y z A B C Y Z EC ID hab HC D");

  const std::pair<const char*, const char*> valores[] = {
      {"a", "15"},         {"b", "3"},
      {"c", "2"},          {"d", R"("ALM")"},
      {"e", "7"},          {"f", R"("0002")"},
      {"g", R"("T03")"},   {"E", R"("TERRAZA")"},
      {"h", "6"},          {"i", "40"},
      {"j", R"("13/12/2026 08:00:00")"},
      {"k", R"("13/12/2026 13:05:09")"},
      {"l", R"("13/12/2026 14:30:00")"},
      {"m", R"("Sin gluten")"},
      {"n", "2.1"},        {"o", "0.52"},
      {"p", "5"},        {"q", "1.05"},
      {"r", "21"},       {"s", "23.1"},
      {"F", "20"},       {"G", "3.1"},
      {"H", "1.5"},        {"I", "2.25"},
      {"J", "0.65"},       {"K", "23.1"},
      {"t", R"("S")"},     {"u", R"("S")"},
      {"v", R"("S")"},     {"w", "31"},
      {"x", "2"},          {"y", "3"},
      {"z", "4"},          {"A", "2"},
      {"B", "88"},         {"C", "2"},
      {"Y", R"("PDA-7")"}, {"Z", R"("REF-1")"},
      {"EC", R"("3")"},    {"ID", R"("6f1c2a9e-0b7d-4c1e-9a55-0d2f3b4c5d6e")"},
      {"hab", R"("204")"}, {"HC", R"("13/12/2026 14:20:45")"},
      {"D", "[]"},
  };
  for (const auto& [key, esperado] : valores) {
    SCOPED_TRACE(key);
    auto it = o.FindMember(key);
    ASSERT_NE(it, o.MemberEnd());
    EXPECT_EQ(rest::ToJsonText(it->value), esperado);
  }
}

TEST_F(CabeceraTicket, ClearFieldsLeaveTheirKeysOutButDatesAndEntriesAreAlwaysWritten) {
  TTicket ticket;
  ticket.Caja().CAJA_ = -1;
  ticket.Turno.TURNO = -1;
  ticket.SerieAparcado = -1;
  ticket.CajaAparcado = -1;
  ticket.EstadoPrep.clear();
  rapidjson::Document doc;
  Value o = t->FromTicket(ticket, doc.GetAllocator());
  EXPECT_EQ(Claves(o), "j k l HC D");
  // an unset date is written as the first day of the date count
  EXPECT_EQ(rest::MemberText(o, "k"), "30/12/1899 00:00:00");
  EXPECT_EQ(rest::MemberText(o, "HC"), "30/12/1899 00:00:00");
}

// ---- reading ----

TEST_F(CabeceraTicket, ReaderTakesEachHeaderKeyAsTheDocumentSays) {
  struct Caso {
    const char* json;
    std::function<void(const TTicket&)> comprobar;
  } casos[] = {
      {R"({"D":[]})",  // nothing sent: the header stays as it was
       [](const TTicket& t) {
         EXPECT_EQ(t.Numero, 99);
         EXPECT_EQ(t.Caja().CAJA_, 9);
         EXPECT_EQ(t.Turno.TURNO, 5);
         EXPECT_EQ(t.Observaciones, "antes");
         EXPECT_EQ(t.ImporteTotal, 50);
         EXPECT_EQ(t.FechaApertura, kApertura);
         EXPECT_TRUE(t.Aparcado);
         EXPECT_EQ(t.NumeroAparcado, 12);
         EXPECT_EQ(t.MaxOrdenEnviado, 3);
         EXPECT_EQ(t.GUID, "guid-antes");
         EXPECT_FALSE(t.ImpresoBorrador);
       }},
      {R"({"a":"16","s":"12.5","n":1.25,"D":[]})",  // numbers sent as text read the same
       [](const TTicket& t) {
         EXPECT_EQ(t.Numero, 16);
         EXPECT_EQ(t.ImporteTotal, 12.5);
         EXPECT_EQ(t.CuantiaIva, 1.25);
       }},
      {R"({"u":"s","v":"N","D":[]})",  // flags are set only by "S"
       [](const TTicket& t) {
         EXPECT_FALSE(t.ValidadoAparcado);
         EXPECT_FALSE(t.Aparcado);
         EXPECT_EQ(t.NumeroAparcado, 12);
       }},
      {R"({"u":"S","D":[]})", [](const TTicket& t) { EXPECT_TRUE(t.ValidadoAparcado); }},
      {R"({"t":"N","D":[]})",  // the printed bill is marked by the key alone
       [](const TTicket& t) { EXPECT_TRUE(t.ImpresoBorrador); }},
      {R"({"k":"01/01/1990 10:00:00","l":"31/12/1998 23:59:59","j":"01/01/1999 00:00:00","D":[]})",
       [](const TTicket& t) {  // dates before 1999 become now
         EXPECT_GT(t.FechaApertura, TDateTime::FromParts(2020, 1, 1));
         EXPECT_GT(t.FechaCierre, TDateTime::FromParts(2020, 1, 1));
         EXPECT_EQ(t.Turno.FECHA_APERTURA, TDateTime::FromParts(1999, 1, 1));
       }},
      {R"({"k":"30/12/1899 00:00:00","HC":"30/12/1899 00:00:00","D":[]})",  // the unset date stays unset
       [](const TTicket& t) {
         EXPECT_EQ(t.FechaApertura, TDateTime());
         EXPECT_EQ(t.HoraImpCuenta, TDateTime());
       }},
      {R"({"g":"T03","D":[]})",  // the table comes back with its type and stored diners
       [](const TTicket& t) {
         EXPECT_EQ(t.Localizador.LOCALIZADOR_, "T03");
         EXPECT_EQ(t.Localizador.TIPO, "TERRAZA");
         EXPECT_EQ(t.Localizador.NCOMENSALES, 4);
       }},
      {R"({"h":6,"g":"T03","D":[]})",  // the diners sent win over the table's
       [](const TTicket& t) { EXPECT_EQ(t.Localizador.NCOMENSALES, 6); }},
      {R"({"f":"0002","i":40,"D":[]})",  // seller and customer are reloaded from their codes
       [](const TTicket& t) {
         EXPECT_EQ(t.Vendedor.GetVendedor(), "0002");
         EXPECT_EQ(t.Vendedor.Nombre, "Luis");
         EXPECT_EQ(t.Cliente.CLIENTE_, 40);
         EXPECT_EQ(t.Cliente.NOMBRE, "Ana Soler");
       }},
      {R"({"b":4,"c":6,"d":"BAR","D":[]})",  // till, series and warehouse live on the till
       [](const TTicket& t) {
         EXPECT_EQ(t.Caja().CAJA_, 4);
         EXPECT_EQ(t.Caja().Serie.GetSerie(), 6);
         EXPECT_EQ(t.Caja().Almacen.GetCodigo(), "BAR");
       }},
      {R"({"u":"S","v":"S","w":7,"x":"dos","y":1,"D":[]})",  // one bad value drops the parked identity
       [](const TTicket& t) {
         EXPECT_FALSE(t.ValidadoAparcado);
         EXPECT_FALSE(t.Aparcado);
         EXPECT_EQ(t.NumeroAparcado, 0);
         EXPECT_EQ(t.SerieAparcado, 0);
         EXPECT_EQ(t.CajaAparcado, 0);
       }},
      {R"({"z":8,"A":"x","B":40,"C":5,"D":[]})",  // a bad value ends its group; "C" is read alone
       [](const TTicket& t) {
         EXPECT_EQ(t.NumComanda, 8);
         EXPECT_EQ(t.SerieDef, 1);
         EXPECT_EQ(t.TicketDef, 1);
         EXPECT_EQ(t.MaxOrdenEnviado, 5);
       }},
      {R"({"C":2,"D":[]})", [](const TTicket& t) { EXPECT_EQ(t.MaxOrdenEnviado, 3); }},  // only raised
      {R"({"C":0,"D":[]})", [](const TTicket& t) { EXPECT_EQ(t.MaxOrdenEnviado, 0); }},  // 0 resets
      {R"({"C":"x","Y":"PDA-2","D":[]})",
       [](const TTicket& t) {
         EXPECT_EQ(t.MaxOrdenEnviado, 3);
         EXPECT_EQ(t.GetIdTerminal(), "PDA-2");
       }},
      {R"({"E":"BARRA","F":5,"K":9,"hab":"101","D":[]})",  // keys the reader does not take
       [](const TTicket& t) {
         EXPECT_EQ(t.Localizador.TIPO, "");
         EXPECT_EQ(t.Contado, 0);
         EXPECT_EQ(t.APagar, 0);
         EXPECT_EQ(t.HabitacionPosarin, "");
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.json);
    TTicket ticket;
    ticket.Numero = 99;
    ticket.Caja().CAJA_ = 9;
    ticket.Turno.TURNO = 5;
    ticket.Observaciones = "antes";
    ticket.ImporteTotal = 50;
    ticket.FechaApertura = kApertura;
    ticket.Aparcado = true;
    ticket.NumeroAparcado = 12;
    ticket.SerieDef = 1;
    ticket.TicketDef = 1;
    ticket.MaxOrdenEnviado = 3;
    ticket.GUID = "guid-antes";
    t->ToTicket(Json(c.json), ticket);
    c.comprobar(ticket);
  }
}

TEST_F(CabeceraTicket, ABadHeaderValueRefusesTheDocumentAndLeavesTheTicket) {
  const char* casos[] = {
      R"({"a":"1.5","D":[{"a":"CAFE"}]})",
      R"({"h":"seis","D":[{"a":"CAFE"}]})",
      R"({"s":"mucho","D":[{"a":"CAFE"}]})",
      R"({"k":"ayer","D":[{"a":"CAFE"}]})",
      R"({"HC":"99/99/2026 00:00:00","D":[{"a":"CAFE"}]})",
      R"({"a":3})",
  };
  for (const char* json : casos) {
    SCOPED_TRACE(json);
    TTicket ticket;
    ticket.Numero = 99;
    ticket.Observaciones = "antes";
    EXPECT_THROW(t->ToTicket(Json(json), ticket), std::runtime_error);
    EXPECT_EQ(ticket.Numero, 99);
    EXPECT_EQ(ticket.GetListaLineas().size(), 0u);
  }
}

// ---- round trip ----

TEST_F(CabeceraTicket, HeaderSurvivesARoundTrip) {
  TTicket original;
  Rico(original);
  rapidjson::Document enviado;
  enviado.CopyFrom(t->FromTicket(original, enviado.GetAllocator()), enviado.GetAllocator());

  TTicket leido;
  t->ToTicket(enviado, leido);
  EXPECT_EQ(leido.Vendedor.Nombre, "Luis");
  EXPECT_EQ(leido.Cliente.NOMBRE, "Ana Soler");
  EXPECT_EQ(leido.Localizador.TIPO, "TERRAZA");  // from the table, "E" is not read
  EXPECT_EQ(leido.Localizador.NCOMENSALES, 6);
  EXPECT_EQ(leido.FechaApertura, kApertura);
  EXPECT_EQ(leido.HoraImpCuenta, kCuenta);

  // the payment amounts and the hotel room travel only outwards
  for (const char* k : {"F", "G", "H", "I", "J", "K", "hab"}) Quitar(enviado, k);
  rapidjson::Document vuelta;
  vuelta.CopyFrom(t->FromTicket(leido, vuelta.GetAllocator()), vuelta.GetAllocator());
  EXPECT_EQ(rest::ToJsonText(vuelta), rest::ToJsonText(enviado));
}

}  // namespace
