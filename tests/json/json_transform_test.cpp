// The shift document read and written by the JSON mapper, and the date guard of the readers.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "json/json_transform.h"
#include "platform/rest/json_text.h"
#include "service/instalacion_prueba.h"
#include "service/mesavant_session_data.h"
#include "tills/caja.h"
#include "tills/turno.h"

using testing_support::InstalacionPrueba;

namespace {

// The text must be valid JSON, since parse errors are not checked here.
rapidjson::Document Json(const char* text) {
  rapidjson::Document d;
  d.Parse(text);
  return d;
}

class Mapeo : public InstalacionPrueba {};

TEST_F(Mapeo, ShiftDocumentFillsTheShift) {
  TMesavantSessionData sesion;
  TJSONTransform t(sesion);
  TTurno turno;
  // Taken after turno is built, so the later check on FechaHora shows that ToTurno stamps the time
  // itself.
  const TDateTime antes = TDateTime::Now();
  // The string "1" is read as the integer 1, "0002" keeps its zeros, and the unknown key otro is
  // ignored.
  t.ToTurno(Json(R"({"turno":3,"caja_":"1","vendedor_":"0002","fecha_apertura":"12/05/2026","otro":1})"), turno);
  EXPECT_EQ(turno.TURNO, 3);
  EXPECT_EQ(turno.Caja->CAJA_, 1);
  EXPECT_EQ(turno.VendedorApertura.GetVendedor(), "0002");
  EXPECT_EQ(turno.FECHA_APERTURA.FormatDate(), "12/05/2026");
  EXPECT_GE(turno.FechaHora, antes);

  rapidjson::Document d;
  // The input has no almacen_ or serie_, so both are set by hand before writing.
  turno.Caja->Almacen.SetKey(Variant("001"));
  turno.Caja->Serie.SetSerie(1);
  // d only lends its allocator. Comparing text also pins the key order and caja_ going out as a
  // number.
  EXPECT_EQ(rest::ToJsonText(t.FromTurno(turno, d.GetAllocator())),
            R"({"caja_":1,"almacen_":"001","serie_":1,"turno":3,"vendedor_":"0002","fecha_apertura":"12/05/2026"})");
}

TEST_F(Mapeo, BrokenShiftDocumentsNameTheirFault) {
  TMesavantSessionData sesion;
  TJSONTransform t(sesion);
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"turno":3,"caja_":1,"fecha_apertura":"12/05/2026"})", "Error JSONTransform::ToTurno Falta el campo vendedor_"},
      {R"({"turno":"tres","caja_":1,"vendedor_":"1","fecha_apertura":"12/05/2026"})",
       "Error JSONTransform::ToTurno 'tres' no es un valor entero válido"},
      {R"({"turno":3,"caja_":1,"vendedor_":"1","fecha_apertura":"ayer"})",
       "Error JSONTransform::ToTurno 'ayer' no es una fecha válida"},
  };
  for (const Case& c : cases) {
    // A fresh shift per case, because a failed mapping leaves fields already set.
    TTurno turno;
    try {
      t.ToTurno(Json(c.json), turno);
      ADD_FAILURE() << c.json;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  TTurno turno;
  // With vendedor_ missing the call throws, but turno and caja_ have already been assigned:
  // nothing is rolled back.
  EXPECT_ANY_THROW(t.ToTurno(Json(R"({"turno":3,"caja_":1})"), turno));
  EXPECT_EQ(turno.TURNO, 3);  // set before the failure
  EXPECT_EQ(turno.Caja->CAJA_, 1);
}

TEST(CheckFecha, DatesBefore1999AreTakenAsNow) {
  const TDateTime vieja = TDateTime::FromParts(1998, 12, 31);
  // The result is the current time, so the test only asks for something later than 2020.
  EXPECT_GT(TJSONTransform::CheckFecha(vieja), TDateTime::FromParts(2020, 1, 1));
  EXPECT_EQ(TJSONTransform::CheckFecha(TDateTime::FromParts(1999, 1, 1)), TDateTime::FromParts(1999, 1, 1));
  // A default-constructed date is returned unchanged, not replaced by now.
  EXPECT_EQ(TJSONTransform::CheckFecha(TDateTime()), TDateTime());
}

TEST(JSONAddPair, AppendsEvenARepeatedKey) {
  rapidjson::Document d(rapidjson::kObjectType);
  // An empty value is still written, and the second "a" neither replaces the first nor fails.
  JSONAddPair(d, "a", "", d.GetAllocator());
  JSONAddPair(d, "a", "2", d.GetAllocator());
  EXPECT_EQ(rest::ToJsonText(d), R"({"a":"","a":"2"})");
}

}  // namespace
