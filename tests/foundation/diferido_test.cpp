// Owned objects built the first time they are reached, and links to them: they behave like the
// owned pointer and the plain pointer they replace, and resetting or copying their owner builds
// nothing nobody has reached.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/columnas.h"
#include "foundation/diferido.h"

namespace {

int construidas = 0;

// A related object that counts how many are built; its Clear empties the code.
struct TPieza {
  TPieza() { ++construidas; }
  void Clear() { Codigo.clear(), ++limpiezas; }
  void Assign(const TPieza& o) { Codigo = o.Codigo; }
  std::string Codigo = "nueva";
  int limpiezas = 0;
  void* dueno = nullptr;
};

// An owner with an owned piece and a borrowed one, both stored through their codes.
class TDueno : public TObjetoTabla<TDueno> {
 public:
  TDueno() : Propia([](TPieza& p, void* d) { p.dueno = d; }, this) {
    Tabla = "DUENO";
    Inicializar();
  }
  static const Columnas<TDueno>& Definicion() {
    static const Columnas<TDueno> c = Columnas<TDueno>()
                                          .Texto("CODIGO", &TDueno::Codigo).Clave()
                                          .Relacion("PROPIA", &TDueno::Propia, &TPieza::Codigo)
                                          .Relacion("PRESTADA", &TDueno::Prestada, &TPieza::Codigo);
    return c;
  }
  std::string Codigo;
  Diferido<TPieza> Propia;
  Enlace<TPieza> Prestada;
};

class DiferidoTest : public testing::Test {
 protected:
  void SetUp() override { construidas = 0; }
};

TEST_F(DiferidoTest, IsPresentFromTheStartAndBuiltOnceWhenFirstReached) {
  Diferido<TPieza> d;
  EXPECT_TRUE(d);
  EXPECT_FALSE(d == nullptr);
  EXPECT_TRUE(d.Pendiente());
  EXPECT_EQ(construidas, 0);
  EXPECT_EQ(d->Codigo, "nueva");
  TPieza* primera = d.get();
  EXPECT_EQ(d.get(), primera);
  EXPECT_EQ(construidas, 1);

  d.reset();
  EXPECT_FALSE(d);
  EXPECT_EQ(d.get(), nullptr);
  d = std::make_unique<TPieza>();
  EXPECT_TRUE(d.Creado());
  d = nullptr;
  EXPECT_EQ(d.get(), nullptr);
  EXPECT_EQ(construidas, 2);

  Diferido<TPieza> origen;
  origen->Codigo = "movida";
  Diferido<TPieza> destino(std::move(origen));
  EXPECT_FALSE(origen);
  EXPECT_EQ(destino->Codigo, "movida");
}

TEST_F(DiferidoTest, AClearBeforeTheFirstUseIsDoneWhenTheObjectIsBuilt) {
  Diferido<TPieza> d;
  d.Reiniciar();
  EXPECT_EQ(construidas, 0);
  EXPECT_EQ(d->Codigo, "");
  EXPECT_EQ(d->limpiezas, 1);
  d->Codigo = "usada";
  d.Reiniciar();
  EXPECT_EQ(d->Codigo, "");
  EXPECT_EQ(d->limpiezas, 2);
  EXPECT_EQ(construidas, 1);
}

TEST_F(DiferidoTest, CopiesBuildOnlyWhatDiffers) {
  Diferido<TPieza> a, b, limpia;
  AsignarDiferido(a, b);
  EXPECT_EQ(construidas, 0);
  limpia.Reiniciar();
  AsignarDiferido(a, limpia);  // a cleared piece is not a new one: the copy is made
  EXPECT_EQ(a->Codigo, "");
  b->Codigo = "B";
  AsignarDiferido(a, b);
  EXPECT_EQ(a->Codigo, "B");
}

void CopiarPieza(TPieza& nueva, const TPieza& fuente) { nueva.Codigo = fuente.Codigo + " copiada"; }
void OtraCopia(TPieza& nueva, const TPieza& fuente) { nueva.Codigo = fuente.Codigo; }

// A holder due from a shared object builds its copy only when reached, keeps the object until
// then, takes a Clear asked meanwhile after the copy, and counts as built alike only with a holder
// due from the same object the same way.
TEST_F(DiferidoTest, AHolderDueFromASharedObjectBuildsItsCopyWhenReached) {
  auto fuente = std::make_shared<TPieza>();
  fuente->Codigo = "F";
  const std::weak_ptr<TPieza> vigia = fuente;
  Diferido<TPieza> a, b, c, limpia;
  a->Codigo = "construida";
  construidas = 0;
  a.CopiaDe(fuente, &CopiarPieza);
  b.CopiaDe(fuente, &CopiarPieza);
  c.CopiaDe(fuente, &OtraCopia);
  limpia.CopiaDe(fuente, &CopiarPieza);
  limpia.Reiniciar();
  EXPECT_EQ(construidas, 0);
  EXPECT_TRUE(a.Pendiente());
  EXPECT_TRUE(a.IgualSinCrear(b));
  EXPECT_FALSE(a.IgualSinCrear(c));
  EXPECT_FALSE(a.IgualSinCrear(limpia));
  Diferido<TPieza> nueva;
  EXPECT_FALSE(a.IgualSinCrear(nueva));
  EXPECT_FALSE(nueva.IgualSinCrear(a));

  fuente.reset();
  EXPECT_FALSE(vigia.expired());  // kept by the holders still due
  EXPECT_EQ(a->Codigo, "F copiada");
  EXPECT_EQ(construidas, 1);
  EXPECT_EQ(limpia->Codigo, "");
  EXPECT_EQ(limpia->limpiezas, 1);
  EXPECT_EQ(c->Codigo, "F");
  AsignarDiferido(nueva, b);  // not alike: both built, then copied
  EXPECT_EQ(nueva->Codigo, "F copiada");
  EXPECT_TRUE(vigia.expired());  // every holder has made its copy

  auto otra = std::make_shared<TPieza>();
  Diferido<TPieza> dada, movida;
  dada.CopiaDe(otra, &CopiarPieza);
  dada = std::make_unique<TPieza>();  // given an object: the shared one is let go
  EXPECT_EQ(dada->Codigo, "nueva");
  movida.CopiaDe(otra, &CopiarPieza);
  Diferido<TPieza> destino(std::move(movida));  // a move builds the copy first
  EXPECT_EQ(destino->Codigo, "nueva copiada");
  EXPECT_EQ(otra.use_count(), 1);
}

TEST_F(DiferidoTest, OwnersResetAndCopyWithoutBuildingAndLinksFollowTheirHolder) {
  TDueno uno, otro;
  otro.Assign(uno);
  uno.Clear();
  otro.Clear();
  otro.Assign(uno);
  EXPECT_EQ(construidas, 0);

  // A built piece is prepared for its owner, and shows the owner's reset.
  uno.Propia->Codigo = "P1";
  EXPECT_EQ(uno.Propia->dueno, &uno);
  otro.Assign(uno);
  EXPECT_EQ(otro.Propia->Codigo, "P1");
  EXPECT_EQ(otro.Propia->dueno, &otro);
  uno.Clear();
  EXPECT_EQ(uno.Propia->Codigo, "");

  // A link to a holder of another owner: set without building, reached through the holder.
  Diferido<TPieza> titular;
  const int antes = construidas;
  uno.Prestada.Seguir(titular);
  EXPECT_TRUE(uno.Prestada);
  EXPECT_EQ(uno.Prestada.Existente(), nullptr);
  uno.Clear();
  EXPECT_EQ(construidas, antes);
  EXPECT_EQ(uno.Prestada->Codigo, "");  // built now, and cleared as the owner's Clear asked
  EXPECT_EQ(uno.Prestada.get(), titular.get());
  EXPECT_EQ(uno.Prestada.Existente(), titular.get());
  titular.reset();
  EXPECT_FALSE(uno.Prestada);
  TPieza suelta;
  uno.Prestada = &suelta;
  EXPECT_EQ(uno.Prestada.get(), &suelta);
  uno.Prestada = nullptr;
  EXPECT_TRUE(uno.Prestada == nullptr);
}

}  // namespace
