/*
 * Runs print jobs through the template report engine and compares what it renders or writes, byte
 * for byte in most tests. The fixture gives each test a temporary folder with a report folder and
 * a spool folder in it. A test puts template text in the first, fills a PrintJob with row sets,
 * parameters and a printer name, and hands it to the engine. Render returns the text of one copy,
 * while Print leaves a file in the spool, which the tests list and read back. The last test
 * renders the repository's own report files instead.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "platform/report/report_engine.h"
#include "support/test_database.h"
#include "support/leer_fichero.h"

namespace fs = std::filesystem;
using report::PrintJob;
using report::TemplateReportEngine;
using testing_support::Schema;
using testing_support::TempFolder;
using testing_support::TestDatabase;
using testing_support::LeerFichero;

namespace {

// The lengths are given because some of these sequences hold a zero byte: without the 3, kBoldOff
// and kDoubleOff would end before their last byte.
const std::string kBoldOn("\x1b\x45\x01", 3);
const std::string kBoldOff("\x1b\x45\x00", 3);
const std::string kDoubleOn("\x1d\x21\x11", 3);
const std::string kDoubleOff("\x1d\x21\x00", 3);
const std::string kDrawer("\x1b\x70\x30\x19\xff", 5);
const std::string kCut("\x1d\x56\x30", 3);

// Binary mode keeps "\n" as a single byte. The stream is a temporary, so the file is closed, and
// its text written out, by the time the function returns.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A report folder and a spool folder of their own, and an engine printing into the spool.
class ReportLayer : public ::testing::Test {
 protected:
  fs::path Reports() const { return folder.path() / "reports"; }
  fs::path Spool() const { return folder.path() / "spool"; }

  void AddReport(const std::string& name, const std::string& text) {
    WriteFile(Reports() / name, text);
  }

  // Every file the spool holds, hidden ones included, by name.
  std::vector<fs::path> SpoolFiles() const {
    // The spool folder does not exist until something has been printed, so a missing folder counts
    // as no files. Directory iteration has no fixed order, hence the sort.
    std::vector<fs::path> files;
    if (!fs::exists(Spool())) return files;
    for (const auto& entry : fs::directory_iterator(Spool())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  // Overwrites the same inline.rpt on each call, so a test can render many templates in a row. The
  // base job is copied, and a report file name set in it is replaced. No printer is needed, as
  // Render sends nothing.
  std::string RenderText(const std::string& templateText, const PrintJob& base = {}) {
    AddReport("inline.rpt", templateText);
    PrintJob job = base;
    job.reportFile = "inline.rpt";
    return engine.Render(job);
  }

  // Must stay declared before engine: members are built in declaration order, and the engine's
  // initializer already reads folder.path().
  TempFolder folder;
  TemplateReportEngine engine{
      {(folder.path() / "reports").string(), (folder.path() / "spool").string()}};

  // Makes the report folder only. The spool folder is left to the engine, which has to create it
  // on the first Print.
  void SetUp() override { fs::create_directories(Reports()); }
};

// One job through the whole path: query rows, an empty row set, a parameter, formatted sections
// and two copies.
TEST_F(ReportLayer, AJobWithRowsParametersAndCopiesLandsAsOneSpoolFile) {
  // The rows come through the caller's own connection, as a kitchen order's do.
  TestDatabase tdb(Schema::Empty);
  // The first line has a NULL comment and the second has one, so the COMENTARIO section is tried
  // both ways. The amounts cover padding (1.2 prints as 1.20) and grouping (1234.5 prints as 1
  // 234.50).
  tdb.Exec(R"(
    CREATE TABLE LINEAS (NUM_LIN INTEGER, MESA VARCHAR(10), CANTIDAD DOUBLE PRECISION,
                         CONCEPTO VARCHAR(40), COMENTARIO VARCHAR(40), PRECIO NUMERIC(15,2));
    INSERT INTO LINEAS VALUES (1, 'T4', 2, 'CAFE SOLO', NULL, 1.2);
    INSERT INTO LINEAS VALUES (2, 'T4', 1.5, 'CAÑA', 'sin espuma', 1234.5);
  )");
  db::Transaction tr(tdb.database());
  db::Query query(tr);
  query.SetSql("SELECT MESA, CANTIDAD, CONCEPTO, COMENTARIO, PRECIO FROM LINEAS ORDER BY NUM_LIN");
  query.Open();

  // MESA stands outside the lineas section and still takes its value from that row set. Lines that
  // hold nothing but a section tag leave no blank line in the output.
  AddReport(
      "comanda.rpt",
      "Mesa {{MESA}} / Comanda {{NUMCOMANDA}}\n"
      "{{#lineas}}\n"
      "{{#quantity}}{{CANTIDAD}}{{/quantity}} x {{CONCEPTO}} {{#amount}}{{PRECIO}}{{/amount}}\n"
      "{{#COMENTARIO}}\n"
      "  > {{COMENTARIO}}\n"
      "{{/COMENTARIO}}\n"
      "{{/lineas}}\n"
      "{{^vacias}}\n"
      "--\n"
      "{{/vacias}}\n");
  PrintJob job;
  job.reportFile = "comanda.rpt";
  job.printer = "Cocina 1";
  job.copies = 2;
  job.rowSets.push_back(report::RowSet::FromDataSet("lineas", query));
  // A set with a column but no rows: its inverted section {{^vacias}} therefore prints, giving the
  // "--" line.
  job.rowSets.push_back(report::RowSet{"vacias", {"X"}, {}});
  job.SetParameter("NUMCOMANDA", 41);
  engine.Print(job);

  const std::string copy =
      "Mesa T4 / Comanda 41\n"
      "2 x CAFE SOLO 1.20\n"
      "1.5 x CAÑA 1 234.50\n"
      "  > sin espuma\n"
      "--\n";
  const auto files = SpoolFiles();
  ASSERT_EQ(files.size(), 1u);
  // Both copies go into the one file, one straight after the other, with nothing between them.
  EXPECT_EQ(LeerFichero(files[0]), copy + copy);
  const std::string name = files[0].filename().string();
  // The blank in "Cocina 1" becomes an underscore in the file name.
  EXPECT_NE(name.find("_Cocina_1_1.txt"), std::string::npos) << name;
}

// A count of 0 is raised to one copy, but a count over kMaxCopies is an error and is not cut down
// to the limit.
TEST_F(ReportLayer, CopiesBelowOnePrintOnceAndTooManyAreRefused) {
  AddReport("a.rpt", "x\n");
  PrintJob job;
  job.reportFile = "a.rpt";
  job.printer = "barra";
  job.copies = 0;
  engine.Print(job);
  ASSERT_EQ(SpoolFiles().size(), 1u);
  EXPECT_EQ(LeerFichero(SpoolFiles()[0]), "x\n");

  job.copies = PrintJob::kMaxCopies + 1;
  // FAIL() returns from the test and throws nothing, so the catch below sees only what the engine
  // throws.
  try {
    engine.Print(job);
    FAIL() << "printed " << job.copies << " copies";
  } catch (const report::ReportError& e) {
    // The message carries the refused count, kMaxCopies + 1, which fixes the limit at 99.
    EXPECT_STREQ(e.what(), "Número de copias no válido: 100");
  }
  // Still the one file of the first job: the refused one wrote nothing.
  EXPECT_EQ(SpoolFiles().size(), 1u);
}

TEST_F(ReportLayer, PrintedFormsOfAmountsQuantitiesAndDates) {
  struct Case {
    const char* section;
    const char* value;
    const char* printed;
  };
  // Amounts are rounded to two decimals, halves away from zero (0.125 gives 0.13), and a negative
  // that rounds to zero loses its sign (-0.004 gives 0.00). Quantities drop trailing zeros and are
  // not grouped, so 1234 stays 1234 where an amount would read 1 234.00. Text that is no number or
  // date passes through unchanged.
  const Case cases[] = {
      {"amount", "1234.5", "1 234.50"},
      {"amount", "-1234567.891", "-1 234 567.89"},
      {"amount", "0.125", "0.13"},
      {"amount", "-0.004", "0.00"},
      {"amount", "999", "999.00"},
      {"amount", "", ""},
      {"amount", "abc", "abc"},
      {"amount", "100000000000000000000", "1E+20"},
      {"quantity", "2", "2"},
      {"quantity", "1.5", "1.5"},
      {"quantity", "0.25", "0.25"},
      {"quantity", "-2", "-2"},
      {"quantity", "3.10", "3.1"},
      {"quantity", "1234", "1234"},
      {"date", "13/12/2026 14:05:06", "13/12/2026"},
      {"time", "13/12/2026 14:05:06", "14:05:06"},
      {"date", "2026-01-02", "02/01/2026"},
      {"date", "mañana", "mañana"},
  };
  for (const Case& c : cases) {
    PrintJob job;
    job.SetParameter("V", std::string(c.value));
    const std::string section(c.section);
    // Each case rewrites inline.rpt under the same name, so the engine must render the file as it
    // now stands and not an earlier reading of it.
    EXPECT_EQ(RenderText("{{#" + section + "}}{{V}}{{/" + section + "}}", job), c.printed)
        << section << " of '" << c.value << "'";
  }

  // Row values keep their kind: whole numbers as digits, dates with their time when they have one.
  PrintJob job;
  // The template names the fields without opening a section for "r", so they resolve from the
  // set's row directly. The null E prints as nothing and also makes {{^E}} print its content.
  job.rowSets.push_back(report::RowSet{
      "r",
      {"N", "D", "F", "T", "E"},
      {{Variant(int64_t{7}), Variant(2.5), Variant(TDateTime::FromParts(2026, 12, 13)),
        Variant(TDateTime::FromParts(2026, 12, 13, 9, 30)), Variant::Null()}}});
  EXPECT_EQ(RenderText("{{N}}|{{D}}|{{F}}|{{T}}|{{E}}|{{^E}}empty{{/E}}", job),
            "7|2.5|13/12/2026|13/12/2026 09:30:00||empty");
}

// Control bytes in a value are dropped while line feeds stay. In NOTA the escape byte and the
// carriage return go, and the printable "p0" that followed the escape remains, giving "sinp0 sal",
// a line feed and "bien". The triple-brace form is filtered in the same way.
TEST_F(ReportLayer, PrinterCommandsComeFromTheTemplateAndNeverFromValues) {
  PrintJob job;
  job.SetParameter("NOTA", std::string("sin\x1b\x70\x30 sal\r\nbien"));
  EXPECT_EQ(
      RenderText("{{>drawer}}{{#bold}}A{{/bold}}{{#double}}{{NOTA}}{{/double}}{{{NOTA}}}{{>cut}}",
                 job),
      kDrawer + kBoldOn + "A" + kBoldOff + kDoubleOn + "sinp0 sal\nbien" + kDoubleOff +
          "sinp0 sal\nbien" + kCut);

  // Tags inside a value are text, also inside a section that rewrites its content.
  PrintJob tags;
  // Values are put in after the template's tags have been read, so tag-like text in them is
  // printed as it is. The amount section also leaves it alone, since it is no number.
  tags.SetParameter("NOTA", std::string("{{>cut}} {{#bold}}1{{/bold}}"));
  EXPECT_EQ(RenderText("{{#double}}{{NOTA}}{{/double}}|{{#amount}}{{NOTA}}{{/amount}}", tags),
            kDoubleOn + "{{>cut}} {{#bold}}1{{/bold}}" + kDoubleOff +
                "|{{>cut}} {{#bold}}1{{/bold}}");

  // A printer row's own sequences replace the default ones.
  job.codes.drawer = report::ControlCodes::FromByteList("27, 112,0,50,250");
  job.codes.cut = report::ControlCodes::FromByteList("29,86,66,0");
  // The zeros in the lists become real zero bytes, so the expected strings need their lengths of 5
  // and 4 spelled out.
  EXPECT_EQ(RenderText("{{>drawer}}|{{>cut}}", job),
            std::string("\x1b\x70\x00\x32\xfa", 5) + "|" + std::string("\x1d\x56\x42\x00", 4));
  // The built-in defaults equal these lists, so a printer row that spells them out prints the same
  // as one that keeps the defaults.
  EXPECT_EQ(report::ControlCodes::FromByteList("27,112,48,25,255"), report::ControlCodes{}.drawer);
  EXPECT_EQ(report::ControlCodes::FromByteList("29,86,48"), report::ControlCodes{}.cut);
  EXPECT_EQ(report::ControlCodes::FromByteList(""), "");
  // A list is refused as a whole for an empty element, a trailing comma, a number outside 0 to
  // 255, another separator or text that is no number.
  for (const char* bad : {"27,", "27,,1", "256", "-1", "27;112", "x"})
    EXPECT_THROW(report::ControlCodes::FromByteList(bad), std::invalid_argument) << bad;
}

// The code page belongs to the engine's settings and not to the job, so the same job is run
// through one engine per page.
TEST_F(ReportLayer, JobsSelectTheirCodePageAndWriteTheirTextInIt) {
  // The "ñ" is in the template and the other special characters are in the parameter, so both
  // sources have to be converted.
  AddReport("menu.rpt", "{{>drawer}}Caña y {{PLATO}}{{>cut}}\n");
  PrintJob job;
  job.reportFile = "menu.rpt";
  job.printer = "barra";
  job.copies = 2;
  job.SetParameter("PLATO", "jamón 5€ → ½");
  // select is what a copy must begin with, and text is the line in that page's bytes. Literals are
  // split after an escape such as \xa4 because a hex escape would otherwise take in the "a" that
  // follows it.
  struct Case {
    report::CodePage page;
    std::string select, text;
  } cases[] = {
      // ñ, ó, € and ½ as the thermal printer's tables hold them; "→" is in none of them.
      {report::CodePage::Cp858, std::string("\x1b\x74\x13"), "Ca\xa4" "a y jam\xa2n 5\xd5 ? \xab"},
      {report::CodePage::Cp850, std::string("\x1b\x74\x02"), "Ca\xa4" "a y jam\xa2n 5? ? \xab"},
      {report::CodePage::Cp437, std::string("\x1b\x74\x00", 3), "Ca\xa4" "a y jam\xa2n 5? ? \xab"},
      {report::CodePage::Cp1252, std::string("\x1b\x74\x10"), "Ca\xf1" "a y jam\xf3n 5\x80 ? \xbd"},
      {report::CodePage::Utf8, "", "Caña y jamón 5€ → ½"},
  };
  for (const Case& c : cases) {
    // Clears the previous page's file, so that exactly one file is expected after each Print.
    fs::remove_all(Spool());
    TemplateReportEngine printer({Reports().string(), Spool().string(), c.page});
    // The printer's own commands pass untouched (the drawer's pulse ends in byte 255).
    const std::string copy = c.select + kDrawer + c.text + kCut + "\n";
    // Render gives a single copy even though the job asks for two. Print repeats the whole of it,
    // page selection included.
    EXPECT_EQ(printer.Render(job), copy) << report::CodePageName(c.page);
    printer.Print(job);
    ASSERT_EQ(SpoolFiles().size(), 1u);
    EXPECT_EQ(LeerFichero(SpoolFiles()[0]), copy + copy) << report::CodePageName(c.page);
  }
  // Bytes that are not UTF-8 print as "?" too.
  EXPECT_EQ(report::EncodeText(std::string("a\xff\xc3(b\xe2\x82", 7), report::CodePage::Cp858), "a?" "?(b?" "?");
}

// Case, surrounding blanks and known prefixes do not matter. An unknown number, or a prefix with
// no number after it, gives no page and no exception.
TEST(CodePageSetting, NamesOfTheCodePages) {
  struct Case {
    const char* name;
    std::optional<report::CodePage> page;
  } cases[] = {
      {"858", report::CodePage::Cp858},     {"CP858", report::CodePage::Cp858},
      {" pc858 ", report::CodePage::Cp858}, {"850", report::CodePage::Cp850},
      {"IBM437", report::CodePage::Cp437},  {"1252", report::CodePage::Cp1252},
      {"Windows-1252", report::CodePage::Cp1252}, {"UTF-8", report::CodePage::Utf8},
      {"utf8", report::CodePage::Utf8},     {"", std::nullopt},
      {"8859", std::nullopt},               {"CP", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(report::CodePageFromName(c.name), c.page) << c.name;
}

// Only what follows the last slash, backslash or colon of the name counts, and it is looked up in
// the report folder itself. So "sub/../../comanda.rpt" prints comanda.rpt, while "sub/dentro.rpt"
// looks for dentro.rpt at the top and finds none.
TEST_F(ReportLayer, AReportFileIsTheTemplateOfItsFileNameInsideTheReportFolderOnly) {
  AddReport("comanda.rpt", "comanda\n");
  AddReport("sub/dentro.rpt", "dentro\n");
  WriteFile(folder.path() / "fuera.rpt", "fuera\n");
  // Puts the outside file within reach through links: a link to the file, then a link to the
  // folder that holds it.
  fs::create_symlink(folder.path() / "fuera.rpt", Reports() / "enlace.rpt");
  fs::create_directory_symlink(folder.path(), Reports() / "arriba");
  // A second name of the file outside, made in the report folder on the same disk.
  fs::create_hard_link(folder.path() / "fuera.rpt", Reports() / "segundo.rpt");

  // The error quotes the name as the job gave it, path included, and not the shortened one that
  // was looked up.
  const std::string missing = "No se encuentra el fichero de formato ";
  const std::string refused = "Fichero de formato fuera de la carpeta de formatos: ";
  struct Case {
    std::string name;
    std::string error;  // empty: prints
  };
  const Case cases[] = {
      {"comanda.rpt", ""},
      {"C:\\Cartova\\Formatos\\comanda.rpt", ""},
      {"\\\\caja\\formatos\\comanda.rpt", ""},
      {"C:comanda.rpt", ""},
      {"/opt/cartova/formatos/comanda.rpt", ""},
      {"./comanda.rpt", ""},
      {"../comanda.rpt", ""},
      {"..\\..\\comanda.rpt", ""},
      {"sub/../../comanda.rpt", ""},
      {"no_existe.rpt", missing + "no_existe.rpt"},
      {"C:\\Cartova\\Formatos\\no_existe.rpt", missing + "C:\\Cartova\\Formatos\\no_existe.rpt"},
      {"", missing},
      {"C:\\Cartova\\Formatos\\", missing + "C:\\Cartova\\Formatos\\"},
      {"..", missing + ".."},
      {"sub/..", missing + "sub/.."},
      {"sub", missing + "sub"},
      // Only the folder's own templates: one in a folder below it is not found by its path.
      {"sub/dentro.rpt", missing + "sub/dentro.rpt"},
      {"../fuera.rpt", missing + "../fuera.rpt"},
      {(folder.path() / "fuera.rpt").string(), missing + (folder.path() / "fuera.rpt").string()},
      {"arriba/fuera.rpt", missing + "arriba/fuera.rpt"},
      {"/etc/passwd", missing + "/etc/passwd"},
      {"enlace.rpt", refused + "enlace.rpt"},
      {"C:\\Formatos\\enlace.rpt", refused + "C:\\Formatos\\enlace.rpt"},
      {"segundo.rpt", missing + "segundo.rpt"},
  };
  // Counts the jobs that printed. The spool must hold exactly that many files after each case, so
  // a refused job that left a file would show up at once.
  size_t printed = 0;
  for (const Case& c : cases) {
    PrintJob job;
    job.reportFile = c.name;
    job.printer = "barra";
    try {
      engine.Print(job);
      ++printed;
      EXPECT_EQ(c.error, "") << c.name << " printed";
    } catch (const report::ReportError& e) {
      EXPECT_EQ(e.what(), c.error) << c.name;
    }
    EXPECT_EQ(SpoolFiles().size(), printed) << c.name;
  }
}

TEST_F(ReportLayer, ABrokenTemplateIsReportedWithItsName) {
  AddReport("roto.rpt", "{{#lineas}}sin cerrar\n");
  PrintJob job;
  job.reportFile = "roto.rpt";
  job.printer = "barra";
  try {
    engine.Print(job);
    FAIL() << "printed a broken template";
  } catch (const report::ReportFileInvalid& e) {
    // rfind with position 0 tests for a prefix. Only the start of the message is fixed, as the
    // rest describes the error found.
    EXPECT_EQ(std::string(e.what()).rfind("Error en el fichero de formato roto.rpt: ", 0), 0u)
        << e.what();
  }
  EXPECT_TRUE(SpoolFiles().empty());
}

TEST_F(ReportLayer, APrinterThatCupsDoesNotKnowGivesThePrinterFailure) {
  AddReport("a.rpt", "x\n");
  // With an empty spool folder the engine prints through CUPS instead of writing files. The queue
  // name in the loop must not exist on the machine that runs the test.
  TemplateReportEngine cups({Reports().string(), ""});
  for (const std::string printer : {"mesavant-no-such-queue", ""}) {
    PrintJob job;
    job.reportFile = "a.rpt";
    job.printer = printer;
    try {
      cups.Print(job);
      FAIL() << "printed on '" << printer << "'";
    } catch (const report::PrinterError& e) {
      EXPECT_STREQ(e.what(), "Error en manejador impresora!");
      // The failure comes while the printer is being opened, and the detail names the printer
      // although the main message does not.
      EXPECT_EQ(e.stage(), report::PrinterError::Stage::Open);
      EXPECT_NE(e.detail().find(printer), std::string::npos) << e.detail();
    }
  }
  // The spool folder refuses a job without a printer the same way.
  PrintJob job;
  // The template exists, so the missing printer name is the one thing left that can fail this job.
  job.reportFile = "a.rpt";
  EXPECT_THROW(engine.Print(job), report::PrinterError);
  EXPECT_TRUE(SpoolFiles().empty());
}

// One engine is shared by all the threads, with the same template and printer, so file names that
// clash or a half-written file would show in the final comparison.
TEST_F(ReportLayer, JobsFromSeveralThreadsAllLandInTheirOwnFiles) {
  AddReport("t.rpt", "{{HILO}}-{{N}}\n");
  constexpr int kThreads = 4;
  constexpr int kJobs = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, because the loop changes it while the threads are already running.
    threads.emplace_back([this, t] {
      for (int n = 0; n < kJobs; ++n) {
        PrintJob job;
        job.reportFile = "t.rpt";
        job.printer = "cocina";
        job.SetParameter("HILO", t).SetParameter("N", n);
        engine.Print(job);
      }
    });
  }
  // The spool may be read only after every thread has finished, or files would still be arriving.
  for (auto& thread : threads) thread.join();

  std::vector<std::string> contents;
  for (const auto& file : SpoolFiles()) {
    // A leading dot marks a file still being written, and none may be left once the jobs are done.
    EXPECT_NE(file.filename().string().front(), '.') << "temporary file left: " << file;
    contents.push_back(LeerFichero(file));
  }
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int n = 0; n < kJobs; ++n)
      expected.push_back(std::to_string(t) + "-" + std::to_string(n) + "\n");
  // Files come in name order, which need not follow thread and job number, so both lists are
  // sorted. Comparing all 100 texts catches a lost, a doubled and a mixed-up job alike.
  std::sort(contents.begin(), contents.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents, expected);
}

// The report files the repository ships render with the rows and parameters their printing
// hands them.
TEST(ShippedReports, RenderWhatTheirJobsCarry) {
  // The report folder comes from the build. The spool folder can stay empty because this test
  // renders and never prints.
  TemplateReportEngine engine({MESAVANT_REPORTS_DIR, ""});
  // Order-wide values such as NUMCOMANDA are repeated on each row. The rows differ where the
  // templates branch: a positive and a negative quantity, an empty and a filled comment, two
  // subfamilies.
  const report::RowSet kitchen{
      "lineas",
      {"NUMCOMANDA", "LOCALIZADOR", "NCOMENSALES", "NOMVENDEDOR", "FECHACIERRE2_F",
       "FECHACIERRE2_H", "CANTIDAD", "CONCEPTO", "COMENTARIO_EXT", "ORDEN", "SUBFAMILIA_"},
      {{Variant(12), Variant("T4"), Variant(3), Variant("ANA"), Variant("13-12-2026"),
        Variant("14:05:06"), Variant(2.0), Variant("CAFE SOLO"), Variant(""), Variant(1),
        Variant(5)},
       {Variant(12), Variant("T4"), Variant(3), Variant("ANA"), Variant("13-12-2026"),
        Variant("14:05:06"), Variant(-1.0), Variant("TORTILLA"), Variant("poco hecha"), Variant(2),
        Variant(7)}}};
  struct Case {
    std::string file;
    std::vector<std::string> shows;
  };
  // The fragments are looked for one by one, so their order in the output is not checked. For
  // prueba.rpt the printer and format shown match the job's own printer and reportFile, which are
  // in neither the rows nor the parameters.
  const Case cases[] = {
      {"comanda.rpt",
       {kDoubleOn + "COMANDA 12" + kDoubleOff, "Mesa T4", "Camarero: ANA", "13-12-2026 14:05:06",
        kBoldOn + "2 x CAFE SOLO" + kBoldOff,
        kBoldOn + "-1 x TORTILLA" + kBoldOff + "\n    > poco hecha\n", kCut}},
      {"orden.rpt", {"MARCHA ORDEN 1", "Mesa T4", "Subfamilia 5\nSubfamilia 7\n", kCut}},
      {"cambio_localizador.rpt",
       {"Antes:   T4 (M)", "Ahora:   T9 (B)", "Camarero: ANA (0001)", "Comanda: 12", kCut}},
      {"prueba.rpt",
       {"Impresora: barra", "Formato:   prueba.rpt", "Ticket 0 / Caja 0 / Serie 0",
        "Importe: 1 234.50", kCut}},
  };
  // The table-change slip's parameters and the printer test's.
  const std::vector<std::pair<std::string, std::string>> parameters = {
      {"pOldLoc", "T4"},      {"pNewLoc", "T9"},         {"pOldLocTipo", "M"},
      {"pNewLocTipo", "B"},   {"pCodEmpleado", "0001"},  {"pNomEmpleado", "ANA"},
      {"pNumComanda", "12"},  {"TICKET", "0"},           {"CAJA", "0"},
      {"SERIE", "0"}};
  for (const Case& c : cases) {
    PrintJob job;
    job.reportFile = c.file;
    job.printer = "barra";
    // Each template gets the full set of rows and parameters, and those it does not use have no
    // effect.
    job.rowSets.push_back(kitchen);
    job.parameters = parameters;
    const std::string text = engine.Render(job);
    for (const std::string& shown : c.shows) {
      EXPECT_NE(text.find(shown), std::string::npos) << c.file << " lacks '" << shown << "' in:\n"
                                                     << text;
    }
    // A tag left in the output would mean the template holds something the engine did not process.
    EXPECT_EQ(text.find("{{"), std::string::npos) << c.file;
  }
}

}  // namespace
