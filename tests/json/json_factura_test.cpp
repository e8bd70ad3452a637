// The till-invoice document as the devices consult it: the ticket document's header without what
// only a ticket has, the invoice's own fields in their place, and its lines written as a ticket's
// without the invoice being changed.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "documento_ticket_fixture.h"
#include "platform/db/query.h"
#include "sales/factura_tpv.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

using rapidjson::Value;

class DocumentoFactura : public DocumentoTicketTest {
 protected:
  // Invoice 5 of the rich sale, with its kitchen order, reference, terminal, GUID and bill time.
  static void Rica(TFacturaTPV& f) {
    f.Numero = 5;
    VentaRica(f);
    f.NumComanda = 4;
    f.SetIdTerminal("PDA-7");
    f.Referencia = "REF-1";
    f.ID = "6f1c2a9e-0b7d-4c1e-9a55-0d2f3b4c5d6e";
    f.HoraImpCuenta = kCuenta;
  }

  // The member `key` of `o` as JSON text; "-" when it is absent.
  static std::string Miembro(const Value& o, const char* key) {
    const auto it = o.FindMember(key);
    return it == o.MemberEnd() ? "-" : rest::ToJsonText(it->value);
  }
};

TEST_F(DocumentoFactura, HeaderWritesTheInvoicesOwnFieldsAndNothingOnlyATicketHas) {
  struct Caso {
    const char* nombre;
    std::function<void(TFacturaTPV&)> preparar;
    const char* claves;
    std::vector<std::pair<const char*, const char*>> valores;
  } casos[] = {
      {"every field set",
       Rica,
       "a b c d e f g E h i j l m n o p q r s F G H I J K z Y Z ID HC D",
       {{"a", "5"},
        {"b", "3"},
        {"c", "2"},
        {"d", R"("ALM")"},
        {"e", "7"},
        {"f", R"("0002")"},
        {"g", R"("T03")"},
        {"E", R"("TERRAZA")"},
        {"h", "6"},
        {"i", "40"},
        {"j", R"("13/12/2026 08:00:00")"},
        {"l", R"("13/12/2026 14:30:00")"},
        {"m", R"("Sin gluten")"},
        {"n", "2.1"},
        {"o", "0.52"},
        {"p", "5"},
        {"q", "1.05"},
        {"r", "21"},
        {"s", "23.1"},
        {"F", "20"},
        {"G", "3.1"},
        {"H", "1.5"},
        {"I", "2.25"},
        {"J", "0.65"},
        {"K", "23.1"},
        {"z", "4"},
        {"Y", R"("PDA-7")"},
        {"Z", R"("REF-1")"},
        {"ID", R"("6f1c2a9e-0b7d-4c1e-9a55-0d2f3b4c5d6e")"},
        {"HC", R"("13/12/2026 14:20:45")"},
        {"D", "[]"}}},
      {"no kitchen order, reference, terminal or GUID",
       [](TFacturaTPV& f) {
         Rica(f);
         f.NumComanda = 0;
         f.Referencia.clear();
         f.SetIdTerminal("");
         f.ID.clear();
       },
       "a b c d e f g E h i j l m n o p q r s F G H I J K HC D",
       {}},
      {"nothing set: the dates are still written, unset",
       [](TFacturaTPV& f) {
         f.Caja().CAJA_ = -1;
         f.Turno.TURNO = -1;
       },
       "j l HC D",
       {{"j", R"("30/12/1899 00:00:00")"}, {"l", R"("30/12/1899 00:00:00")"}, {"HC", R"("30/12/1899 00:00:00")"}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TFacturaTPV f;
    c.preparar(f);
    rapidjson::Document doc;
    const Value o = t->FromFacturaTPV(f, doc.GetAllocator());
    EXPECT_EQ(Claves(o), c.claves);
    for (const auto& [key, valor] : c.valores) EXPECT_EQ(Miembro(o, key), valor) << key;
  }
}

TEST_F(DocumentoFactura, AnInvoiceNotFoundKeepsTheNumberAndSeriesAskedFor) {
  TFacturaTPV f;
  f.Numero = 99;
  f.Caja().Serie.SetSerie(2);
  ASSERT_EQ(f.Select(sesion->Query()), 0);
  rapidjson::Document doc;
  const Value o = t->FromFacturaTPV(f, doc.GetAllocator());
  EXPECT_EQ(Miembro(o, "a"), "99");
  EXPECT_EQ(Miembro(o, "c"), "2");
  for (const char* fecha : {"j", "l", "HC"}) EXPECT_EQ(Miembro(o, fecha), R"("30/12/1899 00:00:00")") << fecha;
  EXPECT_EQ(Miembro(o, "D"), "[]");
}

// A sale written as a ticket and as the invoice made from it: the entries are the same, member for
// member, but for the document number the lines repeat in "C".
TEST_F(DocumentoFactura, TheSameSaleAsTicketAndAsInvoiceDiffersInTheHeaderOnly) {
  TTicket ticket;
  ticket.Numero = 15;
  ticket.Caja().CAJA_ = 1;
  ticket.Caja().Serie.SetSerie(2);
  ticket.Turno.TURNO = 7;
  ticket.Turno.FECHA_APERTURA = kTurno;
  ticket.FechaCierre = kCierre;
  ticket.ImporteTotal = 58.5;
  ticket.ImpresoBorrador = true;
  ticket.HabitacionPosarin = "204";
  Lineas(ticket.GetListaLineas());
  // The invoice first: writing it leaves the lines unnumbered, so the ticket is written from the
  // very same lines.
  TFacturaTPV f;
  f.AssignTicket(ticket);
  f.Numero = 5;
  f.PrestarLineas(ticket.GetListaLineas());
  rapidjson::Document doc;
  const Value comoFactura = t->FromFacturaTPV(f, doc.GetAllocator());
  f.DevolverLineas();
  const Value comoTicket = t->FromTicket(ticket, doc.GetAllocator());

  EXPECT_EQ(Claves(comoTicket), "a b c e j k l s t x y EC hab HC D");
  EXPECT_EQ(Claves(comoFactura), "a b c e j l s HC D");
  const Value& dt = comoTicket["D"];
  const Value& df = comoFactura["D"];
  ASSERT_EQ(df.Size(), dt.Size());
  ASSERT_EQ(dt.Size(), 9u);
  for (rapidjson::SizeType i = 0; i < dt.Size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Claves(df[i]), Claves(dt[i]));
    for (auto a = dt[i].MemberBegin(), b = df[i].MemberBegin(); a != dt[i].MemberEnd(); ++a, ++b) {
      if (a->name == "C") {
        EXPECT_EQ(a->value.GetInt(), 15);
        EXPECT_EQ(b->value.GetInt(), 5);
      } else {
        EXPECT_EQ(rest::ToJsonText(b->value), rest::ToJsonText(a->value)) << a->name.GetString();
      }
    }
  }
}

TEST_F(DocumentoFactura, WritingLeavesLinesWithoutANumberAsTheyWere) {
  TFacturaTPV f;
  f.Numero = 5;
  f.Caja().CAJA_ = 1;
  f.Caja().Serie.SetSerie(2);
  Lineas(f.GetListaLineas());
  ASSERT_EQ(f.GetLinea(0)->NUM_LIN_ART, -1);
  rapidjson::Document doc;
  const std::string primera = rest::ToJsonText(t->FromFacturaTPV(f, doc.GetAllocator()));
  const std::string segunda = rest::ToJsonText(t->FromFacturaTPV(f, doc.GetAllocator()));
  EXPECT_EQ(segunda, primera);
  EXPECT_EQ(f.GetLinea(0)->NUM_LIN_ART, -1);
  EXPECT_EQ(f.GetLinea(1)->NUM_LIN_ART, -1);
  EXPECT_EQ(f.GetLinea(2)->NUM_LIN_ART, 9);
  // the croquettes line carries only its position as "b"
  const rapidjson::Document d = Json(primera);
  EXPECT_EQ(Claves(d["D"][0]), "a c d e f g l m ce v x b C D E F");
  EXPECT_EQ(d["D"][0]["b"].GetInt(), 0);
}

}  // namespace
