// The demo restaurant "Casa Demo" serving today: the bar's shift 1 open, its printers printing
// into a spool folder of the test, Ana logged in on tablet "tab1", and every operation recorded in
// the operation log. Tickets travel as a device sends them (the ticket document); tables already
// served are laid out as parked rows.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cliente_dispositivo.h"
#include "platform/date_time.h"
#include "platform/rest/json_text.h"

namespace testing_support {

// What a collection's error text says, beside the number `documento` ("1/3"), of a device's own
// last part asked again while the table still owes what it asks: it was paid already, and another
// diner's equal part is paid after taking the table again.
inline std::string ParteYaCobrada(const std::string& documento) {
  return "Esta parte ya se había cobrado como " + documento +
         "; si es la de otro comensal, recupere la mesa de nuevo para cobrarla.";
}

class MesaPrueba : public ServidorPrueba {
 protected:
  void SetUp() override {
    ServidorPrueba::SetUp();
    for (const char* f : {"demo/working_articulos.sql", "demo/working_salones.sql", "demo/working_clientes.sql",
                          "demo/working_impresion.sql"})
      working->Exec(SchemaFile(f));
    Configurar(false);
    working->Exec(R"(
      INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA)
        VALUES (1, 1, CURRENT_DATE, '001', 1, '0001');
      UPDATE CONFIG SET OPTIONVALUE = '4' WHERE SECTION = 'Log\LogOper' AND OPTIONNAME = 'Count';
      INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Log\LogOper', 'Oper2', 'DEL');
      INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Log\LogOper', 'Oper3', 'PRINT');
    )");
    tablet = Cliente();
    Entrar(tablet, "ana", "ana1", "tab1");
  }

  // The service's settings: every print into the spool folder, and the kitchen monitors fed
  // when `monitores`.
  void Configurar(bool monitores) {
    std::ofstream(dataFolder() / "KSRV.ini")
        << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\n[Debug]\nLogDebug=1\nRebootHoraStr=\nEnvioMonitores="
        << (monitores ? 1 : 0) << "\n[Impresion]\nCarpetaFormatos=" << MESAVANT_REPORTS_DIR
        << "\nCarpetaSpool=" << spool().string() << "\n";
    data->LoadConfig();
  }
  std::filesystem::path spool() const { return tmp.path() / "spool"; }
  // The printers' folder put aside, a file in its place (every print fails), and put back.
  std::filesystem::path Aparte() const { return spool().string() + ".aparte"; }
  void SinImpresora() {
    std::filesystem::create_directories(spool());
    std::filesystem::rename(spool(), Aparte());
    std::ofstream(spool()) << "fuera";
  }
  void ConImpresora() {
    std::filesystem::remove(spool());
    std::filesystem::rename(Aparte(), spool());
  }
  // How many jobs each printer got ("barra": 1, "cocina": 2 ...).
  std::map<std::string, int> Impresos() const { return Impresos(spool()); }
  // The same of the jobs in `carpeta` (none while a file stands where the folder was).
  static std::map<std::string, int> Impresos(const std::filesystem::path& carpeta) {
    std::map<std::string, int> out;
    if (!std::filesystem::is_directory(carpeta)) return out;
    for (const auto& f : std::filesystem::directory_iterator(carpeta)) {
      // <moment>_<printer>_<number>.txt
      const std::string nombre = f.path().stem().string();
      const size_t a = nombre.find('_'), b = nombre.rfind('_');
      if (f.path().extension() == ".txt" && a != b) ++out[nombre.substr(a + 1, b - a - 1)];
    }
    return out;
  }

  // The service stopped and started again (ServidorPrueba::Reiniciar), Ana logged in on tab1
  // again.
  void Reiniciar(const std::function<void()>& parado = {}) {
    ServidorPrueba::Reiniciar(parado);
    tablet = Cliente();
    Entrar(tablet, "ana", "ana1", "tab1");
  }

  void Entrar(ClienteDispositivo& c, const std::string& login, const std::string& pass, const std::string& id) {
    auto r = c.Post("LoginJSON", "[" + Login(login, pass, id) + ",\"\"]");
    ASSERT_TRUE(r.status == 200 && r.result()[0].GetBool()) << r.body;
    // The terminal's printer for bills and tickets, as its login writes it into the session.
    auto sesion = sessions.Find(c.session());
    ASSERT_TRUE(sesion);
    sesion->Put("IMPRESORA_TICKETS", impresoraTickets);
    sesion->Put("FORMATO_BORRADOR", "cuenta.rpt");
    sesion->Put("FORMATO_TICKET", "ticket.rpt");
    sesion->Put("COPIAS_TICKET", "1");
  }

  // The printer device `c`'s session names for bills and tickets, from now on.
  void ImpresoraTickets(ClienteDispositivo& c, const std::string& nombre) {
    auto sesion = sessions.Find(c.session());
    ASSERT_TRUE(sesion);
    sesion->Put("IMPRESORA_TICKETS", nombre);
  }

  // A device calling: its connection, the user logged in on it and its login's "id" (empty for
  // a device whose login has none). Ana on tab1 is the first.
  struct Tableta {
    ClienteDispositivo* cliente;
    std::string login;
    std::string id;
  };
  Tableta Primera() { return {&tablet, "ana", "tab1"}; }

  // `metodo` called by Ana on tab1 with the arguments that follow her login object (the trailing
  // error text included).
  ClienteDispositivo::Respuesta Llamar(const std::string& metodo, const std::string& argumentos) {
    return Llamar(tablet, "ana", "tab1", metodo, argumentos);
  }
  ClienteDispositivo::Respuesta Llamar(ClienteDispositivo& c, const std::string& login, const std::string& id,
                                       const std::string& metodo, const std::string& argumentos) {
    auto r = c.Post(metodo, "[" + Login(login, "", id) + "," + argumentos + "]");
    EXPECT_EQ(r.status, 200) << metodo << ": " << r.body;
    return r;
  }

  // One line of a ticket document: `cantidad` of `articulo` at `precio`, served by Ana.
  struct Linea {
    std::string articulo;
    double cantidad = 1;
    double precio = 1;
  };
  // The line object at position `b` of "D".
  static std::string LineaJSON(const Linea& l, size_t b = 0) {
    return R"({"a":")" + l.articulo + R"(","b":)" + std::to_string(b) + R"(,"c":")" + l.articulo +
           R"(","e":2,"j":"0001","l":)" + FormatNumber(l.cantidad) + R"(,"m":)" + FormatNumber(l.precio) + "}";
  }

  // The lines as a device sends them: each with the moment it was added, today at `hora`.
  static std::string ConHora(std::string documento, const std::string& hora = "12:00:00") {
    const std::string j = R"("j":"0001",)";
    const std::string x = R"("x":")" + TDateTime::Today().FormatDate() + " " + hora + R"(",)";
    for (size_t p = documento.find(j); p != std::string::npos; p = documento.find(j, p + j.size() + x.size()))
      documento.insert(p + j.size(), x);
    return documento;
  }

  // A ticket document of the bar's till and shift at table `mesa` with `lines`; `extra` holds
  // further header members ("\"ID\":\"g1\",\"w\":7, ...") put before "D".
  static std::string Documento(const std::string& mesa, const std::vector<Linea>& lineas,
                               const std::string& extra = "") {
    const std::string hoy = TDateTime::Today().FormatDate() + " 00:00:00";
    std::string d = R"({"b":1,"c":1,"d":"001","e":1,"f":"0001","g":")" + mesa + R"(","j":")" + hoy +
                    R"(","k":")" + hoy + R"(",)";
    if (!extra.empty()) d += extra + ",";
    d += R"("D":[)";
    for (size_t i = 0; i < lineas.size(); ++i) d += (i ? "," : "") + LineaJSON(lineas[i], i);
    return d + "]}";
  }

  // A ticket parked under `numero` (series 1, till 1) at `mesa` with `lineas`, and its kitchen
  // order (one COMANDA row and one LINEACOMANDA row per line) when `comanda`.
  void Aparcado(int numero, const std::string& mesa, const std::vector<Linea>& lineas, bool comanda = false,
                const std::string& guid = "") {
    const std::string n = std::to_string(numero);
    double total = 0;
    std::string sql = "INSERT INTO TICKET_APARCADO (TICKET_, CAJA_, SERIE_, TURNO, VENDEDOR_, ALMACEN_, "
                      "FECHA_APERTURA, CLIENTE_, LOCALIZADOR, TIPOLOCALIZADOR, NCOMENSALES, NUMLINEAS, ID) VALUES (" +
                      n + ", 1, 1, 1, '0001', '001', CURRENT_DATE, 0, '" + mesa + "', 'MESA', 2, " +
                      std::to_string(lineas.size()) + ", '" + guid + "');\n";
    if (comanda)
      sql += "INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, LOCALIZADOR) VALUES (" +
             n + ", " + n + ", 1, 1, '" + mesa + "');\n";
    for (size_t i = 0; i < lineas.size(); ++i) {
      const Linea& l = lineas[i];
      const std::string lin = std::to_string(i);
      total += l.cantidad * l.precio;
      sql += "INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CONCEPTO, "
             "CANTIDAD, PRECIO, IVA_, VENDEDOR_) VALUES (" + n + ", 1, 1, " + lin + ", " + lin + ", '" + l.articulo +
             "', '" + l.articulo + "', " + FormatNumber(l.cantidad) + ", " + FormatNumber(l.precio) + ", 2, '0001');\n";
      if (comanda)
        sql += "INSERT INTO LINEACOMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, NUM_LIN, "
               "ARTICULO_, CONCEPTO, CANTIDAD, CODMON_) VALUES (" + n + ", " + n + ", 1, 1, " + lin + ", '" +
               l.articulo + "', '" + l.articulo + "', " + FormatNumber(l.cantidad) + ", 'M1');\n";
    }
    sql += "UPDATE TICKET_APARCADO SET IMPORTETOTAL = " + FormatNumber(total) + " WHERE TICKET_ = " + n + ";\n";
    working->Exec(sql);
    OlvidarLoVisto(numero);
  }

  // The rows of `sql` as "a|b;c|d" (every column of every row).
  std::string Filas(const std::string& sql) {
    auto d = working->AttachAgain();
    db::Transaction tr(*d);
    db::Query q(tr);
    q.SetSql(sql);
    std::string out;
    for (q.Open(); !q.Eof(); q.Next()) {
      if (!out.empty()) out += ";";
      for (int i = 0; i < q.FieldCount(); ++i) out += (i ? "|" : "") + q.Fields(i).AsString();
    }
    return out;
  }
  int Contar(const std::string& sql) { return std::stoi(Scalar(sql)); }

  ClienteDispositivo tablet{0};
  // The printer that logins set for bills and tickets (empty: a till whose printer is gone).
  std::string impresoraTickets = "caja";
};

}  // namespace testing_support
