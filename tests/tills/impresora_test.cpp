/*
 * Exercises TImpresora against a test database: an object is filled, sent through Insert, Select,
 * Update, Delete, BuscarCodigo, Assign or Clear, and its members are compared with the columns of
 * IMPRESORA. One table of column and member pairs drives the text checks, so loading, updating,
 * round trips and copies are tested against the same list. Fake articles with a counting deleter
 * show when the article list is emptied. Tests of the fixture share a query and a statement on one
 * transaction and never commit; the last test builds its own database with an empty schema.
 */
#include <gtest/gtest.h>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/impresora.h"

using testing_support::RecordingNotifier;
using testing_support::Schema;
using testing_support::TestDatabase;

namespace {

// Raised by ContarLiberado. It outlives a single test, so a test sets it to 0 after adding its
// fakes and just before the call it examines; the count then belongs to that call alone.
int g_articulosLiberados = 0;
// Gives the article list something to own without building a TArticulo. The pointer is the address
// of one static byte, so it may be stored and compared but never dereferenced.
TArticulo* ArticuloFicticio() {
  static char espacio;
  return reinterpret_cast<TArticulo*>(&espacio);
}
// Counts and does not delete, because the pointer leads to static storage. That is also why the
// same pointer can sit in a list twice.
void ContarLiberado(TArticulo*) { ++g_articulosLiberados; }

// Pairs the fake pointer with the counting deleter, so dropping the element from Articulos adds
// one to g_articulosLiberados.
void AddArticuloFicticio(TDispositivoSalida& d) {
  d.Articulos.emplace_back(ArticuloFicticio(), &ContarLiberado);
}

class Impresoras : public ::testing::Test {
 protected:
  TestDatabase tdb{Schema::Working};
  // Declaration order matters from here on: the transaction needs the database, and the query and
  // statement need the transaction. Members are destroyed in reverse, so the users go before what
  // they use.
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
  RecordingNotifier notes;
};

// Picks values that differ from a new printer's (3 copies against 1, switches on against off, room
// 2 against 0) and from one another, so a column lost or swapped on the way to the table shows up
// in a comparison.
void Llenar(TImpresora& p) {
  p.Codigo = "COCINA";
  p.Nombre = "Cocina caliente";
  p.ImpSistema = "termica-cocina";
  p.PuertoCajon = "COM2";
  p.FmtTicket = "ticket.mst";
  p.FmtTicketBorrador = "cuenta.mst";
  p.FmtTicketRegalo = "regalo.mst";
  p.FmtResumenTicket = "resumen.mst";
  p.FmtVale = "vale.mst";
  p.FmtFactura = "factura.mst";
  p.FmtMvtoCaja = "mvto.mst";
  p.FmtComanda = "comanda.mst";
  p.FmtComandaEnvioOrden = "orden.mst";
  p.FmtComandaCambioLoc = "cambioloc.mst";
  p.FmtBonoCliente = "bono.mst";
  p.FmtResumenCierreTurno = "cierreturno.mst";
  p.FmtResumenCierreCaja = "cierrecaja.mst";
  p.FmtResumenIva = "iva.mst";
  p.FmtCita = "cita.mst";
  p.FmtCecaBank = "tarjeta.mst";
  p.CopiasTicket = 3;
  p.SecuenciaCajon = "27,112,0,50,250";
  p.AbrirCajonCierreTicket = true;
  p.SecuenciaCortePapel = "29,86,1";
  p.CortarPapelFinTicket = true;
  p.Salon = 2;
}

// Every column the class binds, with the member that holds it.
const std::vector<std::pair<const char*, std::string TImpresora::*>>& TextosPorColumna() {
  // Holds std::string members only. The key, the number of copies, the two switches and the room
  // are not in it, so tests check those by hand. A new text column has to be added here to be
  // covered by the loops. The list is static, so the returned reference stays valid.
  static const std::vector<std::pair<const char*, std::string TImpresora::*>> t = {
      {"DESCICOM", &TImpresora::Nombre},
      {"IMPSISTEMA", &TImpresora::ImpSistema},
      {"PUERTOCAJON", &TImpresora::PuertoCajon},
      {"FMTTICKET", &TImpresora::FmtTicket},
      {"FMTTICKETBORRADOR", &TImpresora::FmtTicketBorrador},
      {"FMTTICKETREGALO", &TImpresora::FmtTicketRegalo},
      {"FMTRESUMENTICKET", &TImpresora::FmtResumenTicket},
      {"FMTVALE", &TImpresora::FmtVale},
      {"FMTFACTURA", &TImpresora::FmtFactura},
      {"FMTMVTOCAJA", &TImpresora::FmtMvtoCaja},
      {"FMTCOMANDA", &TImpresora::FmtComanda},
      {"FMTCOMANDAENVIOORDEN", &TImpresora::FmtComandaEnvioOrden},
      {"FMTCOMANDACAMBIOLOC", &TImpresora::FmtComandaCambioLoc},
      {"FMTBONOCLIENTE", &TImpresora::FmtBonoCliente},
      {"FMTRESUMENCIERRETURNO", &TImpresora::FmtResumenCierreTurno},
      {"FMTRESUMENCIERRECAJA", &TImpresora::FmtResumenCierreCaja},
      {"FMTRESUMENIVA", &TImpresora::FmtResumenIva},
      {"FMTCITA", &TImpresora::FmtCita},
      {"FMTCECABANK", &TImpresora::FmtCecaBank},
      {"SECUENCIACAJON", &TImpresora::SecuenciaCajon},
      {"SECUENCIACORTEPAPEL", &TImpresora::SecuenciaCortePapel},
  };
  return t;
}

TEST_F(Impresoras, ANewPrinterHasOneCopyTheEscPosSequencesAndBothSwitchesOff) {
  TImpresora p;
  EXPECT_EQ(p.CopiasTicket, 1);
  EXPECT_EQ(p.SecuenciaCajon, "27,112,48,25,255");
  EXPECT_EQ(p.SecuenciaCortePapel, "29,86,48");
  EXPECT_FALSE(p.AbrirCajonCierreTicket);
  EXPECT_FALSE(p.CortarPapelFinTicket);
  EXPECT_EQ(p.Salon, 0);
  EXPECT_TRUE(p.Nuevo);
  // The two flags are joined with ||, so the check passes only when both are off.
  EXPECT_FALSE(p.Modificado || p.Cargado);
  EXPECT_EQ(p.Tabla, "IMPRESORA");
  EXPECT_EQ(p.CamposClave, "CODIMPRE_");
  EXPECT_EQ(p.TablaArticulos, "ARTIMPRE");
  EXPECT_EQ(p.LongitudCodigo, 8);
  EXPECT_EQ(p.NombreEntidad, "Impresora");
  EXPECT_EQ(p.CodigoEntidad, "IMPRE");
}

TEST_F(Impresoras, EachDocumentKindReadsItsOwnColumn) {
  // Every text column gets a value naming it, so a member wired to the wrong column shows.
  std::string cols = "CODIMPRE_", vals = "'P1'";
  // Both lists grow in step, so a value always stands at the position of its column: FMTVALE adds
  // ", FMTVALE" to one and ", 'v-FMTVALE'" to the other.
  for (const auto& [col, m] : TextosPorColumna()) {
    cols += std::string(", ") + col;
    vals += std::string(", 'v-") + col + "'";
  }
  // The four columns that are not text follow in the same order as their values: 2 copies, drawer
  // switch 1, paper switch 0, room 5. The switches get opposite values so that a swap between them
  // would be seen.
  tdb.Exec("INSERT INTO IMPRESORA (" + cols + ", COPIASTICKET, ABRIRCAJONCIERRETICKET, CORTARPAPELFINTICKET, SALON_) VALUES (" +
           vals + ", 2, 1, 0, 5);");
  TImpresora p;
  p.Codigo = "P1";
  ASSERT_EQ(p.Select(q), 1);
  for (const auto& [col, m] : TextosPorColumna()) EXPECT_EQ(p.*m, std::string("v-") + col) << col;
  EXPECT_EQ(p.CopiasTicket, 2);
  EXPECT_TRUE(p.AbrirCajonCierreTicket);
  EXPECT_FALSE(p.CortarPapelFinTicket);
  EXPECT_EQ(p.Salon, 5);
  EXPECT_TRUE(p.Cargado);
  EXPECT_FALSE(p.Nuevo || p.Modificado);

  // Update writes each member back to its own column.
  for (const auto& [col, m] : TextosPorColumna()) p.*m = std::string("w-") + col;
  // The prefix changed from "v-" to "w-" before this call. The row still holds the "v-" texts at
  // this point, so a column that Update left out would be found below with its old prefix.
  EXPECT_EQ(p.Update(s), 1);
  q.SetSql("SELECT * FROM IMPRESORA WHERE CODIMPRE_ = 'P1'");
  q.Open();
  for (const auto& [col, m] : TextosPorColumna()) EXPECT_EQ(q.FieldByName(col).AsString(), std::string("w-") + col) << col;
  q.Close();
  EXPECT_TRUE(notes.texts().empty());
}

TEST_F(Impresoras, RoundTripKeepsEveryColumnAndWritesNoRoomAsNull) {
  TImpresora p;
  Llenar(p);
  EXPECT_EQ(p.Insert(s), 1);
  // Insert switches all three flags off, Cargado included; Select is what turns Cargado on.
  EXPECT_FALSE(p.Nuevo || p.Modificado || p.Cargado);

  TImpresora r;
  r.Codigo = "COCINA";
  ASSERT_EQ(r.Select(q), 1);
  for (const auto& [col, m] : TextosPorColumna()) EXPECT_EQ(r.*m, p.*m) << col;
  EXPECT_EQ(r.CopiasTicket, 3);
  EXPECT_TRUE(r.AbrirCajonCierreTicket);
  EXPECT_TRUE(r.CortarPapelFinTicket);
  EXPECT_EQ(r.Salon, 2);

  // Room 0 and a negative room are stored as NULL; NULL reads back as 0.
  for (int salon : {0, -3}) {
    r.Salon = salon;
    r.Update(s);
    q.SetSql("SELECT SALON_ FROM IMPRESORA WHERE CODIMPRE_ = 'COCINA'");
    q.Open();
    EXPECT_TRUE(q.FieldByName("SALON_").IsNull()) << salon;
    q.Close();
    // A new object does the reading, so nothing that r still holds in memory can take part in the
    // check.
    TImpresora again;
    again.Codigo = "COCINA";
    again.Select(q);
    EXPECT_EQ(again.Salon, 0);
  }
}

// Clear empties what identifies the printer (code, name, system printer, room) and releases the
// articles. The formats, the copies, the sequences and the paper switch stay, so an object reused
// for another printer carries them into its next Insert: BARRA gets 3 copies, not the 1 of a new
// object.
TEST_F(Impresoras, ClearKeepsFormatsCopiesAndSequencesSoAnInsertWritesThem) {
  TImpresora p;
  Llenar(p);
  AddArticuloFicticio(p);
  g_articulosLiberados = 0;
  p.Clear();
  EXPECT_EQ(g_articulosLiberados, 1);
  EXPECT_TRUE(p.Articulos.empty());
  EXPECT_EQ(p.Codigo, "");
  EXPECT_EQ(p.Nombre, "");
  EXPECT_EQ(p.ImpSistema, "");
  EXPECT_EQ(p.Salon, 0);
  EXPECT_EQ(p.FmtComanda, "comanda.mst");
  EXPECT_EQ(p.CopiasTicket, 3);
  EXPECT_TRUE(p.Nuevo);

  p.Codigo = "BARRA";
  p.Insert(s);
  TImpresora r;
  r.Codigo = "BARRA";
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_EQ(r.FmtComanda, "comanda.mst");
  EXPECT_EQ(r.FmtTicket, "ticket.mst");
  EXPECT_EQ(r.CopiasTicket, 3);
  EXPECT_EQ(r.SecuenciaCajon, "27,112,0,50,250");
  EXPECT_TRUE(r.CortarPapelFinTicket);
  EXPECT_EQ(r.ImpSistema, "");
}

// A Select that finds no row returns 0 and still drops the two articles, but leaves the plain
// members alone. A caller has to look at the result, since "Cocina caliente" here belongs to the
// earlier contents and not to NOHAY.
TEST_F(Impresoras, SelectOfAMissingCodeFreesTheArticlesAndKeepsTheRest) {
  TImpresora p;
  Llenar(p);
  p.Codigo = "NOHAY";
  AddArticuloFicticio(p);
  AddArticuloFicticio(p);
  g_articulosLiberados = 0;
  EXPECT_EQ(p.Select(q), 0);
  EXPECT_EQ(g_articulosLiberados, 2);
  EXPECT_TRUE(p.Articulos.empty());
  EXPECT_EQ(p.Nombre, "Cocina caliente");
  EXPECT_EQ(p.FmtFactura, "factura.mst");
  EXPECT_TRUE(p.Nuevo);
}

TEST_F(Impresoras, DeleteSendsTheKeyAfterAUnaryPlusAndCountsRows) {
  {
    TImpresora full;
    Llenar(full);
    full.Insert(s);
  }
  // Holds nothing but the code, which is enough for Delete to find the row that the other object
  // inserted.
  TImpresora p;
  p.Codigo = "COCINA";
  // Raises a flag first, so the check after Delete proves that it was lowered.
  p.SetModificado(true);
  EXPECT_EQ(p.Delete(s), 1);
  // The statement keeps the text of its last command. The code travels as the parameter COD_ and
  // is not pasted into the SQL.
  EXPECT_EQ(s.Sql(), "DELETE FROM IMPRESORA WHERE +CODIMPRE_ = :COD_");
  EXPECT_FALSE(p.Nuevo || p.Modificado || p.Cargado);
  // Deleting a row that is already gone is no error: the count is simply 0.
  EXPECT_EQ(p.Delete(s), 0);
  EXPECT_EQ(p.Select(q), 0);
  EXPECT_TRUE(notes.texts().empty());
}

// The second argument chooses the search. With true the row is sought by ImpSistema and its key is
// put in Codigo; with false the call tells whether the Codigo already held exists. A miss returns
// false and leaves Codigo as it was.
TEST_F(Impresoras, BuscarCodigoBySystemPrinterOrByCode) {
  tdb.Exec(
      "INSERT INTO IMPRESORA (CODIMPRE_, IMPSISTEMA) VALUES ('A', 'termica');"
      "INSERT INTO IMPRESORA (CODIMPRE_, IMPSISTEMA) VALUES ('B', 'termica');"
      "INSERT INTO IMPRESORA (CODIMPRE_, IMPSISTEMA) VALUES ('C', 'star');");
  TImpresora p;
  p.ImpSistema = "star";
  EXPECT_TRUE(p.BuscarCodigo(q, true));
  EXPECT_EQ(p.Codigo, "C");
  EXPECT_TRUE(p.Nuevo);  // nothing else is loaded

  // Two printers on one system printer: whichever row comes first.
  p.ImpSistema = "termica";
  EXPECT_TRUE(p.BuscarCodigo(q, true));
  EXPECT_TRUE(p.Codigo == "A" || p.Codigo == "B");

  p.ImpSistema = "ninguna";
  p.Codigo = "kept";
  EXPECT_FALSE(p.BuscarCodigo(q, true));
  EXPECT_EQ(p.Codigo, "kept");

  p.Codigo = "B";
  EXPECT_TRUE(p.BuscarCodigo(q, false));
  p.Codigo = "Z";
  EXPECT_FALSE(p.BuscarCodigo(q, false));
  EXPECT_EQ(p.Codigo, "Z");
}

// Assign releases the target's own articles and takes none from the source, so the counter shows 1
// and the source keeps its single article.
TEST_F(Impresoras, AssignCopiesEveryColumnButNoArticlesNorFlags) {
  TImpresora source;
  Llenar(source);
  AddArticuloFicticio(source);
  TImpresora target;
  AddArticuloFicticio(target);
  g_articulosLiberados = 0;
  target.Assign(source);
  EXPECT_EQ(g_articulosLiberados, 1);
  EXPECT_TRUE(target.Articulos.empty());
  EXPECT_EQ(source.Articulos.size(), 1u);
  EXPECT_EQ(target.Codigo, "COCINA");
  for (const auto& [col, m] : TextosPorColumna()) EXPECT_EQ(target.*m, source.*m) << col;
  EXPECT_EQ(target.CopiasTicket, 3);
  EXPECT_TRUE(target.AbrirCajonCierreTicket);
  EXPECT_TRUE(target.CortarPapelFinTicket);
  EXPECT_EQ(target.Salon, 2);
  EXPECT_TRUE(target.Nuevo);
  source.Articulos.clear();
}

TEST_F(Impresoras, ARoomRowJoinedElsewhereLoadsAndAMissingColumnIsAnError) {
  {
    TImpresora full;
    Llenar(full);
    full.Insert(s);
  }
  q.SetSql("SELECT I.* FROM IMPRESORA I WHERE I.SALON_ = 2");
  q.Open();
  TImpresora p;
  // Takes the current row of a query the caller has opened, whatever joins or filters produced it,
  // provided the columns it reads are there.
  p.LoadFromDataSet(q);
  EXPECT_EQ(p.Codigo, "COCINA");
  EXPECT_EQ(p.FmtTicketBorrador, "cuenta.mst");
  q.Close();

  // Two columns are too few: the load reports the first one it cannot find as db::Error instead of
  // leaving a member at its default.
  q.SetSql("SELECT CODIMPRE_, DESCICOM FROM IMPRESORA");
  q.Open();
  TImpresora partial;
  EXPECT_THROW(partial.LoadFromDataSet(q), db::Error);
}

TEST_F(Impresoras, ArticlesReachTheirPrintersThroughTheLinkTable) {
  TImpresora cocina;
  Llenar(cocina);
  cocina.Insert(s);
  TImpresora barra;
  barra.Codigo = "BARRA";
  barra.Insert(s);
  // Each text is a complete VALUES list with its quotes and brackets. CAFE is linked to two
  // printers and TORTILLA to one, so the query below has a row it must leave out.
  for (const char* fila : {"('CAFE', 'BARRA')", "('CAFE', 'COCINA')", "('TORTILLA', 'COCINA')"}) {
    s.SetSql("INSERT INTO " + cocina.TablaArticulos + " (ARTICULO_, CODIMPRE_) VALUES " + fila);
    s.ExecQuery();
  }

  // A kitchen order reads the printers of each article through the table the class names.
  q.SetSql("SELECT I.* FROM " + cocina.TablaArticulos +
           " AI JOIN IMPRESORA I ON AI.CODIMPRE_=I.CODIMPRE_ WHERE AI.ARTICULO_ = :ARTICULO_ ORDER BY I.CODIMPRE_");
  q.ParamByName("ARTICULO_").SetString("CAFE");
  q.Open();
  std::vector<std::string> codigos;
  for (q.First(); !q.Eof(); q.Next()) {
    TImpresora p;
    p.LoadFromDataSet(q);
    codigos.push_back(p.Codigo);
  }
  q.Close();
  // The order comes from ORDER BY on the code, which makes a comparison of whole vectors possible.
  EXPECT_EQ(codigos, (std::vector<std::string>{"BARRA", "COCINA"}));

  // An article is routed to a printer once.
  s.SetSql("INSERT INTO ARTIMPRE (ARTICULO_, CODIMPRE_) VALUES ('CAFE', 'BARRA')");
  EXPECT_THROW(s.ExecQuery(), db::Error);
}

// Uses plain TEST because the fixture would create the working schema. The notifier exists before
// the calls, so a message shown on the way would be recorded; the exception has to be the only
// report.
TEST(ImpresorasSinTabla, DatabaseErrorsReachTheCallerWithoutAMessage) {
  TestDatabase empty(Schema::Empty);
  RecordingNotifier notes;
  db::Transaction tr(empty.database());
  db::Query q(tr);
  db::Statement s(tr);
  TImpresora p;
  p.Codigo = "X";
  EXPECT_THROW(p.Select(q), db::Error);
  EXPECT_THROW(p.Delete(s), db::Error);
  EXPECT_THROW(p.Insert(s), db::Error);
  EXPECT_THROW(p.BuscarCodigo(q, false), db::Error);
  EXPECT_TRUE(notes.texts().empty());
}

}  // namespace
