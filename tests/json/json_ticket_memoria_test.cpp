// What a ticket document of many lines costs while it is read: a device sends the whole ticket
// with every line it adds, so the lines read from a document of the reader's largest size must
// hold a small, bounded amount of memory each.
#include <malloc.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "documento_ticket_fixture.h"
#include "tickets/ticket.h"

namespace {

size_t HeapEnUso() { return mallinfo2().uordblks; }

class MemoriaDocumento : public DocumentoTicketTest {
 protected:
  // A ticket document of `n` lines the way a device sends it: the writer's entry of a sale line
  // of croquettes with its seller, then copies of it numbered one after another.
  std::string Documento(int n) {
    auto linea = Linea("CROQUETAS", 2, 7.5);
    linea->Vendedor.SetVendedor("0002");
    linea->Vendedor.Select(sesion->Query());
    TListaLineas lineas;
    lineas.push_back(std::move(linea));
    TCaja caja;
    caja.CAJA_ = 1;
    caja.Serie.SetSerie(1);
    rapidjson::Document d(rapidjson::kArrayType);
    t->FromLineas(lineas, 1, caja, d, d.GetAllocator());
    EXPECT_EQ(d.Size(), 1u);
    std::string entradas;
    for (int i = 0; i < n; ++i) {
      d[0]["b"].SetInt(i);
      if (!entradas.empty()) entradas += ',';
      entradas += rest::ToJsonText(d[0]);
    }
    return R"({"a":1,"b":1,"c":1,"f":"0002","D":[)" + entradas + "]}";
  }
};

// 10,000 lines (the most a document may hold) read into a ticket hold under 100 MB: a few KB a
// line (the line, its article and classification, its seller as loaded), not a supplier with its
// payment terms, bank accounts and seller built for every article.
TEST_F(MemoriaDocumento, LinesReadFromALargestDocumentHoldAFewKilobytesEach) {
  const int n = static_cast<int>(TJSONTransform::kMaxEntradas);
  const rapidjson::Document json = Json(Documento(n));
  ASSERT_EQ(json["D"].Size(), static_cast<rapidjson::SizeType>(n));
  {
    // Warm the look-ups and the caches a first reading fills, so that the heap measured below
    // is what the lines themselves hold.
    TTicket previo;
    rapidjson::Document uno = Json(R"({"a":1,"D":[)" + rest::ToJsonText(json["D"][0]) + "]}");
    t->ToTicket(uno, previo);
  }
  const size_t antes = HeapEnUso();
  TTicket ticket;
  t->ToTicket(json, ticket);
  const size_t despues = HeapEnUso();
  ASSERT_EQ(ticket.GetListaLineas().size(), static_cast<size_t>(n));
  EXPECT_EQ(ticket.GetListaLineas().back()->Articulo->articulo_, "CROQUETAS");
  EXPECT_EQ(ticket.GetListaLineas().back()->NUM_LIN_ART, n - 1);
  const size_t bytes = despues > antes ? despues - antes : 0;
  std::printf("%d lines read: %zu bytes held, %zu bytes a line\n", n, bytes, bytes / n);
  EXPECT_LT(bytes, size_t{100} << 20);
}

}  // namespace
