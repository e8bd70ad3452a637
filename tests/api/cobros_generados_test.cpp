// Over a real socket, generated sequences of three tablets collecting one table: Ana on tab1, on
// tab3, and on a tablet whose login names no device (known by its session, a new one at each
// login). Parts of one unit (a free water among them, the house's invitation, paid nothing) and
// whole collections, in cash, by card, charged to a hotel room (a charge of 0 included) or as a
// till invoice for a customer, each with or without its receipt; the table's bill made final (a
// consolidation) with parts after it, and made final once only its free water is left; a tablet
// taking the table (its hold refuses the others' collections and bills) and sending it to the
// kitchen (failing while the printers' folder is away: the collections then warn of the dishes
// the kitchen never got, on every repeat alike); the printers' folder away and back; every
// earlier collection asked again by the tablet that asked it, after its reply was lost; a copy of
// the table parked once it left; the service stopped and started between calls, or killed
// between a collection's commit in the till and its duties (the hotel out of reach at the next
// start or not), and its timer. A small model of what the table owes, what the kitchen got, who
// holds the table, what was collected, by whom and what each collection still has to do predicts
// every reply, accepted or refused, before the call is made; each case collects a table of its
// own. After every step: each unit is parked or on exactly one document of the model, the units
// the kitchen never got are what the model says, the till's cash and card are what those
// documents say, each room charge is in the hotel exactly once once posted, and each receipt is
// printed exactly once once its duty is done.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidcheck/state.h>

#include "api/corte_tras_confirmar.h"
#include "api/hotel_habitacion.h"
#include "api/mesa_prueba.h"
#include "engine/cobro_pendiente.h"
#include "service/mesavant_server_data.h"
#include "support/generado.h"
#include "support/leer_fichero.h"
#include "support/test_database.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/ticket.h"

using testing_support::MesaPrueba;

namespace {

// The table every case parks: three beers, two portions of chips, and a water given free.
struct LineaCobro {
  const char* articulo;
  int unidades;
  long long centimos;
};
constexpr LineaCobro kMesaCobros[] = {{"CANA", 3, 220}, {"PATATAS", 2, 550}, {"AGUA", 1, 0}};
constexpr int kLineasCobros = 3;
constexpr int kTabletasCobro = 3;  // tab1, tab3, and the one whose login names no device
// What a receipt or a kitchen order sent while the printers' folder is away answers.
constexpr const char* kSinImpresora = "Error enviando el documento a la impresora";
// What each room charge's text in the hotel begins with; the ticket's series and number follow.
constexpr const char* kMascaraHotel = "Restaurante T ";

// How a collection pays: cash, card, a charge to room 102 of reservation 2026/1 (nothing paid at
// the till), or a till invoice for customer 3 paid in cash.
enum class PagoCobro { Efectivo, Tarjeta, Habitacion, Factura };

// One collection as a tablet asks for it: a part of a split bill or the whole table, the units of
// each line it pays, how, and whether its receipt is printed.
struct LlamadaCobro {
  int tableta = 0;
  bool parte = false;
  std::vector<int> unidades;
  PagoCobro pago = PagoCobro::Efectivo;
  bool imprimir = false;

  long long Total() const {
    long long t = 0;
    for (int i = 0; i < kLineasCobros; ++i) t += unidades[i] * kMesaCobros[i].centimos;
    return t;
  }
  bool Factura() const { return pago == PagoCobro::Factura; }
  // The lines its document stores, as (line, units): a whole collection's copy keeps every line,
  // those at 0 too; a part's, only those it pays.
  std::vector<std::pair<int, int>> Lineas() const { return LineasDe(parte, unidades); }
  static std::vector<std::pair<int, int>> LineasDe(bool parte, const std::vector<int>& unidades) {
    std::vector<std::pair<int, int>> lineas;
    for (int i = 0; i < kLineasCobros; ++i)
      if (!parte || unidades[i] != 0) lineas.emplace_back(i, unidades[i]);
    return lineas;
  }
  long long Contado() const { return pago == PagoCobro::Efectivo || pago == PagoCobro::Factura ? Total() : 0; }
  long long Tarjeta() const { return pago == PagoCobro::Tarjeta ? Total() : 0; }
  int Cliente() const { return pago == PagoCobro::Factura ? 3 : 0; }
};

std::string ImporteDeCentimos(long long c) { return FormatNumber(static_cast<double>(c) / 100); }

// A collection stored, as the model knows it.
struct DocumentoCobro {
  bool factura = false;
  int numero = 0;
  int cobrador = 0;  // who collected it: the tablet's identity then
  bool parte = false;
  std::vector<int> unidades;
  long long contado = 0, tarjeta = 0;
  int cliente = 0;
  bool habitacion = false;
  bool reciboDebido = false;  // its receipt is still to print
  int recibos = 0;            // receipts printed
  bool cargoDebido = false;   // its room charge is still noted as to post
  int cargos = 0;             // the hotel's rows naming it
  std::vector<int> sinEnviar;  // of its units, those of each line the kitchen never got
};

// What the model knows of the case's table and its collections.
struct ModeloCobros {
  int aparcado = 0;
  std::string guid;
  std::vector<int> debe;  // the units each line still owes
  bool fuera = false;     // the table left: nothing is owed
  std::vector<DocumentoCobro> documentos;
  // Of each tablet, the part that was its last write on the table: asked again by that tablet with
  // the very copy it collected from, it is that part, whatever the others wrote since. A take or a
  // send of its own ends it; the others' writes and a bill made final do not.
  std::optional<size_t> ultimaParte[kTabletasCobro];
  std::optional<int> cuenta;  // the bill a consolidation stored that no collection has paid yet
  std::vector<int> cuentas;   // every bill stored and never paid: the table's, never a sale
  int siguienteTicket = 0, siguienteFactura = 0;
  int identidad[kTabletasCobro] = {1, 2, 3};
  int siguienteIdentidad = kTabletasCobro + 1;
  std::vector<LlamadaCobro> llamadas;  // every collection asked, for its repeat
  bool impresora = true;               // the printers' folder is there
  // The tablet whose take of the table is in force (-1: none), and its identity when it took it:
  // only that tablet, in that session when its login names no device, writes the table.
  int titular = -1, identidadTitular = 0;
  // The kitchen: of each line, the units it got (the table's sent marks, which a part never
  // lowers), and whether the table's last send failed.
  std::vector<int> enviado = std::vector<int>(kLineasCobros, 0);
  bool envioFallido = false;

  bool DeOtro(int tableta) const {
    return titular >= 0 && (titular != tableta || identidadTitular != identidad[tableta]);
  }
  // The units of each line the kitchen never got of `unidades` paid now: the unsent ones go first.
  std::vector<int> SinEnviar(const std::vector<int>& unidades) const {
    std::vector<int> sin(kLineasCobros, 0);
    for (int i = 0; i < kLineasCobros; ++i) sin[i] = std::min(unidades[i], std::max(0, debe[i] - enviado[i]));
    return sin;
  }
  // What a collection that stored (or answers with) a document of `sinEnviar` says of the kitchen:
  // while the table's last send failed, the document's dishes the kitchen never got.
  std::string AvisoSinEnviar(const std::vector<int>& sinEnviar) const {
    std::string platos;
    for (int i = 0; i < kLineasCobros; ++i)
      if (envioFallido && sinEnviar[i] > 0)
        platos += (platos.empty() ? "" : ", ") + std::to_string(sinEnviar[i]) + " " + kMesaCobros[i].articulo;
    return platos.empty() ? "" : "El envío a cocina de esta mesa falló; no consta enviado: " + platos + ".";
  }

  // A tablet takes the table: refused once it left or while another's take is in force; the
  // tablet holds it then. Returns the answer.
  std::string Tomar(int tableta) {
    if (fuera) return "El ticket solicitado ya no se ha encontrado. Vuelva a seleccionar un ticket.";
    if (DeOtro(tableta)) return ETicketBloqueado::kTexto;
    titular = tableta;
    identidadTitular = identidad[tableta];
    ultimaParte[tableta].reset();
    return "";
  }
  // The tablet that took the table sends it to the kitchen as it stands: the send parks it (its
  // lines written, its hold ended) and prints the units the kitchen never got; with the printers'
  // folder away nothing reaches the kitchen and the send is on record as failed. Returns whether
  // it failed.
  bool Enviar() {
    ultimaParte[titular].reset();
    titular = -1;
    bool porEnviar = false;
    for (int i = 0; i < kLineasCobros; ++i) porEnviar |= debe[i] > enviado[i];
    envioFallido = porEnviar && !impresora;
    if (!envioFallido)
      for (int i = 0; i < kLineasCobros; ++i) enviado[i] = std::max(enviado[i], debe[i]);
    return envioFallido;
  }

  // Whether document `d` is what the collection `c` stores: the same kind, lines as the documents
  // keep them (a whole collection its lines at 0 too), payment and collector.
  bool Cobrado(const DocumentoCobro& d, const LlamadaCobro& c) const {
    return d.factura == c.Factura() && LlamadaCobro::LineasDe(d.parte, d.unidades) == c.Lineas() &&
           d.contado == c.Contado() && d.tarjeta == c.Tarjeta() && d.cliente == c.Cliente() &&
           d.cobrador == identidad[c.tableta];
  }

  // What the collection `c` is, as the rules say: the tablet's own last part asked again with the
  // copy it collected from is that part; a collection the table owes is a new document (a ticket
  // pays the table's unpaid bill under its number); once the table left, the latest equal
  // collection this tablet made, asked again; anything else is refused (an equal earlier
  // collection is no answer while the table is parked: it may be a new one alike), and so is
  // every other collection of the parked table while another tablet's take is in force.
  struct Prevision {
    enum Clase { Nuevo, Repetido, Rechazado, Bloqueado } clase;
    int numero = 0;
    size_t documento = 0;  // the one asked again
  };
  Prevision Prever(const LlamadaCobro& c) const {
    if (!fuera) {
      const std::optional<size_t>& ultima = ultimaParte[c.tableta];
      if (c.parte && ultima && Cobrado(documentos[*ultima], c)) return {Prevision::Repetido, 0, *ultima};
      if (DeOtro(c.tableta)) return {Prevision::Bloqueado, 0, 0};
      if (Debida(c)) {
        const int numero = c.Factura() ? siguienteFactura : cuenta ? *cuenta : siguienteTicket;
        return {Prevision::Nuevo, numero, 0};
      }
      return {Prevision::Rechazado, 0, 0};
    }
    for (size_t k = documentos.size(); k-- > 0;)
      if (Cobrado(documentos[k], c)) return {Prevision::Repetido, 0, k};
    return {Prevision::Rechazado, 0, 0};
  }

  // Whether the table still owes every unit of `c`.
  bool Debida(const LlamadaCobro& c) const {
    bool debida = !fuera;
    for (int i = 0; i < kLineasCobros; ++i) debida &= c.parte ? c.unidades[i] <= debe[i] : c.unidades[i] == debe[i];
    return debida;
  }

  // The reply to `c`: "<series/number>|<error text>".
  std::string Respuesta(const LlamadaCobro& c) const {
    const Prevision p = Prever(c);
    if (p.clase == Prevision::Bloqueado) return std::string(" |") + ETicketBloqueado::kTexto;
    if (p.clase == Prevision::Rechazado) return std::string(" |") + (fuera ? Paradero() : TTicket::kMesaCambiada);
    // A document stored answers with its number, and with what failed after it: its receipt.
    const bool nuevo = p.clase == Prevision::Nuevo;
    const std::string numero = "1/" + std::to_string(nuevo ? p.numero : documentos[p.documento].numero);
    const bool recibo = nuevo ? c.imprimir : documentos[p.documento].reciboDebido;
    // Before it, the dishes of the document the kitchen never got, on the first call and on every
    // repeat alike.
    std::vector<std::string> textos{AvisoSinEnviar(nuevo ? SinEnviar(c.unidades) : documentos[p.documento].sinEnviar)};
    // The tablet's last part asked again while the table still owes what it asks may be another
    // diner's equal part: the reply says it was paid already, and how the other is paid.
    if (!nuevo && Debida(c))
      textos.push_back(testing_support::ParteYaCobrada(numero));
    textos.push_back(recibo && !impresora ? kSinImpresora : "");
    std::string error;
    for (const std::string& t : textos)
      if (!t.empty()) error += (error.empty() ? "" : " ") + t;
    return numero + "|" + (error.empty() ? "" : "Cobrado " + numero + ", pero: " + error);
  }

  // What a copy of the table is told once the table left: the documents that collected it, its
  // tickets and then its invoices, each by number.
  std::string Paradero() const {
    std::string lista;
    for (bool factura : {false, true}) {
      std::set<int> numeros;
      for (const DocumentoCobro& d : documentos)
        if (d.factura == factura) numeros.insert(d.numero);
      for (int n : numeros)
        lista += (lista.empty() ? "" : ", ") + std::string(factura ? "la factura 1/" : "el ticket 1/") +
                 std::to_string(n);
    }
    return "El ticket aparcado 1/" + std::to_string(aparcado) + " ya no está en la mesa: la mesa ya se ha cobrado (" +
           lista + ") y no queda nada por cobrar.";
  }

  // The model moved on by the collection `c` (a copy: `c` may be one of `llamadas`, which grows).
  void Cobrar(const LlamadaCobro c) {
    const Prevision p = Prever(c);
    llamadas.push_back(c);
    if (p.clase == Prevision::Repetido) {
      DocumentoCobro& d = documentos[p.documento];
      TerminarCargo(d);
      if (d.reciboDebido && impresora) {
        d.reciboDebido = false;
        ++d.recibos;
      }
      return;
    }
    if (p.clase == Prevision::Rechazado || p.clase == Prevision::Bloqueado) return;
    DocumentoCobro& d = Guardar(c, p.numero);
    d.reciboDebido = c.imprimir && !impresora;
    d.recibos = c.imprimir && impresora ? 1 : 0;
    d.cargos = d.habitacion ? 1 : 0;
  }

  // The new document of the collection `c` under `numero`, with what it takes off the table.
  DocumentoCobro& Guardar(const LlamadaCobro& c, int numero) {
    DocumentoCobro d;
    d.factura = c.Factura();
    d.numero = numero;
    d.cobrador = identidad[c.tableta];
    d.parte = c.parte;
    d.unidades = c.unidades;
    d.contado = c.Contado();
    d.tarjeta = c.Tarjeta();
    d.cliente = c.Cliente();
    d.habitacion = c.pago == PagoCobro::Habitacion;
    d.sinEnviar = SinEnviar(c.unidades);
    if (d.factura)
      ++siguienteFactura;
    else if (cuenta)
      cuenta.reset();
    else
      ++siguienteTicket;
    bool queda = false;
    for (int i = 0; i < kLineasCobros; ++i) queda |= (debe[i] -= c.unidades[i]) > 0;
    documentos.push_back(d);
    fuera = !queda;
    if (c.parte && queda) ultimaParte[c.tableta] = documentos.size() - 1;
    if (fuera && cuenta) cuenta.reset();
    if (fuera) titular = -1;
    return documentos.back();
  }

  // A finisher (the repeat, the start, the timer) posts the room charge still noted: once in the
  // hotel, whether or not the hotel got it before.
  static void TerminarCargo(DocumentoCobro& d) {
    if (!d.cargoDebido) return;
    d.cargoDebido = false;
    d.cargos = 1;
  }
  // The service (the start, the timer) posts the charges still noted unless the hotel is out of
  // reach, and prints the receipts still due that follow no charge still due, while the printers
  // are there: every tablet logs in to the one database entry, which the notes name.
  void TerminarDelServicio(bool hotelFuera) {
    for (DocumentoCobro& d : documentos) {
      if (!hotelFuera) TerminarCargo(d);
      if (!d.cargoDebido && d.reciboDebido && impresora) {
        d.reciboDebido = false;
        ++d.recibos;
      }
    }
  }

  // The service started again: the tablet without an id logs in as a device the service does not
  // know, and the start finishes what is still noted.
  void Arrancar(bool hotelFuera) {
    // A hold of the tablet known by its session alone ended with the run that knew the session.
    if (titular == 2) titular = -1;
    identidad[2] = siguienteIdentidad++;
    TerminarDelServicio(hotelFuera);
  }

  // The collection `c`, which the table owes, stored and the service killed once the till
  // committed it: its reply lost, its receipt never printed, its room charge in the hotel only when
  // the kill came after the hotel's commit; then the service starts again.
  void Cortar(const LlamadaCobro c, bool trasElHotel, bool hotelFuera) {
    llamadas.push_back(c);
    DocumentoCobro& d = Guardar(c, Prever(c).numero);
    d.reciboDebido = c.imprimir;
    d.cargos = d.habitacion && trasElHotel ? 1 : 0;
    d.cargoDebido = d.habitacion;
    Arrancar(hotelFuera);
  }

  // The table's bill made final: stored once under the next ticket number, brought up to date
  // while it is unpaid. It writes none of the table's lines: every tablet's last part stays.
  // Made final by a tablet while another's take is in force, it is refused. Returns the answer.
  std::string Consolidar(int tableta) {
    if (DeOtro(tableta)) return ETicketBloqueado::kTexto;
    if (!cuenta) {
      cuenta = siguienteTicket++;
      cuentas.push_back(*cuenta);
    }
    return "";
  }
};

class CobrosGenerados : public MesaPrueba {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    // The terminal's settings, which a collection charged to a room reads again: tickets and
    // invoices on "caja".
    std::ofstream(dataFolder() / ("0" + product + ".ini"))
        << "[Impresoras]\nCodigoImpTickets=CAJA\nCodigoImpFacturas=CAJA\n";
    hotel = testing_support::HotelConHabitacion102(dbFolder());
    Conectar();
  }

 public:
  // Every tablet logs in (again, after a restart: their sessions went).
  void Conectar() {
    segunda = Cliente();
    Entrar(segunda, "ana", "ana1", "tab3");
    ConHotel(tablet);
    ConHotel(segunda);
    EntrarSinId();
  }
  // The tablet whose login names no device logs in, in a new session.
  void EntrarSinId() {
    sinId = Cliente();
    Entrar(sinId, "ana", "ana1", "");
    ConHotel(sinId);
  }
  // The session of `c` knows the hotel, and prints invoices on the till's printer too.
  void ConHotel(ClienteDispositivo& c) {
    auto s = sessions.Find(c.session());
    ASSERT_TRUE(s);
    s->Put("POSARIN_IP", "0.0.0.0");
    s->Put("POSARIN_PORT", "3050");
    s->Put("POSARIN_RUTA_BD", hotel->path());
    s->Put("POSARIN_MASK", std::string(kMascaraHotel) + "<SERIE>/<TICKET>");
    s->Put("IMPRESORA_FACTURAS", "caja");
    s->Put("FORMATO_FACTURA", "factura.rpt");
  }
  void Reiniciar(const std::function<void()>& parado = {}) {
    MesaPrueba::Reiniciar(parado);
    Conectar();
  }
  TMesavantServerData& Datos() { return *data; }
  using MesaPrueba::dataFolder;
  Tableta De(int t) {
    if (t == 1) return {&segunda, "ana", "tab3"};
    if (t == 2) return {&sinId, "ana", ""};
    return Primera();
  }
  ClienteDispositivo::Respuesta LlamarDe(int t, const std::string& metodo, const std::string& argumentos) {
    const Tableta d = De(t);
    return Llamar(*d.cliente, d.login, d.id, metodo, argumentos);
  }

  // The printed jobs in the printers' folder.
  std::set<std::filesystem::path> Trabajos() const {
    std::set<std::filesystem::path> hay;
    if (std::filesystem::is_directory(spool()))
      for (const auto& f : std::filesystem::directory_iterator(spool())) hay.insert(f.path());
    return hay;
  }
  // How many printed jobs, in the folder or put aside, hold each of `cabeceras` not followed by a
  // digit.
  std::map<std::string, int> Impresos(const std::vector<std::string>& cabeceras) const {
    std::map<std::string, int> n;
    for (const auto& carpeta : {spool(), Aparte()}) {
      if (!std::filesystem::is_directory(carpeta)) continue;
      for (const auto& f : std::filesystem::directory_iterator(carpeta)) {
        const std::string texto = testing_support::LeerFichero(f.path());
        for (const std::string& cabecera : cabeceras)
          for (size_t p = texto.find(cabecera); p != std::string::npos; p = texto.find(cabecera, p + 1)) {
            const size_t tras = p + cabecera.size();
            if (tras >= texto.size() || !std::isdigit(static_cast<unsigned char>(texto[tras]))) {
              ++n[cabecera];
              break;
            }
          }
      }
    }
    return n;
  }
  // The hotel's expenses by their text.
  std::map<std::string, int> Cargos() {
    auto d = hotel->AttachAgain();
    db::Transaction tr(*d);
    db::Query q(tr);
    q.SetSql("SELECT TIPOGASTO, COUNT(*) FROM DETALLERESERVA_GASTO GROUP BY 1");
    std::map<std::string, int> n;
    for (q.Open(); !q.Eof(); q.Next()) n[q.Fields(0).AsString()] = q.Fields(1).AsInteger();
    return n;
  }

  using MesaPrueba::Aparcado;
  using MesaPrueba::ConImpresora;
  using MesaPrueba::Contar;
  using MesaPrueba::Documento;
  using MesaPrueba::Filas;
  using MesaPrueba::Linea;
  using MesaPrueba::SinImpresora;

  std::unique_ptr<testing_support::TestDatabase> hotel;
  ClienteDispositivo segunda{0}, sinId{0};
};

// The service under the test.
struct MundoCobros {
  CobrosGenerados* f;

  // The copy of the table a tablet sends with `unidades` of each line and the header members
  // `extra`.
  static std::string Copia(const ModeloCobros& m, const std::vector<int>& unidades, const std::string& extra) {
    std::vector<CobrosGenerados::Linea> lineas;
    for (int i = 0; i < kLineasCobros; ++i)
      lineas.push_back({kMesaCobros[i].articulo, static_cast<double>(unidades[i]),
                        static_cast<double>(kMesaCobros[i].centimos) / 100});
    std::string copia = CobrosGenerados::Documento(
        "M01", lineas, R"("v":"S","w":)" + std::to_string(m.aparcado) + R"(,"x":1,"y":1,"ID":")" + m.guid + R"(",)" + extra);
    // A line of no price is the house's invitation: no tariff prices it again when the bill is
    // made final.
    for (size_t p = copia.find(R"("m":0})"); p != std::string::npos; p = copia.find(R"("m":0})", p))
      copia.replace(p, 6, R"("m":0,"k":"S"})");
    return copia;
  }
  std::string Cobrar(const ModeloCobros& m, const LlamadaCobro& c) {
    const std::string total = ImporteDeCentimos(c.Total());
    std::string pago;
    switch (c.pago) {
      case PagoCobro::Efectivo: pago = R"("F":)" + total; break;
      case PagoCobro::Tarjeta: pago = R"("H":)" + total; break;
      case PagoCobro::Habitacion: pago = R"("hot_res":1,"hot_hab":"102","hot_ser":2026,"hot_det":2)"; break;
      case PagoCobro::Factura: pago = R"("i":"3","F":)" + total; break;
    }
    const std::string argumentos = Copia(m, c.unidades, pago + R"(,"s":)" + total) + "," + (c.Factura() ? "1" : "0") +
                                   "," + (c.parte ? "1" : "0") + "," + (c.imprimir ? "1" : "0") + R"(,"M01","")";
    const auto r = f->LlamarDe(c.tableta, "CobrarTicketJSON", argumentos);
    if (!r.json.IsObject()) return r.body;
    return std::string(r.result()[0]["O"].GetString()) + "|" + r.error(1);
  }

  // What the world holds against what `m` says it must, after every step.
  void Comprobar(const ModeloCobros& m) {
    std::string parcado;
    if (!m.fuera)
      for (int i = 0; i < kLineasCobros; ++i)
        parcado += (i ? ";" : "") + std::string(kMesaCobros[i].articulo) + "|" + std::to_string(m.debe[i]);
    RC_ASSERT(f->Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER) FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                       std::to_string(m.aparcado) + " ORDER BY NUM_LIN") == parcado);
    // Of what each line still owes, the units the kitchen never got.
    std::string sinEnviar;
    if (!m.fuera)
      for (int i = 0; i < kLineasCobros; ++i)
        sinEnviar += (i ? ";" : "") + std::to_string(std::max(0, m.debe[i] - m.enviado[i]));
    RC_ASSERT(f->Filas("SELECT CAST(MAXVALUE(0, CANTIDAD - COALESCE(UDS_COMANDA, 0)) AS INTEGER) FROM "
                       "LINEAVENTA_APARCADO WHERE TICKET_ = " + std::to_string(m.aparcado) + " ORDER BY NUM_LIN") ==
              sinEnviar);
    // Each document: its kind and number, its cash and card in cents, and the units it sells.
    std::map<std::pair<bool, int>, std::string> esperado;
    for (const DocumentoCobro& d : m.documentos) {
      std::string s = std::to_string(d.contado) + "|" + std::to_string(d.tarjeta);
      std::map<std::string, int> vende;  // by article, as the database orders them
      for (int i = 0; i < kLineasCobros; ++i)
        if (d.unidades[i]) vende[kMesaCobros[i].articulo] = d.unidades[i];
      for (const auto& [articulo, unidades] : vende) s += "|" + articulo + "=" + std::to_string(unidades);
      esperado[{d.factura, d.numero}] = s;
    }
    std::map<std::pair<bool, int>, std::string> hay;
    for (bool factura : {false, true}) {
      const std::string doc = factura ? "FACTURA" : "TICKET", lin = factura ? "LINEAFACTURA" : "LINEAVENTA",
                        k = factura ? "FACTURA_" : "TICKET_";
      const std::string filas =
          f->Filas("SELECT D." + k + ", CAST(ROUND(COALESCE(D.CONTADO, 0) * 100 - COALESCE(D.CAMBIO, 0) * 100) AS "
                   "INTEGER), CAST(ROUND(COALESCE(D.TARJETA, 0) * 100) AS INTEGER), (SELECT LIST(X.A, '|') FROM "
                   "(SELECT L.ARTICULO_ || '=' || CAST(SUM(L.CANTIDAD) AS INTEGER) AS A FROM " + lin + " L WHERE L." +
                   k + " = D." + k + " AND L.SERIE_ = D.SERIE_ AND L.CANTIDAD <> 0 GROUP BY L.ARTICULO_ ORDER BY "
                   "L.ARTICULO_) X) FROM " + doc + " D WHERE D.ID = '" + m.guid + "' ORDER BY 1");
      for (size_t p = 0; p < filas.size();) {
        const size_t fin = std::min(filas.find(';', p), filas.size());
        const std::string fila = filas.substr(p, fin - p);
        p = fin + 1;
        const size_t a = fila.find('|'), b = fila.find('|', a + 1), c = fila.find('|', b + 1);
        const int numero = std::stoi(fila.substr(0, a));
        if (!factura && std::count(m.cuentas.begin(), m.cuentas.end(), numero) &&
            std::none_of(m.documentos.begin(), m.documentos.end(),
                         [&](const DocumentoCobro& d) { return !d.factura && d.numero == numero; }))
          continue;  // the table's bill, no collection's
        hay[{factura, numero}] = fila.substr(a + 1, b - a - 1) + "|" + fila.substr(b + 1, c - b - 1) +
                                 (c == std::string::npos || c + 1 >= fila.size() ? "" : "|" + fila.substr(c + 1));
      }
    }
    RC_ASSERT(hay == esperado);
    // Each ticket's charges in the hotel and each document's receipts, by the texts that name it.
    std::vector<std::string> cabeceras;
    std::map<std::string, int> cargos, recibos;
    for (const DocumentoCobro& d : m.documentos) {
      const std::string nombre = std::to_string(d.numero);
      if (!d.factura) cargos[kMascaraHotel + std::string("1/") + nombre] = d.cargos;
      cabeceras.push_back((d.factura ? "FACTURA 1/" : "Ticket 1/") + nombre);
      recibos[cabeceras.back()] = d.recibos;
    }
    std::map<std::string, int> enHotel = f->Cargos(), impresos = f->Impresos(cabeceras), cargados, impreso;
    for (const auto& [texto, n] : cargos) cargados[texto] = enHotel[texto];
    for (const auto& [cabecera, n] : recibos) impreso[cabecera] = impresos[cabecera];
    RC_ASSERT(cargados == cargos);
    RC_ASSERT(impreso == recibos);
  }
};

using PuertaCobros = rc::state::Command<ModeloCobros, MundoCobros>;

// A collection asked by a tablet: its reply as the model says, then the world as the model left.
void CobrarYComprobar(const ModeloCobros& m, MundoCobros& w, const LlamadaCobro& c) {
  RC_ASSERT(w.Cobrar(m, c) == m.Respuesta(c));
  ModeloCobros despues = m;
  despues.Cobrar(c);
  w.Comprobar(despues);
}

// The table's bill made final by tablet `tableta` (the next action 9 of a synchronisation): its
// answer as the model says, then the world as the model left.
void ConsolidarYComprobar(const ModeloCobros& m, MundoCobros& w, int tableta) {
  const auto r = w.f->LlamarDe(tableta, "SincronizarTicketJSON", MundoCobros::Copia(m, m.debe, R"("F":0)") + ",9,\"\"");
  RC_ASSERT(r.json.IsObject());
  ModeloCobros despues = m;
  RC_ASSERT(r.error(1) == despues.Consolidar(tableta));
  w.Comprobar(despues);
}

// Tablet `tableta` takes the table (AparcarYRecuperarTicketJSON of no ticket of its own): its
// answer as the model says, then the world as the model left. Returns the model after it.
ModeloCobros TomarYComprobar(const ModeloCobros& m, MundoCobros& w, int tableta) {
  const auto r = w.f->LlamarDe(tableta, "AparcarYRecuperarTicketJSON",
                               R"({"D":[]},1,)" + std::to_string(m.aparcado) + R"(,1,1,"",0,0,0,"")");
  RC_ASSERT(r.json.IsObject());
  ModeloCobros despues = m;
  RC_ASSERT(r.error(1) == despues.Tomar(tableta));
  w.Comprobar(despues);
  return despues;
}

rc::Gen<PagoCobro> PagoDeCobro(bool factura) {
  return factura ? rc::gen::element(PagoCobro::Efectivo, PagoCobro::Tarjeta, PagoCobro::Habitacion, PagoCobro::Factura)
                 : rc::gen::element(PagoCobro::Efectivo, PagoCobro::Tarjeta, PagoCobro::Habitacion);
}

void Mostrar(std::ostream& os, const LlamadaCobro& c) {
  static const char* pagos[] = {"in cash", "by card", "to room 102", "invoiced to customer 3"};
  static const char* tabletas[] = {"tab1", "tab3", "the tablet without id"};
  os << tabletas[c.tableta] << ": " << (c.parte ? "part" : "whole table");
  for (int u : c.unidades) os << " " << u;
  os << " " << pagos[static_cast<int>(c.pago)] << (c.imprimir ? ", printed" : "");
}

// One unit of a line as a part, by a tablet.
struct CobrosParte : PuertaCobros {
  LlamadaCobro llamada;
  explicit CobrosParte(const ModeloCobros&) {
    llamada.tableta = *rc::gen::inRange(0, kTabletasCobro);
    llamada.parte = true;
    llamada.unidades.assign(kLineasCobros, 0);
    llamada.unidades[*rc::gen::inRange(0, kLineasCobros)] = 1;
    llamada.pago = *PagoDeCobro(true);
    llamada.imprimir = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const ModeloCobros& m) const override { RC_PRE(!m.fuera); }
  void apply(ModeloCobros& m) const override { m.Cobrar(llamada); }
  void run(const ModeloCobros& m, MundoCobros& w) const override { CobrarYComprobar(m, w, llamada); }
  void show(std::ostream& os) const override { Mostrar(os, llamada); }
};

// What the table owes, as a whole collection by a tablet.
struct CobrosEntera : PuertaCobros {
  LlamadaCobro llamada;
  explicit CobrosEntera(const ModeloCobros& m) {
    llamada.tableta = *rc::gen::inRange(0, kTabletasCobro);
    llamada.unidades = m.debe;
    llamada.pago = *PagoDeCobro(true);
    llamada.imprimir = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const ModeloCobros& m) const override { RC_PRE(!m.fuera && llamada.unidades == m.debe); }
  void apply(ModeloCobros& m) const override { m.Cobrar(llamada); }
  void run(const ModeloCobros& m, MundoCobros& w) const override { CobrarYComprobar(m, w, llamada); }
  void show(std::ostream& os) const override { Mostrar(os, llamada); }
};

// An earlier collection asked again by the tablet that asked it, its reply lost.
struct CobrosRepetir : PuertaCobros {
  size_t cual;
  explicit CobrosRepetir(const ModeloCobros& m)
      : cual(m.llamadas.empty() ? 0 : *rc::gen::inRange<size_t>(0, m.llamadas.size())) {}
  void checkPreconditions(const ModeloCobros& m) const override {
    const bool hay = cual < m.llamadas.size();
    RC_PRE(hay);
  }
  void apply(ModeloCobros& m) const override { m.Cobrar(m.llamadas[cual]); }
  void run(const ModeloCobros& m, MundoCobros& w) const override { CobrarYComprobar(m, w, m.llamadas[cual]); }
  void show(std::ostream& os) const override { os << "collection " << cual << " asked again"; }
};

// The table's bill made final by a tablet (the next action 9 of a synchronisation).
struct CobrosConsolidar : PuertaCobros {
  int tableta = *rc::gen::inRange(0, kTabletasCobro);
  void checkPreconditions(const ModeloCobros& m) const override { RC_PRE(!m.fuera); }
  void apply(ModeloCobros& m) const override { m.Consolidar(tableta); }
  void run(const ModeloCobros& m, MundoCobros& w) const override { ConsolidarYComprobar(m, w, tableta); }
  void show(std::ostream& os) const override { os << "bill made final by tablet " << tableta; }
};

// A tablet takes the table, and holds it until it parks or sends it, collects it whole, or its
// session ends.
struct CobrosTomar : PuertaCobros {
  int tableta = *rc::gen::inRange(0, kTabletasCobro);
  void apply(ModeloCobros& m) const override { m.Tomar(tableta); }
  void run(const ModeloCobros& m, MundoCobros& w) const override { TomarYComprobar(m, w, tableta); }
  void show(std::ostream& os) const override { os << "table taken by tablet " << tableta; }
};

// A tablet takes the table and sends it to the kitchen as it stands (EnviarComandaV5JSON, parked
// after): with the printers' folder away the send fails, and the collections after it warn of
// the dishes the kitchen never got.
struct CobrosEnviar : PuertaCobros {
  int tableta = *rc::gen::inRange(0, kTabletasCobro);
  bool apartar = *rc::gen::arbitrary<bool>();  // the printers' folder put away first, when it is there
  void apply(ModeloCobros& m) const override {
    if (apartar) m.impresora = false;
    if (m.Tomar(tableta).empty()) m.Enviar();
  }
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    ModeloCobros antes = m;
    if (apartar && m.impresora) {
      w.f->SinImpresora();
      antes.impresora = false;
    }
    ModeloCobros despues = TomarYComprobar(antes, w, tableta);
    // Sent only by the tablet whose take went through: one that logged in again since its take is
    // another device to the service, refused by its own earlier hold.
    if (despues.titular != tableta || despues.DeOtro(tableta)) return;
    const auto r =
        w.f->LlamarDe(tableta, "EnviarComandaV5JSON", MundoCobros::Copia(antes, antes.debe, R"("ap":"S")") + ",\"\"");
    RC_ASSERT(r.json.IsObject());
    RC_ASSERT(r.error(1) == (despues.Enviar() ? kSinImpresora : ""));
    w.Comprobar(despues);
  }
  void show(std::ostream& os) const override {
    os << (apartar ? "the printers' folder away, " : "") << "table taken and sent to the kitchen by tablet " << tableta;
  }
};

// A tablet pays as one part all the table owes but its free lines (none when nothing else is
// owed), and makes the bill final: a bill of nothing to pay, which the next collections pay or
// leave to the table.
struct CobrosSoloGratis : PuertaCobros {
  LlamadaCobro llamada;
  explicit CobrosSoloGratis(const ModeloCobros& m) {
    llamada.tableta = *rc::gen::inRange(0, kTabletasCobro);
    llamada.parte = true;
    llamada.unidades = m.debe;
    for (int i = 0; i < kLineasCobros; ++i)
      if (kMesaCobros[i].centimos == 0) llamada.unidades[i] = 0;
    llamada.pago = *PagoDeCobro(true);
    llamada.imprimir = *rc::gen::arbitrary<bool>();
  }
  bool ConParte() const { return std::any_of(llamada.unidades.begin(), llamada.unidades.end(), [](int u) { return u > 0; }); }
  void checkPreconditions(const ModeloCobros& m) const override {
    bool gratis = false, igual = true;
    for (int i = 0; i < kLineasCobros; ++i) {
      gratis |= kMesaCobros[i].centimos == 0 && m.debe[i] > 0;
      igual &= llamada.unidades[i] == (kMesaCobros[i].centimos == 0 ? 0 : m.debe[i]);
    }
    RC_PRE(!m.fuera && gratis && igual);
  }
  void apply(ModeloCobros& m) const override {
    if (ConParte()) m.Cobrar(llamada);
    m.Consolidar(llamada.tableta);
  }
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    ModeloCobros antes = m;
    if (ConParte()) {
      CobrarYComprobar(m, w, llamada);
      antes.Cobrar(llamada);
    }
    ConsolidarYComprobar(antes, w, llamada.tableta);
  }
  void show(std::ostream& os) const override {
    Mostrar(os, llamada);
    os << " (all but the free lines), then the bill made final";
  }
};

// Once the table left, a tablet parks the copy it still has: it is told where the table went, by
// the documents that collected it (a bill nobody paid is none of them).
struct CobrosAparcarFuera : PuertaCobros {
  int tableta = *rc::gen::inRange(0, kTabletasCobro);
  void checkPreconditions(const ModeloCobros& m) const override { RC_PRE(m.fuera); }
  void apply(ModeloCobros&) const override {}
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    const auto r = w.f->LlamarDe(tableta, "AparcarTicketJSON",
                                 MundoCobros::Copia(m, std::vector<int>(kLineasCobros, 1), R"("F":0)") + ",\"\"");
    RC_ASSERT(r.json.IsObject());
    RC_ASSERT(r.error(0) == m.Paradero());
    w.Comprobar(m);
  }
  void show(std::ostream& os) const override { os << "the table's copy parked by tablet " << tableta; }
};

// The printers' folder away, or back.
struct CobrosImpresora : PuertaCobros {
  void apply(ModeloCobros& m) const override { m.impresora = !m.impresora; }
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    m.impresora ? w.f->SinImpresora() : w.f->ConImpresora();
  }
  void show(std::ostream& os) const override { os << "the printers' folder away or back"; }
};

// The tablet without an id logs in again (its app started again, or an hour idle): the service
// knows it as another device.
struct CobrosEntrarSinId : PuertaCobros {
  void apply(ModeloCobros& m) const override { m.identidad[2] = m.siguienteIdentidad++; }
  void run(const ModeloCobros&, MundoCobros& w) const override { w.f->EntrarSinId(); }
  void show(std::ostream& os) const override { os << "the tablet without id logs in again"; }
};

// The service stopped and started again: every tablet logs in again, the one without an id in a
// new session, which the service knows as another device.
struct CobrosReiniciar : PuertaCobros {
  void apply(ModeloCobros& m) const override { m.Arrancar(false); }
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    w.f->Reiniciar();
    ModeloCobros despues = m;
    apply(despues);
    w.Comprobar(despues);
  }
  void show(std::ostream& os) const override { os << "restart"; }
};

// A collection the table owes, by tab1 or tab3, and the service killed once the till committed
// it, after the hotel's commit or before it (the hotel's transaction lost), nothing printed, the
// reply lost; the service starts again, the hotel out of reach at the start or not.
struct CobrosCorte : PuertaCobros {
  LlamadaCobro llamada;
  bool trasElHotel = *rc::gen::arbitrary<bool>();
  bool hotelFuera = *rc::gen::arbitrary<bool>();
  explicit CobrosCorte(const ModeloCobros& m) {
    llamada.tableta = *rc::gen::inRange(0, 2);
    llamada.parte = *rc::gen::arbitrary<bool>();
    llamada.unidades = m.debe;
    if (llamada.parte) {
      llamada.unidades.assign(kLineasCobros, 0);
      llamada.unidades[*rc::gen::inRange(0, kLineasCobros)] = 1;
    }
    llamada.pago = *PagoDeCobro(true);
    llamada.imprimir = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const ModeloCobros& m) const override {
    const bool entera = llamada.parte || llamada.unidades == m.debe;
    const bool nuevo = !m.fuera && entera && m.Prever(llamada).clase == ModeloCobros::Prevision::Nuevo;
    RC_PRE(nuevo);
  }
  void apply(ModeloCobros& m) const override { m.Cortar(llamada, trasElHotel, hotelFuera); }
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    const std::string parcado = "SELECT COALESCE(SUM(CANTIDAD), 0) FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                                std::to_string(m.aparcado);
    const int antes = w.f->Contar(parcado);
    const std::set<std::filesystem::path> impresos = w.f->Trabajos();
    const std::filesystem::path fichero = w.f->dataFolder() / TMesavantServerData::kRecuerdoMesas;
    testing_support::CorteTrasConfirmar::Almacen alConfirmar;
    {
      testing_support::CorteTrasConfirmar corte(fichero, [&] { return w.f->Contar(parcado) < antes; });
      RC_ASSERT(w.Cobrar(m, llamada) == m.Respuesta(llamada));
      alConfirmar = corte.Copia();
    }
    // What the kill left: nothing printed, and the hotel's transaction lost unless it came after.
    for (const auto& f : w.f->Trabajos())
      if (!impresos.count(f)) std::filesystem::remove(f);
    const int numero = m.Prever(llamada).numero;
    if (llamada.pago == PagoCobro::Habitacion && !trasElHotel)
      w.f->hotel->Exec("DELETE FROM DETALLERESERVA_GASTO WHERE TIPOGASTO = '" + std::string(kMascaraHotel) + "1/" +
                       std::to_string(numero) + "';");
    const std::filesystem::path fuera = w.f->hotel->path() + ".fuera";
    w.f->Reiniciar([&] {
      testing_support::CorteTrasConfirmar::Dejar(fichero, alConfirmar);
      if (hotelFuera) std::filesystem::rename(w.f->hotel->path(), fuera);
    });
    if (hotelFuera) std::filesystem::rename(fuera, w.f->hotel->path());
    ModeloCobros despues = m;
    apply(despues);
    w.Comprobar(despues);
  }
  void show(std::ostream& os) const override {
    Mostrar(os, llamada);
    os << ", killed after the " << (trasElHotel ? "hotel's" : "till's") << " commit"
       << (hotelFuera ? ", the hotel out of reach at the start" : "");
  }
};

// The service's timer: what is still noted as due is done.
struct CobrosReloj : PuertaCobros {
  void apply(ModeloCobros& m) const override { m.TerminarDelServicio(false); }
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    TerminarDebidos(w.f->Datos());
    ModeloCobros despues = m;
    apply(despues);
    w.Comprobar(despues);
  }
  void show(std::ostream& os) const override { os << "the timer"; }
};

// Seeded random sequences on a table of its own per case, each reply predicted by the model
// before the call. The suite runs a fixed seed and short sequences; RC_PARAMS runs longer ones.
TEST_F(CobrosGenerados, EveryCollectionAndItsRepeatIsAnsweredAsTheModelSays) {
  int vuelta = 0;
  testing_support::ComprobarGenerado(
      [&] {
        ++vuelta;
        // A fresh world: the printers there, nothing left due of the cases before (the receipts
        // their tablets never asked for again), the table parked anew.
        if (!std::filesystem::is_directory(spool()) && std::filesystem::exists(Aparte())) ConImpresora();
        for (const auto& debido : data->Recuerdo().CobrosPendientes()) data->Recuerdo().CobroTerminado(debido.first);
        ModeloCobros modelo;
        modelo.aparcado = 100 + vuelta;
        modelo.guid = "gc-" + std::to_string(vuelta);
        std::vector<Linea> lineas;
        for (const LineaCobro& l : kMesaCobros) {
          lineas.push_back({l.articulo, static_cast<double>(l.unidades), static_cast<double>(l.centimos) / 100});
          modelo.debe.push_back(l.unidades);
        }
        Aparcado(modelo.aparcado, "M01", lineas, true, modelo.guid);
        // The next numbers: one past the documents stored before the case.
        modelo.siguienteTicket = Contar("SELECT COALESCE(MAX(TICKET_), 0) FROM TICKET") + 1;
        modelo.siguienteFactura = Contar("SELECT COALESCE(MAX(FACTURA_), 0) FROM FACTURA") + 1;
        MundoCobros mundo{this};
        rc::state::check(modelo, mundo,
                         rc::state::gen::execOneOfWithArgs<CobrosParte, CobrosParte, CobrosParte, CobrosEntera,
                                                           CobrosRepetir, CobrosRepetir, CobrosConsolidar,
                                                           CobrosImpresora, CobrosReiniciar, CobrosCorte, CobrosReloj,
                                                           CobrosEntrarSinId, CobrosTomar, CobrosEnviar,
                                                           CobrosEnviar, CobrosSoloGratis, CobrosSoloGratis,
                                                           CobrosAparcarFuera, CobrosAparcarFuera>());
      },
      testing_support::ParametrosFijos(15, 25));
}

}  // namespace
