/*
 * Reads, stores, copies and tallies a set menu held as courses in Grupos, each with its dishes.
 * Select and SelectPlatos write their own column lists, then share AbrirFilas, which opens the
 * joined rows and loads the menu's own fields, and LeerCursos, which turns the rows into courses
 * and dishes. A dish with a chosen variant may span several rows, which CargarDesglose gathers
 * while moving the same query. Insert and Update both go through Guardar, and the marks and counts
 * of a sale line's dishes go through ContarPlatos.
 */
#include "catalogue/menu_tpv.h"

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/text.h"

TMenuTPV::TMenuTPV() {
  Tabla = "MENU";
  CamposClave = "MENU_";
  LongitudCodigo = 14;
  NombreEntidad = "Menú";
  CodigoEntidad = "MENU";
  Presets();
}

TMenuTPV::~TMenuTPV() = default;

void TMenuTPV::Presets() { PresetsCabecera("MEN", "MENU", 10, "U"); }

void TMenuTPV::Clear() {
  NPLATOS = 0;
  FIJO = false;
  ARTINDIVIDUAL = false;
  PosComensal = 0;
  Dividir = 0;
  Articulo->Clear();
  // Put back after the head article is cleared, so that it ends with its preset family, subfamily,
  // VAT and unit.
  Presets();
  ClearGrupos();
  ClearComponentes();
  TKit::Clear();
}

bool TMenuTPV::LoadFromDataSet(db::DataSet& d) {
  SetCodigo(CampoOAlias(d, "MMENU_", "MENU_").AsString());
  SetNombre(CampoOAlias(d, "MNOMBRE", "NOMBRE").AsString());
  NPLATOS = CampoOAlias(d, "MNPLATOS", "NPLATOS").AsInteger();
  FIJO = d.FieldByName("fijo").AsInteger() != 0;
  ARTINDIVIDUAL = d.FieldByName("artindividual").AsInteger() != 0;
  MarcarGuardado(true);
  return true;
}

bool TMenuTPV::Exists(db::Query& q) {
  q.Close();
  q.SetSql("SELECT * FROM MENU WHERE MENU_ = :menu_");
  q.ParamByName("menu_").SetString(Codigo);
  if (!q.Prepared()) q.Prepare();
  return db::AnyRow(q);
}

// Both statements bind the same five parameters, so one binder serves insert and update. The menu
// row goes first, then the dish rows under the same code. The row count returned is that of the
// menu row alone.
int TMenuTPV::Guardar(db::Statement& s, bool actualizar) {
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  const int rows = GuardarFila(s, actualizar, true,
                               actualizar ? "UPDATE MENU SET nombre = :nombre, nplatos = :nplatos, fijo=:fijo, "
                                            "artindividual=:artindividual WHERE menu_ = :menu_"
                                          : "INSERT INTO MENU (menu_, nombre, nplatos, fijo, artindividual) "
                                            "VALUES (:menu_, :nombre, :nplatos, :fijo, :artindividual)",
                               [this](db::SqlCommand& c) {
                                 c.ParamByName("menu_").SetString(Codigo);
                                 c.ParamByName("nombre").SetString(Nombre);
                                 c.ParamByName("nplatos").SetInteger(NPLATOS);
                                 c.ParamByName("fijo").SetInteger(FIJO ? 1 : 0);
                                 c.ParamByName("artindividual").SetInteger(ARTINDIVIDUAL ? 1 : 0);
                               });
  // An update drops the stored dishes and writes the present ones again below, so dishes removed
  // or moved in memory need no tracking.
  if (actualizar) BorrarPorCodigo(s, "ARTMENU", "menu_");
  for (size_t i = 0; i < Grupos.size(); ++i) {
    TGrupo& g = *Grupos[i];
    // The course takes its index as its order: if courses 0, 1 and 2 lose the middle one, the last
    // is stored as 1.
    g.SetOrden(static_cast<int>(i));
    for (size_t j = 0; j < g.Articulos.size(); ++j) {
      TArticulo& plato = **g.Articulos[j];
      TDesglose* desglose = plato.Desgloses->GetSeleccionado();
      // A new variant is stored before its dish, because the dish row binds the variant's code.
      if (desglose && desglose->Nuevo) desglose->Insert(s);
      // The SQL is set again for each dish because storing a variant uses this same statement.
      s.Close();
      s.SetSql(
          "INSERT INTO ARTMENU (menu_, ordgrupo, articulo_, desglose_, cantidad, descripcion, minplatos, "
          "maxplatos, incprecio, mordart, gordart) VALUES (:menu_, :ordgrupo, :articulo_, :desglose_, "
          ":cantidad, :descripcion, :minplatos, :maxplatos, :incprecio, :mordart, :gordart)");
      s.ParamByName("menu_").SetString(Codigo);
      s.ParamByName("ordgrupo").SetInteger(g.Orden);
      s.ParamByName("articulo_").SetString(plato.articulo_);
      if (desglose)
        s.ParamByName("desglose_").SetInteger(desglose->GetCodigo());
      else
        s.ParamByName("desglose_").SetNull();
      // Bound as a double on update too: a single-precision value would store 0.1 units as
      // 0.100000001490116.
      s.ParamByName("cantidad").SetDouble(plato.factor);
      s.ParamByName("descripcion").SetString(g.Descripcion);
      s.ParamByName("minplatos").SetInteger(g.MinPlatos);
      s.ParamByName("maxplatos").SetInteger(g.MaxPlatos);
      s.ParamByName("incprecio").SetDouble(plato.IncPrecio);
      // mordart is the course in which the kitchen serves the dish; gordart is its position in the
      // menu's course, by which AbrirFilas sorts.
      s.ParamByName("mordart").SetInteger(plato.ordart);
      s.ParamByName("gordart").SetInteger(static_cast<int>(j));
      db::ExecuteAndClose(s);
    }
  }
  MarcarGuardado(actualizar);
  return rows;
}

int TMenuTPV::Insert(db::Statement& s) { return Guardar(s, false); }
int TMenuTPV::Update(db::Statement& s) { return Guardar(s, true); }

// The caller has already put its SELECT list in the query. Outer joins keep a menu without dishes,
// as one row whose dish columns are null. A menu whose dishes are all withdrawn gives no row,
// since the condition on FECHABAJA drops them. The ordering matters: LeerCursos starts a course
// when the order changes, and CargarDesglose needs a dish's values on consecutive rows.
int TMenuTPV::AbrirFilas(db::Query& q, const char* juntas) {
  q.AddSql(std::string("FROM MENU M LEFT OUTER JOIN ARTMENU AM ON M.MENU_=AM.MENU_ LEFT OUTER JOIN ARTICULO A ON "
                       "A.ARTICULO_=AM.ARTICULO_") +
           juntas);
  q.AddSql("LEFT OUTER JOIN DESG_PROP_VAL DPV ON AM.ARTICULO_=DPV.ARTICULO_ AND AM.DESGLOSE_=DPV.DESGLOSE_");
  q.AddSql("LEFT OUTER JOIN VALOR_PROP VP ON VP.PROPIEDAD_=DPV.PROPIEDAD_ AND VP.VALOR=DPV.VALOR_");
  q.AddSql("WHERE M.MENU_ = :menu_ AND A.FECHABAJA IS NULL");
  q.AddSql("ORDER BY M.MENU_, AM.ORDGRUPO, AM.GORDART, DPV.PROPIEDAD_");
  q.SetRepeatable();
  q.ParamByName("menu_").SetString(Codigo);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int n = q.RecordCount();
  if (n > 0) {
    q.First();
    LoadFromDataSet(q);
  }
  return n;
}

template <class F>
void TMenuTPV::LeerCursos(db::Query& q, F&& llenar) {
  db::Query auxiliar(q.transaction());
  TGrupo* grupo = nullptr;
  for (; !q.Eof(); q.Next()) {
    // The row of a menu without dishes has no course, so nothing is built from it.
    if (q.FieldByName("AMORDGRUPO").IsNull()) continue;
    const int orden = q.FieldByName("AMORDGRUPO").AsInteger();
    if (!grupo || orden != grupo->Orden) {
      grupo = &AddGrupo(q.FieldByName("AMDESCRIPCION").AsString(), q.FieldByName("AMMINPLATOS").AsInteger(),
                        q.FieldByName("AMMAXPLATOS").AsInteger());
      // AddGrupo numbers the course by position, but the stored order must win. If course 1 has
      // only withdrawn dishes, the rows carry 0 and 2; left at 1, the second course would differ
      // from its own rows and each further dish would open another course.
      grupo->Orden = orden;
    }
    auto propio = NuevoArticulo();
    TArticulo& plato = **propio;
    llenar(plato);
    // Read before the variant is rebuilt, because CargarDesglose moves the query away from this
    // row.
    plato.IncPrecio = q.FieldByName("AMINCPRECIO").AsDouble();
    plato.SetFactor(q.FieldByName("AMCANTIDAD").AsDouble());
    plato.SetOrdArt(q.FieldByName("MORDART").AsInteger());
    plato.GrupoMenu = grupo;
    if (q.FieldByName("DESGLOSE_").AsInteger() > 0) {
      // The properties are needed first: CargarDesglose looks up each value's property among them.
      // The second query does this work because the first is still being walked.
      plato.LoadPropiedades(auxiliar);
      if (plato.Propiedades->GetCount() > 0) CargarDesglose(q, auxiliar, plato);
    }
    // The dish's name gains the values of its chosen variant, so the name shown tells which
    // variant it is.
    if (TDesglose* d = plato.Desgloses->GetSeleccionado())
      plato.SetNombre(plato.nombre + " " +
                      std::string(text::TrimRight(d->GetDescripcionValores(), text::Blanks::Space)));
    grupo->Articulos.push_back(std::move(propio));
  }
}

int TMenuTPV::Select(db::Query& q) {
  q.Close();
  ClearGrupos();
  q.ClearSql();
  q.AddSql(std::string(
               "SELECT M.MENU_ AS MMENU_, M.NOMBRE AS MNOMBRE, M.NPLATOS AS MNPLATOS, M.FIJO, M.ARTINDIVIDUAL, "
               "AM.ORDGRUPO AS AMORDGRUPO, AM.GORDART AS AMGORDART, AM.ARTICULO_ AS AMARTICULO_, AM.DESGLOSE_, "
               "DPV.PROPIEDAD_, DPV.VALOR_, VP.DESCRIPCION AS VALORDESC, AM.SUBFAMILIA_ AS AMSUBFAMILIA_, "
               "AM.FAMILIA_ AS AMFAMILIA_, AM.IVA_ AS AMIVA_, AM.MAGNITUD_ AS AMMAGNITUD_, AM.PROVEEDOR_ AS "
               "AMPROVEEDOR_, AM.CANTIDAD AS AMCANTIDAD, AM.DESCRIPCION AS AMDESCRIPCION, AM.MINPLATOS AS "
               "AMMINPLATOS, AM.MAXPLATOS AS AMMAXPLATOS, AM.INCPRECIO AS AMINCPRECIO, AM.MORDART, "
               "A.AFECTA_STOCK AS AMAFECTA_STOCK, ") +
           ColumnasArticulo() + ", A.TIEMPOPREPARACION");
  const int n = AbrirFilas(q, " LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_");
  if (n > 0) {
    LeerCursos(q, [&](TArticulo& plato) { plato.LoadFromDataSet(q); });
    // The menu's rows are finished with, so the same query can be used to reload the head article.
    q.Close();
    RecargarArticuloCabecera(q);
  }
  q.Close();
  return n;
}

int TMenuTPV::SelectPlatos(db::Query& q) {
  q.Close();
  ClearGrupos();
  q.ClearSql();
  // Select's rows, from the same joins in the same order, with only the columns read here.
  q.AddSql(
      "SELECT M.MENU_ AS MMENU_, M.NOMBRE AS MNOMBRE, M.NPLATOS AS MNPLATOS, M.FIJO, M.ARTINDIVIDUAL, "
      "AM.ORDGRUPO AS AMORDGRUPO, AM.GORDART AS AMGORDART, AM.ARTICULO_ AS AMARTICULO_, AM.DESGLOSE_, "
      "DPV.PROPIEDAD_, DPV.VALOR_, VP.DESCRIPCION AS VALORDESC, AM.CANTIDAD AS AMCANTIDAD, "
      "AM.DESCRIPCION AS AMDESCRIPCION, AM.MINPLATOS AS AMMINPLATOS, AM.MAXPLATOS AS AMMAXPLATOS, "
      "AM.INCPRECIO AS AMINCPRECIO, AM.MORDART, A.ARTICULO_ AS AARTICULO_, A.NOMBRE AS ANOMBRE");
  const int n = AbrirFilas(q, "");
  if (n > 0) {
    LeerCursos(q, [&](TArticulo& plato) {
      // Code and name as the article row gives them, as Select's dishes have them.
      plato.SetCodigo(q.FieldByName("AARTICULO_").AsString());
      plato.SetNombre(q.FieldByName("ANOMBRE").AsString());
      // Keeps CargarDesglose from reading the variant's stock, which this lighter read does
      // without.
      plato.AFECTA_STOCK = false;
    });
  }
  q.Close();
  return n;
}

// Collects the values of one dish into a new variant, then selects an equal variant already in the
// dish's set or adds the new one. The current row must be the dish's first.
void TMenuTPV::CargarDesglose(db::Query& q, db::Query& auxiliar, TArticulo& plato) {
  auto nuevo = std::make_unique<TDesglose>();
  nuevo->SetCodigo(q.FieldByName("DESGLOSE_").AsInteger());
  const std::string articulo = q.FieldByName("AMARTICULO_").AsString();
  const int orden = q.FieldByName("AMORDGRUPO").AsInteger();
  const int posicion = q.FieldByName("AMGORDART").AsInteger();
  // The rows of one dish: its values, one per row. The course and position keep two dishes of
  // the same variant, one after the other, from merging into one.
  auto delPlato = [&] {
    return !q.Eof() && q.FieldByName("AMARTICULO_").AsString() == articulo &&
           q.FieldByName("DESGLOSE_").AsInteger() == nuevo->GetCodigo() &&
           q.FieldByName("AMORDGRUPO").AsInteger() == orden && q.FieldByName("AMGORDART").AsInteger() == posicion;
  };
  for (; delPlato(); q.Next()) {
    // A variant without stored values still has one row, with a null property; it adds no value.
    if (q.FieldByName("PROPIEDAD_").IsNull()) continue;
    TPropiedad buscada;
    buscada.SetCodigo(q.FieldByName("PROPIEDAD_").AsString());
    const int i = plato.Propiedades->IndexOf(buscada);
    // A property the dish does not have leaves this null; the value is still added, with an empty
    // property name.
    const TPropiedad* propiedad = i >= 0 ? plato.Propiedades->GetItem(i) : nullptr;
    TValorPropiedad& v = nuevo->AddValor(buscada.PROPIEDAD_, q.FieldByName("VALOR_").AsString(),
                                         q.FieldByName("VALORDESC").AsString(),
                                         propiedad ? propiedad->NOMBRE : std::string());
    if (propiedad) {
      v.Propiedad->SetDescripcion(propiedad->DESCRIPCION);
      v.Propiedad->SetValoresVariables(propiedad->VALORESVARIABLES);
    }
  }
  // Two variants are equal when they have as many values and the descriptions match in the same
  // positions, surrounding spaces aside. Codes are not compared.
  auto iguales = [](const TDesglose& a, const TDesglose& b) {
    if (a.Valores.size() != b.Valores.size()) return false;
    for (size_t k = 0; k < a.Valores.size(); ++k)
      if (text::Trim(a.Valores[k]->DESCRIPCION, text::Blanks::Space) !=
          text::Trim(b.Valores[k]->DESCRIPCION, text::Blanks::Space))
        return false;
    return true;
  };
  TDesglose* encontrado = nullptr;
  for (const auto& d : plato.Desgloses->Lista)
    if (iguales(*d, *nuevo)) {
      encontrado = d.get();
      break;
    }
  if (encontrado) {
    // The new variant is dropped here, so the dish keeps the code and data of the one it already
    // had.
    encontrado->Seleccionado = true;
  } else {
    nuevo->Seleccionado = true;
    nuevo->Nuevo = false;
    nuevo->Cargado = true;
    nuevo->Articulo = &plato;
    if (plato.AFECTA_STOCK) nuevo->LoadStock(auxiliar);
    plato.Desgloses->Add(std::move(nuevo));
  }
  // The loop above stops on the next dish's first row, and LeerCursos advances once more. Stepping
  // back evens this out: for a dish on rows 1 and 2, the query stops on 3, returns to 2, and the
  // caller's Next reaches 3. At the end there is no next dish to protect.
  if (!q.Eof()) q.Prior();
}

int TMenuTPV::Delete(db::Statement& s) {
  const int rows = BorrarConPartes(s, "ARTMENU", "menu_");
  ClearGrupos();
  return rows;
}

// Fills just the code, name and number of dishes; the two flags and the courses keep what they
// held.
void TMenuTPV::LoadCabecera(db::DataSet& d) {
  Codigo = d.FieldByName("menu_").AsString();
  Nombre = d.FieldByName("nombre").AsString();
  NPLATOS = d.FieldByName("NPLATOS").AsInteger();
  MarcarGuardado(true);
}

double TMenuTPV::CalcPrecioCoste() {
  double coste = 0;
  for (const auto& g : Grupos) {
    // An empty course has no average, and its size would be a zero divisor. With one course of
    // dishes costing 2 and 4, one unit each, and another with a single dish of 3 × 2 units, the
    // result is 3 + 6 = 9.
    if (g->Articulos.empty()) continue;
    double suma = 0;
    for (const auto& p : g->Articulos) suma += (*p)->preciocoste * (*p)->factor;
    coste += suma / static_cast<double>(g->Articulos.size());
  }
  Articulo->SetPrecioCoste(coste);
  return coste;
}

TMenuTPV& TMenuTPV::Assign(const TMenuTPV& o) {
  // Copying onto itself would clear the courses before they were read.
  if (&o == this) return *this;
  AsignarKit(o);
  NPLATOS = o.NPLATOS;
  FIJO = o.FIJO;
  ARTINDIVIDUAL = o.ARTINDIVIDUAL;
  PosComensal = o.PosComensal;
  Dividir = o.Dividir;
  ClearGrupos();
  for (const auto& g : o.Grupos) {
    TGrupo& copia = *Grupos.emplace_back(std::make_unique<TGrupo>());
    copia.Assign(*g);
    // Set after the copy, so that the course points to this menu.
    copia.Menu = this;
  }
  return *this;
}

std::vector<std::unique_ptr<TGrupo>> TMenuTPV::GetGrupos() const {
  std::vector<std::unique_ptr<TGrupo>> out;
  for (const auto& g : Grupos) {
    auto& c = *out.emplace_back(std::make_unique<TGrupo>());
    c.Orden = g->Orden;
    c.Descripcion = g->Descripcion;
    c.MinPlatos = g->MinPlatos;
    c.MaxPlatos = g->MaxPlatos;
  }
  return out;
}

// The reference stays good while further courses are added, since the list holds pointers and
// growing it does not move the courses. LeerCursos relies on this.
TGrupo& TMenuTPV::AddGrupo(const std::string& descripcion, int minimo, int maximo) {
  TGrupo& g = *Grupos.emplace_back(std::make_unique<TGrupo>());
  g.Orden = static_cast<int>(Grupos.size()) - 1;
  g.Descripcion = descripcion;
  g.MinPlatos = minimo;
  g.MaxPlatos = maximo;
  g.Menu = this;
  return g;
}

// ---- the chosen menu of a sale line ----------------------------------------------------------

template <class F>
int TMenuTPV::ContarPlatos(F condicion) const {
  // Visits the dishes in order, skipping null entries, and counts those for which the callback
  // answers true. The method is const but passes the dishes as modifiable, so callers use it both
  // to count and to mark.
  int n = 0;
  for (const auto& g : Grupos)
    for (const auto& p : g->Articulos)
      if (p && condicion(**p)) ++n;
  return n;
}

double TMenuTPV::GetImporteArticulos() const {
  double suma = 0;
  for (const auto& g : Grupos)
    for (const auto& p : g->Articulos) {
      if (!p) continue;
      const TArticulo& plato = **p;
      // Two units with a supplement of 1.50 and extras of 0.50 add 3.00 here and 1.00 on the next
      // line.
      suma += plato.Cantidad * plato.IncPrecio;
      if (!plato.Extras.empty()) suma += plato.GetImporteExtras() * plato.Cantidad;
    }
  return suma;
}

int TMenuTPV::SetCantidad(int cantidad, bool replicar) {
  if (!replicar) {
    return ContarPlatos([cantidad](TArticulo& p) {
      p.Cantidad = cantidad;
      return true;
    });
  }
  // Remembers how many dishes each course had before copying, so that copies are not copied again.
  // With a quantity of 3 and two dishes, each of the two rounds adds two: six dishes in the end,
  // not eight, and 4 is returned. An empty course stays empty, and a quantity of 1 or less adds
  // nothing.
  std::vector<size_t> anotados(Grupos.size(), 0);
  int anadidos = 0;
  for (int r = 1; r < cantidad; ++r) {
    for (size_t i = 0; i < Grupos.size(); ++i) {
      TGrupo& g = *Grupos[i];
      if (anotados[i] == 0) anotados[i] = g.Articulos.size();
      for (size_t k = 0; k < anotados[i]; ++k) {
        const TArticulo& origen = **g.Articulos[k];
        auto copia = std::make_unique<TArticuloPropio>();
        (*copia)->GrupoMenu = &g;
        (*copia)->Assign(origen);
        (*copia)->IncPrecio = origen.IncPrecio;
        (*copia)->SetOrdArt(origen.ordart);
        (*copia)->ModoNumeracion = 0;
        g.Articulos.push_back(std::move(copia));
        ++anadidos;
      }
    }
  }
  return anadidos;
}

// Dishes not yet printed are passed over. One already marked as sent matches again and is counted.
int TMenuTPV::EnviarOrden(int16_t orden) {
  return ContarPlatos([orden](TArticulo& p) {
    if (!p.ComandaImpresa || p.ordart != orden) return false;
    p.SetOrdenEnviado(true);
    return true;
  });
}

int TMenuTPV::CountPendientesOrden() const {
  return ContarPlatos([](const TArticulo& p) { return p.ComandaImpresa && !p.OrdenEnviado && p.ordart > 0; });
}

// Clearing ActCom as well as setting the printed mark brings CountPendientesImprimir to zero.
int TMenuTPV::MarcarImpresos() {
  return ContarPlatos([](TArticulo& p) {
    p.SetComandaImpresa(true);
    p.SetActCom(false);
    return true;
  });
}

int TMenuTPV::CountImpresos() const {
  return ContarPlatos([](const TArticulo& p) { return p.ComandaImpresa; });
}

// A printed dish changed afterwards counts here and in CountImpresos too, so the two figures can
// add up to more than the number of dishes.
int TMenuTPV::CountPendientesImprimir() const {
  return ContarPlatos([](const TArticulo& p) { return !p.ComandaImpresa || p.ActCom; });
}

int TMenuTPV::LoadExtrasArticulos(db::Query& q) {
  return ContarPlatos([&q](TArticulo& p) {
    p.LoadGruposExtras(q);
    return true;
  });
}
