// Writing and reading the entries of a 50-line ticket document (plain lines, lines with extras,
// set menus with their dishes, combinations) on the demo restaurant, against RapidJSON's own parse
// and write of the same text. Prints documents per second of each and the ratios.
// Target: writing and reading each within 3 times RapidJSON's parse and write of the same text.
// Both of ours look up the working database (the writer once per article and menu of a document,
// the reader per line and per extra), which the bare parse and write never do; the last line
// shows the text writer alone (the documents' number format) against RapidJSON's.
//
//   json_ticket_bench [seconds per measure, default 2]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "catalogue/extra_articulo.h"
#include "catalogue/menu_tpv.h"
#include "demo_bench.h"
#include "foundation/conexion_bd.h"
#include "json/json_transform.h"
#include "platform/rest/json_text.h"
#include "platform/rest/session.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tills/caja.h"

namespace {

using bench_support::PorSegundo;

void Lineas(TListaLineas& lineas, db::Query& q) {
  const char* articulos[] = {"CANA", "COLA", "AGUA", "CAFE", "CROQUETAS", "CALAMARES", "JAMON", "RIOJA"};
  for (int i = 0; i < 50; ++i) {
    auto l = std::make_unique<TLineaVenta>();
    const std::string codigo = i % 10 == 9 ? "TINTOVER" : i % 10 == 4 ? "MENUDIA" : articulos[i % 8];
    l->Articulo->SetCodigo(codigo);
    l->Articulo->Select(q);
    l->CONCEPTO = l->Articulo->nombre;
    l->CANTIDAD = 1 + i % 3;
    l->PRECIO = 2.5 + i;
    l->HORA = TDateTime::Now();
    l->Vendedor.SetVendedor("0002");
    if (codigo == "MENUDIA") {
      l->Menu = std::make_unique<TMenuTPV>();
      l->EsMenu = true;
      const char* platos[][2] = {{"Primeros", "ENSALADA"}, {"Segundos", "POLLO"}, {"Postres", "FLAN"}};
      for (const auto& [curso, plato] : platos) l->Menu->AddGrupo(curso, 1, 1).AddArticulo(plato).Select(q);
    }
    if (i % 5 == 1) {
      auto& e = *l->Articulo->Extras.emplace_back(std::make_unique<TExtraArticulo>());
      e.SetGrupo("PUNTO");
      e.Comentario = std::make_unique<TComentario>();
      e.Comentario->SetTexto("Sin hielo");
    }
    lineas.push_back(std::move(l));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  double segundos = 2.0;
  bench_support::LineaOrdenes(
      "json_ticket_bench: writing and reading a ticket document of 50 lines, against RapidJSON alone.")
      .Numero("--seconds", segundos, "seconds of each measure")
      .Leer(argc, argv);
  bench_support::InstalacionDemo instalacion;
  instalacion.SetUp();
  instalacion.Trabajo().Exec(testing_support::SchemaFile("demo/working_articulos.sql"));
  instalacion.Trabajo().Exec(testing_support::SchemaFile("demo/working_compuestos.sql"));
  {
    rest::Session session("bench");
    rest::ScopedCurrentSession scope(&session);
    TMesavantSessionData sesion;
    if (!sesion.setMesavantBD(1, true)) {
      std::fprintf(stderr, "no working database\n");
      return 1;
    }
    TJSONTransform t(sesion);
    TListaLineas lineas;
    Lineas(lineas, sesion.Query());
    TCaja caja;
    caja.CAJA_ = 1;
    caja.Serie.SetSerie(1);

    auto escribir = [&] {
      rapidjson::Document d(rapidjson::kArrayType);
      t.FromLineas(lineas, 1, caja, d, d.GetAllocator());
      return rest::ToJsonText(d);
    };
    const std::string texto = escribir();
    rapidjson::Document documento;
    documento.Parse(texto.c_str());
    std::printf("ticket document: 50 lines, %u entries, %zu bytes\n", documento.Size(), texto.size());

    const double nuestraEscritura = PorSegundo(segundos, [&] { escribir(); });
    const double nuestraLectura = PorSegundo(segundos, [&] {
      rapidjson::Document d;
      d.Parse(texto.c_str());
      TListaLineas leidas;
      t.ToLineas(d, leidas, nullptr);
    });
    const double suEscritura = PorSegundo(segundos, [&] {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      documento.Accept(writer);
    });
    const double suLectura = PorSegundo(segundos, [&] {
      rapidjson::Document d;
      d.Parse(texto.c_str());
    });
    std::printf("write: %10.0f documents/s   RapidJSON write %10.0f/s   ratio %.1fx (target 3x)\n", nuestraEscritura,
                suEscritura, suEscritura / nuestraEscritura);
    const double nuestroTexto = PorSegundo(segundos, [&] { rest::ToJsonText(documento); });
    std::printf("text:  %10.0f documents/s   RapidJSON write %10.0f/s   ratio %.1fx (target 3x)\n", nuestroTexto,
                suEscritura, suEscritura / nuestroTexto);
    std::printf("read:  %10.0f documents/s   RapidJSON parse %10.0f/s   ratio %.1fx (target 3x)\n", nuestraLectura,
                suLectura, suLectura / nuestraLectura);
  }
  instalacion.TearDown();
  return bench_support::Salida();
}
