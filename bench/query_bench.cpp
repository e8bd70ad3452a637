// Fetching many rows: the buffered query against a bare cursor loop on the client library, over
// the same 100,000 rows of ten mixed columns in one run, the two in turns over several rounds.
// Prints both median times, the median of the rounds' ratios and the buffered query's memory per row.
#include <firebird/Interface.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "linea_ordenes.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "rondas.h"

namespace fs = std::filesystem;

namespace {

// Only the per-row division and the printout use this; the fill script in main writes its own
// literal 100000, so the two must change together.
constexpr int kRows = 100000;
// Both readers take columns by position, 0 for ID to 9 for NOTE, so a change of order or type here
// needs the same change in RunBuffered and in RunBare's decoders.
const char* kSelect = "SELECT ID, CODE, NAME, PRICE, QTY, TAX, CREATED, ACTIVE, FAMILY, NOTE FROM BENCH";

// The clock is monotonic, so only differences between two readings mean anything and a change of
// the system time can't distort them.
double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes the second number of statm, the resident pages, and scales it by the page size: with
// 4096-byte pages, 500 pages give 2000 KB. Gives 0 when the file can't be opened or parsed.
long RssKb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, rss = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    std::fclose(f);
  }
  return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

// The buffered query: open (fetches every row), then walk the rows reading every column.
double RunBuffered(db::Database& d, double& checksum, long& bytesPerRow) {
  db::Transaction tr(d);
  db::Query q(tr);
  q.SetSql(kSelect);
  const long before = RssKb();
  // The transaction and query already exist here, as the attachment and transaction do in RunBare,
  // so neither side's time includes connecting.
  const double t0 = NowSeconds();
  q.Open();
  db::Field* f[10];
  // The field pointers are taken once, after Open, and read again on every row, which keeps the
  // lookup by index out of the timed loop.
  for (int i = 0; i < 10; ++i) f[i] = &q.Fields(i);
  while (!q.Eof()) {
    checksum += f[0]->AsInteger();
    checksum += static_cast<double>(f[1]->AsString().size() + f[2]->AsString().size());
    checksum += f[3]->AsDouble() + f[4]->AsInteger() + f[5]->AsDouble();
    checksum += f[6]->AsDateTime().value;
    checksum += f[7]->AsString().size();
    checksum += f[8]->IsNull() ? 0 : f[8]->AsInteger();
    checksum += f[9]->AsString().size();
    q.Next();
  }
  const double elapsed = NowSeconds() - t0;
  // Read while the query is still in scope and holding its rows. A growth of 20,000 KB gives
  // 20,480,000 / 100,000 = 204 bytes, the fraction dropped.
  bytesPerRow = (RssKb() - before) * 1024 / kRows;
  return elapsed;
}

// The same work straight on the client library's cursor, decoding each column by hand.
double RunBare(const std::string& path, double& checksum) {
  using namespace Firebird;
  IMaster* master = fb_get_master_interface();
  // Failed client calls made with this status throw instead of leaving an error code to test,
  // which is why no call below is followed by a check.
  ThrowStatusWrapper st(master->getStatus());
  IUtil* util = master->getUtilInterface();
  IXpbBuilder* dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
  dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
  // Restricts the attachment to the engine loaded in this process, so no network round trips enter
  // the bare time.
  dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
  IProvider* prov = master->getDispatcher();
  IAttachment* att = prov->attachDatabase(&st, path.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
  // The same transaction kind as the buffered query's default.
  IXpbBuilder* tpb = util->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
  tpb->insertTag(&st, isc_tpb_write);
  tpb->insertTag(&st, isc_tpb_read_committed);
  tpb->insertTag(&st, isc_tpb_rec_version);
  tpb->insertTag(&st, isc_tpb_nowait);
  ITransaction* tra = att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
  tpb->dispose();
  const double t0 = NowSeconds();
  IStatement* stmt = att->prepare(&st, tra, 0, kSelect, 3, IStatement::PREPARE_PREFETCH_METADATA);
  IMessageMetadata* meta = stmt->getOutputMetadata(&st);
  unsigned off[10], nul[10];
  for (unsigned i = 0; i < 10; ++i) {
    // Each column has two places in the row message: its value and a separate null flag.
    off[i] = meta->getOffset(&st, i);
    nul[i] = meta->getNullOffset(&st, i);
  }
  std::vector<unsigned char> buf(meta->getMessageLength(&st));
  IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
  auto i32 = [&](int c) { int v; std::memcpy(&v, buf.data() + off[c], 4); return v; };
  auto dbl = [&](int c) { double v; std::memcpy(&v, buf.data() + off[c], 8); return v; };
  // A VARCHAR arrives as a two-byte length followed by that many bytes.
  auto str = [&](int c) {
    unsigned short n; std::memcpy(&n, buf.data() + off[c], 2);
    return std::string(reinterpret_cast<const char*>(buf.data() + off[c] + 2), n);
  };
  auto isNull = [&](int c) { short n; std::memcpy(&n, buf.data() + nul[c], 2); return n != 0; };
  const unsigned len7 = meta->getLength(&st, 7);
  // NUMERIC(15,2) travels as a 64-bit integer scaled by 100: 21.00 arrives as 2100.
  auto num = [&](int c) { int64_t v; std::memcpy(&v, buf.data() + off[c], 8); return v / 100.0; };
  // CHAR values come padded with spaces to the column's full byte length, so the padding is cut
  // before counting. An all-blank value gives npos + 1 = 0, an empty string.
  auto chr = [&](int c) {
    std::string s(reinterpret_cast<const char*>(buf.data() + off[c]), len7);
    s.resize(s.find_last_not_of(' ') + 1);
    return s;
  };
  // Every fetch overwrites the same buffer, so a row must be decoded before the next one; this
  // side holds one row at a time.
  while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
    checksum += i32(0);
    checksum += static_cast<double>(str(1).size() + str(2).size());
    // Summed in the same order and grouping as in RunBuffered, because main compares the two
    // floating-point totals for exact equality.
    checksum += dbl(3) + i32(4) + num(5);
    ISC_TIMESTAMP ts; std::memcpy(&ts, buf.data() + off[6], sizeof ts);
    // Firebird counts days from 17 November 1858 and time in ten-thousandths of a second.
    // Subtracting 15018 moves day zero to 30 December 1899, and 864,000,000 units make one day, so
    // noon adds 0.5.
    checksum += ts.timestamp_date - 15018.0 + ts.timestamp_time / 864000000.0;
    checksum += chr(7).size();
    checksum += isNull(8) ? 0 : i32(8);
    checksum += str(9).size();
  }
  const double elapsed = NowSeconds() - t0;
  rs->close(&st);
  meta->release();
  stmt->free(&st);
  tra->commit(&st);
  att->detach(&st);
  prov->release();
  dpb->dispose();
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  int runs = 9;
  bench_support::LineaOrdenes(
      "query_bench: fetching 100,000 rows of ten mixed columns through the buffered query, against a\n"
      "bare cursor loop on the client library, the two in turns; memory per row held.")
      .Entero("--rounds", runs, "rounds of the bare loop and the buffered query in turns (the median ratio counts)")
      .Leer(argc, argv);
  // The process id keeps runs at the same time in separate folders.
  const fs::path dir = fs::temp_directory_path() / ("mesavant-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  db::ConnectionSettings cs;
  cs.database = (dir / "bench.fdb").string();
  {
    auto d = db::Database::Create(cs);
    d->ExecuteScript(
        "CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(14), NAME VARCHAR(60),"
        " PRICE DOUBLE PRECISION, QTY INTEGER, TAX NUMERIC(15,2), CREATED TIMESTAMP, ACTIVE CHAR(1),"
        " FAMILY INTEGER, NOTE VARCHAR(100));");
    // SET TERM lets the semicolons inside the block pass without ending the statement. Every third
    // row has a null FAMILY: row 3 is null, row 4 holds 4.
    d->ExecuteScript(
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO BEGIN"
        " INSERT INTO BENCH VALUES (:I, 'ART' || :I, 'Articulo de prueba numero ' || :I, :I * 1.5,"
        " MOD(:I, 17), 21.00, CURRENT_TIMESTAMP, 'S', IIF(MOD(:I, 3) = 0, NULL, MOD(:I, 50)),"
        " 'Nota'); I = I + 1; END END^\n"
        "SET TERM ; ^\n");
  }
  auto d = db::Database::Attach(cs);
  double c1 = 0, c2 = 0;
  long bytesPerRow = -1;
  RunBare(cs.database, c2);  // warm the page cache for both
  bench_support::Rondas rondas;
  rondas.Medir(
      runs,
      [&] {
        // Each round starts its total at zero, so the checksums compared at the end are those of
        // the last round on each side.
        c2 = 0;
        return RunBare(cs.database, c2);
      },
      [&] {
        c1 = 0;
        long bpr = 0;
        const double t = RunBuffered(*d, c1, bpr);
        // Only the first round's figure is kept, since later rounds can reuse memory that is
        // already resident and would show less growth.
        if (bytesPerRow < 0) bytesPerRow = bpr;
        return t;
      });
  const char* const objetivo = "target: the buffered query <= 1.15x of the bare cursor loop";
  if (rondas.SinMedida()) {
    d.reset();
    fs::remove_all(dir);
    return rondas.Veredicto(objetivo, "", false);
  }
  const double bare = rondas.Suelo(), buffered = rondas.Camino(), ratio = rondas.Ratio();
  std::printf("rows: %d\n", kRows);
  std::printf("bare cursor loop:  %.1f ms (median)\n", bare * 1000);
  std::printf("buffered query:    %.1f ms (median)\n", buffered * 1000);
  rondas.Imprimir("buffered query / bare cursor loop");
  std::printf("ratio:             %.2fx\n", ratio);
  std::printf("memory per row:    %ld bytes (resident growth while the rows are held)\n", bytesPerRow);
  std::printf("checksums:         %.0f / %.0f\n", c1, c2);
  // The connection goes before the folder, which holds the open database file.
  d.reset();
  fs::remove_all(dir);
  // A good ratio alone doesn't pass: unequal checksums mean the two sides didn't read the same
  // values.
  return rondas.Veredicto(objetivo, bench_support::Texto("%.2fx", ratio), ratio <= 1.15 && c1 == c2);
}
