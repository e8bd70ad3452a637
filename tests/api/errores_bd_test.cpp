// Over a real socket: a ticket whose texts are longer than the database's columns makes the
// database refuse the write; whichever ticket method meets that refusal, the device gets the fixed
// text for database errors, never the database's message or the statement, which go to the log.
#include <string>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "foundation/excepciones.h"

using testing_support::MesaPrueba;

namespace {

class ErroresBD : public MesaPrueba {
 protected:
  // The error text of the reply (the result's last member).
  std::string Error(const std::string& metodo, const std::string& argumentos) {
    auto r = Llamar(metodo, argumentos);
    if (r.status != 200) return r.body;
    const auto& result = r.result();
    return result[result.Size() - 1].GetString();
  }
};

TEST_F(ErroresBD, TheTicketMethodsNeverShowTheDatabasesOwnMessage) {
  const std::string largo(200, 'x');
  // Every text here is longer than its column: the reference (60), a line's concept (255).
  const struct {
    const char* caso;
    std::string documento;
  } documentos[] = {
      {"the ticket's reference", Documento("M01", {{"CANA", 1, 2.2}}, R"("F":2.2,"ID":"g1","Z":")" + largo + "\"")},
      {"a line's concept", [&] {
         std::string d = Documento("M01", {{"CANA", 1, 2.2}}, R"("F":2.2,"ID":"g2")");
         const std::string concepto = R"("c":"CANA")";
         return d.replace(d.find(concepto), concepto.size(), "\"c\":\"" + largo + largo + "\"");
       }()},
  };
  for (const auto& d : documentos) {
    const struct {
      const char* metodo;
      std::string argumentos;
    } llamadas[] = {
        {"AparcarTicketJSON", d.documento + ",\"\""},
        {"CobrarTicketJSON", d.documento + ",0,0,0,\"M01\",\"\""},
        {"CobrarTicketJSON", d.documento + ",1,0,0,\"M01\",\"\""},
        {"ConsolidarCuentaJSON", d.documento + ",\"\""},
        {"ImprimirCuentaJSON", d.documento + ",1,\"\""},
        {"EnviarComandaJSON", d.documento + ",1,\"\""},
        {"SincronizarTicketJSON", d.documento + ",3,\"\""},
        {"AparcarYRecuperarTicketJSON", d.documento + R"(,1,1,1,1,"M01","12/05/2026","12/05/2026",0,"")"},
    };
    for (const auto& ll : llamadas) {
      SCOPED_TRACE(std::string(d.caso) + ": " + ll.metodo);
      const std::string error = Error(ll.metodo, ll.argumentos);
      EXPECT_FALSE(error.empty());
      for (const char* detalle : {"truncation", "INSERT", "UPDATE", "SELECT", "TICKET", "overflow"})
        EXPECT_EQ(error.find(detalle), std::string::npos) << error;
    }
  }
  EXPECT_TRUE(LogHas("truncation"));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 0);
}

}  // namespace
