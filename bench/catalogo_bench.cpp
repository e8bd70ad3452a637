// The catalogue download of one large button group: GetArticulosJSON of 5,000 articles with
// their allergens, through the service's request handling (no socket), against the bare reads
// of the same rows with the same document written directly with RapidJSON, the two in turns over
// several rounds. Prints the median time of each and the median of the rounds' ratios; fails when
// the two texts differ.
// Target: the method within 1.3 times the bare reads and writing, on a loaded machine too.
//
//   catalogo_bench [--articles N (5000)] [--runs R (9)]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "api/mesavant_server_methods.h"
#include "instalacion_bench.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/rest/method_table.h"
#include "platform/rest/router.h"
#include "platform/variant.h"
#include "rondas.h"

namespace {

using Clock = std::chrono::steady_clock;

// The same rows the method lists, read as plainly as they can be: one query for the articles
// valid today with their VAT rates, unit and placement (the empty profile's, which a read
// without profile takes where it has a row), one for their allergens of the allergen table.
constexpr const char* kArticulos =
    "SELECT A.ARTICULO_, A.MAGNITUD_, A.SUBFAMILIA_, A.FAMILIA_, M.DESCRIPCION, A.NOMBRE, "
    "COALESCE(AP.GRUPO_, A.GRUPO_), COALESCE(AP.POSICION, A.POSICION), A.POSICIONGAMV, A.COLORBOTON, A.FONTNAME, "
    "A.FONTSIZE, A.IVA_, I.IVA, I.REC, A.TARIFA1, A.TARIFA1S, A.TARIFA2, A.TARIFA2S, A.TARIFA3, A.TARIFA3S, "
    "A.IVACOMPRA_, IC.IVA AS IVA1, IC.REC AS REC1, A.PRECIOCOSTE, A.PORTASA, A.IMPTASA, A.ORDART, A.IMAGEN, "
    "A.EXTRASAUTO, A.MARCA_ "
    "FROM ARTICULO A JOIN ARTALMACEN AAL ON AAL.ARTICULO_=A.ARTICULO_ AND AAL.ALMACEN_='001' "
    "LEFT JOIN IVA I ON I.IVA_=A.IVA_ LEFT JOIN IVA IC ON IC.IVA_=A.IVACOMPRA_ "
    "LEFT JOIN MAGNITUD M ON M.MAGNITUD_=A.MAGNITUD_ "
    "LEFT JOIN ART_PERFIL AP ON AP.ARTICULO_=A.ARTICULO_ AND AP.PERFIL_='' "
    "WHERE AAL.STOCK IS NOT NULL AND UPPER(A.GRUPO_)='MUCHOS' "
    "AND (A.FECHAALTA IS NULL OR CAST(A.FECHAALTA AS DATE) <= CURRENT_DATE) "
    "AND (A.FECHABAJA IS NULL OR A.FECHABAJA = '1899-12-30' OR A.FECHABAJA > CURRENT_DATE) "
    "ORDER BY A.GRUPO_, A.ARTICULO_";
constexpr const char* kAlergenos =
    "SELECT AA.ARTICULO_, AL.CODALER_ FROM ARTALER AA JOIN ALERGENO AL ON AL.CODALER_=AA.CODALER_ "
    "JOIN ARTICULO A ON A.ARTICULO_=AA.ARTICULO_ "
    "WHERE UPPER(A.GRUPO_)='MUCHOS' ORDER BY AA.ARTICULO_, AL.CODALER_";

// A number as the service writes it, through RawValue: general format, no ".0".
template <class W>
void Numero(W& w, double v) {
  const std::string t = FormatNumber(v);
  w.RawValue(t.c_str(), t.size(), rapidjson::kNumberType);
}

// The document of every listed article as the method writes it: a NULL colour is the article
// load's 6266376 and every colour goes from blue-green-red to red-green-blue; an article without
// a font name has the load's font size 7.
std::string Directo(db::Database& d) {
  db::Transaction tr(d);
  db::Query al(tr);
  al.SetSql(kAlergenos);
  al.Open();
  db::Query q(tr);
  q.SetSql(kArticulos);
  q.Open();
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartArray();
  al.First();
  for (q.First(); !q.Eof(); q.Next()) {
    auto texto = [&](const char* k, int col) {
      w.Key(k);
      const std::string s = q.Fields(col).AsString();
      w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    };
    auto entero = [&](const char* k, int col) {
      w.Key(k);
      w.Int(q.Fields(col).AsInteger());
    };
    auto numero = [&](const char* k, int col) {
      w.Key(k);
      Numero(w, q.Fields(col).AsDouble());
    };
    w.StartObject();
    texto("articulo_", 0);
    texto("magnitud_", 1);
    texto("subfamilia_", 2);
    texto("familia_", 3);
    texto("magnitud", 4);
    w.Key("subfamilia");
    w.String("");
    w.Key("familia");
    w.String("");
    texto("nombre", 5);
    texto("grupo_", 6);
    entero("posicion", 7);
    entero("posiciongamv", 8);
    w.Key("colorboton");
    const uint32_t bgr = q.Fields(9).IsNull() ? 6266376u : static_cast<uint32_t>(q.Fields(9).AsInteger());
    w.Int(static_cast<int>(((bgr >> 16) & 0xFF) | (bgr & 0xFF00) | ((bgr & 0xFF) << 16)));
    w.Key("fontsize");
    w.Int(q.Fields(10).AsString().empty() ? 7 : q.Fields(11).AsInteger());
    entero("iva_", 12);
    numero("iva", 13);
    numero("rec", 14);
    numero("tarifa1", 15);
    numero("tarifa1s", 16);
    numero("tarifa2", 17);
    numero("tarifa2s", 18);
    numero("tarifa3", 19);
    numero("tarifa3s", 20);
    entero("ivacompra_", 21);
    numero("ivacompra", 22);
    numero("reccompra", 23);
    numero("preciocoste", 24);
    w.Key("desc_tasa");
    w.String("");
    numero("portasa", 25);
    numero("imptasa", 26);
    w.Key("tasa_inc");
    w.String("S");
    entero("orden_comanda", 27);
    texto("imagen", 28);
    w.Key("extras_auto");
    w.String(q.Fields(29).AsInteger() != 0 ? "S" : "N");
    texto("marca_", 30);
    w.Key("marca");
    w.String("");
    w.Key("alergenos");
    w.StartArray();
    const std::string codigo = q.Fields(0).AsString();
    for (; !al.Eof() && al.Fields(0).AsString() == codigo; al.Next()) {
      const std::string a = al.Fields(1).AsString();
      w.String(a.c_str(), static_cast<rapidjson::SizeType>(a.size()));
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  int articulos = 5000;
  int runs = 9;
  bench_support::LineaOrdenes(
      "catalogo_bench: a device's read of one button group of many articles with their allergens\n"
      "(GetArticulosJSON), against bare reads written straight to JSON.")
      .Entero("--articles", articulos, "articles in the group")
      .Entero("--runs", runs, "measured rounds of the bare reads and the method in turns (the median ratio counts)")
      .Leer(argc, argv);
  runs = std::max(1, runs);

  bench_support::InstalacionBench instalacion;
  instalacion.working->Exec(R"(
    INSERT INTO IVA VALUES (2, 10, 1.4);
    INSERT INTO MAGNITUD (MAGNITUD_, DESCRIPCION) VALUES ('UD', 'Unidades');
    INSERT INTO ALERGENO VALUES ('GLU', 'Gluten', '');
    INSERT INTO ALERGENO VALUES ('LAC', 'Lácteos', '');
  )");
  instalacion.working->Exec(R"(
    SET TERM ^ ;
    EXECUTE BLOCK AS
      DECLARE i INTEGER = 0;
      DECLARE c VARCHAR(14);
    BEGIN
      WHILE (i < )" + std::to_string(articulos) + R"() DO BEGIN
        c = 'M' || LPAD(:i, 6, '0');
        INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, IVA_, IVACOMPRA_, MAGNITUD_, POSICION, TARIFA1, TARIFA1S,
                              COLORBOTON, FONTNAME, FONTSIZE, IMAGEN)
          VALUES (:c, 'Artículo ' || :i, 'MUCHOS', 2, 2, 'UD', :i, :i / 100.0, :i / 90.0, 6671237, 'Tahoma', 9, '');
        INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES (:c, '001', 10);
        INSERT INTO ARTALER VALUES (:c, 'GLU');
        IF (MOD(i, 3) = 0) THEN INSERT INTO ARTALER VALUES (:c, 'LAC');
        i = i + 1;
      END
    END^
    SET TERM ; ^
  )");
  instalacion.Arrancar();
  rest::MethodTable methods("TMesavantServerMethods");
  TMesavantServerMethods::Register(methods);
  rest::Router router(methods, instalacion.sessions);

  const std::string login = R"({"FIELD_BD":1,"FIELD_LOGIN":"ana","FIELD_PASS":"ana1","id":"bench"})";
  auto llamar = [&](const char* metodo, const std::string& cuerpo, const std::string& pragma) {
    const std::string target = std::string("/datasnap/rest/TMesavantServerMethods/") + metodo;
    return router.Handle({"POST", target, cuerpo, pragma, "127.0.0.1"});
  };
  const rest::Reply entrada = llamar("LoginJSON", "[" + login + ",\"\"]", "");
  const std::string sesion = entrada.pragma.substr(0, entrada.pragma.find(','));
  const std::string cuerpo = "[" + login + ",\"_MUCHOS\",\"_001\",\"\"]";

  auto db = instalacion.working->AttachAgain();
  using Ms = std::chrono::duration<double, std::milli>;
  std::string textoDirecto;
  rest::Reply reply;
  // The bare reads first, then the method, whose reply must hold the same list (the method's
  // reply is it with the empty error after it); a cost of -1 tells a failure.
  auto directo = [&] {
    const auto t0 = Clock::now();
    textoDirecto = Directo(*db);
    return Ms(Clock::now() - t0).count();
  };
  auto metodo = [&] {
    const auto t0 = Clock::now();
    reply = llamar("GetArticulosJSON", cuerpo, sesion);
    const double ms = Ms(Clock::now() - t0).count();
    if (reply.status != 200 || reply.body.find(R"(,""]})") == std::string::npos) {
      std::fprintf(stderr, "GetArticulosJSON failed: %.200s\n", reply.body.c_str());
      return -1.0;
    }
    if (reply.body != R"({"result":[)" + textoDirecto + R"(,""]})") {
      std::fprintf(stderr, "GetArticulosJSON and the bare reads wrote different lists\n");
      return -1.0;
    }
    return ms;
  };
  const char* const objetivo = "target: GetArticulosJSON <= 1.3x of the bare reads written straight to JSON";
  // A first round, unrecorded, warms the caches.
  if (bench_support::Rondas calentar; !calentar.Ronda(directo, metodo)) return calentar.Veredicto(objetivo, "", false);
  bench_support::Rondas rondas;
  if (!rondas.Medir(runs, directo, metodo) || rondas.SinMedida()) return rondas.Veredicto(objetivo, "", false);
  runs = rondas.Hechas();
  const double m = rondas.Camino(), d = rondas.Suelo(), ratio = rondas.Ratio();
  std::printf("catalogue read of %d articles with allergens, median of %d runs\n", articulos, runs);
  std::printf("  GetArticulosJSON          %9.1f ms  (%zu bytes)\n", m, reply.body.size());
  std::printf("  bare reads + RapidJSON    %9.1f ms  (%zu bytes)\n", d, textoDirecto.size());
  rondas.Imprimir("  GetArticulosJSON / bare reads");
  std::printf("  ratio                     %9.2f\n", ratio);
  return rondas.Veredicto(objetivo, bench_support::Texto("%.2fx", ratio), ratio <= 1.3);
}
