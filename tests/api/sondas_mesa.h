// The table fixture's probes: Ana on two tablets ("tab1", "tab3"), on a tablet whose login names
// no device, and Luis ("tab2"), each reaching a parked table through the doors a waiter reaches,
// with what a table holds, what was sold and what was printed read back.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "support/leer_fichero.h"
#include "tickets/ticket.h"

namespace testing_support {

class SondasMesa : public MesaPrueba {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    Conectar();
  }
  // Every device logs in again (after a restart: their sessions went).
  void Conectar() {
    segunda = Cliente();
    Entrar(segunda, "ana", "ana1", "tab3");
    sinId = Cliente();
    Entrar(sinId, "ana", "ana1", "");
    luis = Cliente();
    Entrar(luis, "luis", "luis2", "tab2");
  }
  void Reiniciar() {
    MesaPrueba::Reiniciar();
    Conectar();
  }


 public:
  using MesaPrueba::Primera;
  using MesaPrueba::Tableta;
  Tableta Segunda() { return {&segunda, "ana", "tab3"}; }
  Tableta SinId() { return {&sinId, "ana", ""}; }
  Tableta Luis() { return {&luis, "luis", "tab2"}; }

  // A line of a copy: `cantidad` of `articulo` at `precio`, numbered `b`, added at `hora` (none
  // when empty).
  struct LineaCopia {
    std::string articulo;
    double cantidad;
    double precio;
    int b;
    std::string hora = "12:00:00";
  };

  // A copy of table `mesa` with `lineas`, the parked ticket's header (`numero`, `guid`) when
  // `numero` is not 0, and `extra`.
  static std::string Copia(const std::string& mesa, const std::vector<LineaCopia>& lineas, int numero,
                           const std::string& guid, const std::string& extra) {
    std::string cabecera = R"("ID":")" + guid + R"(")";
    if (numero) cabecera += R"(,"v":"S","w":)" + std::to_string(numero) + R"(,"x":1,"y":1)";
    if (!extra.empty()) cabecera += "," + extra;
    std::string d = Documento(mesa, {}, cabecera);
    std::string lin;
    for (const LineaCopia& l : lineas) {
      if (!lin.empty()) lin += ",";
      lin += R"({"a":")" + l.articulo + R"(","b":)" + std::to_string(l.b) + R"(,"c":")" + l.articulo +
             R"(","e":2,"j":"0001",)";
      if (!l.hora.empty()) lin += R"("x":")" + TDateTime::Today().FormatDate() + " " + l.hora + R"(",)";
      lin += R"("l":)" + FormatNumber(l.cantidad) + R"(,"m":)" + FormatNumber(l.precio) + "}";
    }
    d.insert(d.size() - 2, lin);
    return d;
  }

  // A new table parked by `t` at `mesa`: its parked number.
  int Nueva(const Tableta& t, const std::string& mesa, const std::vector<LineaCopia>& lineas, const std::string& guid) {
    EXPECT_EQ(Aparcar(t, Copia(mesa, lineas, 0, guid, "")), "");
    return Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'");
  }
  // Parked ticket `numero` taken by `t`: the reply, whose result holds the copy it hands out.
  ClienteDispositivo::Respuesta Tomada(const Tableta& t, int numero) {
    return Llamar(*t.cliente, t.login, t.id, "AparcarYRecuperarTicketJSON",
                  R"({"D":[]},1,)" + std::to_string(numero) + R"(,1,1,"",0,0,0,"")");
  }
  std::string Tomar(const Tableta& t, int numero) { return Tomada(t, numero).error(); }
  std::string Aparcar(const Tableta& t, const std::string& doc) {
    return Llamar(*t.cliente, t.login, t.id, "AparcarTicketJSON", doc + ",\"\"").error(0);
  }
  std::string Enviar(const Tableta& t, const std::string& doc) {
    return Llamar(*t.cliente, t.login, t.id, "EnviarComandaV5JSON", doc + ",\"\"").error();
  }
  std::string Mover(const Tableta& t, const std::string& doc) {
    return Llamar(*t.cliente, t.login, t.id, "CambiarLocalizadorTicketAparcado", doc + ",\"\"").error(1);
  }
  std::string Cuenta(const Tableta& t, const std::string& doc) {
    return Llamar(*t.cliente, t.login, t.id, "ImprimirCuentaJSON", doc + ",0,\"\"").error();
  }
  // A collection (`parte`: a part of a split bill, else the whole table): "<series/number>|<error>".
  std::string Cobrar(const Tableta& t, const std::string& doc, bool parte) {
    auto r = Llamar(*t.cliente, t.login, t.id, "CobrarTicketJSON",
                    doc + ",0," + (parte ? "1" : "0") + R"(,0,"M01","")");
    if (r.status != 200 || !r.json.IsObject()) return r.body;
    const auto& o = r.result()[0];
    return std::string(o.IsObject() && o.HasMember("O") ? o["O"].GetString() : "") + "|" + r.error();
  }
  // Parked ticket `origen` merged into `destino` by `t`.
  std::string Agrupar(const Tableta& t, int origen, int destino) {
    return Llamar(*t.cliente, t.login, t.id, "AgruparTickets",
                  Documento("M02", {}, "\"a\":" + std::to_string(origen)) + "," +
                      Documento("M01", {}, "\"a\":" + std::to_string(destino)) + ",\"\"")
        .error(0);
  }

  // What parked ticket `numero` holds: "<table>:<article>|<quantity>|<sent>;..." in its order.
  std::string Mesa(int numero) {
    return Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(numero)) + ":" +
           Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER), COMANDAIMPRESA FROM LINEAVENTA_APARCADO WHERE TICKET_ "
                 "= " + std::to_string(numero) + " ORDER BY NUM_LIN");
  }
  // The units of each article sold by final tickets.
  std::string Vendido() {
    return Filas("SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAVENTA GROUP BY 1 ORDER BY 1");
  }
  // The units of each article parked or sold.
  std::string Unidades() {
    return Filas(
        "SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM (SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA UNION ALL "
        "SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO) GROUP BY 1 ORDER BY 1");
  }
  // What a refused call must leave as it was.
  std::string Foto() {
    return Filas("SELECT TICKET_, LOCALIZADOR FROM TICKET_APARCADO ORDER BY 1") + "/" +
           Filas("SELECT TICKET_, NUM_LIN, ARTICULO_, CANTIDAD, COMANDAIMPRESA FROM LINEAVENTA_APARCADO ORDER BY 1, 2") +
           "/" + Filas("SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA ORDER BY 1, 2");
  }
  std::string Impreso() {
    std::string todo;
    if (!std::filesystem::exists(spool())) return todo;
    for (const auto& f : std::filesystem::directory_iterator(spool())) todo += testing_support::LeerFichero(f.path());
    return todo;
  }
  void SinImpresora() {
    std::filesystem::remove_all(spool());
    std::ofstream(spool()) << "fuera";
  }
  void ConImpresora() { std::filesystem::remove(spool()); }

  ClienteDispositivo segunda{0}, sinId{0}, luis{0};
};

}  // namespace testing_support
