// Over a real socket: a tablet keeps its copy of a table that another tablet then merged into
// another table, cancelled or collected whole. Whatever door the old copy knocks at, the answer
// says where the table went, and nothing is written, sold or printed.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"

using testing_support::ClienteDispositivo;
using testing_support::MesaPrueba;

namespace {

// Each case lays out its own three tables: M01 holds ticket n (GUID g<n>: a beer and a cola), M02
// ticket n+1 (a water), M03 ticket n+2 (a coffee). Ana's second tablet, tab3, took table n and
// parked it back: it keeps its copy.
class ParaderoPuertas : public MesaPrueba {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    segunda = Cliente();
    Entrar(segunda, "ana", "ana1", "tab3");
  }
  void Mesas(int n) {
    Aparcado(n, "M01", {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, true, "g" + std::to_string(n));
    Aparcado(n + 1, "M02", {{"AGUA", 1, 1.5}}, true, "g" + std::to_string(n + 1));
    Aparcado(n + 2, "M03", {{"CAFE", 1, 1.3}}, true, "g" + std::to_string(n + 2));
    ASSERT_EQ(Segunda("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + std::to_string(n) + R"(,1,1,"",0,0,0,"")")
                  .error(),
              "");
    // Parked back as it was taken: the tablet's hold ends, and its copy is the table.
    ASSERT_EQ(Segunda("AparcarTicketJSON", Copia(n, R"("F":0)") + ",\"\"").error(0), "");
  }

 public:
  using MesaPrueba::Documento;
  using MesaPrueba::Llamar;

  ClienteDispositivo::Respuesta Segunda(const std::string& metodo, const std::string& argumentos) {
    return Llamar(segunda, "ana", "tab3", metodo, argumentos);
  }
  // The header naming parked ticket `n` by its document's number too, with `extra`.
  static std::string Cabecera(int n, const std::string& extra = "") {
    const std::string k = std::to_string(n);
    return R"("v":"S","w":)" + k + R"(,"x":1,"y":1,"a":)" + k + R"(,"ID":"g)" + k + "\"" + (extra.empty() ? "" : ",") +
           extra;
  }
  // The second tablet's copy of table `n` at `mesa`, with the header members `extra`.
  static std::string Copia(int n, const std::string& extra, const std::string& mesa = "M01") {
    return Documento(mesa, {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, Cabecera(n, extra));
  }
  // A document naming parked ticket `n` alone, as the cancel and the merge take it.
  static std::string Nombre(int n) { return Documento("M01", {}, R"("a":)" + std::to_string(n)); }
  // What a refused call must leave as it was.
  std::string Foto() {
    return Filas("SELECT TICKET_, LOCALIZADOR, VALIDADO FROM TICKET_APARCADO ORDER BY 1") + "/" +
           Filas("SELECT TICKET_, NUM_LIN, ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO ORDER BY 1, 2") + "/" +
           Filas("SELECT SERIE_, TICKET_ FROM TICKET ORDER BY 1, 2") + "/" +
           Filas("SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA ORDER BY 1, 2") + "/" +
           Filas("SELECT TICKET_APARCADO, LOCALIZADOR FROM COMANDA ORDER BY 1, 2");
  }

  ClienteDispositivo segunda{0};
};

// Each row: how table n left; each door then meets the second tablet's old copy of it. A cancel
// asked again of a cancelled table is the same cancel, answered as done.
TEST_F(ParaderoPuertas, EveryDoorSaysWhereATableThatLeftWent) {
  const struct {
    const char* como;
    std::function<void(ParaderoPuertas&, int n)> salir;  // the first tablet makes table n leave
    std::function<std::string(int n)> donde;             // what the answer says of it
    std::map<std::string, std::string> otras;            // doors that answer otherwise
  } salidas[] = {
      {"merged into the next table",
       [](ParaderoPuertas& f, int n) {
         ASSERT_EQ(f.Llamar("AgruparTickets", Nombre(n) + "," + Nombre(n + 1) + ",\"\"").error(0), "");
       },
       [](int n) { return "la mesa se ha agrupado en la mesa M02 (ticket aparcado 1/" + std::to_string(n + 1) + ")."; },
       {}},
      {"cancelled",
       [](ParaderoPuertas& f, int n) { ASSERT_EQ(f.Llamar("AnularTicketAparcado", Nombre(n) + ",\"\"").error(0), ""); },
       [](int) { return std::string("la mesa se ha anulado."); },
       // The same cancel asked again: it is done.
       {{"cancel", ""}}},
      {"collected whole",
       [](ParaderoPuertas& f, int n) {
         ASSERT_EQ(f.Llamar("CobrarTicketJSON", Copia(n, R"("F":4.5)") + R"(,0,0,0,"M01","")").error(), "");
       },
       [](int) { return std::string("la mesa ya se ha cobrado (el ticket 1/1) y no queda nada por cobrar."); },
       // A take names the table by its number alone, which a collection's documents do not
       // carry: nothing is known of it.
       {{"take", "El ticket solicitado ya no se ha encontrado. Vuelva a seleccionar un ticket."}}},
  };
  const struct {
    const char* nombre;
    std::function<std::string(ParaderoPuertas&, int n)> llamar;  // the error text
  } puertas[] = {
      {"park",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("AparcarTicketJSON", Copia(n, R"("F":0)") + ",\"\"").error(0);
       }},
      {"send",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("EnviarComandaV5JSON", Copia(n, R"("ap":"S")") + ",\"\"").error();
       }},
      {"take",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + std::to_string(n) + R"(,1,1,"",0,0,0,"")")
             .error();
       }},
      {"move",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("CambiarLocalizadorTicketAparcado", Copia(n, R"("F":0)", "M04") + ",\"\"").error();
       }},
      {"bill",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("ImprimirCuentaJSON", Copia(n, R"("F":0)") + ",0,\"\"").error();
       }},
      {"bill parked after it",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("ImprimirCuentaJSON", Copia(n, R"("F":0)") + ",1,\"\"").error();
       }},
      {"part",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("CobrarTicketJSON", Documento("M01", {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, Cabecera(n, R"("F":2)")) +
                                                  R"(,0,1,0,"M01","")")
             .error();
       }},
      {"whole collection",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("CobrarTicketJSON", Copia(n, R"("F":4.5)") + R"(,0,0,0,"M01","")").error();
       }},
      {"cancel",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("AnularTicketAparcado", Documento("M01", {}, Cabecera(n)) + ",\"\"").error(0);
       }},
      {"merge of it into another table",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("AgruparTickets", Documento("M01", {}, Cabecera(n)) + "," + Nombre(n + 2) + ",\"\"").error(0);
       }},
      {"merge of another table into it",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("AgruparTickets", Nombre(n + 2) + "," + Documento("M01", {}, Cabecera(n)) + ",\"\"").error(0);
       }},
      {"its copy kept while taking another table",
       [](ParaderoPuertas& f, int n) {
         return f.Segunda("AparcarYRecuperarTicketJSON",
                          Copia(n, R"("fe":1)") + ",1," + std::to_string(n + 2) + R"(,1,1,"",0,0,0,"")")
             .error();
       }},
  };
  int n = 0;
  for (const auto& s : salidas) {
    SCOPED_TRACE(s.como);
    n += 10;
    Mesas(n);
    s.salir(*this, n);
    const std::string antes = Foto();
    const auto impresos = Impresos();
    for (const auto& p : puertas) {
      SCOPED_TRACE(p.nombre);
      const auto otra = s.otras.find(p.nombre);
      const std::string esperado = otra != s.otras.end()
                                       ? otra->second
                                       : "El ticket aparcado 1/" + std::to_string(n) + " ya no está en la mesa: " + s.donde(n);
      EXPECT_EQ(p.llamar(*this, n), esperado);
      EXPECT_EQ(Foto(), antes) << "nothing written";
      EXPECT_EQ(Impresos(), impresos) << "nothing printed";
    }
    working->Exec("DELETE FROM LINEACOMANDA; DELETE FROM COMANDA; DELETE FROM LINEAVENTA_APARCADO; "
                  "DELETE FROM TICKET_APARCADO;");
  }
}

}  // namespace
