// Writing and reading the entries of a 50-line ticket document (plain lines, lines with extras,
// set menus with their dishes, combinations) on the demo restaurant, against a floor made of
// RapidJSON's own write or parse of the same text plus the look-ups the document needs, done bare
// on the client library once each: one read of each distinct article, set menu (with its dishes)
// and extra group the document names. Each floor and its path are measured in turns over several
// rounds. Prints the median documents per second of each and the medians of the rounds' ratios.
// Target: writing and reading each within 2 times that floor. The text writer alone (the
// documents' number format) is shown against RapidJSON's write.
//
//   json_ticket_bench [--seconds S (2)] [--rounds R (7)]
#include <firebird/Interface.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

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
#include "rondas.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tills/caja.h"

namespace {

using bench_support::PorSegundo;

// Appends 50 lines to `lineas` without clearing it first. Articles, quantities and prices depend
// on `i` alone, so two runs build the same mix; HORA is the exception, taken from the clock. The
// articles and dishes are read through `q`, so the demo data must be loaded before the call.
void Lineas(TListaLineas& lineas, db::Query& q) {
  const char* articulos[] = {"CANA", "COLA", "AGUA", "CAFE", "CROQUETAS", "CALAMARES", "JAMON", "RIOJA"};
  for (int i = 0; i < 50; ++i) {
    auto l = std::make_unique<TLineaVenta>();
    // One line in ten is TINTOVER and one is MENUDIA, which makes five of each in 50; the other 40
    // cycle through the eight plain articles. For i = 12 the code is articulos[12 % 8], CROQUETAS.
    const std::string codigo = i % 10 == 9 ? "TINTOVER" : i % 10 == 4 ? "MENUDIA" : articulos[i % 8];
    l->Articulo->SetCodigo(codigo);
    l->Articulo->Select(q);
    l->CONCEPTO = l->Articulo->nombre;
    l->CANTIDAD = 1 + i % 3;
    l->PRECIO = 2.5 + i;
    l->HORA = TDateTime::Now();
    l->Vendedor.SetVendedor("0002");
    if (codigo == "MENUDIA") {
      // A menu line carries both the menu object and the EsMenu flag, and gets three courses of
      // one dish, each dish selected from the database like the line's own article.
      l->Menu = std::make_unique<TMenuTPV>();
      l->EsMenu = true;
      const char* platos[][2] = {{"Primeros", "ENSALADA"}, {"Segundos", "POLLO"}, {"Postres", "FLAN"}};
      for (const auto& [curso, plato] : platos) l->Menu->AddGrupo(curso, 1, 1).AddArticulo(plato).Select(q);
    }
    // True for i = 1, 6, 11 and so on up to 46: ten lines, none of them a menu (i % 10 == 4) or a
    // TINTOVER (i % 10 == 9), so extras fall on plain articles.
    if (i % 5 == 1) {
      auto& e = *l->Articulo->Extras.emplace_back(std::make_unique<TExtraArticulo>());
      e.SetGrupo("PUNTO");
      e.Comentario = std::make_unique<TComentario>();
      e.Comentario->SetTexto("Sin hielo");
    }
    lineas.push_back(std::move(l));
  }
}

// The document's look-ups done bare: a statement for each kind prepared once, as the layer keeps
// its prepared statements, and per document one run of it for each distinct code, every row
// fetched.
class ConsultasDirectas {
 public:
  // Opens its own attachment and one transaction that lasts as long as the object, gathers the
  // distinct codes of `d`, then prepares the three statements. That order matters: Preparar needs
  // the open transaction and the finished sets.
  ConsultasDirectas(const std::string& path, const rapidjson::Value& d) : st_(master_->getStatus()) {
    using namespace Firebird;
    IXpbBuilder* dpb = master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st_, isc_dpb_lc_ctype, "UTF8");
    prov_ = master_->getDispatcher();
    att_ = prov_->attachDatabase(&st_, path.c_str(), dpb->getBufferLength(&st_), dpb->getBuffer(&st_));
    dpb->dispose();
    IXpbBuilder* tpb = master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::TPB, nullptr, 0);
    // Read-only, read committed with record versions: a read takes the last committed version of a
    // row instead of waiting for a writer that has not committed.
    tpb->insertTag(&st_, isc_tpb_read);
    tpb->insertTag(&st_, isc_tpb_read_committed);
    tpb->insertTag(&st_, isc_tpb_rec_version);
    tra_ = att_->startTransaction(&st_, tpb->getBufferLength(&st_), tpb->getBuffer(&st_));
    tpb->dispose();
    std::set<std::string> articulos, menus, grupos;
    for (const auto& e : d.GetArray()) {
      // Skips an entry whose member is missing, not a string or empty. The set drops repeats, so
      // an article on five lines costs one read.
      auto miembro = [&](const char* k, std::set<std::string>& en) {
        if (e.HasMember(k) && e[k].IsString() && e[k].GetStringLength() > 0) en.insert(e[k].GetString());
      };
      miembro("a", articulos);
      miembro("y", menus);
      miembro("J", grupos);
    }
    Preparar("SELECT * FROM ARTICULO WHERE ARTICULO_ = ?", articulos);
    // The inner join brings a set menu and its dishes in one read; a menu with no ARTMENU row
    // would fetch nothing.
    Preparar("SELECT M.*, AM.* FROM MENU M JOIN ARTMENU AM ON AM.MENU_ = M.MENU_ WHERE M.MENU_ = ? "
             "ORDER BY AM.ORDGRUPO, AM.GORDART", menus);
    // The left join still yields one row for a group that has no extras.
    Preparar("SELECT G.*, E.* FROM GRUPOEXTRA G LEFT JOIN EXTRAART E ON E.GRUPOEXTRA_ = G.GRUPOEXTRA_ "
             "WHERE G.GRUPOEXTRA_ = ?", grupos);
    for (const auto& c : consultas_) lecturas_ += c.codigos.size();
  }
  ~ConsultasDirectas() {
    // Statements and their metadata go first, then the transaction, then the attachment they
    // depend on. The status wrapper is passed to those calls, so it is disposed last.
    for (auto& c : consultas_) {
      c.in->release();
      c.out->release();
      c.stmt->free(&st_);
    }
    tra_->commit(&st_);
    att_->detach(&st_);
    prov_->release();
    st_.dispose();
  }

  size_t Lecturas() const { return lecturas_; }

  // One read of every distinct code; the rows fetched.
  long Leer() {
    long filas = 0;
    for (auto& c : consultas_) {
      for (const std::string& codigo : c.codigos) {
        // Zeroing clears the null indicator, where 0 means not null, and the tail of a longer code
        // left by the previous run.
        std::memset(c.entrada.data(), 0, c.entrada.size());
        // A VARCHAR in a message is a two-byte length followed by the bytes: CANA is stored as 4
        // and then its four letters. The length is capped at the parameter's, so the copy cannot
        // run past its space in the buffer.
        const unsigned short n = static_cast<unsigned short>(std::min<size_t>(codigo.size(), c.largo));
        std::memcpy(c.entrada.data() + c.desplazamiento, &n, 2);
        std::memcpy(c.entrada.data() + c.desplazamiento + 2, codigo.data(), n);
        Firebird::IResultSet* rs = c.stmt->openCursor(&st_, tra_, c.in, c.entrada.data(), c.out, 0);
        while (rs->fetchNext(&st_, c.salida.data()) == Firebird::IStatus::RESULT_OK) ++filas;
        // The cursor is closed before the same statement is opened again for the next code.
        rs->close(&st_);
      }
    }
    return filas;
  }

 private:
  // A prepared statement with its message layouts and reusable buffers. The struct has no
  // destructor: ConsultasDirectas releases the three interfaces, so moving a Consulta into the
  // vector does not free them.
  struct Consulta {
    Firebird::IStatement* stmt = nullptr;
    Firebird::IMessageMetadata* in = nullptr;
    Firebird::IMessageMetadata* out = nullptr;
    std::vector<unsigned char> entrada, salida;
    // Both in bytes: where the parameter starts in `entrada`, and its longest text without the
    // length prefix.
    unsigned desplazamiento = 0, largo = 0;
    std::set<std::string> codigos;
  };

  void Preparar(const char* sql, const std::set<std::string>& codigos) {
    using namespace Firebird;
    Consulta c;
    c.codigos = codigos;
    c.stmt = att_->prepare(&st_, tra_, 0, sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    // The code as a VARCHAR of the column's length.
    IMessageMetadata* descrito = c.stmt->getInputMetadata(&st_);
    IMetadataBuilder* b = descrito->getBuilder(&st_);
    c.largo = descrito->getLength(&st_, 0);
    // The added 1 marks the type as nullable, which gives the message a null indicator.
    b->setType(&st_, 0, SQL_VARYING + 1);
    b->setLength(&st_, 0, c.largo);
    c.in = b->getMetadata(&st_);
    b->release();
    descrito->release();
    // The offset and the message size must come from the rebuilt metadata, not the described one,
    // since changing the type can change the layout.
    c.desplazamiento = c.in->getOffset(&st_, 0);
    c.entrada.resize(c.in->getMessageLength(&st_));
    c.out = c.stmt->getOutputMetadata(&st_);
    c.salida.resize(c.out->getMessageLength(&st_));
    consultas_.push_back(std::move(c));
  }

  // Must stay declared before st_, whose initialiser calls master_->getStatus(): members are
  // initialised in declaration order.
  Firebird::IMaster* master_ = Firebird::fb_get_master_interface();
  Firebird::ThrowStatusWrapper st_;
  Firebird::IProvider* prov_ = nullptr;
  Firebird::IAttachment* att_ = nullptr;
  Firebird::ITransaction* tra_ = nullptr;
  std::vector<Consulta> consultas_;
  size_t lecturas_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  double segundos = 2.0;
  int rondas = 7;
  bench_support::LineaOrdenes(
      "json_ticket_bench: writing and reading a ticket document of 50 lines, against RapidJSON alone.")
      .Numero("--seconds", segundos, "seconds of each measure, over all the rounds")
      .Entero("--rounds", rondas, "rounds of each floor and its path in turns (the median ratio counts)")
      .Leer(argc, argv);
  bench_support::InstalacionDemo instalacion;
  instalacion.SetUp();
  instalacion.Trabajo().Exec(testing_support::SchemaFile("demo/working_articulos.sql"));
  instalacion.Trabajo().Exec(testing_support::SchemaFile("demo/working_compuestos.sql"));
  // A non-null text is the reason there is nothing to judge; null means all three comparisons were
  // measured. It lives outside the block, with the figures and the result, because the verdict is
  // given after the teardown.
  const char* sinMedida = "no round was made";
  std::string figuras;
  bool cumplido = false;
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

    // Builds a new document from the lines on each call, so the measured write covers the
    // conversion, its look-ups and the text.
    auto escribir = [&] {
      rapidjson::Document d(rapidjson::kArrayType);
      t.FromLineas(lineas, 1, caja, d, d.GetAllocator());
      return rest::ToJsonText(d);
    };
    // Written once, unmeasured. This text is the input of both the parse floor and the read path,
    // and its parsed form supplies the codes for the bare look-ups and the tree for the text
    // comparison.
    const std::string texto = escribir();
    rapidjson::Document documento;
    documento.Parse(texto.c_str());
    std::printf("ticket document: 50 lines, %u entries, %zu bytes\n", documento.Size(), texto.size());

    ConsultasDirectas directas(instalacion.Trabajo().path(), documento);
    std::printf("distinct look-ups: %zu (articles, set menus, extra groups), %ld rows\n", directas.Lecturas(),
                directas.Leer());

    // Each floor and its path in turns, round after round; costs are seconds per document, each
    // measure lasting its share of `segundos`. A floor's cost per document is RapidJSON's plus the
    // bare look-ups'.
    const double porRonda = segundos / std::max(1, rondas);
    // Turns a rate into seconds per document, because costs can be added and rates cannot. With
    // the defaults each measure lasts about 2 / 7 = 0.29 s, after one unmeasured call.
    auto coste = [porRonda](const std::function<void()>& f) { return 1 / PorSegundo(porRonda, f); };
    std::vector<double> consultas, suEscritura, suLectura;
    auto escribirRapidJson = [&] {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      documento.Accept(writer);
    };
    // Times RapidJSON and the look-ups separately and returns their sum: 0.2 ms and 0.8 ms make a
    // floor of 1 ms, or 1,000 documents a second. The parts are also kept for their own medians;
    // `consultas` collects from the write and the read floors alike.
    auto suelo = [&](std::vector<double>& suyo, const std::function<void()>& rapidJson) {
      suyo.push_back(coste(rapidJson));
      consultas.push_back(coste([&] { directas.Leer(); }));
      return suyo.back() + consultas.back();
    };
    auto parsear = [&] {
      rapidjson::Document d;
      d.Parse(texto.c_str());
    };
    // Parses the text again on each call, as the floor does, so the ratio compares whole reads;
    // freeing the document and the lines is timed too.
    auto leer = [&] {
      rapidjson::Document d;
      d.Parse(texto.c_str());
      TListaLineas leidas;
      t.ToLineas(d, leidas, nullptr);
    };
    auto textoPropio = [&] { rest::ToJsonText(documento); };
    bench_support::Rondas escritura, lectura, soloTexto;
    for (int r = 0; r < std::max(1, rondas); ++r) {
      // The && chain stops at the first comparison that fails, so the later ones are not run in
      // that round and the loop ends.
      const bool hecha =
          escritura.Ronda([&] { return suelo(suEscritura, escribirRapidJson); }, [&] { return coste(escribir); }) &&
          lectura.Ronda([&] { return suelo(suLectura, parsear); }, [&] { return coste(leer); }) &&
          soloTexto.Ronda([&] { return coste(escribirRapidJson); }, [&] { return coste(textoPropio); });
      if (!hecha) break;
    }
    // Takes the first reason found, in the order write, read, text, replacing the initial one.
    sinMedida = escritura.SinMedida() ? escritura.SinMedida()
                : lectura.SinMedida() ? lectura.SinMedida()
                                      : soloTexto.SinMedida();
    if (!sinMedida) {
      using bench_support::Mediana;
      // These are medians of the rounds' own ratios, so they need not equal the quotient of the
      // two rates printed beside them.
      const double ratioEscritura = escritura.Ratio(), ratioLectura = lectura.Ratio();
      std::printf("bare look-ups: %10.0f documents/s   RapidJSON write %10.0f/s   RapidJSON parse %10.0f/s\n",
                  1 / Mediana(consultas), 1 / Mediana(suEscritura), 1 / Mediana(suLectura));
      std::printf("write: %10.0f documents/s   floor (RapidJSON write + look-ups) %10.0f/s   ratio %.2fx\n",
                  1 / escritura.Camino(), 1 / escritura.Suelo(), ratioEscritura);
      std::printf("read:  %10.0f documents/s   floor (RapidJSON parse + look-ups) %10.0f/s   ratio %.2fx\n",
                  1 / lectura.Camino(), 1 / lectura.Suelo(), ratioLectura);
      std::printf("text:  %10.0f documents/s   RapidJSON write %10.0f/s   ratio %.2fx\n", 1 / soloTexto.Camino(),
                  1 / soloTexto.Suelo(), soloTexto.Ratio());
      escritura.Imprimir("write / floor");
      lectura.Imprimir("read / floor");
      soloTexto.Imprimir("text / RapidJSON write");
      figuras = bench_support::Texto("write %.2fx, read %.2fx", ratioEscritura, ratioLectura);
      // The text ratio is printed but not judged; a ratio of exactly 2 still meets the target.
      cumplido = ratioEscritura <= 2 && ratioLectura <= 2;
    }
  }
  // The block above has ended, so the session, the lines and the bare attachment are gone before
  // the installation is torn down.
  instalacion.TearDown();
  return bench_support::Veredicto(
      "target: write and read each <= 2x of RapidJSON plus the distinct look-ups done bare once each", figuras,
      sinMedida, cumplido);
}
