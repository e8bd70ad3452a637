/*
 * Drives a small window derived from TFBaseForm through its frame, keyboard convention, exports
 * and stored layout, and checks the picture lists of TFResources. The tests show the window and
 * give a control the focus, since key handling and exports go by the control concerned, and then
 * send keys or run actions. Exports end in the window's own ExportGrid, which keeps a copy of the
 * table for the test to read. The handler returned by AppMessageHandler is shared by all windows,
 * so a test that opens two checks who holds it after each step.
 */
#include "console/forma_base.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "console/fresources.h"
#include "console/recursos_consola.h"
#include "consola_fixture.h"
#include "platform/ini_file.h"
#include "support/qt_pruebas.h"
#include "support/test_database.h"

namespace {

// A window on the base form that keeps what each export handed on.
class VentanaPrueba : public TFBaseForm {
 public:
  // The order in which the controls are created is part of the tests: Return in edCodigo must land
  // on btBuscar, and Escape in edNombre must go back to it. edCodigo has to stay first, because
  // Escape there closes the window. Object names matter too, since an export is named after its
  // control.
  explicit VentanaPrueba(QWidget* owner = nullptr, const QString& nombre = "FPrueba") : TFBaseForm(owner, nombre) {
    auto* capa = new QVBoxLayout(pnBaseMain);
    edCodigo = new QLineEdit(pnBaseMain);
    edCodigo->setObjectName("edCodigo");
    btBuscar = new QPushButton("...", pnBaseMain);
    btBuscar->setObjectName("btBuscar");
    forma_base::AsignarImagen(btBuscar, TFResources::kBuscar);
    edNombre = new QLineEdit(pnBaseMain);
    edNombre->setObjectName("edNombre");
    edImporte = new QDoubleSpinBox(pnBaseMain);
    edImporte->setDecimals(2);
    cbActivo = new QCheckBox("Activo", pnBaseMain);
    lvClientes = new QTreeWidget(pnBaseMain);
    lvClientes->setObjectName("lvClientes");
    memNotas = new QTextEdit(pnBaseMain);
    memNotas->setObjectName("memNotas");
    for (QWidget* w : std::initializer_list<QWidget*>{edCodigo, btBuscar, edNombre, edImporte, cbActivo, lvClientes, memNotas})
      capa->addWidget(w);
    lbBaseCaption->setText("Clientes");
  }

  // Takes the place of the real export. The table is copied, so a test can read it after the
  // export has returned, and tabla is emptied first, so a grid without a table leaves null and not
  // the result of the export before. The bar's visibility is noted here because it can only be
  // seen in the middle of an export.
  void ExportGrid(QTableView* grid, const std::string& name) override {
    ++exportaciones;
    nombre = name;
    tabla.reset();
    if (const TJvMemoryData* t = TablaDeRejilla(grid)) tabla = std::make_unique<TJvMemoryData>(*t);
    progresoVisible = pbProgreso->isVisible();
  }

  QLineEdit* edCodigo;
  QPushButton* btBuscar;
  QLineEdit* edNombre;
  QDoubleSpinBox* edImporte;
  QCheckBox* cbActivo;
  QTreeWidget* lvClientes;
  QTextEdit* memNotas;
  int exportaciones = 0;
  std::string nombre;
  // Null until the first export, so tests assert it before they read it.
  std::unique_ptr<TJvMemoryData> tabla;
  bool progresoVisible = false;
};

// sendEvent delivers the key before it returns, so a test can check focus and counters on the next
// line without waiting. Only the press is sent, with no release.
void Pulsar(QWidget* w, int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& texto = {}) {
  QKeyEvent pulsada(QEvent::KeyPress, tecla, mods, texto);
  QApplication::sendEvent(w, &pulsada);
}

class VentanaBase : public ::testing::Test {
 protected:
  // Qt allows no widget before its application object exists, so this must run before a test body
  // builds its first window.
  void SetUp() override { consola_pruebas::Aplicacion(); }
  // Shows the window, makes it the active one and waits for its keyboard convention.
  void Mostrar(TFBaseForm& v) {
    // Activation can arrive late from the window system, hence the wait before FormActivate is
    // called by hand. After it the window is the one AppMessageHandler returns. A failed ASSERT
    // leaves only this helper, not the test that called it.
    v.show();
    v.activateWindow();
    QApplication::setActiveWindow(&v);
    ASSERT_TRUE(testing_support::EsperarEventos([&] { return v.isActiveWindow(); }));
    v.FormActivate();
  }
  // Waits until the focus has really arrived. Exports depend on it: the same acExportExecute
  // exports the grid, the list or the text according to which one has the focus.
  void Enfocar(QWidget* w) {
    w->setFocus();
    ASSERT_TRUE(testing_support::EsperarEventos([&] { return w->hasFocus(); }));
  }
};

TEST_F(VentanaBase, TheFrameAndItsPictures) {
  VentanaPrueba v;
  EXPECT_EQ(v.lbBaseCaption->font().family(), "Arial Black");
  EXPECT_EQ(v.pnBaseTop->height(), 63);
  // Result 2 stands before any action has run and is also what close() and acCloseExecute end
  // with; acOkExecute changes it to 1.
  EXPECT_EQ(v.CloseResult(), 2);
  EXPECT_TRUE(v.ShowInTaskBar());
  EXPECT_FALSE(v.Tabbed());
  EXPECT_EQ(v.StoragePath(), "FPrueba\\");
  EXPECT_EQ(forma_base::IndiceImagen(v.acOk), 138);
  EXPECT_EQ(forma_base::IndiceImagen(v.acClose), 0);
  EXPECT_EQ(forma_base::IndiceImagen(v.acExport), 87);
  EXPECT_EQ(forma_base::IndiceImagen(v.acEraseFSSections), 139);
  EXPECT_EQ(forma_base::IndiceImagen(v.acTabbedForm), 171);
  EXPECT_EQ(v.acExport->shortcut(), QKeySequence("Ctrl+Alt+E"));
  EXPECT_EQ(forma_base::MenuContextual(v.pnBaseTop), v.pmFormStorage);
  EXPECT_EQ(forma_base::MenuContextual(v.pnBaseBottom), v.pmFormStorage);
  EXPECT_FALSE(v.acOk->icon().isNull());
  EXPECT_FALSE(v.pbProgreso->isVisible());
  Mostrar(v);
  EXPECT_EQ(v.lbBaseCaption->x(), 5) << "without an icon the title moves to the icon's place";
  EXPECT_EQ(TFBaseForm::AppMessageHandler(), &v);
  v.SetStatusText(2, "Listo");
  testing_support::GuardarCaptura(v, "forma_base");

  // A second instance of the window shares the first one's layout path.
  VentanaPrueba otra;
  EXPECT_EQ(otra.objectName(), "FPrueba_1");
  EXPECT_EQ(otra.StoragePath(), "FPrueba\\");
  v.close();
  EXPECT_TRUE(v.Closed());
  EXPECT_EQ(v.result(), 2);
}

TEST_F(VentanaBase, OkAndCloseGiveTheirResultsAndPutTheHandlerBack) {
  VentanaPrueba v;
  Mostrar(v);
  // Built on the heap so that it can be deleted while v is still alive. The handler is checked
  // twice, once after the child closes and again after its deletion, because neither step may
  // leave it pointing at the child.
  auto* hija = new VentanaPrueba(&v, "FHija");
  Mostrar(*hija);
  EXPECT_EQ(TFBaseForm::AppMessageHandler(), hija);
  hija->acOkExecute();
  EXPECT_EQ(hija->CloseResult(), 1);
  EXPECT_EQ(hija->result(), 1);
  EXPECT_TRUE(hija->Closed());
  EXPECT_EQ(TFBaseForm::AppMessageHandler(), &v) << "the window that was there gets its convention back";
  delete hija;
  EXPECT_EQ(TFBaseForm::AppMessageHandler(), &v);

  // The enabled states are worked out in UpdateActions, so it is called by hand after the mode
  // changes.
  v.SetTabbed(true);
  v.UpdateActions();
  EXPECT_TRUE(v.acClose->isEnabled()) << "a tabbed window on its own still closes";
  EXPECT_TRUE(v.acTabbedForm->isEnabled());
  v.acCloseExecute();
  EXPECT_EQ(v.result(), 2);
  EXPECT_FALSE(v.isVisible());
}

TEST_F(VentanaBase, KeysFollowTheWindowsConvention) {
  VentanaPrueba v;
  Mostrar(v);
  int buscadas = 0;
  QObject::connect(v.btBuscar, &QPushButton::clicked, [&] { ++buscadas; });

  // Return moves on from an edit without a key-down handler; F3 presses the search button next to it.
  Enfocar(v.edCodigo);
  Pulsar(v.edCodigo, Qt::Key_F3);
  EXPECT_EQ(buscadas, 1);
  Pulsar(v.edCodigo, Qt::Key_Return);
  EXPECT_TRUE(v.btBuscar->hasFocus());
  // Return on a push button clicks it.
  Pulsar(v.btBuscar, Qt::Key_Return);
  EXPECT_EQ(buscadas, 2);

  // Escape goes back from a control that is not the first; the edit left keeps its text selected.
  Enfocar(v.edNombre);
  v.edNombre->setText("Ana");
  Pulsar(v.edNombre, Qt::Key_Escape);
  EXPECT_TRUE(v.btBuscar->hasFocus());
  EXPECT_EQ(v.edNombre->selectedText(), "Ana");

  // An edit with a key-down handler gets Return itself.
  int recibidas = 0;
  // The handler gets the key by reference and leaves it unchanged. Return still does not move the
  // focus on: having a handler is enough to keep the key in the edit.
  v.SetOnKeyDown(v.edNombre, [&](QObject*, int& key, Qt::KeyboardModifiers) {
    if (key == forma_base::kTeclaIntro) ++recibidas;
  });
  Enfocar(v.edNombre);
  Pulsar(v.edNombre, Qt::Key_Return);
  EXPECT_EQ(recibidas, 1);
  EXPECT_TRUE(v.edNombre->hasFocus());

  // N and S clear and set a check box.
  Enfocar(v.cbActivo);
  Pulsar(v.cbActivo, Qt::Key_S, Qt::NoModifier, "s");
  EXPECT_TRUE(v.cbActivo->isChecked());
  Pulsar(v.cbActivo, Qt::Key_N, Qt::NoModifier, "n");
  EXPECT_FALSE(v.cbActivo->isChecked());

  // The point in a number edit with decimals arrives as the comma; the plus as the keypad's.
  Enfocar(v.edImporte);
  // Each entry is a key and whether it carries the keypad flag, as the number edit itself receives
  // them. Three presses must give exactly three entries: period becomes comma, plain plus becomes
  // keypad plus, and plus with Shift stays as typed. A fourth entry would mean that an original
  // key got through beside its replacement.
  std::vector<std::pair<int, bool>> vistas;
  struct Espia : QObject {
    std::vector<std::pair<int, bool>>* v;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        v->emplace_back(k->key(), (k->modifiers() & Qt::KeypadModifier) != 0);
      }
      // Returning false lets the event go on to the edit; the filter only watches.
      return false;
    }
  } espia;
  espia.v = &vistas;
  v.edImporte->installEventFilter(&espia);
  Pulsar(v.edImporte, Qt::Key_Period, Qt::NoModifier, ".");
  Pulsar(v.edImporte, Qt::Key_Plus, Qt::NoModifier, "+");
  Pulsar(v.edImporte, Qt::Key_Plus, Qt::ShiftModifier, "+");
  v.edImporte->removeEventFilter(&espia);
  EXPECT_EQ(vistas, (std::vector<std::pair<int, bool>>{{Qt::Key_Comma, false}, {Qt::Key_Plus, true}, {Qt::Key_Plus, false}}));

  // Return in a list view without a key-down handler does nothing at all.
  Enfocar(v.lvClientes);
  Pulsar(v.lvClientes, Qt::Key_Return);
  EXPECT_TRUE(v.lvClientes->hasFocus());
  // End goes to Aceptar from a control that is no edit.
  Pulsar(v.lvClientes, Qt::Key_End);
  EXPECT_TRUE(v.btnOk->hasFocus());

  // Escape in the first control closes the window.
  Enfocar(v.edCodigo);
  Pulsar(v.edCodigo, Qt::Key_Escape);
  EXPECT_TRUE(v.Closed());
}

TEST_F(VentanaBase, LettersAreDroppedInANumberColumnOfADataGrid) {
  VentanaPrueba v;
  auto* rejilla = new QTableView(v.pnBaseMain);
  v.pnBaseMain->layout()->addWidget(rejilla);
  QStandardItemModel modelo(1, 2);
  modelo.setData(modelo.index(0, 0), QString("Ana"));
  modelo.setData(modelo.index(0, 1), 12.5);
  rejilla->setModel(&modelo);
  Mostrar(v);
  Enfocar(rejilla);
  rejilla->setCurrentIndex(modelo.index(0, 1));
  // The events go straight to AppMessage, whose result tells whether the key is swallowed. The
  // letter is dropped over 12.5 but let through over "Ana", and only the current cell differs
  // between those two calls.
  QKeyEvent letra(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_TRUE(v.AppMessage(rejilla, &letra));
  QKeyEvent cifra(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
  EXPECT_FALSE(v.AppMessage(rejilla, &cifra));
  rejilla->setCurrentIndex(modelo.index(0, 0));
  EXPECT_FALSE(v.AppMessage(rejilla, &letra));
}

TEST_F(VentanaBase, AListViewExportsItsColumnsAndRowsInOrder) {
  VentanaPrueba v;
  // The labels cover a repeated and an empty title, which cannot serve as field names as they
  // stand: the second Total becomes Total1 and the empty one becomes Campo.
  v.lvClientes->setHeaderLabels({"Cliente", "Total", "Total", ""});
  // One cell that is no number makes its whole column text, wherever it stands: "5$" is in the
  // last row of the third column and "x" in the first row of the fourth. The second column stays
  // decimal, with "12.50€" read as 12.5 and "1e3" as 1000. Each item adds itself to the tree,
  // which then owns it.
  for (auto fila : std::vector<QStringList>{{"Ana", "12.50€", "3", "x"}, {"Luis", "7 €", "4", "1"}, {"Eva", "1e3", "5$", "2"}})
    new QTreeWidgetItem(v.lvClientes, fila);
  Mostrar(v);
  Enfocar(v.lvClientes);
  // A disabled action ignores trigger(), so the enabled state has to be brought up to date first.
  v.UpdateActions();
  ASSERT_TRUE(v.acExport->isEnabled());
  v.acExport->trigger();
  ASSERT_EQ(v.exportaciones, 1);
  EXPECT_EQ(v.nombre, "clientes");
  EXPECT_TRUE(v.progresoVisible);
  ASSERT_TRUE(v.tabla);
  const TJvMemoryData& t = *v.tabla;
  ASSERT_EQ(t.FieldDefs.size(), 4u);
  EXPECT_EQ(t.NombresCampos(), (std::vector<std::string>{"Cliente", "Total", "Total1", "Campo"}));
  EXPECT_EQ(t.FieldDefs[1].tipo, TJvMemoryData::TipoCampo::Decimal) << "the currency symbol counts as a number";
  EXPECT_EQ(t.FieldDefs[2].tipo, TJvMemoryData::TipoCampo::Texto) << "another symbol does not";
  EXPECT_EQ(t.FieldDefs[0].tamano, 255);
  ASSERT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.Valor(0, 0).ToString(), "Ana");
  EXPECT_EQ(t.Valor(0, 1).ToDouble(), 12.5);
  EXPECT_EQ(t.Valor(2, 1).ToDouble(), 1000);
  EXPECT_EQ(t.Valor(2, 2).ToString(), "5$");
  EXPECT_EQ(t.Valor(1, 3).ToString(), "1") << "a number in a text column is stored as its text";
  EXPECT_EQ(v.StatusText(2), "");
  EXPECT_EQ(v.pbProgreso->value(), 0);

  // clear() removes the rows but keeps the header, so the fields remain. With no cell to speak
  // against a number, every column comes out decimal, even the two that were text above.
  v.lvClientes->clear();
  v.acExportExecute();
  ASSERT_EQ(v.exportaciones, 2);
  EXPECT_EQ(v.tabla->RecordCount(), 0);
  for (const auto& d : v.tabla->FieldDefs) EXPECT_EQ(d.tipo, TJvMemoryData::TipoCampo::Decimal);
  v.close();
}

TEST_F(VentanaBase, GridsListsAndTextsExportUnderTheirNames) {
  VentanaPrueba v;
  auto* sg = new QTableWidget(3, 2, v.pnBaseMain);
  sg->setObjectName("sgTotales");
  // The first row supplies the field names and the last is taken as the total line, so only the
  // Cafe row is left as a record. Its "1.20 €" reads back as "1.2", which shows that it was stored
  // as a number and not as its text.
  const char* celdas[3][2] = {{"Concepto", "Importe"}, {"Cafe", "1.20 €"}, {"Total", "1.20"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) sg->setItem(r, c, new QTableWidgetItem(celdas[r][c]));
  auto* lb = new QListWidget(v.pnBaseMain);
  lb->setObjectName("lbMesas");
  lb->addItems({"M1", "M2"});
  auto* syn = new QPlainTextEdit("SELECT 1\nFROM X", v.pnBaseMain);
  syn->setObjectName("synSql");
  // The menu has to be assigned before the window is shown, because the export items are already
  // attached when Mostrar returns. Its one action plus a separator and the export item make three.
  auto* propio = new QMenu(lb);
  propio->addAction("Otra");
  forma_base::AsignarMenuContextual(lb, propio);
  for (QWidget* w : std::initializer_list<QWidget*>{sg, lb, syn}) v.pnBaseMain->layout()->addWidget(w);
  // The line break at the end must not produce a third, empty record: this text exports as two.
  v.memNotas->setPlainText("uno\ndos\n");
  Mostrar(v);

  EXPECT_EQ(forma_base::MenuContextual(sg), v.pmExport);
  EXPECT_EQ(propio->actions().size(), 3) << "its own menu gets a separator and the export item";
  v.AttachExportMenus();
  EXPECT_EQ(propio->actions().size(), 3) << "a second run adds nothing";

  Enfocar(sg);
  v.acExportExecute();
  // An export takes the control's object name without its lower-case prefix and in small letters:
  // sgTotales gives totales, lbMesas mesas, memNotas notas and synSql sql.
  EXPECT_EQ(v.nombre, "totales");
  ASSERT_EQ(v.tabla->RecordCount(), 1) << "the header row and the last row stay out";
  EXPECT_EQ(v.tabla->NombresCampos(), (std::vector<std::string>{"Concepto", "Importe"}));
  EXPECT_EQ(v.tabla->Valor(0, 1).ToString(), "1.2");

  Enfocar(lb);
  v.acExportExecute();
  EXPECT_EQ(v.nombre, "mesas");
  EXPECT_EQ(v.tabla->NombresCampos(), std::vector<std::string>{"Columna1"});
  EXPECT_EQ(v.tabla->Valor(1, 0).ToString(), "M2");

  Enfocar(v.memNotas);
  v.acExportExecute();
  EXPECT_EQ(v.nombre, "notas");
  EXPECT_EQ(v.tabla->RecordCount(), 2);

  Enfocar(syn);
  v.acExportExecute();
  EXPECT_EQ(v.nombre, "sql");
  EXPECT_EQ(v.tabla->Valor(1, 0).ToString(), "FROM X");

  bool seguir = true;
  v.pbProgreso->setMaximum(10);
  // Called directly, as an export under way would. The 4 goes to the bar, and the status text is
  // built from the message, the 4 and the 10.
  v.FOnExportProgress(&v, 0, 10, 4, "Exportando", seguir);
  EXPECT_EQ(v.pbProgreso->value(), 4);
  EXPECT_EQ(v.StatusText(2), "Exportando (4/10)");
  v.close();
}

TEST_F(VentanaBase, TheLayoutIsStoredUntilItIsErased) {
  testing_support::TempFolder carpeta;
  const std::string fichero = (carpeta.path() / "layout.ini").string();
  {
    // The inner scope destroys this window before the file is read and before a second one of the
    // same name is built. The name is also the section under which the layout is kept.
    VentanaPrueba v(nullptr, "FLayout");
    v.SetLayoutFile(fichero);
    v.show();
    // Set after show(), so the size found in the file can only be the one in force when the window
    // closed.
    v.setGeometry(40, 50, 700, 500);
    v.close();
  }
  {
    IniFile ini(fichero);
    EXPECT_EQ(ini.ReadInteger("FLayout", "Width", 0), 700);
    EXPECT_EQ(ini.ReadInteger("FLayout", "Height", 0), 500);
  }
  VentanaPrueba v(nullptr, "FLayout");
  // The file has to be set before show(), which is when the stored size is applied: the width is
  // 700 without this window ever being resized by the test.
  v.SetLayoutFile(fichero);
  v.show();
  EXPECT_EQ(v.width(), 700);
  EXPECT_TRUE(v.acEraseFSSections->isEnabled());
  // Erasing also switches storage off for this window. Otherwise the close() further down would
  // write the section again, which is why the file is opened for the check only after that close.
  v.acEraseFSSectionsExecute();
  EXPECT_FALSE(v.StorageActive());
  EXPECT_FALSE(v.acEraseFSSections->isEnabled());
  v.close();
  IniFile ini(fichero);
  EXPECT_FALSE(ini.SectionExists("FLayout")) << "nothing more is stored for the window";

  // Without a layout file the window must still open and close, and no storage object is created
  // for it.
  VentanaPrueba sinFichero(nullptr, "FSinFichero");
  sinFichero.show();
  sinFichero.close();
  EXPECT_EQ(sinFichero.aifsBase(), nullptr);
}

TEST_F(VentanaBase, ImageListsHoldEveryPictureAndItsGreyedCopy) {
  const TFResources& r = TFResources::FResources();
  // gris is null for a list that has no greyed counterpart; the loop then checks only the number
  // and size of its pictures.
  struct Caso {
    const TImageList& lista;
    const TImageList* gris;
    int cuantas, tamano;
  } casos[] = {{r.imlBaseActions22px, &r.imlBaseActions22px_disabled, 245, 22},
               {r.imlBaseActions32px, &r.imlBaseActions32px_disabled, 245, 32},
               {r.iml16px, nullptr, 45, 16}};
  for (const Caso& c : casos) {
    ASSERT_EQ(static_cast<int>(c.lista.Images.size()), c.cuantas);
    for (const Picture& p : c.lista.Images) {
      EXPECT_EQ(p.Width(), c.tamano);
      EXPECT_EQ(p.Height(), c.tamano);
    }
    if (!c.gris) continue;
    ASSERT_EQ(c.gris->Images.size(), c.lista.Images.size());
    EXPECT_EQ(c.gris->Width, c.tamano);
    // Image i of the greyed list is image i greyed.
    for (int i : {0, 87, 138, 244}) {
      const QImage gris = TFResources::ComoImagen(c.gris->Images[i]);
      // Both sides are brought to ARGB32 because QImage's comparison also fails when only the
      // formats differ.
      const QImage esperada = recursos_consola::Deshabilitada(TFResources::ComoImagen(c.lista.Images[i]).convertToFormat(QImage::Format_ARGB32));
      EXPECT_EQ(gris.convertToFormat(QImage::Format_ARGB32), esperada) << i;
    }
  }
  EXPECT_FALSE(r.Accion22(TFResources::kBuscar).isNull());
  // 245 is one past the last picture; an index out of range must give a null result.
  EXPECT_TRUE(r.Accion22(245).isNull());

  // One picture of every list, for the eye.
  QWidget hoja;
  // Sixteen cells of 34 pixels across and three bands of 36 down; the bands themselves are 34
  // high.
  hoja.resize(16 * 34, 36 * 3);
  auto* capa = new QVBoxLayout(&hoja);
  for (int fila = 0; fila < 3; ++fila) {
    QImage banda(16 * 34, 34, QImage::Format_ARGB32);
    banda.fill(Qt::white);
    QPainter p(&banda);
    for (int i = 0; i < 16; ++i) {
      // The large lists are sampled every 15 pictures, from 0 to 225, within their 245. The small
      // list has only 45, so a step of 15 would already run past its end at the fourth cell; its
      // first 16 are taken instead.
      const int indice = fila == 2 ? i : i * 15;
      const TImageList& l = fila == 0 ? r.imlBaseActions32px : fila == 1 ? r.imlBaseActions32px_disabled : r.iml16px;
      p.drawImage(i * 34, 1, TFResources::ComoImagen(l.Images[indice]));
    }
    // The painter has to let go of the image before it is turned into a pixmap.
    p.end();
    auto* etiqueta = new QLabel(&hoja);
    etiqueta->setPixmap(QPixmap::fromImage(banda));
    capa->addWidget(etiqueta);
  }
  testing_support::GuardarCaptura(hoja, "fresources_listas");
}

}  // namespace
