// The report catalogue: a folder of report files (".rpt", ".xls", ".xlsx", ".xlsm") shown as a
// pad of category buttons and, behind each, a pad of report buttons. A report's category key,
// title and comments come from its document summary; a category's caption, order, icon and
// colour from the category file of the folder. A search text filters the reports by their
// summary, and a folder of customised reports shadows the standard ones file by file.
//
// Clicking a report hands its path to the host (OnReportClick), or opens a workbook with the
// desktop's opener; the pop-up menu of a report offers "Editar Informe", "Abrir Informe" and
// "Abrir Informe Original". User-interface thread only.
#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "reports/crpe_utils.h"
#include "reports/rpt_categories.h"
#include "reports/set_touch_btn.h"

class QAction;
class QLabel;
class QMenu;
class QWidget;

// A folder or category file that does not exist.
class ReportCatalogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host's handler of a report: the Sender set by the host (EventSender) and the full path.
using TOnSelectReport = std::function<void(QObject* sender, const std::string& reportName)>;

class TReportCatalog : public QObject {
  Q_OBJECT

 public:
  explicit TReportCatalog(QObject* owner = nullptr);
  ~TReportCatalog() override;

  // Columns and rows of the category pad and of every report pad; 0 is stored as 1.
  void SetCategoriesCols(uint16_t v) { CategoriesColsValue = v ? v : 1; }
  void SetCategoriesRows(uint16_t v) { CategoriesRowsValue = v ? v : 1; }
  void SetReportsCols(uint16_t v) { ReportsColsValue = v ? v : 1; }
  void SetReportsRows(uint16_t v) { ReportsRowsValue = v ? v : 1; }
  uint16_t CategoriesCols() const { return CategoriesColsValue; }
  uint16_t CategoriesRows() const { return CategoriesRowsValue; }
  uint16_t ReportsCols() const { return ReportsColsValue; }
  uint16_t ReportsRows() const { return ReportsRowsValue; }

  std::string CategoriesFileName = "categorias.xml";
  std::string Caption = "INFORMES DISPONIBLES:";
  QPointer<QLabel> CaptionLabel;
  QPointer<QWidget> OwnerPanelCategories;
  QPointer<QWidget> OwnerPanelReports;
  TColor ReportBtnColor = clBtnFace;
  TColor CategoriesDefBtnColor = clBtnFace;
  // Fonts of the buttons (held as copies).
  QFont CategoryBtnFont;
  QFont ReportBtnFont;
  // Image 0 is the hover image of workbook buttons.
  const TPixmapList* Iconos16 = nullptr;
  TOnSelectReport OnReportClick;
  TOnSelectReport OnReportEdit;
  bool SearchSubfolders = false;
  QPointer<QLabel> StatusPanel;
  QObject* EventSender = nullptr;
  // Opens a workbook with the desktop's default program; by default xdg-open with the absolute
  // path as its one argument (no shell). Replaceable by the host.
  std::function<bool(const std::string& path)> ShellOpen;

  // The folder of the standard reports (kept with a trailing "/"); loads its category file and
  // makes it the current one. Throws ReportCatalogError for a missing folder ("Directorio ...
  // no existente", nothing changed) or a missing category file ("Fichero de categorías ... no
  // existente", the folder kept), RptCategoriesError for a file that does not parse.
  void SetReportPath(const std::string& folder);
  const std::string& ReportPath() const { return ReportPathValue; }
  // The folder of customised reports (kept with a trailing "/"). Throws for a missing folder.
  void SetCustomReportPath(const std::string& folder);
  const std::string& CustomReportPath() const { return CustomReportPathValue; }
  // Stores the trimmed text and rebuilds when it changed.
  void SetSearchCriteria(const std::string& text);
  const std::string& SearchCriteria() const { return SearchCriteriaValue; }

  // Rebuilds the category list and both kinds of pads.
  void GetReports();

  // The number of report buttons built by the last GetReports.
  int ReportCount() const { return ReportCountValue; }
  TSetTouchBtn& CategoryPad() { return *CategoryPadValue; }
  // The category keys in the order found, each with its report paths.
  const std::vector<std::pair<std::string, std::vector<std::string>>>& Categories() const { return CategoryList; }

  // The actions "acEditReport", "acOpenReport", "acOpenSourceReport", "acRefresh" (F5) and
  // the pop-up menu holding the first three.
  QAction* Action(const std::string& name) const;
  QMenu* PopupMenu() const { return Popup; }
  // The report button the pop-up menu was opened on (set when the menu is asked for).
  void SetPopupButton(QWidget* button);

  void FRefreshExecute(QObject* sender) { GetReports(); }
  void FReportClick(QObject* sender);
  void FOpenReportExecute(QObject* sender);
  void FEditReportExecute(QObject* sender);
  void FOpenSourceReportExecute(QObject* sender);
  void FOpenSourceReportUpdate(QObject* sender);
  void FBtnCategClick(QObject* sender);

  // Whether a summary matches the search text (its five values, case ignored; never the name).
  bool ReportFitsCriteria(const TSummaryLines& summary) const;
  // The report's icon: the same name with ".png", ".ico", ".jpg" or ".bmp", the first that
  // exists; empty when none does.
  static std::string GetReportIcon(const std::string& path);

 private:
  void FBuildActions();
  void FClearReportList() { CategoryList.clear(); }
  bool ReportButton(QWidget* widget) const;
  // Runs `body` unless another report action is running.
  void Guarded(const std::function<void()>& body);
  void OpenReport(QObject* sender, const std::string& actionName, const TOnSelectReport& event);

  uint16_t CategoriesColsValue = 5;
  uint16_t CategoriesRowsValue = 1;
  uint16_t ReportsColsValue = 5;
  uint16_t ReportsRowsValue = 8;
  std::string ReportPathValue;
  std::string CustomReportPathValue;
  std::string SearchCriteriaValue;
  std::unique_ptr<TSetTouchBtn> CategoryPadValue;
  std::vector<std::pair<std::string, std::vector<std::string>>> CategoryList;
  int ReportCountValue = 0;
  bool Busy = false;
  std::vector<QAction*> Actions;
  QMenu* Popup = nullptr;
  QPointer<QWidget> PopupButton;
  IXMLRptCategoriesType OwnCategories;
};
