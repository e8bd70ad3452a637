// Reading an article's breakdowns as its properties' values multiply: Generar over articles of
// 100, 1,000 and 10,000 combinations (the ceiling) with a few stored breakdowns, a sales tariff
// whose lines all name the 1,000-combination article, and the article of 4 properties of 30
// values (810,000 combinations), which is refused. Prints, for each, the median time of a read,
// the breakdowns the set holds and the heap it keeps.
// Target: no read holds more breakdowns than the article's stored ones plus the ceiling; the
// ceiling article reads within 1 s; the 810,000-combination article is refused within 50 ms,
// holding nothing but its stored breakdowns.
//
//   desgloses_bench [--runs R (5)] [--lines L (20)]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/articulo_propio.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/tarifa_venta.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "rondas.h"
#include "support/test_database.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_support::Mediana;

size_t HeapEnUso() { return mallinfo2().uordblks; }

// An article `codigo` whose properties <prefijo>_<j> have `valores[j]` values each, with its
// first three combinations stored as breakdowns 1, 2 and 3.
std::string Articulo(const std::string& codigo, const std::string& prefijo, const std::vector<int>& valores) {
  std::string sql = "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, FACTOR, FACTORCOMPRA) VALUES ('" + codigo + "', '" +
                    codigo + "', 1, 1);\n";
  for (size_t j = 0; j < valores.size(); ++j) {
    const std::string p = prefijo + "_" + std::to_string(j);
    sql += "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('" + p + "', '" + p + "');\n";
    sql += "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('" + codigo + "', '" + p + "');\n";
    sql += "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " + std::to_string(valores[j]) +
           ") DO BEGIN INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('" + p +
           "', 'V' || :i, 'Valor ' || :i, :i); i = i + 1; END END^\nSET TERM ; ^\n";
  }
  for (int d = 1; d <= 3; ++d) {
    sql += "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, FACTOR) VALUES (" + std::to_string(d) + ", '" + codigo +
           "', 1);\n";
    for (size_t j = 0; j < valores.size(); ++j) {
      const std::string p = prefijo + "_" + std::to_string(j);
      const int v = j + 1 == valores.size() ? d : 1;  // the last property changes fastest
      sql += "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('" + p + "', 'V" +
             std::to_string(v) + "', " + std::to_string(d) + ", '" + codigo + "');\n";
    }
  }
  return sql;
}

struct Medida {
  double ms = 0;
  long desgloses = 0;
  size_t bytes = 0;
  bool rechazado = false;
};

// Reads the article `runs` times through its own select (which drops a refused completion and
// keeps the stored breakdowns) and once through Generar itself, to see a refusal.
Medida LeerArticulo(db::Database& d, const std::string& codigo, int runs) {
  db::Transaction tr(d);
  db::Query q(tr);
  std::vector<double> tiempos;
  Medida m;
  for (int r = 0; r <= runs; ++r) {
    const size_t antes = HeapEnUso();
    auto t0 = Clock::now();
    TArticuloPropio a;
    a->SetCodigo(codigo);
    a->Select(q);
    auto t1 = Clock::now();
    if (r > 0) tiempos.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    m.desgloses = a->Desgloses->Count();
    m.bytes = HeapEnUso() - antes;
  }
  m.ms = Mediana(tiempos);
  TArticuloPropio a;
  a->SetCodigo(codigo);
  a->Select(q);
  try {
    a->Desgloses->Generar(q, false);
  } catch (const EDemasiadasCombinaciones&) {
    m.rechazado = true;
  }
  return m;
}

Medida LeerTarifa(db::Database& d, int runs) {
  db::Transaction tr(d);
  db::Query q(tr);
  std::vector<double> tiempos;
  Medida m;
  for (int r = 0; r <= runs; ++r) {
    const size_t antes = HeapEnUso();
    auto t0 = Clock::now();
    TTarifaVenta t;
    t.SetCodigo(1);
    t.Select(q);
    auto t1 = Clock::now();
    if (r > 0) tiempos.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    m.desgloses = 0;
    for (const auto& l : t.Lineas) m.desgloses += l->Articulo->Desgloses->Count();
    m.bytes = HeapEnUso() - antes;
  }
  m.ms = Mediana(tiempos);
  return m;
}

void Imprimir(const char* que, long combinaciones, const Medida& m) {
  std::printf("%-44s %9ld combinations  %8.1f ms  %7ld breakdowns held  %8.1f MiB%s\n", que, combinaciones, m.ms,
              m.desgloses, m.bytes / (1024.0 * 1024.0), m.rechazado ? "  (completion refused)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::printf(
          "Reading an article's breakdowns as its properties' values multiply (see the head of "
          "bench/desgloses_bench.cpp).\n\n"
          "Usage: desgloses_bench [--runs R (5)] [--lines L (20)] [--help]\n");
      return 0;
    }
  int runs = 5;
  int lineas = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--lines")) lineas = std::max(1, std::atoi(argv[i + 1]));
  }

  testing_support::TestDatabase tdb;
  tdb.Exec(Articulo("C100", "A", {10, 10}));
  tdb.Exec(Articulo("C1000", "B", {10, 10, 10}));
  tdb.Exec(Articulo("C10000", "C", {100, 100}));
  tdb.Exec(Articulo("C810000", "D", {30, 30, 30, 30}));
  std::string tarifa = "INSERT INTO TARIFAVENTA (TARIFA_, DESCTARIFA) VALUES (1, 'Socios');\n";
  for (int l = 0; l < lineas; ++l)
    tarifa += "INSERT INTO TARIFASVENTA (TARIFA_, NUMLIN_, ARTICULO_, PTV, DESGLOSE_, PERIODOACTIVO) VALUES (1, " +
              std::to_string(l) + ", 'C1000', 10, " + std::to_string(l % 3 + 1) + ", 'N');\n";
  tdb.Exec(tarifa);

  const long techo = TConjuntoDesgloses::kMaxCombinaciones;
  Imprimir("article of 2 properties x 10 values", 100, LeerArticulo(tdb.database(), "C100", runs));
  Imprimir("article of 3 properties x 10 values", 1000, LeerArticulo(tdb.database(), "C1000", runs));
  const Medida alTecho = LeerArticulo(tdb.database(), "C10000", runs);
  Imprimir("article of 2 properties x 100 values (ceiling)", 10000, alTecho);
  const Medida excesivo = LeerArticulo(tdb.database(), "C810000", runs);
  Imprimir("article of 4 properties x 30 values", 810000, excesivo);
  const Medida deTarifa = LeerTarifa(tdb.database(), runs);
  std::printf("%-44s %9ld combinations  %8.1f ms  %7ld breakdowns held  %8.1f MiB\n",
              ("tariff of " + std::to_string(lineas) + " lines of the 1,000 article").c_str(), 1000L * lineas,
              deTarifa.ms, deTarifa.desgloses, deTarifa.bytes / (1024.0 * 1024.0));

  const bool ok = alTecho.desgloses <= techo + 3 && alTecho.ms <= 1000 && excesivo.rechazado &&
                  excesivo.desgloses <= 3 && excesivo.ms <= 50;
  std::printf("target (ceiling %ld; ceiling read within 1 s; refusal within 50 ms holding only the stored): %s\n",
              techo, ok ? "met" : "not met");
  return ok ? 0 : 1;
}
