// Adding one article line to a table's ticket of 30 lines through the ticket engine, against the
// same reads and writes done directly on the same connection (the article with its properties,
// its price in the tariff, the seller's commission, the ticket's amounts), the two in turns over
// several rounds. Prints the median lines per second of each and the median of the rounds' ratios.
// Target: the engine within 1.5 times the direct reads and writes.
//
//   motor_lineas_bench [--seconds S (3)] [--rounds R (7)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "demo_bench.h"
#include "engine/cartova_methods.h"
#include "foundation/conexion_bd.h"
#include "platform/rest/session.h"
#include "rondas.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

using bench_support::PorSegundo;

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  double segundos = 3.0;
  int rondas = 7;
  bench_support::LineaOrdenes(
      "motor_lineas_bench: adding a line to a ticket of 30 lines through the ticket engine, against the\n"
      "same reads and writes done directly.")
      .Numero("--seconds", segundos, "seconds each side is measured, over all the rounds")
      .Entero("--rounds", rondas, "rounds of the direct calls and the engine in turns (the median ratio counts)")
      .Leer(argc, argv);
  bench_support::InstalacionDemo instalacion;
  instalacion.SetUp();
  for (const char* f : {"demo/working_articulos.sql", "demo/working_salones.sql", "demo/working_clientes.sql",
                        "demo/working_compuestos.sql"})
    instalacion.Trabajo().Exec(testing_support::SchemaFile(f));
  const char* sinMedida = "no round was made";
  std::string figuras;
  bool cumplido = false;
  {
    rest::Session session("bench");
    rest::ScopedCurrentSession scope(&session);
    {
      TMesavantSessionData login;
      auto entrada = login.setMesavantBD(1, true);
      if (!entrada) {
        std::fprintf(stderr, "no working database\n");
        return 1;
      }
      login.setSessionBD(*entrada);
    }
    for (const auto& [clave, valor] :
         {std::pair{"IVA_INCLUIDO", "S"}, {"REC_INCLUIDO", "N"}, {"USAR_OFERTAS", "N"}, {"MAX_CANTIDAD", "99"},
          {"STOCK_PROP_DIN", "0"}, {"FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI", "N"}, {"PEDIR_TARIFA", "N"},
          {"GENERAR_NUM_COMANDA", "N"}, {"TARIFAS_ESPECIALES", "N"}, {"TARIFA_CLIENTE", "N"}})
      session.Put(clave, valor);

    TMesavantSessionData sesion;
    sesion.Usuario.SetLogin("ana");
    sesion.Usuario.SetPass("ana1");
    sesion.Usuario.Login(sesion.Query(), false, "");

    TTicket ticket;
    ticket.Caja().CAJA_ = 1;
    ticket.Caja().Serie.SERIE_ = 1;
    ticket.Caja().Almacen.ALMACEN_ = "001";
    ticket.Localizador.SetLocalizador("M01");
    ticket.Localizador.SetTarifa("1");
    ticket.Vendedor.SetVendedor("0001");
    ticket.Vendedor.Select(sesion.Query());

    const char* articulos[] = {"CANA", "COLA", "AGUA", "CAFE", "CROQUETAS", "CALAMARES", "JAMON", "RIOJA", "FLAN"};
    std::string error;
    bool pedirPrecio = false;
    for (int i = 0; i < 30; ++i) {
      TCartovaMethods motor(sesion);
      motor.AddLineaTicket(ticket, articulos[i % 9], std::to_string(1 + i % 3), nullptr, error, pedirPrecio, "B1");
      if (!error.empty()) {
        std::fprintf(stderr, "line %d: %s\n", i, error.c_str());
        return 1;
      }
    }
    std::printf("ticket of %d lines, adding \"PATATAS\" x2 and taking it out again\n", ticket.GetNumLineas());

    TListaLineas& lineas = ticket.GetListaLineas();
    // What the engine reads and writes for that line, done by hand with the same objects.
    auto directo = [&] {
      auto l = std::make_unique<TLineaVenta>();
      l->Documento = &ticket;
      l->HORA = TDateTime::Now();
      l->CANTIDAD = 2;
      l->Vendedor.Assign(ticket.Vendedor);
      TArticulo& a = *l->Articulo;
      a.SetCodigo("PATATAS");
      a.Select(sesion.Query());
      l->CONCEPTO = a.nombre;
      l->PRECIO = a.GetPrecioTarifa(sesion.SQL(), "1", nullptr, false, 0);
      l->CODTARIFA = "1";
      l->PORCOMISION = l->GetPorComisionVendedor(sesion.Query());
      lineas.push_back(std::move(l));
      ticket.CalcImportesLineas(true, false, false, sesion.QueryTPV());
      lineas.pop_back();
    };
    auto motor = [&] {
      TCartovaMethods m(sesion);
      m.AddLineaTicket(ticket, "PATATAS", "2", nullptr, error, pedirPrecio, "B1");
      lineas.pop_back();
    };
    // Costs are seconds per line; each side is measured for `segundos` in all.
    const double porRonda = segundos / std::max(1, rondas);
    bench_support::Rondas medida;
    medida.Medir(rondas, [&] { return 1 / PorSegundo(porRonda, directo); },
                 [&] { return error.empty() ? 1 / PorSegundo(porRonda, motor) : -1; });
    // An engine that refuses the line measured nothing (its round says so).
    if (!error.empty()) std::fprintf(stderr, "engine: %s\n", error.c_str());
    sinMedida = medida.SinMedida();
    if (!sinMedida) {
      const double ratio = medida.Ratio();
      medida.Imprimir("engine / direct");
      std::printf("engine: %10.0f lines/s   direct %10.0f lines/s   ratio %.2fx (target 1.5x)\n", 1 / medida.Camino(),
                  1 / medida.Suelo(), ratio);
      figuras = bench_support::Texto("%.2fx", ratio);
      cumplido = ratio <= 1.5;
    }
  }
  instalacion.TearDown();
  return bench_support::Veredicto("target: the engine within 1.5x of the direct calls", figuras, sinMedida, cumplido);
}
