/*
 * Writes and reads TicketBAI records and computes the CRC-8 of their identifiers. A record is
 * found by its key or by document type, series and number, and both ways fill the fields through
 * the columns of Definicion. Insert is written by hand: it sends the document fields and takes
 * back the key the database assigned. DeDocumento wraps the read by key so that a failure does not
 * stop the loading of a document. The CRC works apart from the records, on a lookup table.
 */
#include "tills/ticket_bai.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "foundation/string_utils.h"
#include "platform/db/query.h"

namespace {

// The longest text the record's text columns take.
constexpr std::size_t kLargoTextoTicketBai = 254;

// Entry i is the byte i put through eight steps of shifting left and, when the bit shifted out
// was 1, XOR-ing with the polynomial 0x07.
constexpr std::array<uint8_t, 256> TablaCrc8() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint8_t crc = static_cast<uint8_t>(i);
    // The cast drops the bit shifted out. For i = 1, seven shifts give 0x80; the eighth gives
    // 0x100, XOR 0x07 is 0x107, and the cast leaves 0x07.
    for (int b = 0; b < 8; ++b) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    t[i] = crc;
  }
  return t;
}

constexpr std::array<uint8_t, 256> CRC8_Table = TablaCrc8();

}  // namespace

TTicketBai::TTicketBai() {
  NombreEntidad = "TicketBai";
  CodigoEntidad = "TICKETBAI";
  Tabla = "TICKETBAI";
  CamposClave = "TICKETBAI_ID";
  CodigoSecuencial = true;
  Inicializar();
}

TTicketBai::~TTicketBai() = default;

const Columnas<TTicketBai>& TTicketBai::Definicion() {
  using T = TTicketBai;
  // Insert does not build its SQL from this list, so a new column that must be stored has to be
  // added there too.
  static const Columnas<T> c = Columnas<T>()
      .Entero("TICKETBAI_ID", &T::TICKETBAI_ID).Clave()
      .Fecha("FECHA_TICKETBAI", &T::FECHA_TICKETBAI).SoloLectura()  // Insert stamps the moment
      .Texto("TIPO_DOC", &T::TIPO_DOC)
      .Entero("SERIE_", &T::SERIE_)
      .Entero("NUMERO_", &T::NUMERO_)
      .Fecha("FECHA_DOC", &T::FECHA_DOC)
      .Texto("SIGNATURE_VALUE", &T::SIGNATURE_VALUE)
      .Texto("QR", &T::QR).ConservaNulo()
      .Texto("QR_DATA", &T::QR_DATA)
      .Texto("IDTBAI", &T::IDTBAI).Descripcion()
      .Texto("RESULTADO_ENVIO", &T::RESULTADO_ENVIO).SoloLectura()
      .Texto("ESTADO_ENVIO", &T::ESTADO_ENVIO).SoloLectura()
      .Fecha("FECHA_ENVIO", &T::FECHA_ENVIO).SoloLectura().DefectoPropio()
      .Texto("RESULTADO_VALIDACION", &T::RESULTADO_VALIDACION).SoloLectura().DefectoPropio()
      .Fecha("FECHA_VALIDACION", &T::FECHA_VALIDACION).SoloLectura().DefectoPropio();
  return c;
}

void TTicketBai::Clear() { Definicion().Reiniciar(*this); }

bool TTicketBai::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  return true;
}

int TTicketBai::Insert(db::Statement& statement) {
  if (QR.empty()) throw std::invalid_argument("El registro TicketBai no tiene código QR");
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "INSERT INTO TICKETBAI (FECHA_TICKETBAI, TIPO_DOC, SERIE_, NUMERO_, FECHA_DOC, SIGNATURE_VALUE, "
      "QR_DATA, IDTBAI, QR)");
  statement.AddSql(
      "VALUES (:FECHA_TICKETBAI, :TIPO_DOC, :SERIE_, :NUMERO_, :FECHA_DOC, :SIGNATURE_VALUE, :QR_DATA, "
      ":IDTBAI, :QR)");
  // The number the database gave the row, read back by the insert itself: another connection
  // inserting at the same moment cannot hand this record its own number.
  statement.AddSql("RETURNING TICKETBAI_ID");
  statement.ParamByName("FECHA_TICKETBAI").SetDateTime(TDateTime::Now());
  statement.ParamByName("TIPO_DOC").SetString(TIPO_DOC);
  statement.ParamByName("SERIE_").SetInteger(SERIE_);
  statement.ParamByName("NUMERO_").SetInteger(NUMERO_);
  statement.ParamByName("FECHA_DOC").SetDateTime(FECHA_DOC);
  statement.ParamByName("SIGNATURE_VALUE").SetString(Utf8Left(SIGNATURE_VALUE, kLargoTextoTicketBai));
  statement.ParamByName("QR_DATA").SetString(Utf8Left(QR_DATA, kLargoTextoTicketBai));
  statement.ParamByName("IDTBAI").SetString(Utf8Left(IDTBAI, kLargoTextoTicketBai));
  // The picture is binary and goes whole as a blob; the 254-character cut applies to text columns
  // only.
  statement.ParamByName("QR").SetBlob(QR);
  statement.ExecQuery();
  // The row count and the returned key belong to the executed statement, so both are read before
  // Close.
  const int rows = statement.RowsAffected();
  TICKETBAI_ID = statement.FieldByName("TICKETBAI_ID").AsInteger();
  statement.Close();
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TTicketBai::SelectDocumento(db::Query& query) {
  query.Close();
  query.SetSql(
      "SELECT * FROM TICKETBAI WHERE TIPO_DOC=:TIPODOC AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_");
  // The search values come from the record itself, so the caller sets these three fields first.
  query.ParamByName("TIPODOC").SetString(TIPO_DOC);
  query.ParamByName("SERIE_").SetInteger(SERIE_);
  query.ParamByName("NUMERO_").SetInteger(NUMERO_);
  if (!query.Prepared()) query.Prepare();
  return AbrirYCargar(query);
}

std::unique_ptr<TTicketBai> TTicketBai::DeDocumento(int id, db::Query& query) {
  if (id < 1) return nullptr;
  try {
    auto registro = std::make_unique<TTicketBai>();
    // Select looks the row up by this key, so it is set beforehand; it also stays in place when no
    // row is found.
    registro->TICKETBAI_ID = id;
    registro->Select(query);
    return registro;
  } catch (const std::exception&) {
    // The caller goes on using this query for its document, so a failed read must not leave it
    // open.
    query.Close();
    return nullptr;
  }
}

std::string Calculate_CRC8(std::string_view texto) {
  uint8_t crc = 0;
  // One lookup replaces eight bit steps per byte. The text "1" is byte 0x31, and entry 0x31 is
  // 0x97, so the result is "151"; an empty text gives "000". Reading bytes as unsigned keeps the
  // index within 0 to 255 for non-ASCII text.
  for (unsigned char b : texto) crc = CRC8_Table[crc ^ b];
  char buf[8];
  // The precision pads with zeros, so 7 becomes "007".
  std::snprintf(buf, sizeof buf, "%.*d", 3, crc);
  return buf;
}
