// The base form: the frame every window of the program shares (a header with icon, title and the
// program's colour strip; a bottom bar with Aceptar and Cerrar; a status bar with a progress bar;
// a stored window layout), the keyboard convention installed application-wide while the window
// is active, and the export command that copies the focused list, grid or text into an
// in-memory table. Beside it, the rules it follows: export names, field names, numbers and keys.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/variant.h"

class IniFile;
class QAbstractItemModel;
class QAction;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTableView;
class QTableWidget;
class QTextEdit;
class QToolButton;
class QTreeWidget;

namespace forma_base {

// The kinds of control that can be exported.
enum class Exportable { RejillaDatos, Lista, RejillaTexto, Textos };

// The short name an exported control is handed on under; empty where no rule applies.
// `nombreClase` and `prefijo` count only for Textos (list box "lb", memo "mem", editor "syn").
std::string NombreExportacion(Exportable tipo, const std::string& nombre, const std::string& nombreClase = {},
                              const std::string& prefijo = {});

// A field name for `titulo` that none of `existentes` has (compared without regard to case):
// the trimmed caption ("Campo" when empty), with "1" appended until it is free.
std::string NombreCampoUnico(const std::vector<std::string>& existentes, const std::string& titulo);

// Whether `texto`, without every occurrence of the currency symbol, is a number written with
// `separadorDecimal` and optional thousands separators `separadorMiles`.
bool EsTextoNumerico(const std::string& texto, const std::string& simboloMoneda = "€",
                     char separadorDecimal = ',', char separadorMiles = '.');

// Key codes as the windows see them (the virtual-key numbers of the till product's keyboards).
inline constexpr int kTeclaIntro = 13;
inline constexpr int kTeclaEscape = 27;
inline constexpr int kTeclaFin = 35;
inline constexpr int kTeclaF3 = 114;
inline constexpr int kTeclaMasTeclado = 187;
inline constexpr int kTeclaMasNumerico = 107;
inline constexpr int kTeclaPuntoNumerico = 110;
inline constexpr int kTeclaPunto = 190;
inline constexpr int kTeclaComa = 188;

// The key a window hands on: the plus of the main keyboard arrives as the numeric-pad plus
// unless Alt or Shift is held; in a number edit with decimals the point keys arrive as the
// comma. Any other key is handed on unchanged.
int TraducirTecla(int tecla, bool alt, bool shift, bool edicionConDecimales);

// The colour strip of every window's header, and the program's name in the main window.
inline constexpr int kColorAplicacionR = 8, kColorAplicacionG = 158, kColorAplicacionB = 95;
// The same colour as a style-sheet value: "rgb(8,158,95)".
inline std::string ColorAplicacionCss() {
  return "rgb(" + std::to_string(kColorAplicacionR) + "," + std::to_string(kColorAplicacionG) + "," +
         std::to_string(kColorAplicacionB) + ")";
}

// How numbers are written where the windows read them back: the currency symbol that may stand
// beside a number and the decimal separator (the process-wide "." of the data module).
struct FormatoNumeros {
  std::string simboloMoneda = "€";
  char separadorDecimal = '.';
};
FormatoNumeros& Formato();
// The number `texto` holds once every currency symbol is removed (blanks around it allowed, an
// exponent too); none when it holds no number.
std::optional<double> ConvertirNumero(const std::string& texto, const FormatoNumeros& formato = Formato());

// The pop-up menu of a control: the one shown on a right click, as the windows give them.
QMenu* MenuContextual(const QWidget* control);
void AsignarMenuContextual(QWidget* control, QMenu* menu);

// The picture index of a button or action of the image list it draws from; -1 when none.
int IndiceImagen(const QObject* control);
void AsignarImagen(QObject* control, int indice);

}  // namespace forma_base

// An in-memory table: field definitions and records, the current record, inserting before it.
class TJvMemoryData {
 public:
  enum class TipoCampo { Texto, Decimal };
  struct DefinicionCampo {
    std::string nombre;
    TipoCampo tipo = TipoCampo::Texto;
    int tamano = 0;  // characters of a text field; 0: not set
  };

  std::vector<DefinicionCampo> FieldDefs;

  bool Active() const { return activa_; }
  void Open() { activa_ = true; }
  void Close();
  int RecordCount() const { return static_cast<int>(registros_.size()); }
  // Field names compared without regard to case.
  bool TieneCampo(const std::string& nombre) const;
  std::vector<std::string> NombresCampos() const;
  // A new, empty record before the current one (at the end of an empty table); it becomes the
  // current record. REQUIRES: Active().
  void Insert();
  // Sets a field of the current record, converted to the field's type (a number in a text
  // field is its text; a text in a number field must read as a number). REQUIRES: a record.
  void SetValor(int campo, const Variant& valor);
  const Variant& Valor(int registro, int campo) const { return registros_.at(registro).at(campo); }

 private:
  bool activa_ = false;
  int actual_ = -1;
  std::vector<std::vector<Variant>> registros_;
};

// The table as a grid's model: one column per field, one row per record.
QAbstractItemModel* ModeloTablaMemoria(const TJvMemoryData& tabla, QObject* padre);
// The table a grid made by the export shows; null for any other grid.
const TJvMemoryData* TablaDeRejilla(const QTableView* rejilla);

class TFBaseForm : public QDialog {
  Q_OBJECT

 public:
  // `nombre` is the window's component name; a further instance of a window already open gets
  // the name with "_1", "_2" ... and shares the first one's stored layout.
  explicit TFBaseForm(QWidget* owner = nullptr, const QString& nombre = "FBaseForm");
  ~TFBaseForm() override;

  // What a key-down handler of a control receives: the key code (set it to 0 to swallow the key)
  // and the modifiers held.
  using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
  // Gives a control a key-down handler; an empty one takes it away.
  void SetOnKeyDown(QWidget* control, TKeyEvent handler);
  bool HasOnKeyDown(const QWidget* control) const;

  // Header, bars and panels.
  QFrame* pnBaseTop;
  QLabel* imgBaseMain;
  QLabel* lbBaseCaption;
  QFrame* pnAPPColor;
  QFrame* pnBaseMain;
  QFrame* pnBaseBottom;
  QFrame* pnBottomBtns;
  QToolButton* btnOk;
  QToolButton* btnClose;
  QStatusBar* sbBaseMain;
  QProgressBar* pbProgreso;
  // The status bar's panels 0 to 2; panel 2 receives the status texts.
  QString StatusText(int panel) const;
  void SetStatusText(int panel, const QString& texto);

  QAction* acOk;
  QAction* acClose;
  QAction* acTabbedForm;
  QAction* acEraseFSSections;
  QAction* acExport;
  QMenu* pmExport;
  QMenu* pmFormStorage;

  // The stored layout: the file of the storage (none: nothing is read or written), the path the
  // window's values are kept under ("FMesavantConfig\"), and whether it is on.
  void SetLayoutFile(const std::string& fichero);
  IniFile* aifsBase() const { return almacen_.get(); }
  const std::string& StoragePath() const { return rutaAlmacen_; }
  bool StorageActive() const { return almacenActivo_; }
  static constexpr const char* kSeccionPorDefecto = "CONF_VISUAL";

  int CloseResult() const { return FCloseResult; }
  bool Closed() const { return FClosed; }
  bool Tabbed() const { return FTabbed; }
  // Set by a host that shows the window inside a tab view.
  void SetTabbed(bool tabbed) { FTabbed = tabbed; }
  bool ShowInTaskBar() const { return FShowInTaskBar; }

  // The event handlers of the window and of its actions.
  void FormShow();
  void FormActivate();
  void FormDeactivate();
  void FormClose();
  void acOkExecute();
  void acCloseExecute();
  void acCloseUpdate();
  void acTabbedFormExecute() {}
  void acTabbedFormUpdate();
  void acEraseFSSectionsExecute();
  void acEraseFSSectionsUpdate();
  void acExportExecute();
  void acExportUpdate();
  // Runs every enabling handler (the platform does it when idle; here also on focus changes and
  // before a menu opens).
  void UpdateActions();
  // An export's progress: the bar at `position`, "text (position/maximum)" in status panel 2.
  void FOnExportProgress(QObject* sender, unsigned min, unsigned max, unsigned position, const QString& text,
                         bool& cont);

  // The keyboard convention, for a key-down reaching `control`; true when the key is handled.
  virtual bool AppMessage(QObject* control, QKeyEvent* evento);
  // Hands an exported table (or a data grid of the window) on under a short name. The base
  // version does nothing; a window that offers export overrides it.
  virtual void ExportGrid(QTableView* grid, const std::string& name);
  virtual void ExportListView(QTreeWidget* view);
  virtual void ExportStrings(const QStringList& items, const std::string& className, const std::string& controlName,
                             const std::string& prefix);
  virtual void ExportListBox(QListWidget* box);
  virtual void ExportMemo(QTextEdit* memo);
  virtual void ExportSynEdit(QPlainTextEdit* editor);
  virtual void ExportStringGrid(QTableWidget* grid);
  // Gives the window's grids, lists and text controls the export menu; runs again when the
  // window is first shown, for the controls a window adds after the frame.
  virtual void AttachExportMenus();

  // Whether every item's text in that column (caption for 0) reads as a number; true without items.
  static bool IsNumericColumn(const QTreeWidget* view, int column);
  static bool IsNumberText(const std::string& texto);
  static std::string UniqueFieldName(const TJvMemoryData& tabla, const std::string& caption);

  // The window whose keyboard convention is installed now (none when no window's is).
  static TFBaseForm* AppMessageHandler();

 protected:
  void showEvent(QShowEvent* evento) override;
  void closeEvent(QCloseEvent* evento) override;
  void changeEvent(QEvent* evento) override;

 private:
  void PaintAppColor();
  int ExportItemIndex(const QMenu* menu) const;
  void AddExportItems(QMenu* menu);
  // The table, grid and model of an export, freed with the export.
  struct Exportacion;
  void IniciarProgreso(int maximo);
  void TerminarProgreso();
  void ReemitirTecla(QObject* destino, QKeyEvent* original, int key, Qt::KeyboardModifiers mods, const QString& texto);
  void GuardarDisposicion();
  void RestaurarDisposicion();

  QPointer<TFBaseForm> FOldAppMessage;
  bool FOldAppMessageSaved = false;
  int FCloseResult = 2;
  bool FTabbed = false;
  bool FShowInTaskBar = true;
  bool FClosed = false;
  bool menusUnidos_ = false;
  std::unique_ptr<IniFile> almacen_;
  std::string rutaAlmacen_;
  bool almacenActivo_ = true;
  QLabel* panelesEstado_[3] = {};
  std::map<const QWidget*, TKeyEvent> teclas_;
};
