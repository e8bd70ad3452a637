/*
 * Builds a report catalogue on real widgets over a folder of small report files and checks how it
 * groups, captions and opens them. SetUp() writes the files and wires the panels and handlers;
 * Build() then sets the two folders and calls GetReports(), which fills a pad of category buttons,
 * each with a sub-pad of report buttons. Tests find buttons by caption or file name, click them,
 * and look at the paths collected in clicked and opened. A rebuild replaces the buttons, so they
 * are looked up again instead of being kept.
 */
#include "reports/report_catalog.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <QAction>

#include <filesystem>

#include "report_fixtures.h"
#include "support/recording_notifier.h"

namespace {

namespace fs = std::filesystem;

std::string CatalogCategory(const std::string& id, const std::string& description, int order, const std::string& color) {
  return "<Category><ID>" + id + "</ID><Description>" + description + "</Description><Order>" +
         std::to_string(order) + "</Order><Icon>" + id + ".png</Icon><Color>" + color + "</Color></Category>";
}

// A restaurant's report folder and its folder of customised reports, on a window of their own.
class ReportCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    report_fixtures::EnsureApplication();
    reports = data.str() + "/informes/";
    custom = data.str() + "/propios/";
    fs::create_directories(reports);
    fs::create_directories(custom);
    report_fixtures::WriteText(reports + "categorias.xml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RptCategories>" +
                                   CatalogCategory("Ventas", "Ventas", 2, "clYellow") +
                                   CatalogCategory("CAJA", "Caja", 1, "sin color") + "</RptCategories>");
    // Six reports are listed once both folders are set: ventas_dia, caja, ventana, sin.xls,
    // ventas_mes and STOCK. The customised copy of ventas_dia.rpt takes the place of the standard
    // one, solo_propio.rpt has no standard counterpart and is left out, and notas.txt is no
    // report. The counts in the tests rest on this set.
    Ole(reports + "ventas_dia.rpt", "Ventas del día", "Ventas", "Por hora");
    Ole(custom + "ventas_dia.rpt", "Ventas del día (propio)", "Ventas", "Por 'hora'");
    Ole(custom + "solo_propio.rpt", "Solo en propios", "Ventas", "");
    Ole(reports + "caja.rpt", "", "CAJA", "");
    Ole(reports + "ventana.rpt", "Cierre", "CAJA", "");
    // A subject of blanks counts as none and lands in SIN CATEGORÍA.
    Ole(reports + "sin.xls", "", "  ", "Solo comentario");
    report_fixtures::WriteWorkbook(reports + "ventas_mes.xlsx", report_fixtures::CoreXml("Resumen de ventas", "VENTAS"));
    report_fixtures::WriteWorkbook(reports + "STOCK.XLSX", report_fixtures::CoreXml("Existencias", "Stock"));
    report_fixtures::WriteText(reports + "notas.txt", "no es un informe");
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::darkGreen);
    icon.save(QString::fromStdString(reports + "ventas_mes.png"), "PNG");

    window.resize(1000, 700);
    auto* layout = new QVBoxLayout(&window);
    caption = new QLabel(&window);
    categories = new QWidget(&window);
    categories->setObjectName("categorias");
    categories->setFixedHeight(110);
    reportPanel = new QWidget(&window);
    reportPanel->setObjectName("informes");
    status = new QLabel("antes", &window);
    layout->addWidget(caption);
    layout->addWidget(categories);
    layout->addWidget(reportPanel, 1);
    layout->addWidget(status);
    window.show();
    // Showing the window and running its events lets the layout size the panels before the
    // catalogue places buttons in them.
    QApplication::processEvents();

    catalog.CaptionLabel = caption;
    catalog.OwnerPanelCategories = categories;
    catalog.OwnerPanelReports = reportPanel;
    catalog.StatusPanel = status;
    catalog.SetCategoriesCols(5);
    catalog.SetCategoriesRows(1);
    catalog.SetReportsCols(3);
    catalog.SetReportsRows(2);
    catalog.OnReportClick = [this](QObject*, const std::string& path) { clicked.push_back(path); };
    // Replaces the real opener: it records the path and reports success, so no program is started
    // for a workbook.
    catalog.ShellOpen = [this](const std::string& path) {
      opened.push_back(path);
      return true;
    };
  }
  // The current categories are shared beyond the fixture, so they are dropped here; otherwise a
  // test could find those of the one before.
  void TearDown() override { CurrentRptCategories().reset(); }

  static void Ole(const std::string& path, const std::string& title, const std::string& subject,
                  const std::string& comments) {
    // The subject is written even when blank, while an empty title or comment leaves the property
    // out altogether.
    std::map<std::string, std::string> props{{"dc:subject", subject}, {"dc:creator", "Ana"}};
    if (!title.empty()) props["dc:title"] = title;
    if (!comments.empty()) props["dc:description"] = comments;
    report_fixtures::WriteOleFile(path, props);
  }

  void Build() {
    // Throws unless the folder and its categorias.xml exist, so SetUp() has to write them first.
    catalog.SetReportPath(reports);
    catalog.SetCustomReportPath(custom);
    catalog.GetReports();
  }

  std::vector<std::string> CategoryCaptions() {
    std::vector<std::string> out;
    for (int i = 0; i < catalog.CategoryPad().Count(); ++i)
      if (!catalog.CategoryPad().GetItem(i)->IsPaging()) out.push_back(catalog.CategoryPad().GetItem(i)->Caption);
    return out;
  }
  // Null when no category has this caption. The pointer is good until the next rebuild.
  TTouchBtn* Category(const std::string& caption) {
    for (int i = 0; i < catalog.CategoryPad().Count(); ++i)
      if (catalog.CategoryPad().GetItem(i)->Caption == caption) return catalog.CategoryPad().GetItem(i);
    return nullptr;
  }
  // The report button of a file name.
  TTouchBtn* Report(const std::string& fileName) {
    // Looks through the sub-pads of all categories, shown or not, and compares the last part of
    // the button's key, which is the report's full path. The case of the name has to match, and
    // null means the report is not listed. If two folders held the same file name, the first one
    // met would be returned.
    for (int i = 0; i < catalog.CategoryPad().Count(); ++i) {
      TSetTouchBtn* sub = catalog.CategoryPad().GetItem(i)->SubPad.get();
      for (int j = 0; sub && j < sub->Count(); ++j)
        if (fs::path(sub->GetItem(j)->Key).filename() == fileName) return sub->GetItem(j);
    }
    return nullptr;
  }

  // Has to come first: window is a QWidget constructed with the fixture, before SetUp() runs, and
  // a QWidget needs the QApplication already in place.
  report_fixtures::ApplicationFirst app;
  report_fixtures::DataFolder data;
  std::string reports;
  std::string custom;
  QWidget window;
  QLabel* caption = nullptr;
  QWidget* categories = nullptr;
  QWidget* reportPanel = nullptr;
  QLabel* status = nullptr;
  // Declared after window, so it is destroyed before the panels it works on.
  TReportCatalog catalog;
  std::vector<std::string> clicked;
  std::vector<std::string> opened;
};

TEST_F(ReportCatalog, GroupsReportsByCategoryInTheFilesOrder) {
  Build();
  // Groups without an entry in categorias.xml come before the listed ones, and those follow their
  // Order: Caja 1, Ventas 2.
  EXPECT_EQ(CategoryCaptions(), (std::vector<std::string>{"SIN CATEGORÍA", "Stock", "Caja", "Ventas"}));
  const auto& keys = catalog.Categories();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[3].first, "Ventas") << "\"VENTAS\" joins the key spelled as first met";
  EXPECT_EQ(keys[3].second, (std::vector<std::string>{custom + "ventas_dia.rpt", reports + "ventas_mes.xlsx"}));
  EXPECT_EQ(catalog.ReportCount(), 6);
  EXPECT_EQ(caption->text(), "INFORMES DISPONIBLES: 6");
  EXPECT_EQ(status->text(), "Mostrando 1 informe(s) de la categoría 'SIN CATEGORÍA'");
  EXPECT_EQ(Report("solo_propio.rpt"), nullptr) << "files only in the customised folder are not listed";

  // Colours keep red in the low byte, so yellow is 00FFFF and not FFFF00.
  EXPECT_EQ(Category("Ventas")->Color, 0x00FFFF);
  EXPECT_EQ(Category("Caja")->Color, clBtnFace) << "a colour that does not convert";
  EXPECT_EQ(Category("Stock")->Color, clBtnFace);
  // The path is put together from the data folder, Informes and the Icon entry. SetUp() writes no
  // such file, so the path is given whether or not the image exists.
  EXPECT_EQ(Category("Ventas")->ImagePath(), data.str() + "/Informes/Ventas.png");
  EXPECT_EQ(Category("Stock")->ImagePath(), "");

  const std::string blank = "\n\r\n\r";
  // Title, a blank line, the comment in single quotes with inner quotes doubled, then (*) for a
  // customised report: Por 'hora' becomes 'Por ''hora'''. With neither title nor comment, as for
  // caja.rpt, the file name stands in.
  EXPECT_EQ(Report("ventas_dia.rpt")->Caption, "Ventas del día (propio)" + blank + "'Por ''hora'''" + " (*)");
  EXPECT_EQ(Report("caja.rpt")->Caption, "caja.rpt");
  EXPECT_EQ(Report("sin.xls")->Caption, blank + "'Solo comentario'");
  EXPECT_EQ(Report("ventas_mes.xlsx")->Caption, "Resumen de ventas" + blank);
  EXPECT_EQ(Report("ventas_mes.xlsx")->ImagePath(), reports + "ventas_mes.png");
  EXPECT_EQ(Report("STOCK.XLSX")->Caption, "Existencias" + blank) << "a capital extension reads as a workbook";
  EXPECT_EQ(Report("caja.rpt")->Button()->toolTip().toStdString(), reports + "caja.rpt");

  Category("Ventas")->Button()->click();
  EXPECT_EQ(status->text(), "Mostrando 2 informe(s) de la categoría 'Ventas'");
  EXPECT_TRUE(Report("ventas_mes.xlsx")->Button()->isVisible());
  EXPECT_FALSE(Report("caja.rpt")->Button()->isVisible());
  QApplication::processEvents();
  testing_support::GuardarCaptura(window, "report_catalog");
}

TEST_F(ReportCatalog, ClicksHandReportsToTheHostAndWorkbooksToTheOpener) {
  Build();
  Category("Ventas")->Button()->click();
  Report("ventas_dia.rpt")->Button()->click();
  Report("ventas_mes.xlsx")->Button()->click();
  Report("STOCK.XLSX")->Button()->click();
  EXPECT_EQ(clicked, (std::vector<std::string>{custom + "ventas_dia.rpt"}));
  EXPECT_EQ(opened, (std::vector<std::string>{reports + "ventas_mes.xlsx", reports + "STOCK.XLSX"}));

  // A second click from inside the host's handler is not run.
  clicked.clear();
  // The handler calls FReportClick() while its own click is still running. The inner call has to
  // return without reaching the handler, or this would recurse without end.
  catalog.OnReportClick = [&](QObject*, const std::string& path) {
    clicked.push_back(path);
    catalog.FReportClick(Report("caja.rpt")->Button());
  };
  catalog.FReportClick(Report("ventas_dia.rpt")->Button());
  EXPECT_EQ(clicked.size(), 1u);
  catalog.FReportClick(categories);  // not a report button
  EXPECT_EQ(clicked.size(), 1u);

  // A host that rebuilds the catalogue from its handler.
  int rebuilt = 0;
  // GetReports() discards the button whose click is still on the stack. Pending deletions are
  // flushed by hand after that click, so a late use of the old button would have a chance to show,
  // and the second click goes to a newly looked-up button.
  catalog.OnReportClick = [&](QObject*, const std::string&) {
    ++rebuilt;
    catalog.GetReports();
  };
  Category("Caja")->Button()->click();
  Report("caja.rpt")->Button()->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(rebuilt, 1);
  Report("caja.rpt")->Button()->click();
  EXPECT_EQ(rebuilt, 2);
}

TEST_F(ReportCatalog, PopupActionsOfACustomisedReport) {
  Build();
  QAction* source = catalog.Action("acOpenSourceReport");
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(catalog.PopupMenu()->actions().size(), 3);
  EXPECT_EQ(catalog.PopupMenu()->actions()[0]->text(), "Editar Informe");
  EXPECT_EQ(catalog.PopupMenu()->actions()[1]->text(), "Abrir Informe");
  EXPECT_EQ(catalog.PopupMenu()->actions()[2]->text(), "Abrir Informe Original");
  EXPECT_EQ(catalog.Action("acRefresh")->shortcut(), QKeySequence(Qt::Key_F5));

  // Set directly, without opening the menu; the popup actions work on this button's report.
  catalog.SetPopupButton(Report("ventas_dia.rpt")->Button());
  catalog.FOpenSourceReportUpdate(source);
  EXPECT_TRUE(source->isVisible());
  source->trigger();
  // The original is the file of the same name in the report folder, while the button's own key is
  // the customised copy.
  EXPECT_EQ(clicked, (std::vector<std::string>{reports + "ventas_dia.rpt"}));
  EXPECT_EQ(catalog.ReportPath(), reports);

  catalog.Action("acOpenReport")->trigger();
  EXPECT_EQ(clicked.back(), custom + "ventas_dia.rpt");

  // No edit handler: nothing happens, and the next click still runs.
  catalog.Action("acEditReport")->trigger();
  EXPECT_EQ(clicked.size(), 2u);
  std::vector<std::string> edited;
  catalog.OnReportEdit = [&](QObject*, const std::string& path) { edited.push_back(path); };
  catalog.Action("acEditReport")->trigger();
  EXPECT_EQ(edited, (std::vector<std::string>{custom + "ventas_dia.rpt"}));
  Report("caja.rpt")->Button()->click();
  EXPECT_EQ(clicked.back(), reports + "caja.rpt");

  catalog.SetPopupButton(Report("caja.rpt")->Button());
  catalog.FOpenSourceReportUpdate(source);
  EXPECT_FALSE(source->isVisible()) << "a standard report has no original";
  catalog.SetPopupButton(nullptr);
  // Shown first, so that the hidden state below has to come from the update itself.
  source->setVisible(true);
  catalog.FOpenSourceReportUpdate(source);
  EXPECT_FALSE(source->isVisible());
  // The open slot does nothing when handed the edit action. The three clicks counted are the
  // original, the customised copy and caja.rpt.
  catalog.FOpenReportExecute(catalog.Action("acEditReport"));  // the wrong action
  EXPECT_EQ(clicked.size(), 3u);
}

TEST_F(ReportCatalog, SearchLooksAtTheSummaryOnly) {
  Build();
  // Setting the criteria trims them and rebuilds at once, with no GetReports() call here. Case is
  // ignored: "vent" finds both "Ventas del día (propio)" and "Resumen de ventas".
  catalog.SetSearchCriteria("  vent ");
  EXPECT_EQ(catalog.SearchCriteria(), "vent");
  EXPECT_EQ(catalog.ReportCount(), 2);
  EXPECT_EQ(Report("ventana.rpt"), nullptr) << "its name matches, its summary does not";
  EXPECT_NE(Report("ventas_mes.xlsx"), nullptr);
  EXPECT_EQ(caption->text(), "INFORMES DISPONIBLES: 2");
  catalog.SetSearchCriteria("");
  EXPECT_EQ(catalog.ReportCount(), 6);
}

TEST_F(ReportCatalog, FolderSettingsAndTheirFailures) {
  try {
    catalog.SetReportPath(data.str() + "/no-existe");
    FAIL();
  } catch (const ReportCatalogError& e) {
    EXPECT_EQ(std::string(e.what()), "Directorio " + data.str() + "/no-existe no existente");
  }
  // A missing folder leaves the path as it was. A folder that lacks only categorias.xml is kept,
  // with a closing slash added, even though the setter throws, as the check further down shows.
  EXPECT_EQ(catalog.ReportPath(), "");
  EXPECT_THROW(catalog.SetCustomReportPath(data.str() + "/no-existe"), ReportCatalogError);

  const std::string empty = data.str() + "/vacia";
  fs::create_directories(empty);
  try {
    catalog.SetReportPath(empty);
    FAIL();
  } catch (const ReportCatalogError& e) {
    EXPECT_EQ(std::string(e.what()), "Fichero de categorías " + empty + "//categorias.xml no existente");
  }
  EXPECT_EQ(catalog.ReportPath(), empty + "/");

  // Zero is raised to 1, so a pad keeps at least one column and one row.
  catalog.SetCategoriesCols(0);
  catalog.SetReportsRows(0);
  EXPECT_EQ(catalog.CategoriesCols(), 1);
  EXPECT_EQ(catalog.ReportsRows(), 1);
}

TEST_F(ReportCatalog, AReportOrCategoryThatCannotBeReadStopsTheRebuild) {
  Build();
  report_fixtures::WriteText(reports + "roto.rpt", "no es un documento compuesto");
  EXPECT_THROW(catalog.GetReports(), ReportFileError);
  // A failed rebuild leaves an empty pad, neither the old buttons nor part of the new ones. The
  // override cursor has to be taken back on the exception's way out as well, or the application
  // would keep it.
  EXPECT_EQ(catalog.CategoryPad().Count(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the normal cursor is back";
  // Removed so that the next failure comes from the categories, where Order holds "dos", which is
  // no number.
  fs::remove(reports + "roto.rpt");

  report_fixtures::WriteText(reports + "categorias.xml",
                             "<RptCategories>" + CatalogCategory("CAJA", "Caja", 1, "clRed") +
                                 "<Category><ID>Ventas</ID><Order>dos</Order></Category></RptCategories>");
  catalog.SetReportPath(reports);
  EXPECT_THROW(catalog.GetReports(), RptCategoriesError);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// F5 on a report that cannot be read: the error is shown, and does not leave the action's slot
// (it would unwind the host's event loop).
TEST_F(ReportCatalog, F5WithAnUnreadableReportShowsTheErrorInsteadOfThrowing) {
  Build();
  report_fixtures::WriteText(reports + "roto.rpt", "no es un documento compuesto");
  // Handed to nobody: it catches messages from its construction on, so it has to exist before the
  // action is triggered.
  testing_support::RecordingNotifier avisos;
  QAction* recargar = catalog.Action("acRefresh");
  ASSERT_NE(recargar, nullptr);
  EXPECT_NO_THROW(recargar->trigger());
  ASSERT_EQ(avisos.texts().size(), 1u);
  EXPECT_EQ(catalog.CategoryPad().Count(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ReportCatalog, AFolderWithoutReportsShowsNoCategory) {
  const std::string empty = data.str() + "/vacia/";
  fs::create_directories(empty);
  // SetReportPath() throws without this file, even when the folder holds no reports.
  fs::copy_file(reports + "categorias.xml", empty + "categorias.xml");
  catalog.SetReportPath(empty);
  catalog.GetReports();
  EXPECT_EQ(catalog.CategoryPad().Count(), 0);
  EXPECT_EQ(caption->text(), "INFORMES DISPONIBLES: 0");
  // With no category to open, the status text stays as SetUp() left it.
  EXPECT_EQ(status->text(), "antes");
}

TEST_F(ReportCatalog, ManyReportsOnSmallPadsPageThroughAll) {
  for (int i = 0; i < 8; ++i) Ole(reports + "extra" + std::to_string(i) + ".rpt", "Extra " + std::to_string(i), "CAJA", "");
  catalog.SetCategoriesCols(1);
  catalog.SetCategoriesRows(1);
  catalog.SetReportsCols(2);
  catalog.SetReportsRows(1);
  Build();
  // GetRealCount() leaves out paging buttons: four categories, and under Caja the eight extras
  // plus caja.rpt and ventana.rpt. PageSize() is at least 3 although only 2 x 1 was asked for.
  EXPECT_EQ(catalog.CategoryPad().GetRealCount(), 4);
  EXPECT_EQ(Category("Caja")->SubPad->GetRealCount(), 10);
  EXPECT_GE(Category("Caja")->SubPad->PageSize(), 3);
}

TEST_F(ReportCatalog, SubfoldersAreSearchedWhenAsked) {
  fs::create_directories(reports + "anual");
  Ole(reports + "anual/balance.rpt", "Balance", "CAJA", "");
  Build();
  EXPECT_EQ(Report("balance.rpt"), nullptr);
  // Off unless set, and it takes effect at the next GetReports().
  catalog.SearchSubfolders = true;
  catalog.GetReports();
  EXPECT_NE(Report("balance.rpt"), nullptr);
}

TEST_F(ReportCatalog, EachKindIsListedInItsTurnWithSubfoldersWhereTheyCome) {
  fs::create_directories(reports + "anual");
  Ole(reports + "anual/a.rpt", "A", "CAJA", "");
  Ole(reports + "z.rpt", "Z", "CAJA", "");
  Ole(reports + "anual/d.xls", "D", "CAJA", "");
  Ole(reports + "m.XLS", "M", "CAJA", "");
  report_fixtures::WriteWorkbook(reports + "anual/c.xlsm", report_fixtures::CoreXml("C", "CAJA"));
  report_fixtures::WriteWorkbook(reports + "b.xlsx", report_fixtures::CoreXml("B", "CAJA"));
  report_fixtures::WriteWorkbook(reports + "0.xlsm", report_fixtures::CoreXml("0", "CAJA"));
  catalog.SearchSubfolders = true;
  Build();
  const auto& keys = catalog.Categories();
  const auto caja = std::find_if(keys.begin(), keys.end(), [](const auto& k) { return k.first == "CAJA"; });
  ASSERT_NE(caja, keys.end());
  // The kinds follow one another as .rpt, .xls, .xlsm, .xlsx, whatever the case of the extension.
  // Within a kind the order is by name, a subfolder taking its place among the files: anual/a.rpt
  // comes before caja.rpt, but 0.xlsm before anual/c.xlsm.
  EXPECT_EQ(caja->second, (std::vector<std::string>{reports + "anual/a.rpt", reports + "caja.rpt", reports + "ventana.rpt",
                                                    reports + "z.rpt", reports + "anual/d.xls", reports + "m.XLS",
                                                    reports + "0.xlsm", reports + "anual/c.xlsm", reports + "b.xlsx"}));
  EXPECT_EQ(Report("c.xlsm")->Caption, "C\n\r\n\r");
  EXPECT_EQ(Report("m.XLS")->Caption, "M\n\r\n\r");
}

TEST_F(ReportCatalog, LinkedSubfoldersAreSearchedOnceAndLinksBackDoNotLoop) {
  fs::create_directories(reports + "anual");
  Ole(reports + "anual/balance.rpt", "Balance", "CAJA", "");
  fs::create_directory_symlink(reports, reports + "anual/vuelta");  // back to the report folder
  fs::create_directory_symlink("..", reports + "anual/arriba");     // relative, the same folder
  const std::string shared = data.str() + "/compartidos";
  fs::create_directories(shared);
  Ole(shared + "/externo.rpt", "Externo", "CAJA", "");
  fs::create_directory_symlink(shared, reports + "enlace");
  fs::create_directory_symlink(shared, reports + "otro_enlace");
  catalog.SearchSubfolders = true;
  Build();
  EXPECT_EQ(catalog.ReportCount(), 8) << "the six reports, balance.rpt and externo.rpt, each once";
  ASSERT_NE(Report("balance.rpt"), nullptr);
  // The key keeps the route by which the file was found, not a path with the links resolved.
  EXPECT_EQ(Report("balance.rpt")->Key, reports + "anual/balance.rpt");
  ASSERT_NE(Report("externo.rpt"), nullptr);
  EXPECT_EQ(Report("externo.rpt")->Key, reports + "enlace/externo.rpt") << "the first link met in name order";
}

TEST_F(ReportCatalog, ReportIconsTakeTheReportsOwnName) {
  // One letter is no image, so the lookup goes by file name and not by content. With both present,
  // .ico wins over .jpg.
  report_fixtures::WriteText(reports + "caja.jpg", "x");
  report_fixtures::WriteText(reports + "caja.ico", "x");
  EXPECT_EQ(TReportCatalog::GetReportIcon(reports + "caja.rpt"), reports + "caja.ico");
  EXPECT_EQ(TReportCatalog::GetReportIcon(reports + "ventas_mes.xlsx"), reports + "ventas_mes.png");
  EXPECT_EQ(TReportCatalog::GetReportIcon(reports + "STOCK.XLSX"), "");
}

}  // namespace
