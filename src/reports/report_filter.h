// The settings of a report-parameter panel: which panel to fill, the fonts of the parameter
// labels and edit fields, margins and label width, the report whose parameters the panel is for
// and the host's supplier of a parameter's value by name, and a database connection of its own.
// It holds the settings only.
#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "platform/db/database.h"
#include "platform/variant.h"

class QWidget;
class TCrpe;

// Supplies a value for the parameter named ParamName.
using TOnSearchParamValue = std::function<Variant(QObject* sender, const std::string& paramName)>;

class TReportFilter : public QObject {
  Q_OBJECT

 public:
  explicit TReportFilter(QObject* owner = nullptr) : QObject(owner), FDConnection(std::make_unique<db::Connection>()) {}

  const TCrpe* CRPE = nullptr;  // the report whose parameters the panel is for; not owned
  TOnSearchParamValue OnSearchParamValue;
  QPointer<QWidget> OwnerPanel;
  int TopMargin = 30;
  int LeftMargin = 15;
  int LabelWidth = 150;
  int EditMargin = 10;

  // The fonts are the filter's own copies: later changes to the font given do not reach them.
  void SetLabelFont(const QFont& font) { LabelFontValue = font; }
  void SetEditFont(const QFont& font) { EditFontValue = font; }
  const QFont& LabelFont() const { return LabelFontValue; }
  const QFont& EditFont() const { return EditFontValue; }
  // The filter's own database connection, for a panel that would read parameter values: made
  // with the filter and freed with it, with no settings; the filter never opens it.
  db::Connection& Connection() const { return *FDConnection; }

 private:
  QFont LabelFontValue;
  QFont EditFontValue;
  std::unique_ptr<db::Connection> FDConnection;
};
