/*
 * Checks the stored TicketBAI record of a sales document: its check digits, its insertion, the
 * refusal without a QR picture, the lookup by document and what loading or clearing leaves
 * untouched. Insert takes the next number from a generator and stamps the moment; Select reads by
 * that number, SelectDocumento by kind, series and number, and DeDocumento wraps a load by number
 * into a new record or null. Update and Delete do nothing. The state flags are not touched by
 * loading or clearing, so callers have to set them.
 */
#include "tills/ticket_bai.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

// A TicketBAI record as the till makes it for ticket 345 of series 2, with a small QR picture.
void LlenarTicketBai(TTicketBai& t) {
  t.TIPO_DOC = "TI";
  t.SERIE_ = 2;
  t.NUMERO_ = 345;
  t.FECHA_DOC = TDateTime::FromParts(2026, 12, 13, 21, 30);
  t.SIGNATURE_VALUE = "firma";
  t.QR_DATA = "https://tbai/qr?id=1";
  t.IDTBAI = "TBAI-12345678Z-131226-abc-020";
  // The length is given because the bytes include two zeros. Built from the bare literal, the
  // string would end after 8 of its 12 bytes.
  t.QR = std::string("\x89PNG\r\n\x1a\n\0\0qr", 12);
}

class TicketBaiTest : public ::testing::Test {
 protected:
  TicketBaiTest() : tr(tdb.database()), s(tr), q(tr) {}

  // Reads the first column of the first row as text, with NULL made visible as <null>. It uses a
  // query of its own, leaving q alone, but on the shared transaction, so it sees rows not yet
  // committed.
  std::string Texto(const std::string& sql) {
    db::Query r(tr);
    r.SetSql(sql);
    r.Open();
    return r.Fields(0).IsNull() ? "<null>" : r.Fields(0).AsString();
  }

  // Must stay declared before tr, s and q, since members are built in this order and destroyed in
  // reverse.
  TestDatabase tdb;
  RecordingNotifier notes;
  db::Transaction tr;
  db::Statement s;
  db::Query q;
};

// The values are those of a CRC-8 with polynomial 0x07 starting from zero. For example, n is byte
// 0x6E, which gives 0x0D, that is 13, padded to 013.
TEST(TicketBaiCrc8, IsTheThreeDigitCheckOfTheUtf8Bytes) {
  struct Case {
    const char* texto;
    const char* crc;
  } cases[] = {
      {"", "000"},
      {"123456789", "244"},
      {"n", "013"},    // below 100: zero-filled
      {"ñ", "204"},    // two bytes in UTF-8
      {"TBAI-12345678Z-141122-btFpwP8dcLGAF-", "020"},
  };
  for (const Case& c : cases) EXPECT_EQ(Calculate_CRC8(c.texto), c.crc) << c.texto;
}

TEST_F(TicketBaiTest, InsertNumbersTheRowAndWritesTheTextsUpTo254Characters) {
  TTicketBai primero;
  LlenarTicketBai(primero);
  const TDateTime antes = TDateTime::Now();
  EXPECT_EQ(primero.Insert(s), 1);
  TTicketBai segundo;
  LlenarTicketBai(segundo);
  segundo.NUMERO_ = 346;
  // The limit counts characters, not bytes: é is one character but two bytes in UTF-8. The column
  // gets 254 characters while the object keeps its 301 bytes.
  segundo.SIGNATURE_VALUE = std::string(299, 'x') + "é";  // 300 characters, 301 bytes
  EXPECT_EQ(segundo.Insert(s), 1);

  EXPECT_EQ(primero.TICKETBAI_ID, 1);
  EXPECT_EQ(segundo.TICKETBAI_ID, 2);
  // A step of 0 reads the generator without advancing it.
  EXPECT_EQ(Texto("SELECT GEN_ID(GEN_TICKETBAI_ID, 0) FROM RDB$DATABASE"), "2");
  EXPECT_FALSE(segundo.Nuevo || segundo.Modificado || segundo.Cargado);
  EXPECT_EQ(Texto("SELECT NUMERO_ FROM TICKETBAI WHERE TICKETBAI_ID=2"), "346");
  EXPECT_EQ(Texto("SELECT CHAR_LENGTH(SIGNATURE_VALUE) FROM TICKETBAI WHERE TICKETBAI_ID=2"), "254");
  EXPECT_EQ(segundo.SIGNATURE_VALUE.size(), 301u) << "the record keeps its whole text";
  EXPECT_EQ(Texto("SELECT ESTADO_ENVIO FROM TICKETBAI WHERE TICKETBAI_ID=2"), "<null>");

  TTicketBai leido;
  leido.TICKETBAI_ID = 1;
  // The flags are set one way here and the opposite way below, so a load that wrote a fixed value
  // would fail one of the two checks.
  leido.Nuevo = false;
  leido.Modificado = true;
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.QR, primero.QR) << "the picture's bytes, as stored";
  EXPECT_EQ(leido.IDTBAI, primero.IDTBAI);
  EXPECT_EQ(leido.FECHA_DOC.value, primero.FECHA_DOC.value);
  // One second of leeway, as 1.0 / 86400 is a second in days; a stamp stored with less precision
  // than the clock still passes.
  EXPECT_GE(leido.FECHA_TICKETBAI.value, antes.value - 1.0 / 86400) << "stamped when inserted";
  // Loading leaves the state flags as they were.
  EXPECT_TRUE(!leido.Nuevo && leido.Modificado && !leido.Cargado);
  leido.Nuevo = true;
  leido.Modificado = false;
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_TRUE(leido.Nuevo && !leido.Modificado && !leido.Cargado);
}

// The generator is checked as well as the table. Generators are outside transaction control, so a
// number taken before the refusal would stay used even after a rollback.
TEST_F(TicketBaiTest, ARecordWithoutQrPictureIsRefusedBeforeWriting) {
  TTicketBai t;
  LlenarTicketBai(t);
  t.QR.clear();
  EXPECT_THROW(t.Insert(s), std::invalid_argument);
  EXPECT_EQ(Texto("SELECT COUNT(*) FROM TICKETBAI"), "0");
  EXPECT_EQ(Texto("SELECT GEN_ID(GEN_TICKETBAI_ID, 0) FROM RDB$DATABASE"), "0");
}

TEST_F(TicketBaiTest, UpdateAndDeleteLeaveTableAndRecordAsTheyWere) {
  TTicketBai t;
  LlenarTicketBai(t);
  t.Insert(s);
  t.IDTBAI = "otro";
  // Both return 0 rows. The changed text stays in the object and the inserted one in the table.
  EXPECT_EQ(t.Update(s), 0);
  EXPECT_EQ(t.Delete(s), 0);
  EXPECT_EQ(t.IDTBAI, "otro");
  EXPECT_EQ(Texto("SELECT IDTBAI FROM TICKETBAI"), "TBAI-12345678Z-131226-abc-020");
}

TEST_F(TicketBaiTest, ADocumentsRecordIsFoundByKindSeriesAndNumber) {
  // The two rows share series and number, so the kind alone must tell them apart. They are added
  // after the fixture made tr, which still has to see them.
  tdb.Exec(
      "INSERT INTO TICKETBAI (TICKETBAI_ID, TIPO_DOC, SERIE_, NUMERO_, IDTBAI, ESTADO_ENVIO, RESULTADO_ENVIO, "
      "FECHA_ENVIO, RESULTADO_VALIDACION, FECHA_VALIDACION, QR) VALUES (7, 'TI', 2, 345, 'TBAI-7', 'ENVIADO', "
      "'correcto', '2026-12-14 09:00:00', 'válido', '2026-12-14 10:00:00', NULL);"
      "INSERT INTO TICKETBAI (TICKETBAI_ID, TIPO_DOC, SERIE_, NUMERO_, IDTBAI) VALUES (8, 'FT', 2, 345, 'TBAI-8');");
  struct Case {
    const char* tipo;
    int serie, numero;
    int encontrados;
    const char* idtbai;
  } cases[] = {{"TI", 2, 345, 1, "TBAI-7"}, {"FT", 2, 345, 1, "TBAI-8"}, {"TI", 3, 345, 0, "previo"}};
  for (const Case& c : cases) {
    TTicketBai t;
    t.TIPO_DOC = c.tipo;
    t.SERIE_ = c.serie;
    t.NUMERO_ = c.numero;
    // A lookup that finds nothing must leave this earlier value in place.
    t.IDTBAI = "previo";
    EXPECT_EQ(t.SelectDocumento(q), c.encontrados) << c.tipo << c.serie;
    EXPECT_EQ(t.IDTBAI, c.idtbai);
  }

  // A load without a QR stream keeps the picture held; Clear keeps what only a load changes.
  TTicketBai t;
  t.TIPO_DOC = "TI";
  t.SERIE_ = 2;
  t.NUMERO_ = 345;
  t.QR = "anterior";
  ASSERT_EQ(t.SelectDocumento(q), 1);
  EXPECT_EQ(t.QR, "anterior");
  EXPECT_EQ(t.ESTADO_ENVIO, "ENVIADO");
  t.Nuevo = false;
  t.Cargado = true;
  // The sending date and both validation fields survive Clear, so a reused object still carries
  // them from its last load.
  t.Clear();
  EXPECT_TRUE(t.QR.empty() && t.IDTBAI.empty() && t.TIPO_DOC.empty() && t.ESTADO_ENVIO.empty() &&
              t.RESULTADO_ENVIO.empty());
  EXPECT_EQ(t.TICKETBAI_ID, 0);
  EXPECT_EQ(t.FECHA_ENVIO.value, TDateTime::FromParts(2026, 12, 14, 9, 0).value);
  EXPECT_EQ(t.RESULTADO_VALIDACION, "válido");
  EXPECT_EQ(t.FECHA_VALIDACION.value, TDateTime::FromParts(2026, 12, 14, 10, 0).value);
  EXPECT_TRUE(t.Cargado && !t.Nuevo) << "Clear leaves the flags";
}

TEST_F(TicketBaiTest, ADocumentTakesItsRecordOnlyWhenItCanBeRead) {
  tdb.Exec("INSERT INTO TICKETBAI (TICKETBAI_ID, TIPO_DOC, SERIE_, NUMERO_, IDTBAI) VALUES (7, 'TI', 2, 345, 'TBAI-7');");
  EXPECT_EQ(TTicketBai::DeDocumento(0, q), nullptr);
  auto hallado = TTicketBai::DeDocumento(7, q);
  ASSERT_NE(hallado, nullptr);
  EXPECT_EQ(hallado->IDTBAI, "TBAI-7");
  // Null stands for key 0 or a failed read, not for a missing row. A caller has to look beyond the
  // pointer to learn whether a row was found.
  auto sinFila = TTicketBai::DeDocumento(9, q);
  ASSERT_NE(sinFila, nullptr) << "a key without a row keeps an empty record";
  EXPECT_EQ(sinFila->TICKETBAI_ID, 9);
  EXPECT_FALSE(sinFila->Cargado);

  // Dropping a column makes the read fail, and the expected answer is null rather than an
  // exception. The new transaction begins after the table has changed.
  tdb.Exec("ALTER TABLE TICKETBAI DROP RESULTADO_VALIDACION;");
  db::Transaction otra(tdb.database());
  db::Query r(otra);
  EXPECT_EQ(TTicketBai::DeDocumento(7, r), nullptr);
}

}  // namespace
