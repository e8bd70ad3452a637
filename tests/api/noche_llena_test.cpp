// A full evening at Casa Demo: eight waiters' devices, each on a kept-alive connection of its own
// and logged in on its own, all on the bar's till and series, run the whole road of five tables'
// tickets each at once (five lines added one by one, the kitchen send that parks the ticket, the
// list of parked tickets, the take-back and the collection in cash), at three tables they share:
// one evening each waiter collects the tickets they served, another (with the kitchen monitors
// fed) each collects the tickets the next waiter served, as soon as each is sent. Afterwards every
// call has answered without error, and the database holds every sale once and nothing else: each
// ticket stored once under its GUID with its lines and totals, numbered in the series without a
// number handed out twice or skipped, no print copy or parked ticket left over, the stock moved
// once per unit sold, no customer's balance moved by a cash sale, each kitchen order printed once
// on each of its printers and, where the kitchen monitors are fed, shown once on them, and one
// operation-log row for each operation logged.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/rest/json_text.h"
#include "support/camino_ticket.h"

using testing_support::ClienteDispositivo;
using testing_support::MesaPrueba;

namespace {

constexpr int kDispositivos = 8;
constexpr int kTicketsPorDispositivo = 5;
constexpr int kTickets = kDispositivos * kTicketsPorDispositivo;
const char* const kMesasCompartidas[] = {"M01", "M02", "M03"};
const char* const kCamareros[][2] = {{"ana", "ana1"}, {"luis", "luis2"}, {"marta", "marta3"}};

// Amounts compared to the cent.
long long Centimos(double importe) { return std::llround(importe * 100); }

// One sale's road as its devices saw it: the device that built and sent it, and the one that
// took it back and collected it (its own or another waiter's).
struct Venta {
  std::string dispositivo, cobrador, guid, mesa;
  std::vector<std::string> fallosEnvio, fallosCobro;  // the calls that failed, with their replies
  std::promise<bool> enviada;                         // the send ended (true: without error)
  int aparcado = 0;                                   // the parked number the list gave it
  long long total = -1;                               // the take-back's total, in cents
  std::multiset<std::tuple<std::string, long long, long long>> lineas;  // article, qty x1000, price x10000
  int numero = 0;  // the final ticket's number the collection answered
};

// An evening: with the kitchen monitors fed (each send then leaves its kitchen-order rows) or
// not, and each device collecting its own tickets (0) or the next device's (1), as a waiter
// takes a table another waiter served.
struct Noche {
  const char* nombre;
  bool monitores;
  int siguiente;
};

class NocheLlena : public MesaPrueba, public ::testing::WithParamInterface<Noche> {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    Configurar(GetParam().monitores);
  }

  // What a call's reply says went wrong, or empty: every call of the road answers 200 with its
  // error text, empty, last.
  static std::string Fallo(const char* metodo, const ClienteDispositivo::Respuesta& r) {
    const auto fallo = [&] { return std::string(metodo) + " (" + std::to_string(r.status) + "): " + r.body; };
    if (r.status != 200 || !r.json.IsObject() || !r.json.HasMember("result") || !r.json["result"].IsArray() ||
        r.json["result"].Empty())
      return fallo();
    const rapidjson::Value& ultimo = r.json["result"][r.json["result"].Size() - 1];
    if (!ultimo.IsString() || ultimo.GetStringLength() > 0) return fallo();
    return {};
  }

  static Venta& De(std::vector<Venta>& ventas, int d, int k) {
    return ventas[static_cast<size_t>(d * kTicketsPorDispositivo + k)];
  }

  // Device `d` logs in and then, once every device has, runs its roads: it builds and sends each
  // of its tickets, and then takes back and collects the one of the same round that the device
  // `siguiente` places on sent (once that was sent).
  void Dispositivo(int d, std::latch& todos, std::vector<Venta>& ventas) {
    ClienteDispositivo c = Cliente();
    c.MantenerConexion();
    const std::string id = "noche" + std::to_string(d);
    const char* const* camarero = kCamareros[d % 3];
    const std::string login = Login(camarero[0], camarero[1], id);
    const auto entrada = c.Post("LoginJSON", "[" + login + ",\"\"]");
    const bool dentro = entrada.status == 200 && entrada.json.IsObject() && entrada.result()[0].IsBool() &&
                        entrada.result()[0].GetBool();
    todos.arrive_and_wait();
    for (int k = 0; k < kTicketsPorDispositivo; ++k) {
      Venta& propia = De(ventas, d, k);
      if (dentro)
        Enviar(c, login, propia);
      else
        propia.fallosEnvio.push_back("LoginJSON: " + entrada.body);
      propia.enviada.set_value(propia.fallosEnvio.empty());
      Venta& v = De(ventas, (d + GetParam().siguiente) % kDispositivos, k);
      v.cobrador = id;
      if (!v.enviada.get_future().get()) continue;  // its sender's failure is told
      if (dentro)
        Cobrar(c, login, v);
      else
        v.fallosCobro.push_back("LoginJSON: " + entrada.body);
    }
  }

  // A call of the road by device `c`; false, with the failure noted in `fallos`, when it failed.
  static bool Llamar(ClienteDispositivo& c, const std::string& login, int llamada, const std::string& argumentos,
                     ClienteDispositivo::Respuesta& r, std::vector<std::string>& fallos) {
    r = c.Post(camino_ticket::kLlamadas[llamada], "[" + login + "," + argumentos + "]");
    const std::string fallo = Fallo(camino_ticket::kLlamadas[llamada], r);
    if (!fallo.empty()) fallos.push_back(fallo);
    return fallo.empty();
  }

  // The first half of the road: the ticket `v` names gets its five lines and is sent to the
  // kitchen, which parks it.
  static void Enviar(ClienteDispositivo& c, const std::string& login, Venta& v) {
    ClienteDispositivo::Respuesta r;
    std::string ticket = camino_ticket::TicketNuevo(v.mesa, v.guid);
    for (const char* articulo : camino_ticket::kArticulos) {
      if (!Llamar(c, login, 0, camino_ticket::AnadirLinea(ticket, articulo), r, v.fallosEnvio)) return;
      ticket = rest::ToJsonText(r.result()[0]);
    }
    Llamar(c, login, 1, camino_ticket::EnviarYAparcar(ticket), r, v.fallosEnvio);
  }

  // The second half: the parked ticket found in the list by its GUID, taken back and collected.
  static void Cobrar(ClienteDispositivo& c, const std::string& login, Venta& v) {
    ClienteDispositivo::Respuesta r;
    if (!Llamar(c, login, 2, camino_ticket::ListaAparcados(), r, v.fallosCobro)) return;
    int serie = 0;
    for (const auto& t : r.result()[0].GetArray())
      if (t.HasMember("ID") && v.guid == t["ID"].GetString()) {
        v.aparcado = t["a"].GetInt();
        serie = t["c"].GetInt();
      }
    if (v.aparcado == 0) {
      v.fallosCobro.push_back("GetTicketsAparcadosJSON: the ticket sent is not listed: " + r.body);
      return;
    }
    if (!Llamar(c, login, 3, camino_ticket::Recuperar(serie, v.aparcado), r, v.fallosCobro)) return;
    const rapidjson::Value& tomado = r.result()[0];
    v.total = tomado.HasMember("s") ? Centimos(tomado["s"].GetDouble()) : -1;
    for (const auto& l : tomado["D"].GetArray())
      v.lineas.emplace(l["a"].GetString(), std::llround(l["l"].GetDouble() * 1000),
                       std::llround(l["m"].GetDouble() * 10000));
    if (!Llamar(c, login, 4, camino_ticket::CobrarEnEfectivo(tomado), r, v.fallosCobro)) return;
    const std::string cobrado = rest::MemberText(r.result()[0], "O");
    const auto barra = cobrado.find('/');
    if (barra == std::string::npos || cobrado.substr(0, barra) != "1") {
      v.fallosCobro.push_back("CobrarTicketJSON: no ticket of series 1 made: " + r.body);
      return;
    }
    v.numero = std::stoi(cobrado.substr(barra + 1));
  }

  // Each row of `sql` as its columns' texts.
  std::vector<std::vector<std::string>> Tabla(const std::string& sql) {
    auto d = working->AttachAgain();
    db::Transaction tr(*d);
    db::Query q(tr);
    q.SetSql(sql);
    std::vector<std::vector<std::string>> filas;
    for (q.Open(); !q.Eof(); q.Next()) {
      auto& fila = filas.emplace_back();
      for (int i = 0; i < q.FieldCount(); ++i) fila.push_back(q.Fields(i).AsString());
    }
    return filas;
  }

  // The stock of every article of the bar's warehouse.
  std::map<std::string, double> Stock() {
    std::map<std::string, double> stock;
    for (const auto& f : Tabla("SELECT ARTICULO_, STOCK FROM ARTALMACEN WHERE ALMACEN_ = '001'"))
      stock[f[0]] = f[1].empty() ? 0 : std::stod(f[1]);
    return stock;
  }

  // The kitchen orders in the spool folder: per printer and table, the lines of each job
  // ("1 x Caña|1 x Café ..." in the printed order); and any file that is no finished job.
  std::map<std::pair<std::string, std::string>, std::multiset<std::string>> Comandas(std::vector<std::string>& otros) {
    std::map<std::pair<std::string, std::string>, std::multiset<std::string>> out;
    if (!std::filesystem::exists(spool())) return out;
    const std::regex nombre(R"(^[0-9-]+_([^_]+)_\d+\.txt$)");
    const std::regex mesa(R"(Mesa (M\d\d))");
    for (const auto& f : std::filesystem::directory_iterator(spool())) {
      const std::string fichero = f.path().filename().string();
      std::smatch m;
      if (!std::regex_match(fichero, m, nombre)) {
        otros.push_back(fichero);
        continue;
      }
      const std::string impresora = m[1];
      std::ifstream in(f.path(), std::ios::binary);
      std::stringstream texto;
      texto << in.rdbuf();
      const std::string contenido = texto.str();
      std::smatch mm;
      const std::string suMesa = std::regex_search(contenido, mm, mesa) ? std::string(mm[1]) : "?";
      std::string lineas;
      std::istringstream filas(contenido);
      for (std::string fila; std::getline(filas, fila);) {
        // The line rows of the job: "<units> x <concept>", without the printer's control bytes.
        const auto x = fila.find(" x ");
        if (x == std::string::npos) continue;
        std::string limpia;
        for (char ch : fila)
          if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') limpia += ch;
        const auto inicio = limpia.find_first_of("0123456789");
        lineas += (lineas.empty() ? "" : "|") + limpia.substr(inicio == std::string::npos ? 0 : inicio);
      }
      out[{impresora, suMesa}].insert(lineas);
    }
    return out;
  }
};

TEST_P(NocheLlena, EightDevicesRunTheirTablesRoadsAtOnceAndEverySaleIsStoredOnceWithNothingLeftBehind) {
  const std::map<std::string, double> stockAntes = Stock();
  const std::string saldosAntes = Filas("SELECT CLIENTE_, SALDO, DEBE, HABER FROM CLIENTE ORDER BY CLIENTE_");
  const int primerNumero = Contar("SELECT SIGUIENTETICKET FROM SERIE WHERE SERIE_ = 1");
  const std::string logAntes = Filas("SELECT COUNT(*) FROM LOG");

  std::vector<Venta> ventas(kTickets);
  for (int d = 0; d < kDispositivos; ++d)
    for (int k = 0; k < kTicketsPorDispositivo; ++k) {
      Venta& v = De(ventas, d, k);
      v.dispositivo = "noche" + std::to_string(d);
      v.guid = v.dispositivo + "-" + std::to_string(k);
      v.mesa = kMesasCompartidas[(d + k) % 3];
    }
  {
    std::latch todos(kDispositivos);
    std::vector<std::thread> hilos;
    for (int d = 0; d < kDispositivos; ++d)
      hilos.emplace_back([&, d] { Dispositivo(d, todos, ventas); });
    for (auto& h : hilos) h.join();
  }

  // Every call answered without error.
  int fallidas = 0;
  for (const Venta& v : ventas)
    for (const auto* fallos : {&v.fallosEnvio, &v.fallosCobro})
      for (const std::string& f : *fallos) {
        ADD_FAILURE() << v.guid << " at " << v.mesa << (fallos == &v.fallosEnvio ? " sent by " : " collected by ")
                      << (fallos == &v.fallosEnvio ? v.dispositivo : v.cobrador) << ": " << f;
        ++fallidas;
      }
  ASSERT_EQ(fallidas, 0);
  // Nor did anything fail on the way without the devices hearing of it: the service logged no
  // error.
  for (const std::string& l : LogLines()) {
    std::string minusculas = l;
    for (char& ch : minusculas) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(minusculas.find("error"), std::string::npos) << l;
  }

  // Each sale stored once under its GUID, at its table, with the number its collection answered,
  // paid in cash with the total its take-back showed; the numbers are the series' next ones, each
  // once, and the counter stands after the last.
  std::map<std::string, const Venta*> porGuid;
  std::set<int> numeros;
  for (const Venta& v : ventas) {
    porGuid[v.guid] = &v;
    EXPECT_TRUE(numeros.insert(v.numero).second) << "number " << v.numero << " handed out twice";
  }
  std::set<int> esperados;
  for (int n = primerNumero; n < primerNumero + kTickets; ++n) esperados.insert(n);
  EXPECT_EQ(numeros, esperados);
  EXPECT_EQ(Contar("SELECT SIGUIENTETICKET FROM SERIE WHERE SERIE_ = 1"), primerNumero + kTickets);

  const auto tickets = Tabla(
      "SELECT ID, TICKET_, SERIE_, CAJA_, LOCALIZADOR, NUMLINEAS, IMPORTETOTAL, CONTADO, CUENTA, CLIENTE_ "
      "FROM TICKET ORDER BY TICKET_");
  ASSERT_EQ(tickets.size(), static_cast<size_t>(kTickets));
  std::map<std::string, int> vecesGuardada;
  for (const auto& t : tickets) {
    SCOPED_TRACE("ticket " + t[1] + " " + t[0]);
    ++vecesGuardada[t[0]];
    ASSERT_TRUE(porGuid.count(t[0]));
    const Venta& v = *porGuid.at(t[0]);
    EXPECT_EQ(std::stoi(t[1]), v.numero);
    EXPECT_EQ(t[2] + "/" + t[3], "1/1");
    EXPECT_EQ(t[4], v.mesa);
    EXPECT_EQ(t[5], "5");
    EXPECT_GT(v.total, 0);
    EXPECT_EQ(Centimos(std::stod(t[6])), v.total);
    EXPECT_EQ(Centimos(std::stod(t[7])), v.total);
    EXPECT_EQ(Centimos(t[8].empty() ? 0 : std::stod(t[8])), 0);
    EXPECT_EQ(t[9], "0");
  }
  for (const Venta& v : ventas) EXPECT_EQ(vecesGuardada[v.guid], 1) << v.guid;

  // Each ticket's lines are the five its take-back showed, once.
  std::map<std::string, std::multiset<std::tuple<std::string, long long, long long>>> lineas;
  for (const auto& l : Tabla("SELECT T.ID, L.ARTICULO_, L.CANTIDAD, L.PRECIO FROM LINEAVENTA L JOIN TICKET T "
                             "ON T.TICKET_ = L.TICKET_ AND T.SERIE_ = L.SERIE_"))
    lineas[l[0]].emplace(l[1], std::llround(std::stod(l[2]) * 1000), std::llround(std::stod(l[3]) * 10000));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA"), kTickets * 5);
  for (const Venta& v : ventas) {
    EXPECT_EQ(v.lineas.size(), 5u) << v.guid;
    EXPECT_EQ(lineas[v.guid], v.lineas) << v.guid;
  }

  // Nothing left behind: no print copy, no parked ticket, no table held.
  EXPECT_EQ(Filas("SELECT (SELECT COUNT(*) FROM TICKET_TEMP) || '/' || (SELECT COUNT(*) FROM LINEAVENTA_TEMP) || '/' "
                  "|| (SELECT COUNT(*) FROM VAL_PROP_LINEAVENTA_TEMP) FROM RDB$DATABASE"),
            "0/0/0");
  EXPECT_EQ(Filas("SELECT (SELECT COUNT(*) FROM TICKET_APARCADO) || '/' || (SELECT COUNT(*) FROM "
                  "LINEAVENTA_APARCADO) || '/' || (SELECT COUNT(*) FROM TICKET_APARCADO WHERE VALIDADO = 'S') "
                  "FROM RDB$DATABASE"),
            "0/0/0");

  // The stock moved once per unit sold of each article that keeps stock, and no other.
  std::map<std::string, double> vendido;
  for (const Venta& v : ventas)
    for (const auto& [articulo, milesimas, precio] : v.lineas) vendido[articulo] += milesimas / 1000.0;
  std::set<std::string> conStock;
  for (const auto& f : Tabla("SELECT ARTICULO_ FROM ARTICULO WHERE AFECTA_STOCK = 'S'")) conStock.insert(f[0]);
  const std::map<std::string, double> stockDespues = Stock();
  int movidos = 0;
  for (const auto& [articulo, antes] : stockAntes) {
    const double esperado = conStock.count(articulo) && vendido.count(articulo) ? vendido[articulo] : 0;
    EXPECT_EQ(std::llround((antes - stockDespues.at(articulo)) * 1000), std::llround(esperado * 1000)) << articulo;
    if (esperado > 0) ++movidos;
  }
  EXPECT_EQ(movidos, 3);  // the beer, the coffee and the water; the kitchen's dishes keep no stock
  // A cash sale of no customer moves no customer's balance.
  EXPECT_EQ(Filas("SELECT CLIENTE_, SALDO, DEBE, HABER FROM CLIENTE ORDER BY CLIENTE_"), saldosAntes);

  // Each kitchen order printed once on each of its printers: the bar gets the drinks, the
  // kitchen the dishes, one job per ticket at its table; nothing else is left in the spool.
  std::map<std::string, int> porMesa;
  for (const Venta& v : ventas) ++porMesa[v.mesa];
  std::vector<std::string> otros;
  const auto comandas = Comandas(otros);
  EXPECT_EQ(otros, std::vector<std::string>{});
  std::map<std::pair<std::string, std::string>, size_t> trabajos;
  for (const auto& [clave, jobs] : comandas) trabajos[clave] = jobs.size();
  std::map<std::pair<std::string, std::string>, size_t> esperadas;
  for (const auto& [mesa, n] : porMesa) {
    esperadas[{"barra", mesa}] = static_cast<size_t>(n);
    esperadas[{"cocina", mesa}] = static_cast<size_t>(n);
  }
  EXPECT_EQ(trabajos, esperadas);
  // Every job of a printer lists the same lines: one unit of each of the three drinks on the bar's,
  // of each of the two dishes on the kitchen's (printed in the printer's code page).
  const std::map<std::string, size_t> lineasPorImpresora = {{"barra", 3}, {"cocina", 2}};
  for (const auto& [clave, jobs] : comandas) {
    EXPECT_EQ(std::set<std::string>(jobs.begin(), jobs.end()).size(), 1u)
        << clave.first << " " << clave.second << ": jobs with other lines";
    const std::string& job = *jobs.begin();
    EXPECT_EQ(static_cast<size_t>(std::count(job.begin(), job.end(), '|')) + 1, lineasPorImpresora.at(clave.first))
        << job;
    EXPECT_EQ(job.rfind("1 x ", 0), 0u) << job;
  }

  // The kitchen monitor, when fed, shows each ticket's dishes once.
  std::map<int, std::string> monitor;
  for (const auto& f : Tabla("SELECT TICKET_APARCADO, LOCALIZADOR FROM COMANDA"))
    EXPECT_TRUE(monitor.emplace(std::stoi(f[0]), f[1]).second) << "two kitchen orders of " << f[0];
  std::map<int, std::multiset<std::string>> platos;
  for (const auto& f : Tabla("SELECT TICKET_APARCADO, ARTICULO_ FROM LINEACOMANDA")) platos[std::stoi(f[0])].insert(f[1]);
  std::map<int, std::string> monitorEsperado;
  std::map<int, std::multiset<std::string>> platosEsperados;
  if (GetParam().monitores)
    for (const Venta& v : ventas) {
      monitorEsperado[v.aparcado] = v.mesa;
      platosEsperados[v.aparcado] = {"CROQUETAS", "PATATAS"};
    }
  EXPECT_EQ(monitor, monitorEsperado);
  EXPECT_EQ(platos, platosEsperados);

  // One operation-log row for each operation logged: the send, the take-back and the collection
  // of each ticket, by its device.
  std::multiset<std::string> registro, registroEsperado;
  for (const auto& f : Tabla("SELECT ID_TERMINAL, LOGIN, CODOPER, DESCOPER FROM LOG WHERE ID_TERMINAL STARTING "
                             "WITH 'noche'"))
    registro.insert(f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3]);
  const auto quien = [](const std::string& dispositivo) {
    return dispositivo + "|" + kCamareros[std::stoi(dispositivo.substr(5)) % 3][0] + "|";
  };
  for (const Venta& v : ventas) {
    char aparcado[32], final[32];
    std::snprintf(aparcado, sizeof aparcado, "01/01/%.7d", v.aparcado);
    std::snprintf(final, sizeof final, "01/01/%.7d", v.numero);
    registroEsperado.insert(quien(v.dispositivo) + "UPDTICKET|Enviar comanda");
    registroEsperado.insert(quien(v.cobrador) + "UPDTICKET|Seleccionar ticket aparcado: " + aparcado);
    registroEsperado.insert(quien(v.cobrador) + "INSTICKET|Alta nuevo ticket: " + final + " por importe de " +
                            FormatAmount(v.total / 100.0));
  }
  EXPECT_EQ(registro, registroEsperado);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), std::stoi(logAntes) + static_cast<int>(registroEsperado.size()));
}

INSTANTIATE_TEST_SUITE_P(Noches, NocheLlena,
                         ::testing::Values(Noche{"EachWaiterCollectsOwnTables", false, 0},
                                           Noche{"KitchenMonitorsFedAndTablesCollectedByTheNextWaiter", true, 1}),
                         [](const ::testing::TestParamInfo<Noche>& i) { return std::string(i.param.nombre); });

}  // namespace
