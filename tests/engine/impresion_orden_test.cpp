// Course calls and table changes: a slip per kitchen printer concerned, printed from the ticket's
// print copy; the called course marked on the ticket's lines only once its slips have printed.
#include <gtest/gtest.h>

#include "engine/impresion_prueba.h"
#include "service/mesavant_server_data.h"

namespace {

using testing_support::ImpresionPrueba;

// Mesa builds a ticket whose second course is due, and Llamadas takes the called flags of its
// lines, so that a test can compare them before and after a call.
class Orden : public ImpresionPrueba {
 protected:
  // Croquettes and squid of course 2 (the croquettes already in the kitchen), a beer of course 1
  // in the kitchen.
  std::unique_ptr<TTicket> Mesa() {
    auto t = Ticket();
    // The last three arguments are the units ordered, the units already sent and the course, so
    // the squid below is the only line with nothing sent yet.
    Linea(*t, "CANA", "Caña", 1, 1, 1);
    Linea(*t, "CROQUETAS", "Croquetas de jamón", 2, 2, 2);
    Linea(*t, "CALAMARES", "Calamares a la romana", 1, 0, 2);
    // Course 1 counts as the last one called, which makes course 2 the next. The lines' own flags
    // still start out false.
    t->SetMaxOrdenEnviado(1);
    // A number other than 0 makes the later checks for 0 meaningful: EnviarOrden has to clear it.
    t->SetNumero(12);
    return t;
  }
  static std::vector<bool> Llamadas(TTicket& t) {
    std::vector<bool> out;
    for (const auto& l : t.GetListaLineas()) out.push_back(l->ORDENVIADO);
    return out;
  }
};

TEST_F(Orden, CallingACourseSendsOneSlipPerPrinterOfItsDishesAndMarksTheCourse) {
  auto t = Mesa();
  // Taken before the call, so that the ticket's calling time can be shown to have been set by it.
  const TDateTime antes = TDateTime::Now();
  std::string error;
  Llamada().EnviarOrden(*t, "2", error);
  EXPECT_EQ(error, "");
  const auto impresos = Impresos();
  // The beer's printer gets no slip, because its only line belongs to course 1.
  ASSERT_EQ(impresos.size(), 1u);
  ASSERT_EQ(impresos.count("cocina"), 1u);
  const std::string& papel = impresos.at("cocina").front();
  for (const char* texto : {"MARCHA ORDEN 2", "Mesa M01", "Comanda: 7", "Subfamilia"})
    EXPECT_NE(papel.find(texto), std::string::npos) << texto << " in\n" << papel;
  // Every line of course 2 is called, the one not yet in the kitchen too.
  EXPECT_EQ(Llamadas(*t), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(t->MaxOrdenEnviado, 2);
  EXPECT_GE(t->HoraEnvOrden.value, antes.value);
  // The 12 set by Mesa is gone, and with it the print copy's rows, so no trace of the slip's
  // temporary ticket remains.
  EXPECT_EQ(t->GetNumero(), 0);
  EXPECT_EQ(CopiasSinBorrar(), 0);
  EXPECT_FALSE(data->Printing.load());
  EXPECT_TRUE(LogHas("Imprimiendo orden del ticket 1/1/"));
  EXPECT_TRUE(LogHas("Eliminando ticket temporal"));
}

// Whatever the reason for the failure, the lines keep their flags, the number goes back to 0, the
// print copy is deleted and the printing flag is down again.
TEST_F(Orden, ACallThatCannotBeMadeReportsWhyAndCallsNothing) {
  struct Caso {
    const char* regla;
    const char* orden;
    bool todoLlamado;       // every kitchen line's course was called before
    const char* preparar;   // SQL run before the call
    const char* deshacer;   // and after it
    std::string error;
    std::string log;
    size_t impresos;
  };
  // Each failure is logged under a prefix of its own, while the caller gets the bare reason. In
  // the last case the dishes are due and only the printing fails, which shows that the marking
  // comes after it.
  const Caso casos[] = {
      {"a course text that is no number", "dos", false, "", "", "'dos' no es un valor entero válido",
       "EnviarOrden3::Error eliminando ticket temporal : 'dos' no es un valor entero válido", 0},
      {"nothing left to call", "2", true, "", "", "¡No queda orden pendiente de envío!",
       "EnviarOrden2::Error eliminando ticket temporal : ¡No queda orden pendiente de envío!", 0},
      {"the kitchen's course slip is missing: the course stays uncalled",
       "2", false, "UPDATE IMPRESORA SET FMTCOMANDAENVIOORDEN = 'no_existe.rpt' WHERE CODIMPRE_ = 'COC'",
       "UPDATE IMPRESORA SET FMTCOMANDAENVIOORDEN = 'orden.rpt' WHERE CODIMPRE_ = 'COC'",
       "No se encuentra el fichero de formato no_existe.rpt",
       "EnviarOrden::Error imprimiendo el orden de los platos : No se encuentra el fichero de formato", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    VaciarSpool();
    if (*c.preparar) working->Exec(c.preparar);
    auto t = Mesa();
    if (c.todoLlamado)
      for (const auto& l : t->GetListaLineas()) l->SetOrdenEnviado(true);
    // Taken after the flags have been preset, so the comparison below covers the lines as the call
    // received them.
    const std::vector<bool> antes = Llamadas(*t);
    std::string error;
    Llamada().EnviarOrden(*t, c.orden, error);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(LogHas(c.log)) << c.log;
    EXPECT_EQ(Impresos().size(), c.impresos);
    EXPECT_EQ(Llamadas(*t), antes);
    EXPECT_EQ(t->GetNumero(), 0);
    EXPECT_EQ(CopiasSinBorrar(), 0);
    EXPECT_FALSE(data->Printing.load());
    // Drops the engine call before the printer's row is put back.
    llamada.reset();
    if (*c.deshacer) working->Exec(c.deshacer);
  }
}

// Unlike a ticket with nothing left to call, a course that has no dishes is no error: the call
// ends quietly and the lines stay uncalled.
TEST_F(Orden, ACourseWithoutDishesOnAnyPrinterPrintsAndMarksNothing) {
  auto t = Mesa();
  std::string error;
  Llamada().EnviarOrden(*t, "3", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Impresos().size(), 0u);
  EXPECT_EQ(Llamadas(*t), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(CopiasSinBorrar(), 0);
}

TEST_F(Orden, MovingATicketThatTheKitchenHasPrintsTheChangeOnItsPrinters) {
  TLocalizador barra;
  barra.LOCALIZADOR_ = "B01";
  barra.TIPO = "BARRA";
  struct Caso {
    const char* regla;
    const char* opcion;
    bool enCocina;
    std::map<std::string, size_t> impresos;
  };
  const Caso casos[] = {
      {"a ticket in the kitchen, slips switched on", "S", true, {{"barra", 1}, {"cocina", 1}}},
      {"slips switched off", "N", true, {}},
      {"nothing in the kitchen yet", "S", false, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    VaciarSpool();
    session.Put("IMPRIMIR_CAMBIO_LOCALIZADOR", c.opcion);
    auto t = Ticket("M01");
    // One unit sent marks the line as printed in the kitchen and zero leaves it unsent, which is
    // what decides whether a change slip is due.
    Linea(*t, "CANA", "Caña", 1, c.enCocina ? 1 : 0);
    Linea(*t, "CROQUETAS", "Croquetas de jamón", 1, c.enCocina ? 1 : 0);
    // Starts with an old text to show that the call clears it, even when there is nothing to
    // print.
    std::string error = "anterior";
    Llamada().CambioLocalizador(*t, barra, error);
    EXPECT_EQ(error, "");
    // Reduces the jobs to a count per printer, so that one comparison catches both a missing
    // printer and one too many.
    std::map<std::string, size_t> impresos;
    for (const auto& [impresora, trabajos] : Impresos()) impresos[impresora] = trabajos.size();
    EXPECT_EQ(impresos, c.impresos);
    // Each printer gets the full slip, with the old and the new table; in the cases without slips
    // the loop has nothing to go through.
    for (const auto& [impresora, trabajos] : Impresos())
      for (const char* texto : {"CAMBIO DE MESA", "Antes:   M01 (MESA)", "Ahora:   B01 (BARRA)",
                                "Camarero: Ana (0001)", "Comanda: 7"})
        EXPECT_NE(trabajos.front().find(texto), std::string::npos) << texto << " on " << impresora;
    EXPECT_EQ(CopiasSinBorrar(), 0);
    EXPECT_FALSE(data->Printing.load());
  }
}

}  // namespace
