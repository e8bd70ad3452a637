/*
 * Turns a folder of report files into a two-level pad of buttons and carries out the clicks and
 * menu actions on it. GetReports does the building: it lists the files, swaps in customised
 * copies, reads and filters the summaries, groups the paths by Subject, orders the groups and
 * creates a button for each report. The click and menu handlers find a report's path again in the
 * tooltip of its button, and share a busy flag so that one cannot start inside another.
 * SetReportPath has to succeed before the first GetReports, which takes its folder from there.
 */
#include "reports/report_catalog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "foundation/vista_paths.h"
#include "platform/notifier.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

QString CatalogText(const std::string& s) { return QString::fromStdString(s); }

std::string CatalogLowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which bytes of accented letters can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// ".xlsx" and ".xlsm" carry an Office Open XML summary; the extension's case does not matter.
bool CatalogOfficeWorkbook(const std::string& path) {
  const std::string ext = CatalogLowerExtension(path);
  return ext == ".xlsx" || ext == ".xlsm";
}

bool CatalogWorkbook(const std::string& path) {
  return CatalogOfficeWorkbook(path) || CatalogLowerExtension(path) == ".xls";
}

// Ends in a slash so that the result can be compared as text with CustomReportPathValue, which is
// kept the same way: "/inf/a.rpt" gives "/inf/".
std::string CatalogFolderOf(const std::string& path) { return fs::path(path).parent_path().string() + "/"; }

std::string CatalogWithSlash(std::string folder) {
  // The empty test comes first because back() is undefined on an empty string.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool CatalogFolderExists(const std::string& folder) {
  // With an error code, a folder that cannot be examined counts as absent instead of raising a
  // file system exception.
  std::error_code ec;
  return !folder.empty() && fs::is_directory(folder, ec);
}

// The report files of a folder, one list per kind.
struct CatalogFileLists {
  std::vector<std::string> rpt, xls, xlsm, xlsx;
};

// Sorts the report files of `folder` into the lists by extension (case ignored), each list in
// name order; with `deep`, each subfolder's files where the subfolder comes in the listing. A
// folder is entered once: a symbolic link back to a folder already met (a link to a parent
// makes a loop) is passed over.
void CatalogListFiles(const fs::path& folder, bool deep, CatalogFileLists& out, std::set<fs::path>& visited) {
  std::error_code canonicalError;
  // Resolving links gives a folder the same key by whichever route it is reached. If that fails,
  // the path as given serves as the key.
  const fs::path real = fs::canonical(folder, canonicalError);
  if (!visited.insert(canonicalError ? folder : real).second) return;
  std::vector<fs::directory_entry> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) entries.push_back(e);
  // A directory iterator promises no order, so sorting is what makes the buttons come out alike on
  // each rebuild. The comparison is case-sensitive: "B.rpt" comes before "a.rpt".
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& e : entries) {
    std::error_code ec;
    // Tested before the extension, so a folder named "old.rpt" is never listed as a report.
    if (e.is_directory(ec)) {
      if (deep) CatalogListFiles(e.path(), deep, out, visited);
      continue;
    }
    const std::string ext = CatalogLowerExtension(e.path().string());
    std::vector<std::string>* list = ext == ".rpt"    ? &out.rpt
                                     : ext == ".xls"  ? &out.xls
                                     : ext == ".xlsm" ? &out.xlsm
                                     : ext == ".xlsx" ? &out.xlsx
                                                      : nullptr;
    if (list) list->push_back(e.path().string());
  }
}

// An ".xls" file goes to CRPEGetSummary together with ".rpt"; only the two Open XML kinds take the
// other branch.
void CatalogReadSummary(const std::string& path, TSummaryLines& summary) {
  if (CatalogOfficeWorkbook(path)) Office_GetSummary(path, summary);
  else CRPEGetSummary(path, summary);
}

// The hourglass while the pads are rebuilt, back to the normal cursor on every exit.
struct CatalogBusyCursor {
  // Qt stacks override cursors, so the destructor loops until none is left rather than popping
  // one.
  CatalogBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CatalogBusyCursor() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
};

}  // namespace

TReportCatalog::TReportCatalog(QObject* owner)
    : QObject(owner), CategoryPadValue(std::make_unique<TSetTouchBtn>()) {
  ShellOpen = [](const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // The result tells whether the opener could be started, not whether it managed to show the
    // workbook.
    return QProcess::startDetached("xdg-open", {CatalogText(ec ? path : absolute.string())});
  };
  FBuildActions();
}

TReportCatalog::~TReportCatalog() {
  // The pad goes first, while the members its click callbacks use still exist. The menu was
  // created without a parent and is deleted by hand; the actions are children of this object, so
  // Qt deletes them.
  CategoryPadValue.reset();
  FClearReportList();
  OwnCategories.reset();
  delete Popup;
}

void TReportCatalog::FBuildActions() {
  struct ActionDef {
    const char* name;
    const char* caption;
    void (TReportCatalog::*handler)(QObject*);
  };
  // The order matters: the first three entries are put in the pop-up menu by position, so a new
  // action for the menu also needs the loop bound below changed.
  const ActionDef defs[] = {
      {"acEditReport", "Editar Informe", &TReportCatalog::FEditReportExecute},
      {"acOpenReport", "Abrir Informe", &TReportCatalog::FOpenReportExecute},
      {"acOpenSourceReport", "Abrir Informe Original", &TReportCatalog::FOpenSourceReportExecute},
      {"acRefresh", "Recargar", &TReportCatalog::FRefreshExecute},
  };
  Popup = new QMenu();
  for (const ActionDef& d : defs) {
    auto* action = new QAction(QString::fromUtf8(d.caption), this);
    action->setObjectName(d.name);
    // Copied because the table is local to this method, while the lambda that uses the pointer
    // lives as long as the action. The lambda also passes the action as sender, since some
    // handlers check its object name.
    const auto handler = d.handler;
    connect(action, &QAction::triggered, this, [this, action, handler] {
      // An error never leaves a slot (it would unwind the host's event loop): it is shown.
      try {
        (this->*handler)(action);
      } catch (const std::exception& e) {
        Notifier::Current().Message(Notifier::Kind::Error, "Error", e.what());
      }
    });
    Actions.push_back(action);
  }
  Action("acRefresh")->setShortcut(QKeySequence(Qt::Key_F5));
  for (int i = 0; i < 3; ++i) Popup->addAction(Actions[i]);
  // Runs each time just before the menu appears, so the entry's visibility follows the report the
  // menu was asked for.
  connect(Popup, &QMenu::aboutToShow, this, [this] { FOpenSourceReportUpdate(Action("acOpenSourceReport")); });
}

QAction* TReportCatalog::Action(const std::string& name) const {
  for (QAction* a : Actions)
    if (a->objectName().toStdString() == name) return a;
  return nullptr;
}

void TReportCatalog::SetPopupButton(QWidget* button) { PopupButton = button; }

void TReportCatalog::SetReportPath(const std::string& folder) {
  if (!CatalogFolderExists(folder)) throw ReportCatalogError("Directorio " + folder + " no existente");
  ReportPathValue = CatalogWithSlash(folder);
  // The separator doubles after the folder's own; the file system takes both as one.
  const std::string file = ReportPathValue + "/" + CategoriesFileName;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw ReportCatalogError("Fichero de categorías " + file + " no existente");
  // Loading comes before either assignment, so a file that does not parse leaves the previous
  // categories in force, although the folder has already changed.
  OwnCategories = LoadRptCategories(file);
  CurrentRptCategories() = OwnCategories;
}

void TReportCatalog::SetCustomReportPath(const std::string& folder) {
  if (!CatalogFolderExists(folder)) throw ReportCatalogError("Directorio " + folder + " no existente");
  CustomReportPathValue = CatalogWithSlash(folder);
}

void TReportCatalog::SetSearchCriteria(const std::string& raw) {
  const std::string trimmed(text::Trim(raw, text::Blanks::Control));
  // Compared after trimming, so typing only extra blanks at the ends does not rebuild the pads.
  // The new text is stored before GetReports because the filter reads it from the member.
  if (trimmed == SearchCriteriaValue) return;
  SearchCriteriaValue = trimmed;
  GetReports();
}

bool TReportCatalog::ReportFitsCriteria(const TSummaryLines& summary) const {
  // Both sides are upper-cased and matched as a substring: "vent" finds the title "Ventas". Each
  // value is searched by itself, so a text running across title and author does not match. An
  // empty search accepts every report.
  const QString wanted = CatalogText(SearchCriteriaValue).toUpper().trimmed();
  if (wanted.isEmpty()) return true;
  for (const char* name : {"Subject", "Title", "Author", "Comments", "KeyWords"})
    if (CatalogText(SummaryValue(summary, name)).toUpper().contains(wanted)) return true;
  return false;
}

std::string TReportCatalog::GetReportIcon(const std::string& path) {
  fs::path base(path);
  for (const char* ext : {".png", ".ico", ".jpg", ".bmp"}) {
    std::error_code ec;
    // Works on a copy because replace_extension changes its object. "ventas.rpt" is tried as
    // "ventas.png" first, then with the other extensions in list order.
    const fs::path candidate = fs::path(base).replace_extension(ext);
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

void TReportCatalog::GetReports() {
  ReportCountValue = 0;
  FClearReportList();
  CategoryPadValue->Clear();
  CatalogBusyCursor cursor;

  CatalogFileLists files;
  std::set<fs::path> visited;
  CatalogListFiles(ReportPathValue, SearchSubfolders, files, visited);

  // The summary of every listed report, read once and kept for its button's caption.
  std::map<std::string, TSummaryLines> summaries;
  TSummaryLines summary;
  // The order of the lists decides the order of the buttons inside a category: ".rpt" files first,
  // then ".xls", ".xlsm" and ".xlsx".
  for (const std::vector<std::string>* list : {&files.rpt, &files.xls, &files.xlsm, &files.xlsx}) {
    for (std::string path : *list) {
      if (!CustomReportPathValue.empty()) {
        // Only the file name is matched, so a customised copy lies directly in the custom folder
        // even when the standard file is in a subfolder. A file found only in the custom folder
        // gets no button.
        const std::string custom = CustomReportPathValue + fs::path(path).filename().string();
        std::error_code ec;
        if (fs::is_regular_file(custom, ec)) path = custom;
      }
      // Needed on every pass: the previous one may have moved the contents away or left those of a
      // report that was filtered out.
      summary.clear();
      CatalogReadSummary(path, summary);
      if (!ReportFitsCriteria(summary)) continue;
      const std::string key = SummaryValue(summary, "Subject");
      // Keys differing only in case share one group, under the spelling met first: "Ventas" and
      // then "VENTAS" stay together as "Ventas".
      auto found = std::find_if(CategoryList.begin(), CategoryList.end(), [&](const auto& c) {
        return QString::compare(CatalogText(c.first), CatalogText(key), Qt::CaseInsensitive) == 0;
      });
      if (found == CategoryList.end()) CategoryList.push_back({key, {path}});
      else found->second.push_back(path);
      // Stored under the path after any swap, the same one the group holds, so the lookup for the
      // caption finds it.
      summaries[path] = std::move(summary);
    }
  }

  TSetTouchBtn& pad = *CategoryPadValue;
  pad.Parent = OwnerPanelCategories;
  pad.ShowCaptions = true;
  pad.Cols = CategoriesColsValue;
  pad.Rows = CategoriesRowsValue;
  pad.Margin = 3;
  pad.NavColor = CategoriesDefBtnColor;

  // Categories in ascending order; a key without a category counts as order 0.
  std::vector<std::pair<int, size_t>> orders;
  for (size_t i = 0; i < CategoryList.size(); ++i) {
    const std::optional<TXMLCategoryType> category = FindCategory(CategoryList[i].first);
    orders.push_back({category ? category->GetOrder() : 0, i});
  }
  // The sort is stable, so equal orders keep the sequence in which the categories were found:
  // orders 2, 0, 2 give the positions 1, 0, 2.
  std::stable_sort(orders.begin(), orders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, std::vector<std::string>>> sorted;
  for (const auto& o : orders) sorted.push_back(std::move(CategoryList[o.second]));
  CategoryList = std::move(sorted);

  const TVistaPaths& paths = TVistaPaths::GetInstance();
  std::string iconFolder = paths.ExtraPath;
  std::replace(iconFolder.begin(), iconFolder.end(), '\\', '/');
  iconFolder = paths.GetCommonAppDataPath() + iconFolder + "/Informes/";

  for (const auto& [key, reports] : CategoryList) {
    TTouchBtn* item = pad.Add();
    item->Key = key;
    if (const std::optional<TXMLCategoryType> category = FindCategory(key)) {
      item->Caption = category->GetDescription();
      item->SetImagePath(iconFolder + category->GetIcon());
      // The default colour covers both outcomes of a bad value: no result from StringToColor, or
      // an exception.
      try {
        item->Color = StringToColor(category->GetColor()).value_or(CategoriesDefBtnColor);
      } catch (const std::exception&) {
        item->Color = CategoriesDefBtnColor;
      }
    } else {
      // A blank key changes only what is shown; the item keeps the original key.
      const std::string trimmed(text::Trim(key, text::Blanks::Control));
      item->Caption = trimmed.empty() ? "SIN CATEGORÍA" : trimmed;
      item->Color = CategoriesDefBtnColor;
    }
    item->Font = CategoryBtnFont;
    item->SetOnClick([this](QObject* sender) { FBtnCategClick(sender); });

    item->SubPad = std::make_unique<TSetTouchBtn>(item);
    TSetTouchBtn& sub = *item->SubPad;
    sub.Parent = OwnerPanelReports;
    sub.ShowCaptions = true;
    sub.Margin = 3;
    sub.Cols = ReportsColsValue;
    sub.Rows = ReportsRowsValue;

    for (const std::string& path : reports) {
      TTouchBtn* report = sub.Add();
      report->Key = path;
      try {
        const TSummaryLines& kept = summaries.at(path);
        // Title "Ventas" with comments "por día" gives Ventas, line breaks and 'por día' in
        // quotes. An apostrophe inside the comments is doubled.
        std::string caption = SummaryValue(kept, "Title") + "\n\r\n\r";
        const std::string comments = SummaryValue(kept, "Comments");
        if (!text::IsBlankText(comments, text::Blanks::Control)) {
          std::string quoted;
          for (char c : comments) quoted += c == '\'' ? std::string("''") : std::string(1, c);
          caption += "'" + quoted + "'";
        }
        // When title and comments are both blank, only line breaks are left, and the file name
        // takes their place.
        if (text::IsBlankText(caption, text::Blanks::Control)) caption = fs::path(path).filename().string();
        // The mark shows that the path lies in the custom folder and so stands in for a standard
        // report.
        if (CatalogFolderOf(path) == CustomReportPathValue) caption += " (*)";
        report->Caption = caption;
        report->SetImagePath(GetReportIcon(path));
      } catch (const std::exception&) {
        // A failure while preparing one report ends here, so that report still gets a button and
        // the others are not affected.
        report->Caption = "***\r\n" + path;
      }
      report->Font = ReportBtnFont;
      report->Color = ReportBtnColor;
      report->Hint = path;
      if (TBitBtnWithColor* button = report->Button()) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint& at) {
          // Must come before popup(), because the menu's aboutToShow handler looks at the popup
          // button to decide on "Abrir Informe Original".
          SetPopupButton(button);
          Popup->popup(button->mapToGlobal(at));
        });
        if (CatalogWorkbook(path) && Iconos16 && !Iconos16->isEmpty()) button->SetHotImage(Iconos16->at(0), 3);
      }
      report->SetOnClick([this](QObject* sender) { FReportClick(sender); });
      ++ReportCountValue;
    }
  }

  if (CaptionLabel) CaptionLabel->setText(CatalogText(Caption + " " + std::to_string(ReportCountValue)));
  // A Qt shortcut works only for an action attached to a widget, and this action is not in the
  // menu. Qt keeps an action once per widget, so repeated rebuilds do not pile it up.
  if (OwnerPanelCategories) OwnerPanelCategories->addAction(Action("acRefresh"));

  pad.Arrange();
  // Items without a report pad are passed over. Arranging waits until here because by now every
  // button has been added.
  for (int i = 0; i < pad.Count(); ++i)
    if (pad.GetItem(i)->SubPad) pad.GetItem(i)->SubPad->Arrange();
  pad.ShowPage(0);
  if (pad.Count() > 0 && pad.GetItem(0)->SubPad) pad.GetItem(0)->SubPad->ShowPage(0);
  // Called without a sender just to fill the status text for the category selected at the start.
  FBtnCategClick(nullptr);
}

// Compares the widget by identity with the buttons now on the pads, paging buttons excluded. The
// handlers ask this before they take a tooltip for a report path, so a null or foreign widget
// leads to no action.
bool TReportCatalog::ReportButton(QWidget* widget) const {
  if (!widget) return false;
  const TSetTouchBtn& pad = *CategoryPadValue;
  for (int i = 0; i < pad.Count(); ++i) {
    const TSetTouchBtn* sub = pad.GetItem(i)->SubPad.get();
    if (!sub) continue;
    for (int j = 0; j < sub->Count(); ++j)
      if (!sub->GetItem(j)->IsPaging() && sub->GetItem(j)->Button() == widget) return true;
  }
  return false;
}

// A call that arrives while another is running is dropped, not queued. This matters when a host's
// handler runs its own event loop, for instance in a dialog, and the user clicks again.
void TReportCatalog::Guarded(const std::function<void()>& body) {
  if (Busy) return;
  Busy = true;
  struct Release {
    bool& flag;
    // The destructor runs at the end of the method, after the catch block, so the flag is still
    // set while the error message is shown.
    ~Release() { flag = false; }
  } release{Busy};
  // Run from slots: an error is shown, never let through the event loop.
  try {
    body();
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, "Error", e.what());
  }
}

void TReportCatalog::FReportClick(QObject* sender) {
  Guarded([&] {
    auto* button = qobject_cast<QWidget*>(sender);
    if (!ReportButton(button) || !OnReportClick) return;
    const std::string path = button->toolTip().toStdString();
    if (CatalogWorkbook(path)) ShellOpen(path);
    else OnReportClick(EventSender, path);
  });
}

void TReportCatalog::OpenReport(QObject* sender, const std::string& actionName, const TOnSelectReport& event) {
  Guarded([&] {
    // An empty action name accepts any sender, as editing does; otherwise the sender must carry
    // that name.
    if (!actionName.empty() && (!sender || sender->objectName().toStdString() != actionName)) return;
    if (!ReportButton(PopupButton.data()) || !event) return;
    const std::string path = PopupButton->toolTip().toStdString();
    // A workbook goes to the desktop's program for opening and editing alike; even so, the host's
    // handler must be set, or the check above has already returned.
    if (CatalogWorkbook(path)) ShellOpen(path);
    else event(EventSender, path);
  });
}

void TReportCatalog::FOpenReportExecute(QObject* sender) { OpenReport(sender, "acOpenReport", OnReportClick); }

void TReportCatalog::FEditReportExecute(QObject* sender) { OpenReport(sender, "", OnReportEdit); }

void TReportCatalog::FOpenSourceReportExecute(QObject* sender) {
  Guarded([&] {
    if (!sender || sender->objectName() != "acOpenSourceReport") return;
    if (!ReportButton(PopupButton.data()) || !OnReportClick) return;
    const std::string path = PopupButton->toolTip().toStdString();
    // Leads from a customised copy back to the standard folder: "/custom/a.rpt" becomes
    // "/std/a.rpt" when these are the two folders. Any other path is passed on as it is.
    const std::string source = CatalogFolderOf(path) == CustomReportPathValue
                                   ? ReportPathValue + fs::path(path).filename().string()
                                   : path;
    OnReportClick(EventSender, source);
  });
}

void TReportCatalog::FOpenSourceReportUpdate(QObject* sender) {
  auto* action = qobject_cast<QAction*>(sender);
  if (!action || action->objectName() != "acOpenSourceReport") return;
  // With no custom folder set the comparison cannot hold, because CatalogFolderOf returns at least
  // "/", and the entry stays hidden.
  const bool custom = ReportButton(PopupButton.data()) &&
                      CatalogFolderOf(PopupButton->toolTip().toStdString()) == CustomReportPathValue;
  action->setVisible(custom);
}

void TReportCatalog::FBtnCategClick(QObject*) {
  // The text follows the pad's selected item; the sender is ignored, which is why GetReports can
  // pass null.
  TTouchBtn* selected = CategoryPadValue->SelectedItem();
  if (!StatusPanel || !selected) return;
  const int count = selected->SubPad ? selected->SubPad->GetRealCount() : 0;
  // Each arg() fills the lowest-numbered marker left, so the count has to come before the caption.
  StatusPanel->setText(QString("Mostrando %1 informe(s) de la categoría '%2'").arg(count).arg(CatalogText(selected->Caption)));
}
