// The demo restaurant's menu, rooms and tables behind a server on a real socket, shift 1 of the
// bar open on 12/05/2026, and a tablet logged in as Ana: what a device needs to build, park and
// switch tickets. Ticket documents are written here the way a device sends them.
#pragma once

#include <string>

#include "api/cliente_dispositivo.h"
#include "platform/rest/json_text.h"

namespace testing_support {

class ServidorTickets : public ServidorPrueba {
 protected:
  void SetUp() override {
    ServidorPrueba::SetUp();
    for (const char* f : {"demo/working_articulos.sql", "demo/working_salones.sql", "demo/working_clientes.sql",
                          "demo/working_compuestos.sql"})
      working->Exec(SchemaFile(f));
    working->Exec(
        "INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA) "
        "VALUES (1, 1, '2026-05-12', '001', 1, '0001');");
    tablet = Cliente();
    Entrar(tablet, "ana", "ana1", "tab1");
  }

  void Entrar(ClienteDispositivo& d, const std::string& login, const std::string& pass, const std::string& id) {
    auto r = d.Post("LoginJSON", "[" + Login(login, pass, id) + ",\"\"]");
    ASSERT_TRUE(r.json.IsObject() && r.result()[0].GetBool()) << r.body;
  }

  // A call with the login object of the device's user put before `argumentos` and the empty
  // "error" after them.
  ClienteDispositivo::Respuesta Llamar(ClienteDispositivo& d, const std::string& metodo, const std::string& argumentos,
                                       const std::string& login = "ana", const std::string& id = "tab1") {
    auto r = d.Post(metodo, "[" + Login(login, "", id) + "," + argumentos + ",\"\"]");
    EXPECT_EQ(r.status, 200) << metodo << ": " << r.body;
    return r;
  }

  // A ticket document: the bar's shift 1 and Ana as seller, at `mesa`, with the lines (line
  // objects, joined) and further header members (",\"ID\":\"...\"" ...) given.
  static std::string Ticket(const std::string& mesa, const std::string& lineas, const std::string& cabecera = "") {
    return R"({"b":1,"c":1,"d":"001","e":1,"f":"0001","g":")" + mesa +
           R"(","j":"12/05/2026 00:00:00","k":"12/05/2026 13:00:00")" + cabecera + R"(,"D":[)" + lineas + "]}";
  }
  // A line object of `cantidad` units of `articulo` at `precio`.
  static std::string Linea(const std::string& articulo, double cantidad, double precio) {
    std::string o = R"({"a":")" + articulo + R"(","l":)";
    rest::AppendJsonNumber(o, cantidad);
    o += R"(,"m":)";
    rest::AppendJsonNumber(o, precio);
    return o + "}";
  }

  static std::string Texto(const rapidjson::Value& v) { return rest::ToJsonText(v); }

  ClienteDispositivo tablet{0};
};

}  // namespace testing_support
