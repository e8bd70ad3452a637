// Over a real socket, generated sequences of one tablet collecting a table: parts of one unit (a
// free water among them, paid nothing), the whole table, each in cash or by card, every call asked
// again after its reply was lost, and the service stopped and started between calls. A small model
// of what the table owes and what was collected predicts every reply, accepted or refused, before
// the call is made; each case collects a table of its own.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidcheck/state.h>

#include "api/mesa_prueba.h"
#include "support/generado.h"
#include "tickets/ticket.h"

using testing_support::MesaPrueba;

namespace {

class CobrosGenerados : public MesaPrueba {
 public:
  using MesaPrueba::Linea;
  using MesaPrueba::Aparcado;
  using MesaPrueba::Contar;
  using MesaPrueba::Documento;
  using MesaPrueba::Llamar;
  using MesaPrueba::Reiniciar;
};

// The table every case parks: three beers, two portions of chips, and a water given free.
struct LineaCobro {
  const char* articulo;
  int unidades;
  double precio;
};
constexpr LineaCobro kMesaCobros[] = {{"CANA", 3, 2.2}, {"PATATAS", 2, 5.5}, {"AGUA", 1, 0}};
constexpr int kLineasCobros = 3;

// What the model knows: the units each line still owes, whether the table left, the collections
// stored (each by the call that stored it), the last part while nothing was written on the table
// since, the next ticket number, and the last call with its reply.
struct ModeloCobros {
  std::vector<int> debe;
  bool fuera = false;
  struct Cobrado {
    std::string llamada;
    int numero;
  };
  std::vector<Cobrado> cobrados;
  std::optional<Cobrado> ultimaParte;
  int siguiente = 0;
  std::optional<std::string> ultimaLlamada;
  std::string ultimaRespuesta;

  // The reply to `llamada`, a part when `parte`, as the rules say: the device's last part asked
  // again is that part; a collection the table owes is the next ticket; one it does not owe is an
  // earlier collection of the same lines and payment asked again, the latest of them, or refused.
  std::string Respuesta(const std::string& llamada, bool parte, bool debida) const {
    if (!fuera && parte && ultimaParte && ultimaParte->llamada == llamada) return Numero(ultimaParte->numero);
    if (!fuera && debida) return Numero(siguiente);
    for (auto c = cobrados.rbegin(); c != cobrados.rend(); ++c)
      if (c->llamada == llamada) return Numero(c->numero);
    return std::string(" |") + TTicket::kMesaCambiada;
  }
  static std::string Numero(int n) { return "1/" + std::to_string(n) + "|"; }
};

// The service under the test and the case's table.
struct MundoCobros {
  CobrosGenerados* f;
  int aparcado;
  std::string guid;

  std::string Cobrar(const std::string& llamada) {
    const auto r = f->Llamar("CobrarTicketJSON", llamada);
    if (!r.json.IsObject()) return r.body;
    return std::string(r.result()[0]["O"].GetString()) + "|" + r.error(1);
  }
  // The call collecting `unidades` of each line, paid in cash or by card.
  std::string Llamada(const std::vector<int>& unidades, bool tarjeta, bool parte) const {
    std::vector<CobrosGenerados::Linea> lineas;
    double total = 0;
    for (int i = 0; i < kLineasCobros; ++i) {
      lineas.push_back({kMesaCobros[i].articulo, static_cast<double>(unidades[i]), kMesaCobros[i].precio});
      total += unidades[i] * kMesaCobros[i].precio;
    }
    const std::string pago = std::string(tarjeta ? R"("H":)" : R"("F":)") + FormatNumber(total);
    const std::string cabecera = R"("v":"S","w":)" + std::to_string(aparcado) + R"(,"x":1,"y":1,"ID":")" + guid +
                                 R"(",)" + pago;
    return CobrosGenerados::Documento("M01", lineas, cabecera) + ",0," + (parte ? "1" : "0") + R"(,0,"M01","")";
  }
};

using PuertaCobros = rc::state::Command<ModeloCobros, MundoCobros>;

// The call made, checked against the model's reply, and the model moved on by it.
void Cobrar(const ModeloCobros& m, MundoCobros& w, const std::string& llamada, bool parte, bool debida) {
  RC_ASSERT(w.Cobrar(llamada) == m.Respuesta(llamada, parte, debida));
}
void Cobrado(ModeloCobros& m, const std::string& llamada, bool parte, bool debida, const std::vector<int>& unidades) {
  const std::string r = m.Respuesta(llamada, parte, debida);
  m.ultimaLlamada = llamada;
  m.ultimaRespuesta = r;
  if (r != ModeloCobros::Numero(m.siguiente)) return;
  const ModeloCobros::Cobrado c{llamada, m.siguiente++};
  m.cobrados.push_back(c);
  bool queda = false;
  for (int i = 0; i < kLineasCobros; ++i) queda |= (m.debe[i] -= unidades[i]) > 0;
  m.fuera = !queda;
  m.ultimaParte.reset();
  if (parte && queda) m.ultimaParte = c;
}

// One unit of line `linea` as a part.
struct CobrosParte : PuertaCobros {
  int linea = *rc::gen::inRange(0, kLineasCobros);
  bool tarjeta = *rc::gen::arbitrary<bool>();
  std::vector<int> Unidades() const {
    std::vector<int> u(kLineasCobros, 0);
    u[linea] = 1;
    return u;
  }
  void checkPreconditions(const ModeloCobros& m) const override { RC_PRE(!m.fuera); }
  void apply(ModeloCobros& m) const override {
    const bool debida = m.debe[linea] >= 1;
    Cobrado(m, Llamada(m), true, debida, Unidades());
  }
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    Cobrar(m, w, Llamada(m), true, m.debe[linea] >= 1);
  }
  std::string Llamada(const ModeloCobros&) const { return mundo->Llamada(Unidades(), tarjeta, true); }
  void show(std::ostream& os) const override { os << "part of line " << linea << (tarjeta ? " by card" : " in cash"); }
  static inline MundoCobros* mundo = nullptr;
};

// What the table owes, as a whole collection.
struct CobrosEntera : PuertaCobros {
  bool tarjeta = *rc::gen::arbitrary<bool>();
  void checkPreconditions(const ModeloCobros& m) const override { RC_PRE(!m.fuera); }
  void apply(ModeloCobros& m) const override {
    const std::vector<int> u = m.debe;
    Cobrado(m, CobrosParte::mundo->Llamada(u, tarjeta, false), false, true, u);
  }
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    Cobrar(m, w, w.Llamada(m.debe, tarjeta, false), false, true);
  }
  void show(std::ostream& os) const override { os << "whole table" << (tarjeta ? " by card" : " in cash"); }
};

// The last call asked again, its reply lost: answered as the first was.
struct CobrosRepetir : PuertaCobros {
  void checkPreconditions(const ModeloCobros& m) const override { RC_PRE(m.ultimaLlamada.has_value()); }
  void apply(ModeloCobros&) const override {}
  void run(const ModeloCobros& m, MundoCobros& w) const override {
    RC_ASSERT(w.Cobrar(*m.ultimaLlamada) == m.ultimaRespuesta);
  }
  void show(std::ostream& os) const override { os << "repeat"; }
};

struct CobrosReiniciar : PuertaCobros {
  void apply(ModeloCobros&) const override {}
  void run(const ModeloCobros&, MundoCobros& w) const override { w.f->Reiniciar(); }
  void show(std::ostream& os) const override { os << "restart"; }
};

// Seeded random sequences of parts, whole collections, repeats and restarts on a table of its own
// per case, each reply predicted by the model before the call. The suite runs a fixed seed and
// short sequences; RC_PARAMS runs longer ones.
TEST_F(CobrosGenerados, EveryCollectionAndItsRepeatIsAnsweredAsTheModelSays) {
  int vuelta = 0;
  testing_support::ComprobarGenerado(
      [&] {
        ++vuelta;
        MundoCobros mundo{this, 100 + vuelta, "gc-" + std::to_string(vuelta)};
        std::vector<Linea> lineas;
        for (const LineaCobro& l : kMesaCobros) lineas.push_back({l.articulo, static_cast<double>(l.unidades), l.precio});
        Aparcado(mundo.aparcado, "M01", lineas, true, mundo.guid);
        CobrosParte::mundo = &mundo;
        ModeloCobros modelo;
        for (const LineaCobro& l : kMesaCobros) modelo.debe.push_back(l.unidades);
        // The next ticket number: one past the tickets stored before the case.
        modelo.siguiente = Contar("SELECT COALESCE(MAX(TICKET_), 0) FROM TICKET") + 1;
        rc::state::check(modelo, mundo,
                         rc::state::gen::execOneOfWithArgs<CobrosParte, CobrosParte, CobrosParte, CobrosEntera,
                                                           CobrosRepetir, CobrosRepetir, CobrosReiniciar>());
      },
      testing_support::ParametrosFijos(15, 25, 4711));
}

}  // namespace
