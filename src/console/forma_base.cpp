/*
 * Gives the windows built on TFBaseForm a common frame, keyboard convention, stored layout and
 * export of the focused control. A single application-wide event filter passes key presses to the
 * window currently registered with it. Windows register when shown or activated and hand the place
 * back to the previous holder when deactivated or closed, so this order matters. An export copies
 * the control's contents into an in-memory table, joins it to a hidden grid and ends in
 * ExportGrid. Menus and image indexes are kept as properties on the controls themselves, where the
 * key and menu code reads them back.
 */
#include "console/forma_base.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "console/fresources.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace forma_base {

namespace {

// Works byte by byte. The unsigned char parameter matters: toupper is undefined for negative
// values, which a plain char can give for accented letters.
std::string MayusculasBase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string MinusculasBase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The size test comes first so that a name shorter than the prefix is refused instead of being
// compared in part.
bool EmpiezaSinCasoBase(const std::string& s, const std::string& prefijo) {
  return s.size() >= prefijo.size() && text::SameText(s.substr(0, prefijo.size()), prefijo);
}

}  // namespace

// Derives an export name from a control's name by dropping its type prefix and lowering the rest:
// "lvDispositivos" as a Lista gives "dispositivos". An empty result means that the name offers
// nothing usable, as with a name like "ListView1" that still contains the control type.
std::string NombreExportacion(Exportable tipo, const std::string& nombre, const std::string& nombreClase,
                              const std::string& prefijo) {
  const std::string mayusculas = MayusculasBase(nombre);
  // Guarantees that the substr(2) calls below always have something left to return.
  if (nombre.size() <= 2) return {};
  switch (tipo) {
    case Exportable::RejillaDatos:
      if (mayusculas.find("GRID") != std::string::npos) return {};
      // Data grids lose three letters for "dbg" and two for anything else, so "dbgVentas" and
      // "grVentas" both give "ventas". The other kinds insist on their own prefix.
      return MinusculasBase(EmpiezaSinCasoBase(nombre, "dbg") ? nombre.substr(3) : nombre.substr(2));
    case Exportable::Lista:
      if (mayusculas.find("LISTVIEW") != std::string::npos) return {};
      return EmpiezaSinCasoBase(nombre, "lv") ? MinusculasBase(nombre.substr(2)) : std::string();
    case Exportable::RejillaTexto:
      if (mayusculas.find("GRID") != std::string::npos) return {};
      return EmpiezaSinCasoBase(nombre, "sg") ? MinusculasBase(nombre.substr(2)) : std::string();
    case Exportable::Textos:
      // An empty class name has to skip this test, because an empty string is found inside every
      // name and would reject them all.
      if (!nombreClase.empty() && mayusculas.find(MayusculasBase(nombreClase)) != std::string::npos) return {};
      return EmpiezaSinCasoBase(nombre, prefijo) ? MinusculasBase(nombre.substr(prefijo.size())) : std::string();
  }
  return {};
}

// Appends "1" until the name is free: with "Campo" and "Campo1" taken, a blank title ends as
// "Campo11". Each try is longer than the last, so the loop must end.
std::string NombreCampoUnico(const std::vector<std::string>& existentes, const std::string& titulo) {
  std::string nombre(text::Trim(titulo, text::Blanks::Control));
  if (nombre.empty()) nombre = "Campo";
  auto ocupado = [&existentes](const std::string& n) {
    return std::any_of(existentes.begin(), existentes.end(), [&n](const std::string& e) { return text::SameText(e, n); });
  };
  while (ocupado(nombre)) nombre += "1";
  return nombre;
}

// Checks the form of the text without converting it. With "€" as symbol, ',' for decimals and '.'
// for thousands, "1.234,50 €" is reduced to "1234.50" and accepted.
bool EsTextoNumerico(const std::string& texto, const std::string& simboloMoneda, char separadorDecimal,
                     char separadorMiles) {
  std::string s = texto;
  // Without this test an empty symbol would be found at position 0 for ever, and erasing nothing
  // would never end the loop.
  if (!simboloMoneda.empty())
    for (size_t p; (p = s.find(simboloMoneda)) != std::string::npos;) s.erase(p, simboloMoneda.size());
  std::string limpio;
  for (char c : s) {
    // The thousands separator is dropped before the decimal one is turned into '.', so the points
    // that remain are decimal points or characters that were points already.
    if (c == separadorMiles) continue;
    limpio += c == separadorDecimal ? '.' : c;
  }
  limpio = std::string(text::Trim(limpio, text::Blanks::Control));
  if (limpio.empty()) return false;
  // A sign counts only in first place; anywhere else it falls through to the refusal in the loop.
  size_t i = (limpio[0] == '-' || limpio[0] == '+') ? 1 : 0;
  bool digitos = false, punto = false;
  for (; i < limpio.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(limpio[i]))) digitos = true;
    else if (limpio[i] == '.' && !punto) punto = true;
    else return false;
  }
  // At least one digit is required, so "-", "." and "+." are not numbers.
  return digitos;
}

// Decides on codes alone, without touching a widget. The main keyboard's plus becomes the numeric
// one only without Alt and Shift, and either point becomes a comma only where decimals are being
// edited.
int TraducirTecla(int tecla, bool alt, bool shift, bool edicionConDecimales) {
  if (tecla == kTeclaMasTeclado && !alt && !shift) return kTeclaMasNumerico;
  if ((tecla == kTeclaPuntoNumerico || tecla == kTeclaPunto) && edicionConDecimales) return kTeclaComa;
  return tecla;
}

}  // namespace forma_base

// ---- Numbers, menus and pictures of the windows ---------------------------------------------

namespace forma_base {

// Returns a reference to the one instance, created on first use. A change made through it affects
// later conversions that read this format.
FormatoNumeros& Formato() {
  static FormatoNumeros formato;
  return formato;
}

// Gives no value when the text is not a number. Unlike EsTextoNumerico, it does not remove
// thousands separators.
std::optional<double> ConvertirNumero(const std::string& texto, const FormatoNumeros& formato) {
  std::string s = texto;
  if (!formato.simboloMoneda.empty())
    for (size_t p; (p = s.find(formato.simboloMoneda)) != std::string::npos;) s.erase(p, formato.simboloMoneda.size());
  if (formato.separadorDecimal != '.') {
    // Where the decimal separator is not a point, a point makes the text no number. With ',' the
    // text "1,5" becomes "1.5" and is parsed, while "1.5" is refused here; otherwise it would pass
    // as a decimal.
    if (s.find('.') != std::string::npos) return std::nullopt;
    std::replace(s.begin(), s.end(), formato.separadorDecimal, '.');
  }
  return text::ParseDecimal(s, text::NumberRules{text::Blanks::SpaceTab, true, true, false, false});
}

namespace {
constexpr const char* kPropiedadMenu = "menuContextual";
constexpr const char* kPropiedadImagen = "imageIndex";
}  // namespace

// Null when no menu was assigned. The property holds a plain pointer, so an assigned menu must
// live as long as the control can ask for it.
QMenu* MenuContextual(const QWidget* control) {
  return qobject_cast<QMenu*>(control->property(kPropiedadMenu).value<QObject*>());
}

void AsignarMenuContextual(QWidget* control, QMenu* menu) {
  // Read before the property is written, since afterwards it is always valid. It keeps a second
  // assignment from connecting again and opening the menu twice.
  const bool primera = !control->property(kPropiedadMenu).isValid();
  control->setProperty(kPropiedadMenu, QVariant::fromValue<QObject*>(menu));
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  if (primera)
    QObject::connect(control, &QWidget::customContextMenuRequested, control, [control](const QPoint& punto) {
      // The menu is looked up at each click, so a later assignment takes effect through the same
      // connection, and a null menu simply shows nothing.
      if (QMenu* m = MenuContextual(control)) m->popup(control->mapToGlobal(punto));
    });
}

// Returns -1 when no image was assigned through AsignarImagen.
int IndiceImagen(const QObject* control) {
  const QVariant v = control->property(kPropiedadImagen);
  return v.isValid() ? v.toInt() : -1;
}

// Actions and buttons also get the icon; any other object just remembers the index. The F3 key
// relies on that index to recognise a search button.
void AsignarImagen(QObject* control, int indice) {
  control->setProperty(kPropiedadImagen, indice);
  const QIcon icono = TFResources::FResources().Accion22(indice);
  if (auto* accion = qobject_cast<QAction*>(control)) accion->setIcon(icono);
  else if (auto* boton = qobject_cast<QAbstractButton*>(control)) boton->setIcon(icono);
}

}  // namespace forma_base

// ---- In-memory table --------------------------------------------------------------------------

void TJvMemoryData::Close() {
  // Drops the rows and the current position but leaves FieldDefs as they are.
  activa_ = false;
  registros_.clear();
  actual_ = -1;
}

bool TJvMemoryData::TieneCampo(const std::string& nombre) const {
  return std::any_of(FieldDefs.begin(), FieldDefs.end(),
                     [&nombre](const DefinicionCampo& d) { return text::SameText(d.nombre, nombre); });
}

std::vector<std::string> TJvMemoryData::NombresCampos() const {
  std::vector<std::string> nombres;
  for (const DefinicionCampo& d : FieldDefs) nombres.push_back(d.nombre);
  return nombres;
}

// The new row goes in front of the current one and becomes current, so repeated inserts build the
// table backwards: inserting C, B and A leaves A, B, C. That is why the exports walk their source
// from last to first. The row is as wide as FieldDefs is now, so the fields must be defined before
// it.
void TJvMemoryData::Insert() {
  if (!activa_) throw std::logic_error("La tabla no está abierta");
  const int en = actual_ < 0 ? static_cast<int>(registros_.size()) : actual_;
  registros_.insert(registros_.begin() + en, std::vector<Variant>(FieldDefs.size(), Variant::Null()));
  actual_ = en;
}

// Writes into the current row, converting to the field's type. An empty value is stored as null,
// and a field index out of range throws through at().
void TJvMemoryData::SetValor(int campo, const Variant& valor) {
  if (actual_ < 0) throw std::logic_error("La tabla no tiene registro actual");
  const DefinicionCampo& d = FieldDefs.at(campo);
  Variant& destino = registros_.at(actual_).at(campo);
  if (valor.IsEmpty()) {
    destino = Variant::Null();
  } else if (d.tipo == TipoCampo::Decimal) {
    destino = valor.ToDouble();
  } else {
    std::string texto = valor.ToString();
    // The size counts bytes, and 0 means no limit. A field of size 255 keeps the first 255 bytes
    // of a longer text.
    if (d.tamano > 0 && texto.size() > static_cast<size_t>(d.tamano)) texto.resize(d.tamano);
    destino = texto;
  }
}

namespace {

// Shows a table to Qt's views without copying it: each call reads the referenced table, which must
// therefore outlive the model.
class ModeloMemoria : public QAbstractTableModel {
 public:
  ModeloMemoria(const TJvMemoryData& tabla, QObject* padre) : QAbstractTableModel(padre), tabla_(tabla) {}
  // A valid parent means a cell, and cells of a flat table have no rows beneath them.
  int rowCount(const QModelIndex& padre) const override { return padre.isValid() ? 0 : tabla_.RecordCount(); }
  int columnCount(const QModelIndex& padre) const override {
    return padre.isValid() ? 0 : static_cast<int>(tabla_.FieldDefs.size());
  }
  QVariant data(const QModelIndex& i, int rol) const override {
    if (!i.isValid() || (rol != Qt::DisplayRole && rol != Qt::EditRole)) return {};
    const Variant& v = tabla_.Valor(i.row(), i.column());
    if (v.IsEmpty()) return {};
    // Numbers leave as double rather than text, so that whoever reads the cell can still tell its
    // type.
    if (v.kind() == Variant::Kind::Double) return v.ToDouble();
    return QString::fromStdString(v.ToString());
  }
  QVariant headerData(int seccion, Qt::Orientation o, int rol) const override {
    if (o != Qt::Horizontal || rol != Qt::DisplayRole) return QAbstractTableModel::headerData(seccion, o, rol);
    return QString::fromStdString(tabla_.FieldDefs.at(seccion).nombre);
  }
  const TJvMemoryData& tabla_;
};

}  // namespace

// The caller's padre owns the returned model and so decides when it goes.
QAbstractItemModel* ModeloTablaMemoria(const TJvMemoryData& tabla, QObject* padre) {
  return new ModeloMemoria(tabla, padre);
}

// Null for a null grid or for one that shows another kind of model. dynamic_cast is used because
// ModeloMemoria has no Q_OBJECT of its own for qobject_cast to recognise.
const TJvMemoryData* TablaDeRejilla(const QTableView* rejilla) {
  const auto* modelo = rejilla ? dynamic_cast<const ModeloMemoria*>(rejilla->model()) : nullptr;
  return modelo ? &modelo->tabla_ : nullptr;
}

// ---- The application's key handler ----------------------------------------------------------

namespace {

// The one application-wide handler of key-down messages: the window whose convention is
// installed now. Every key press reaches it once, at the control that has the focus.
class ManejadorAplicacion : public QObject {
 public:
  // The first call creates the filter and installs it, so the QApplication must exist by then. The
  // application owns the object.
  static ManejadorAplicacion& Instancia() {
    static ManejadorAplicacion* m = [] {
      auto* nuevo = new ManejadorAplicacion(qApp);
      qApp->installEventFilter(nuevo);
      return nuevo;
    }();
    return *m;
  }
  // A QPointer, so a destroyed window turns into null here and the filter lets keys through.
  QPointer<TFBaseForm> actual;
  // True while ReemitirTecla is delivering its replacement key, which must reach the control
  // without being translated again.
  bool reemitiendo = false;

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() != QEvent::KeyPress || reemitiendo || !actual) return false;
    // Qt offers a key that a control ignores to its parents in turn, and each delivery passes this
    // filter. Taking only the one aimed at the focused control keeps a key from being handled
    // several times.
    if (objeto != QApplication::focusWidget()) return false;
    // A true result stops the event here, and the control never sees the key.
    return actual->AppMessage(objeto, static_cast<QKeyEvent*>(evento));
  }

 private:
  using QObject::QObject;
};

// The key's code as the till product's keyboards give it.
int CodigoTecla(const QKeyEvent* e) {
  const int k = e->key();
  // Qt uses one key code for both the main keyboard and the numeric pad; only this modifier tells
  // them apart.
  const bool teclado = e->modifiers() & Qt::KeypadModifier;
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return forma_base::kTeclaIntro;
    case Qt::Key_Escape: return forma_base::kTeclaEscape;
    case Qt::Key_End: return forma_base::kTeclaFin;
    case Qt::Key_F3: return forma_base::kTeclaF3;
    case Qt::Key_Period: return teclado ? forma_base::kTeclaPuntoNumerico : forma_base::kTeclaPunto;
    // Point and comma on the numeric pad give the same code, so its decimal key works alike
    // whichever character the layout assigns to it.
    case Qt::Key_Comma: return teclado ? forma_base::kTeclaPuntoNumerico : forma_base::kTeclaComa;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return teclado ? forma_base::kTeclaMasNumerico : forma_base::kTeclaMasTeclado;
    // Letters keep Qt's code. Other keys are moved up by 1000, so the digit 5, which Qt numbers
    // 53, reaches the handlers as 1053.
    default: return k >= Qt::Key_A && k <= Qt::Key_Z ? k : 1000 + k;
  }
}

// Controls where the End key belongs to the text being edited and where F3 may start a search.
// Spin boxes count through their common base class.
bool EsEdicion(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// A line edit qualifies only through a QDoubleValidator that allows decimals; without one, a typed
// point stays a point.
bool EdicionConDecimales(const QWidget* w) {
  if (auto* s = qobject_cast<const QDoubleSpinBox*>(w)) return s->decimals() > 0;
  if (auto* e = qobject_cast<const QLineEdit*>(w))
    if (auto* v = qobject_cast<const QDoubleValidator*>(e->validator())) return v->decimals() > 0;
  return false;
}

// Compares the class name itself, so a subclass with its own Q_OBJECT does not match, as it would
// with qobject_cast.
bool ClaseExacta(const QObject* o, const char* clase) { return std::string(o->metaObject()->className()) == clase; }

// The control's place among the focusable controls of its parent, in the window's tab order.
int OrdenTabulacion(QWidget* control) {
  // Walks the focus chain from the window and counts the tab stops with the same parent that come
  // before the control. The third of three fields in a panel gives 2, and 0 marks the first, where
  // Escape closes the window.
  QWidget* padre = control->parentWidget();
  if (!padre) return 0;
  int orden = 0;
  QWidget* ventana = control->window();
  QWidget* w = ventana;
  do {
    w = w->nextInFocusChain();
    if (w == control) return orden;
    if (w->parentWidget() == padre && (w->focusPolicy() & Qt::TabFocus)) ++orden;
  } while (w != ventana);
  // Reached when the walk returns to the window without meeting the control; the result is then
  // the count of all such tab stops.
  return orden;
}

// A data grid's current field is a number: letters typed into it are dropped.
bool ColumnaDecimal(const QWidget* w) {
  auto* rejilla = qobject_cast<const QTableView*>(w);
  // QTableWidget derives from QTableView but holds free text, so it is ruled out here.
  if (!rejilla || qobject_cast<const QTableWidget*>(w) || !rejilla->model()) return false;
  const QModelIndex i = rejilla->currentIndex();
  if (!i.isValid()) return false;
  // For an in-memory table the field definition decides, so a null cell in a decimal field still
  // counts as numeric. Other models are judged by the type of the current cell's value.
  if (const TJvMemoryData* tabla = TablaDeRejilla(rejilla))
    return tabla->FieldDefs.at(i.column()).tipo == TJvMemoryData::TipoCampo::Decimal;
  return rejilla->model()->data(i, Qt::EditRole).typeId() == QMetaType::Double;
}

}  // namespace

TFBaseForm* TFBaseForm::AppMessageHandler() { return ManejadorAplicacion::Instancia().actual.data(); }

// ---- The frame ----------------------------------------------------------------------------------

TFBaseForm::TFBaseForm(QWidget* owner, const QString& nombre) : QDialog(owner) {
  // A further instance of a window gets its name with a number, as the platform names it.
  QString propio = nombre;
  // If "FMesavantConfig" is taken, "FMesavantConfig_1" is tried next, then "_2", until no other
  // top-level window has the name.
  for (int n = 1;; ++n) {
    const auto abiertas = QApplication::topLevelWidgets();
    if (std::none_of(abiertas.begin(), abiertas.end(), [&](QWidget* w) { return w != this && w->objectName() == propio; }))
      break;
    propio = nombre + "_" + QString::number(n);
  }
  setObjectName(propio);
  setWindowTitle("Form Title");
  resize(687, 648);
  QFont fuente("Arial");
  fuente.setPixelSize(13);
  setFont(fuente);
  setAutoFillBackground(true);
  QPalette paleta = palette();
  paleta.setColor(QPalette::Window, paleta.color(QPalette::Base));
  setPalette(paleta);

  auto* capa = new QVBoxLayout(this);
  capa->setContentsMargins(0, 0, 0, 0);
  capa->setSpacing(0);

  pnBaseTop = new QFrame(this);
  pnBaseTop->setObjectName("pnBaseTop");
  pnBaseTop->setFixedHeight(63);
  imgBaseMain = new QLabel(pnBaseTop);
  imgBaseMain->setObjectName("imgBaseMain");
  imgBaseMain->setGeometry(5, 5, 48, 48);
  lbBaseCaption = new QLabel("Form Title", pnBaseTop);
  lbBaseCaption->setObjectName("lbBaseCaption");
  QFont titulo("Arial Black");
  titulo.setPixelSize(20);
  lbBaseCaption->setFont(titulo);
  lbBaseCaption->setStyleSheet("color: rgb(98,98,98);");
  lbBaseCaption->move(65, 14);
  lbBaseCaption->adjustSize();
  // Only the colour strip is in this layout, pushed to the bottom by the stretch. The picture and
  // the caption are placed by hand, which lets FormShow move the caption.
  auto* capaTop = new QVBoxLayout(pnBaseTop);
  capaTop->setContentsMargins(0, 0, 0, 0);
  capaTop->addStretch();
  pnAPPColor = new QFrame(pnBaseTop);
  pnAPPColor->setObjectName("pnAPPColor");
  pnAPPColor->setFixedHeight(5);
  capaTop->addWidget(pnAPPColor);
  capa->addWidget(pnBaseTop);

  pnBaseMain = new QFrame(this);
  pnBaseMain->setObjectName("pnBaseMain");
  capa->addWidget(pnBaseMain, 1);

  pnBaseBottom = new QFrame(this);
  pnBaseBottom->setObjectName("pnBaseBottom");
  pnBaseBottom->setFixedHeight(41);
  pnBaseBottom->setFrameShape(QFrame::StyledPanel);
  auto* capaBottom = new QHBoxLayout(pnBaseBottom);
  capaBottom->setContentsMargins(0, 0, 0, 0);
  capaBottom->addStretch();
  pnBottomBtns = new QFrame(pnBaseBottom);
  pnBottomBtns->setObjectName("pnBottomBtns");
  pnBottomBtns->setFixedWidth(235);
  capaBottom->addWidget(pnBottomBtns);
  capa->addWidget(pnBaseBottom);

  sbBaseMain = new QStatusBar(this);
  sbBaseMain->setObjectName("sbBaseMain");
  sbBaseMain->setSizeGripEnabled(false);
  panelesEstado_[0] = new QLabel(sbBaseMain);
  panelesEstado_[0]->setFixedWidth(120);
  panelesEstado_[1] = new QLabel(sbBaseMain);
  panelesEstado_[1]->setFixedWidth(100);
  panelesEstado_[1]->setAlignment(Qt::AlignCenter);
  panelesEstado_[2] = new QLabel(sbBaseMain);
  panelesEstado_[2]->setMinimumWidth(50);
  sbBaseMain->addWidget(panelesEstado_[0]);
  sbBaseMain->addWidget(panelesEstado_[1]);
  sbBaseMain->addWidget(panelesEstado_[2], 1);
  // The bar is a child of the middle panel and lies over it, 96 pixels wide within the panel's
  // 100.
  pbProgreso = new QProgressBar(panelesEstado_[1]);
  pbProgreso->setObjectName("pbProgreso");
  pbProgreso->setGeometry(1, 2, 96, 15);
  pbProgreso->setTextVisible(false);
  pbProgreso->setRange(0, 100);
  pbProgreso->setValue(0);
  pbProgreso->hide();
  capa->addWidget(sbBaseMain);

  acOk = new QAction("&Aceptar", this);
  acOk->setObjectName("acOk");
  forma_base::AsignarImagen(acOk, TFResources::kAceptar);
  acClose = new QAction("Cerrar", this);
  acClose->setObjectName("acClose");
  forma_base::AsignarImagen(acClose, TFResources::kCerrar);
  acTabbedForm = new QAction("acTabbedForm", this);
  acTabbedForm->setObjectName("acTabbedForm");
  acTabbedForm->setToolTip("Enviar ventana actual a vista de pestañas");
  forma_base::AsignarImagen(acTabbedForm, TFResources::kVentanaEnPestana);
  acEraseFSSections = new QAction("Restaurar configuración de ventana", this);
  acEraseFSSections->setObjectName("acEraseFSSections");
  acEraseFSSections->setToolTip("Elimina la configuración personalizada de esta ventana");
  forma_base::AsignarImagen(acEraseFSSections, TFResources::kRestaurarVentana);
  acExport = new QAction("Exportar", this);
  acExport->setObjectName("acExport");
  acExport->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
  acExport->setShortcutContext(Qt::WindowShortcut);
  forma_base::AsignarImagen(acExport, TFResources::kExportar);
  // A shortcut works only for an action added to a widget; having the window as parent is not
  // enough.
  addAction(acExport);
  connect(acOk, &QAction::triggered, this, [this] { acOkExecute(); });
  connect(acClose, &QAction::triggered, this, [this] { acCloseExecute(); });
  connect(acTabbedForm, &QAction::triggered, this, [this] { acTabbedFormExecute(); });
  connect(acEraseFSSections, &QAction::triggered, this, [this] { acEraseFSSectionsExecute(); });
  connect(acExport, &QAction::triggered, this, [this] {
    // The state is worked out again just before running, because the focused control may have lost
    // its contents since the last update.
    acExportUpdate();
    if (acExport->isEnabled()) acExportExecute();
  });

  pmExport = new QMenu(this);
  pmExport->setObjectName("pmExport");
  pmExport->addAction(acExport);
  pmFormStorage = new QMenu(this);
  pmFormStorage->setObjectName("pmFormStorage");
  pmFormStorage->addAction(acEraseFSSections);
  for (QMenu* m : {pmExport, pmFormStorage}) connect(m, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  forma_base::AsignarMenuContextual(pnBaseTop, pmFormStorage);
  forma_base::AsignarMenuContextual(pnBaseBottom, pmFormStorage);

  auto boton = [this](QToolButton*& b, QAction* accion, const char* nombreBoton, int x) {
    b = new QToolButton(pnBottomBtns);
    b->setObjectName(nombreBoton);
    b->setDefaultAction(accion);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(22, 22));
    b->setGeometry(x, 4, 100, 30);
  };
  boton(btnOk, acOk, "btnOk", 15);
  boton(btnClose, acClose, "btnClose", 125);
  btnOk->setFocusPolicy(Qt::StrongFocus);
  btnClose->setFocusPolicy(Qt::ClickFocus);  // not a tab stop

  // Whether export is possible depends on the focused control, so each change of focus refreshes
  // the actions. With this window as context, the connection ends with it.
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });

  // Construction as the window's frame sets it up.
  rutaAlmacen_ = objectName().toStdString() + "\\";
  FClosed = false;
  FTabbed = false;
  FShowInTaskBar = true;
  // 2 is the result of closing without accepting, 1 that of acOk. Set here, it also covers closing
  // from the title bar.
  FCloseResult = 2;
  PaintAppColor();
  // Further instances share the stored layout of the first: "FMesavantConfig_1\" becomes
  // "FMesavantConfig\". The cut is made at the last underscore, whatever follows it.
  if (const size_t guion = rutaAlmacen_.rfind('_'); guion != std::string::npos)
    rutaAlmacen_ = rutaAlmacen_.substr(0, guion) + "\\";
  // Only the frame's own controls exist at this point. FormShow repeats the call for those a
  // derived window adds.
  AttachExportMenus();
  // A window of its own on the task bar.
  if (FShowInTaskBar) setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
  UpdateActions();
}

TFBaseForm::~TFBaseForm() {
  // The controls go after this part of the window: their handlers must not be looked for then.
  for (const auto& [control, manejador] : teclas_) QObject::disconnect(control, nullptr, this, nullptr);
  teclas_.clear();
  // Only the current holder gives the place back; a window destroyed later must not take it from
  // another.
  if (ManejadorAplicacion::Instancia().actual == this) ManejadorAplicacion::Instancia().actual = FOldAppMessage;
  // An owner that is itself a TFBaseForm then takes the keys, overriding the handler restored just
  // before.
  if (auto* dueno = qobject_cast<TFBaseForm*>(parent())) dueno->FormActivate();
}

void TFBaseForm::PaintAppColor() {
  pnAPPColor->setStyleSheet(QString::fromStdString("background: " + forma_base::ColorAplicacionCss() + "; border: none;"));
}

QString TFBaseForm::StatusText(int panel) const { return panel >= 0 && panel < 3 ? panelesEstado_[panel]->text() : QString(); }

// Panels run from 0 to 2, and any other number is ignored. Panel 2 carries the progress messages.
void TFBaseForm::SetStatusText(int panel, const QString& texto) {
  if (panel >= 0 && panel < 3) panelesEstado_[panel]->setText(texto);
}

// An empty handler removes the one in place; otherwise the new one replaces it, so a control has
// at most one.
void TFBaseForm::SetOnKeyDown(QWidget* control, TKeyEvent handler) {
  if (!handler) {
    teclas_.erase(control);
    return;
  }
  // The map is keyed by plain pointer, so the entry must go when its control is destroyed, or a
  // new control at the same address would inherit the handler.
  if (!teclas_.count(control)) connect(control, &QObject::destroyed, this, [this, control] { teclas_.erase(control); });
  teclas_[control] = std::move(handler);
}

bool TFBaseForm::HasOnKeyDown(const QWidget* control) const { return teclas_.count(control) > 0; }

// ---- Showing, activating and closing ----------------------------------------------------------

void TFBaseForm::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // Spontaneous events come from the window system, for example on restoring a minimised window.
  // They must not reload the layout or record the previous key handler again.
  if (!evento->spontaneous()) FormShow();
}

void TFBaseForm::changeEvent(QEvent* evento) {
  QDialog::changeEvent(evento);
  if (evento->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) FormActivate();
    else FormDeactivate();
  }
}

void TFBaseForm::closeEvent(QCloseEvent* evento) {
  // FormClose runs while the window still has its geometry to store. QDialog::done then ends a
  // running exec() with FCloseResult.
  FormClose();
  evento->accept();
  QDialog::done(FCloseResult);
}

void TFBaseForm::FormShow() {
  // Done once, on the first show, when the controls of the derived window have been created.
  if (!menusUnidos_) {
    menusUnidos_ = true;
    AttachExportMenus();
  }
  RestaurarDisposicion();
  const QPixmap icono = imgBaseMain->pixmap();
  // Without a picture the caption takes its place, moving from x 65 to x 5.
  if (icono.isNull()) lbBaseCaption->move(imgBaseMain->x(), lbBaseCaption->y());
  // Remembers who had the keys, so that windows opened one over another return them in reverse
  // order.
  FOldAppMessage = ManejadorAplicacion::Instancia().actual;
  // Until the first show there is no saved handler, and the flag keeps deactivation from
  // overwriting the current one with null.
  FOldAppMessageSaved = true;
  ManejadorAplicacion::Instancia().actual = this;
  FClosed = false;
  UpdateActions();
}

void TFBaseForm::FormActivate() { ManejadorAplicacion::Instancia().actual = this; }

void TFBaseForm::FormDeactivate() {
  if (FOldAppMessageSaved) ManejadorAplicacion::Instancia().actual = FOldAppMessage;
}

void TFBaseForm::FormClose() {
  if (FOldAppMessageSaved) ManejadorAplicacion::Instancia().actual = FOldAppMessage;
  GuardarDisposicion();
  setResult(FCloseResult);
  FClosed = true;
}

void TFBaseForm::acOkExecute() {
  // Has to be set before close(), because closeEvent reads it for the dialog's result.
  FCloseResult = 1;
  setResult(1);
  close();
}

void TFBaseForm::acCloseExecute() {
  FCloseResult = 2;
  setResult(2);
  // A form embedded as a tab is not closed from here; it only gives the keys back.
  if (FTabbed && !isWindow()) {
    if (FOldAppMessageSaved) ManejadorAplicacion::Instancia().actual = FOldAppMessage;
    return;
  }
  close();
}

void TFBaseForm::acCloseUpdate() { acClose->setEnabled(!(FTabbed && !isWindow())); }

// Available only to a tabbed form that is currently a window of its own.
void TFBaseForm::acTabbedFormUpdate() { acTabbedForm->setEnabled(FTabbed && isWindow()); }

void TFBaseForm::UpdateActions() {
  acCloseUpdate();
  acTabbedFormUpdate();
  acEraseFSSectionsUpdate();
  acExportUpdate();
}

// ---- Stored layout ------------------------------------------------------------------------------

namespace {

// The section that holds the values stored under `ruta` ("FMesavantConfig\" -> FMesavantConfig).
std::string SeccionDe(const std::string& ruta) {
  std::string seccion = ruta;
  while (!seccion.empty() && seccion.back() == '\\') seccion.pop_back();
  // A path that is empty or made only of backslashes falls back to the default section.
  return seccion.empty() ? TFBaseForm::kSeccionPorDefecto : seccion;
}

}  // namespace

void TFBaseForm::SetLayoutFile(const std::string& fichero) {
  // Without a file there is no store, and both saving and restoring the layout do nothing.
  almacen_ = fichero.empty() ? nullptr : std::make_unique<IniFile>(fichero);
}

void TFBaseForm::RestaurarDisposicion() {
  if (!almacen_ || !almacenActivo_) return;
  const std::string seccion = SeccionDe(rutaAlmacen_);
  if (!almacen_->SectionExists(seccion)) return;
  const QRect r = geometry();
  // A value missing from the section falls back to the window's present one, so an incomplete
  // section still works.
  setGeometry(almacen_->ReadInteger(seccion, "Left", r.x()), almacen_->ReadInteger(seccion, "Top", r.y()),
              almacen_->ReadInteger(seccion, "Width", r.width()), almacen_->ReadInteger(seccion, "Height", r.height()));
  // 2 is what GuardarDisposicion writes for a maximised window. The geometry is set first, so that
  // leaving the maximised state returns to the stored size.
  if (almacen_->ReadInteger(seccion, "WindowState", 0) == 2) setWindowState(windowState() | Qt::WindowMaximized);
}

void TFBaseForm::GuardarDisposicion() {
  if (!almacen_ || !almacenActivo_) return;
  const std::string seccion = SeccionDe(rutaAlmacen_);
  // For a maximised window this is the size it would return to, not the size of the screen.
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  try {
    almacen_->WriteInteger(seccion, "Left", r.x());
    almacen_->WriteInteger(seccion, "Top", r.y());
    almacen_->WriteInteger(seccion, "Width", r.width());
    almacen_->WriteInteger(seccion, "Height", r.height());
    almacen_->WriteInteger(seccion, "WindowState", isMaximized() ? 2 : 0);
    almacen_->Save();
  } catch (const std::exception&) {
    // The layout is a convenience: a file that cannot be written keeps the window closing.
  }
}

void TFBaseForm::acEraseFSSectionsExecute() {
  if (almacen_) {
    try {
      almacen_->EraseSection(SeccionDe(rutaAlmacen_));
      almacen_->Save();
    } catch (const std::exception&) {
    }
  }
  // Also stops GuardarDisposicion, which would otherwise write the section back when the window
  // closes.
  almacenActivo_ = false;
  acEraseFSSectionsUpdate();
}

void TFBaseForm::acEraseFSSectionsUpdate() {
  try {
    acEraseFSSections->setEnabled(almacenActivo_);
  } catch (...) {
  }
}

// ---- The keyboard convention --------------------------------------------------------------------

void TFBaseForm::ReemitirTecla(QObject* destino, QKeyEvent* original, int key, Qt::KeyboardModifiers mods,
                               const QString& texto) {
  QKeyEvent nueva(QEvent::KeyPress, key, mods, texto, original->isAutoRepeat(), original->count());
  ManejadorAplicacion& m = ManejadorAplicacion::Instancia();
  // sendEvent delivers before it returns, so the flag covers exactly this one key and the event
  // can live on the stack.
  m.reemitiendo = true;
  QApplication::sendEvent(destino, &nueva);
  m.reemitiendo = false;
}

// Returns true when the key is used up and false when the control should get it as usual. A
// replaced key also returns true, since its substitute has already been delivered.
bool TFBaseForm::AppMessage(QObject* objeto, QKeyEvent* evento) {
  if (!(isActiveWindow() || FTabbed)) return false;
  // A tabbed form sits inside another window, so the focus is asked of the application rather than
  // of the form.
  QWidget* control = FTabbed ? QApplication::focusWidget() : focusWidget();
  if (!control) return false;
  const int tecla = CodigoTecla(evento);
  const Qt::KeyboardModifiers mods = evento->modifiers();

  // What a control's key-down handler does with a key that passes on: it may swallow it.
  auto pasa = [&]() -> bool {
    auto it = teclas_.find(control);
    if (it == teclas_.end()) return false;
    // The handler gets a copy of the code by reference, and setting it to 0 swallows the key.
    int k = tecla;
    it->second(control, k, mods);
    return k == 0;
  };
  auto siguiente = [&](bool adelante) { focusNextPrevChild(adelante); };

  switch (tecla) {
    case forma_base::kTeclaIntro: {
      if (auto* b = qobject_cast<QToolButton*>(control); b && b->defaultAction()) {
        b->defaultAction()->trigger();
        return true;
      }
      if (ClaseExacta(control, "QPushButton")) {
        static_cast<QPushButton*>(control)->click();
        return true;
      }
      // Without a handler, Enter on a list is consumed and does nothing.
      if (ClaseExacta(control, "QTreeWidget")) return HasOnKeyDown(control) ? pasa() : true;
      // Enter moves on to the next field as Tab does, unless the field has a handler, which then
      // decides alone.
      if (ClaseExacta(control, "QLineEdit") || ClaseExacta(control, "QDoubleSpinBox")) {
        if (HasOnKeyDown(control)) return pasa();
        siguiente(true);
        return true;
      }
      if (qobject_cast<QPlainTextEdit*>(control)) {
        // The filter box runs its handler and the key is consumed whatever the handler does with
        // the code, so Enter never adds a line there. Other multi-line editors keep Enter for the
        // text.
        if (HasOnKeyDown(control) && control->objectName() == "edGridFilter") {
          int k = forma_base::kTeclaIntro;
          teclas_[control](nullptr, k, Qt::NoModifier);
          return true;
        }
        return pasa();
      }
      if (qobject_cast<QTextEdit*>(control)) return pasa();
      siguiente(true);
      return true;
    }
    case forma_base::kTeclaEscape:
      // Escape steps back through the fields and closes the window from the first. From the third
      // field of a panel, two presses go back and the next one closes.
      if (OrdenTabulacion(control) == 0) {
        close();
        return true;
      }
      siguiente(false);
      if (ClaseExacta(control, "QLineEdit")) static_cast<QLineEdit*>(control)->selectAll();
      return true;
    case forma_base::kTeclaFin:
      // Outside text, End jumps to the accept button, or to the close button if accept is hidden
      // or disabled. The key still goes on to the control's handler.
      if (!EsEdicion(control)) {
        if (btnOk->isVisible() && btnOk->isEnabled()) btnOk->setFocus();
        else if (btnClose->isVisible() && btnClose->isEnabled()) btnClose->setFocus();
      }
      return pasa();
    case forma_base::kTeclaPuntoNumerico:
    case forma_base::kTeclaPunto:
      if (EdicionConDecimales(control)) {
        // The user types a point and the field receives a comma. The keypad modifier is dropped so
        // that it arrives as an ordinary comma.
        ReemitirTecla(objeto, evento, Qt::Key_Comma, mods & ~Qt::KeypadModifier, ",");
        return true;
      }
      return pasa();
    case forma_base::kTeclaF3:
      if (EsEdicion(control)) {
        // F3 presses the search button that follows the field in tab order. The index is read from
        // the button itself, so one that merely shows an action's icon is not recognised.
        QWidget* despues = control->nextInFocusChain();
        if (auto* b = qobject_cast<QAbstractButton*>(despues);
            b && (ClaseExacta(b, "QPushButton") || ClaseExacta(b, "QToolButton")) &&
            forma_base::IndiceImagen(b) == TFResources::kBuscar)
          b->click();
      }
      return pasa();
    case forma_base::kTeclaMasTeclado:
      // With Alt or Shift held, the translation leaves the code alone and the key goes to the
      // handler as typed.
      if (forma_base::TraducirTecla(tecla, mods & Qt::AltModifier, mods & Qt::ShiftModifier, false) ==
          forma_base::kTeclaMasNumerico) {
        ReemitirTecla(objeto, evento, Qt::Key_Plus, mods | Qt::KeypadModifier, "+");
        return true;
      }
      return pasa();
    default: {
      if (auto* casilla = qobject_cast<QCheckBox*>(control)) {
        // S ticks and N clears the box; the key then continues to the control's handler.
        if (tecla == Qt::Key_N) casilla->setChecked(false);
        else if (tecla == Qt::Key_S) casilla->setChecked(true);
      }
      // Tested before the handler runs, so letters dropped in a decimal column do not reach it
      // either.
      if (tecla >= Qt::Key_A && tecla <= Qt::Key_Z && ColumnaDecimal(QApplication::focusWidget())) return true;
      return pasa();
    }
  }
}

// ---- Export -------------------------------------------------------------------------------------

struct TFBaseForm::Exportacion {
  explicit Exportacion(TFBaseForm* ventana) : rejilla(new QTableView(ventana)) {
    // AttachExportMenus knows the hidden grid by this name and leaves it without a menu.
    rejilla->setObjectName("gridExportacion");
    rejilla->hide();
  }
  // The destructor body runs before the members are destroyed, so the grid and the model it owns
  // go while the table they read still exists.
  ~Exportacion() { delete rejilla; }
  // Called once the fields are defined and the table is open; the model reads the rows from the
  // table when asked.
  void Unir() { rejilla->setModel(ModeloTablaMemoria(tabla, rejilla)); }
  TJvMemoryData tabla;
  QTableView* rejilla;
};

void TFBaseForm::IniciarProgreso(int maximo) {
  pbProgreso->setValue(0);
  pbProgreso->setMaximum(maximo);
  pbProgreso->show();
  SetStatusText(2, "Recorriendo lista de datos ...");
  // Lets the bar and the message be painted before the copying loop occupies the thread.
  QCoreApplication::processEvents();
}

void TFBaseForm::TerminarProgreso() {
  SetStatusText(2, QString());
  pbProgreso->setValue(0);
}

std::string TFBaseForm::UniqueFieldName(const TJvMemoryData& tabla, const std::string& caption) {
  return forma_base::NombreCampoUnico(tabla.NombresCampos(), caption);
}

bool TFBaseForm::IsNumberText(const std::string& texto) { return forma_base::ConvertirNumero(texto).has_value(); }

// A single text that is not a number makes the whole column text. With no rows nothing contradicts
// it, so the column counts as numeric.
bool TFBaseForm::IsNumericColumn(const QTreeWidget* view, int column) {
  for (int i = view->topLevelItemCount() - 1; i >= 0; --i)
    if (!IsNumberText(view->topLevelItem(i)->text(column).toStdString())) return false;
  return true;
}

// The base form writes nothing. The list, string grid and text exports finish here with a filled
// grid and a suggested name.
void TFBaseForm::ExportGrid(QTableView*, const std::string&) {}

void TFBaseForm::ExportListView(QTreeWidget* view) {
  Exportacion e(this);
  view->setUpdatesEnabled(false);
  const int columnas = view->columnCount();
  for (int c = 0; c < columnas; ++c) {
    const bool numerica = IsNumericColumn(view, c);
    // Each name is checked against the fields already added, so two columns titled "Total" become
    // "Total" and "Total1".
    e.tabla.FieldDefs.push_back({UniqueFieldName(e.tabla, view->headerItem()->text(c).toStdString()),
                                 numerica ? TJvMemoryData::TipoCampo::Decimal : TJvMemoryData::TipoCampo::Texto,
                                 numerica ? 0 : 255});
  }
  e.tabla.Open();
  e.Unir();
  IniciarProgreso(view->topLevelItemCount());
  const std::string& moneda = forma_base::Formato().simboloMoneda;
  // Runs backwards because Insert puts each row in front of the last, which restores the order on
  // screen.
  for (int i = view->topLevelItemCount() - 1; i >= 0; --i) {
    e.tabla.Insert();
    for (int c = 0; c < columnas; ++c) {
      std::string texto = view->topLevelItem(i)->text(c).toStdString();
      if (!moneda.empty())
        for (size_t p; (p = texto.find(moneda)) != std::string::npos;) texto.erase(p, moneda.size());
      if (const auto numero = forma_base::ConvertirNumero(texto)) e.tabla.SetValor(c, *numero);
      else e.tabla.SetValor(c, texto);
    }
    pbProgreso->setValue(pbProgreso->value() + 1);
  }
  TerminarProgreso();
  // Turns the list's painting back on when the function ends, even if ExportGrid throws.
  struct Desbloqueo {
    QTreeWidget* v;
    ~Desbloqueo() { v->setUpdatesEnabled(true); }
  } desbloqueo{view};
  ExportGrid(e.rejilla, forma_base::NombreExportacion(forma_base::Exportable::Lista, view->objectName().toStdString()));
}

void TFBaseForm::ExportStringGrid(QTableWidget* grid) {
  Exportacion e(this);
  for (int c = 0; c < grid->columnCount(); ++c) {
    // Row 0 supplies the field titles. A missing cell gives an empty title, which becomes "Campo",
    // then "Campo1" for the next.
    const QTableWidgetItem* celda = grid->rowCount() > 0 ? grid->item(0, c) : nullptr;
    e.tabla.FieldDefs.push_back({UniqueFieldName(e.tabla, celda ? celda->text().toStdString() : std::string()),
                                 TJvMemoryData::TipoCampo::Texto, 0});
  }
  e.tabla.Open();
  e.Unir();
  IniciarProgreso(grid->rowCount());
  const std::string& moneda = forma_base::Formato().simboloMoneda;
  for (int r = grid->rowCount() - 2; r >= 1; --r) {
    e.tabla.Insert();
    for (int c = 0; c < grid->columnCount(); ++c) {
      const QTableWidgetItem* celda = grid->item(r, c);
      const std::string texto = celda ? celda->text().toStdString() : std::string();
      std::string sinMoneda = texto;
      if (!moneda.empty())
        for (size_t p; (p = sinMoneda.find(moneda)) != std::string::npos;) sinMoneda.erase(p, moneda.size());
      // Numbers are stored in the form FormatNumber gives them; any other cell keeps its full
      // text, currency symbol included.
      if (const auto numero = forma_base::ConvertirNumero(sinMoneda)) e.tabla.SetValor(c, FormatNumber(*numero));
      else e.tabla.SetValor(c, texto);
    }
    pbProgreso->setValue(pbProgreso->value() + 1);
  }
  TerminarProgreso();
  ExportGrid(e.rejilla, forma_base::NombreExportacion(forma_base::Exportable::RejillaTexto, grid->objectName().toStdString()));
}

// Common end of the list box and text exports: one unlimited text column, one row per item. The
// class name and prefix serve only to derive the export name.
void TFBaseForm::ExportStrings(const QStringList& items, const std::string& className, const std::string& controlName,
                               const std::string& prefix) {
  Exportacion e(this);
  e.tabla.FieldDefs.push_back({"Columna1", TJvMemoryData::TipoCampo::Texto, 0});
  e.tabla.Open();
  e.Unir();
  IniciarProgreso(static_cast<int>(items.size()));
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
    e.tabla.Insert();
    e.tabla.SetValor(0, items.at(i).toStdString());
    pbProgreso->setValue(pbProgreso->value() + 1);
  }
  TerminarProgreso();
  ExportGrid(e.rejilla, forma_base::NombreExportacion(forma_base::Exportable::Textos, controlName, className, prefix));
}

void TFBaseForm::ExportListBox(QListWidget* box) {
  QStringList lineas;
  for (int i = 0; i < box->count(); ++i) lineas << box->item(i)->text();
  ExportStrings(lineas, box->metaObject()->className(), box->objectName().toStdString(), "lb");
}

namespace {
QStringList Lineas(const QString& texto) {
  if (texto.isEmpty()) return {};
  QStringList lineas = texto.split('\n');
  // A closing line break does not add an empty row: "a\nb\n" gives two lines. Blank lines inside
  // the text are kept.
  if (lineas.size() > 1 && lineas.back().isEmpty()) lineas.removeLast();
  return lineas;
}
}  // namespace

void TFBaseForm::ExportMemo(QTextEdit* memo) {
  ExportStrings(Lineas(memo->toPlainText()), memo->metaObject()->className(), memo->objectName().toStdString(), "mem");
}

void TFBaseForm::ExportSynEdit(QPlainTextEdit* editor) {
  ExportStrings(Lineas(editor->toPlainText()), editor->metaObject()->className(), editor->objectName().toStdString(),
                "syn");
}

void TFBaseForm::acExportUpdate() {
  QWidget* w = QApplication::focusWidget();
  bool activa = false;
  // QTableWidget must be tried before QTableView, its base class, or it would be taken for a data
  // grid. acExportExecute keeps the same order.
  if (auto* sg = qobject_cast<QTableWidget*>(w)) activa = sg->rowCount() > 0;
  else if (auto* g = qobject_cast<QTableView*>(w)) activa = g->model() && g->model()->rowCount() > 0;
  else if (auto* lv = qobject_cast<QTreeWidget*>(w)) activa = lv->topLevelItemCount() > 0;
  else if (auto* lb = qobject_cast<QListWidget*>(w)) activa = lb->count() > 0;
  else if (auto* m = qobject_cast<QTextEdit*>(w)) activa = !m->toPlainText().trimmed().isEmpty();
  else if (auto* s = qobject_cast<QPlainTextEdit*>(w)) activa = !s->toPlainText().trimmed().isEmpty();
  // Off when nothing has the focus, when the control is of another kind or when it has no
  // contents; text of blanks alone counts as none.
  acExport->setEnabled(activa);
}

void TFBaseForm::acExportExecute() {
  QWidget* w = QApplication::focusWidget();
  if (auto* sg = qobject_cast<QTableWidget*>(w)) ExportStringGrid(sg);
  else if (auto* g = qobject_cast<QTableView*>(w))
    ExportGrid(g, forma_base::NombreExportacion(forma_base::Exportable::RejillaDatos, g->objectName().toStdString()));
  else if (auto* lv = qobject_cast<QTreeWidget*>(w)) ExportListView(lv);
  else if (auto* lb = qobject_cast<QListWidget*>(w)) ExportListBox(lb);
  else if (auto* m = qobject_cast<QTextEdit*>(w)) ExportMemo(m);
  else if (auto* s = qobject_cast<QPlainTextEdit*>(w)) ExportSynEdit(s);
}

void TFBaseForm::FOnExportProgress(QObject*, unsigned, unsigned, unsigned position, const QString& text, bool&) {
  pbProgreso->setValue(static_cast<int>(position));
  // At position 3 of 10 the text "Clientes" reads "Clientes (3/10)". The total is the bar's
  // maximum, so that must be set beforehand.
  SetStatusText(2, QString("%1 (%2/%3)").arg(text).arg(position).arg(pbProgreso->maximum()));
  QCoreApplication::processEvents();
}

// Position of the export entry, or -1 if the menu lacks it, which tells AttachExportMenus whether
// to add it.
int TFBaseForm::ExportItemIndex(const QMenu* menu) const {
  const QList<QAction*> acciones = menu->actions();
  for (int i = 0; i < acciones.size(); ++i)
    if (acciones[i] == acExport) return i;
  return -1;
}

void TFBaseForm::AddExportItems(QMenu* menu) {
  menu->addSeparator();
  menu->addAction(acExport);
}

void TFBaseForm::AttachExportMenus() {
  for (QWidget* w : findChildren<QWidget*>()) {
    const bool exportable = qobject_cast<QTableView*>(w) || qobject_cast<QTreeWidget*>(w) ||
                            qobject_cast<QListWidget*>(w) || qobject_cast<QTextEdit*>(w) ||
                            qobject_cast<QPlainTextEdit*>(w);
    if (!exportable || w->objectName() == "gridExportacion") continue;
    // Controls without a menu share pmExport, and a menu of their own gets the entry appended.
    // Both tests fail for controls already handled, so the method can run again without
    // duplicating entries.
    QMenu* menu = forma_base::MenuContextual(w);
    if (!menu) forma_base::AsignarMenuContextual(w, pmExport);
    else if (menu != pmExport && ExportItemIndex(menu) < 0) AddExportItems(menu);
  }
}
