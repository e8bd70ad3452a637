// Offers applied to a sales document of the bar: a happy-hour price or discount on the last line,
// and 2x1 / 3x2 offers regrouping the lines of an article or a subfamily into paid and free ones.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/oferta.h"
#include "sales/documento_venta.h"
#include "sales/linea_venta.h"
#include "sales/oferta_aplicar.h"
#include "support/documento_vacio.h"

namespace {

// A line that counts its recalculations (their amounts are the line's own business) and can be
// told to fail in one.
class Linea : public TLineaVenta {
 public:
  void CalcImportes() override {
    // Throws before counting, so calculos holds only the recalculations that finished.
    if (falla) throw std::runtime_error("recalculation failed");
    ++calculos;
  }
  int calculos = 0;
  bool falla = false;
};

// A sales document holding its own lines.
class DocumentoOferta : public testing_support::DocumentoVentaVacio {
 public:
  // Lineas belongs to the base and is pointed at this object's own lista, so the lines reached
  // through Lineas are the ones Lista() prints. The object has to stay where it was built.
  DocumentoOferta() { Lineas = &lista; }

  // Appends a line and returns a reference to it. Moving the pointer into lista does not move the
  // line, so the reference stays good while the line is in the list. An offer that regroups lines
  // may drop it, so the X for Y tests read Lista() instead.
  Linea& Anadir(const std::string& articulo, double cantidad, double precio, const std::string& subfamilia = "REFR") {
    auto l = std::make_unique<Linea>();
    l->Articulo->articulo_ = articulo;
    l->Articulo->SubFamilia->SUBFAMILIA_ = subfamilia;
    l->SetConcepto(articulo);
    l->SetCantidad(cantidad);
    l->SetPrecio(precio);
    l->Documento = this;
    Linea& r = *l;
    lista.push_back(std::move(l));
    return r;
  }
  // "concept quantity x price;" per line, in order.
  std::string Lista() const {
    std::string out;
    for (const auto& l : lista) {
      // %g drops trailing zeros, so 2.0 prints as 2. A free line reads "COLA 3x2 2x0;": concept
      // COLA 3x2, quantity 2, price 0.
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s %gx%g;", l->CONCEPTO.c_str(), l->CANTIDAD, l->PRECIO);
      out += buf;
    }
    return out;
  }

  TListaLineas lista;
};

// One row: the offer, the state before and the state expected after. importeDto is the discount on
// one unit and cuantiaDto that of the whole line: 12.5 % of 4.00 is 0.5, three units make 1.5, and
// BASE goes from 12 to 10.5 while the price stays 4.
struct CasoDto {
  const char* regla;
  double precioOferta, dto;
  double cantidad, precio, base;  // the last line's and the document's BASE before
  // after:
  double precioLinea, dtoLinea, importeDto, cuantiaDto, baseDocumento;
  const char* concepto;
  EfectoOferta efecto;
};

TEST(AplicarOfertaTest, PriceAndPercentageOffersOnTheLastLine) {
  const CasoDto casos[] = {
      {"a fixed price on one unit", 3, 0, 1, 4, 10, 3, 0, 0, 0, 9, "CANA", EfectoOferta::Aplicada},
      {"a fixed price on three units changes BASE by every unit", 3, 0, 3, 4, 12, 3, 0, 0, 0, 9, "CANA",
       EfectoOferta::Aplicada},
      {"a price given with a discount uses the price only", 5, 10, 1, 6, 6, 5, 0, 0, 0, 5, "CANA",
       EfectoOferta::Aplicada},
      {"10 % on one unit of 5.00", 0, 10, 1, 5, 5, 5, 10, 0.5, 0.5, 4.5, "CANA 10.00%", EfectoOferta::Aplicada},
      {"10 % on two units of 5.00", 0, 10, 2, 5, 10, 5, 10, 0.5, 1, 9, "CANA 10.00%", EfectoOferta::Aplicada},
      {"12.5 % on three units of 4.00", 0, 12.5, 3, 4, 12, 4, 12.5, 0.5, 1.5, 10.5, "CANA 12.50%",
       EfectoOferta::Aplicada},
      {"no price and no discount change nothing", 0, 0, 2, 5, 10, 5, 0, 0, 0, 10, "CANA", EfectoOferta::SinEfecto},
      {"a discount on a line of quantity 0 changes nothing", 0, 10, 0, 5, 10, 5, 0, 0, 0, 10, "CANA",
       EfectoOferta::SinEfecto},
  };
  for (const CasoDto& c : casos) {
    for (const bool volumen : {false, true}) {
      SCOPED_TRACE(std::string(c.regla) + (volumen ? " (volume offer)" : " (discount offer)"));
      DocumentoOferta d;
      d.Anadir("AGUA", 1, 1.5);
      Linea& l = d.Anadir("CANA", c.cantidad, c.precio);
      d.SetBase(c.base);
      TOfertaDto dto;
      TOfertaVol vol;
      dto.PRECIO = vol.PRECIO = c.precioOferta;
      dto.DTO = vol.DTO = c.dto;
      vol.VOLVENTAMIN = 50;  // the range plays no part here
      // Both branches give a TOferta lvalue, so no offer is copied or sliced and the call sees
      // only the base type.
      TOferta& oferta = volumen ? static_cast<TOferta&>(vol) : dto;
      EXPECT_EQ(AplicarOferta(oferta, d), c.efecto);
      EXPECT_DOUBLE_EQ(l.PRECIO, c.precioLinea);
      EXPECT_DOUBLE_EQ(l.DTO, c.dtoLinea);
      EXPECT_DOUBLE_EQ(l.ImporteDto, c.importeDto);
      EXPECT_DOUBLE_EQ(l.CUANTIADTO, c.cuantiaDto);
      EXPECT_DOUBLE_EQ(d.Base, c.baseDocumento);
      EXPECT_EQ(l.CONCEPTO, c.concepto);
      const bool aplicada = c.efecto == EfectoOferta::Aplicada;
      EXPECT_EQ(l.ENOFERTA, aplicada);
      EXPECT_EQ(l.calculos, aplicada ? 1 : 0);
      EXPECT_EQ(d.Lineas->front()->PRECIO, 1.5);  // only the last line
    }
  }
}

TEST(AplicarOfertaTest, ADocumentWithoutLinesIsLeftAlone) {
  DocumentoOferta d;
  d.SetBase(7);
  TOfertaDto o;
  o.DTO = 10;
  EXPECT_EQ(AplicarOferta(o, d), EfectoOferta::SinEfecto);
  // DTO is still 10, so this call has both set and takes the price, where the first one took the
  // discount.
  o.PRECIO = 1;
  EXPECT_EQ(AplicarOferta(o, d), EfectoOferta::SinEfecto);
  EXPECT_EQ(d.Base, 7);
}

// The exception from CalcImportes must not leave AplicarOferta, and nothing half done may stay.
// Had the change held, BASE would be 10 + (3 - 5) x 2 = 6 for the price and 9.7 for the 3 %
// discount.
TEST(AplicarOfertaTest, AFailedChangeIsReportedAndLeavesLineAndBaseAsTheyWere) {
  for (const bool precio : {true, false}) {
    SCOPED_TRACE(precio ? "a fixed price" : "a discount");
    DocumentoOferta d;
    Linea& l = d.Anadir("CANA", 2, 5);
    l.falla = true;
    d.SetBase(10);
    TOfertaDto o;
    (precio ? o.PRECIO : o.DTO) = 3;
    EXPECT_EQ(AplicarOferta(o, d), EfectoOferta::Fallida);
    EXPECT_EQ(l.PRECIO, 5);
    EXPECT_EQ(l.DTO, 0);
    EXPECT_EQ(l.ImporteDto, 0);
    EXPECT_EQ(l.CUANTIADTO, 0);
    EXPECT_EQ(l.CONCEPTO, "CANA");
    EXPECT_FALSE(l.ENOFERTA);
    EXPECT_EQ(d.Base, 10);
  }
}

struct CasoXY {
  const char* regla;
  int x, y;
  bool subfamilia;  // apply to subfamily REFR, else to article COLA
  // lines before: article, quantity, price (subfamily REFR unless the article is CANA)
  std::vector<std::tuple<const char*, double, double>> lineas;
  const char* despues;
  EfectoOferta efecto;
};

// The units of a group are added up over its lines; each full X of them gives X - Y free units and
// the rest are paid. For 3x2, 2 + 5 = 7 units hold two full threes, so 2 are free and 5 paid. In
// these rows the paid line has the price of the last COLA line for an article offer (2.5) and of
// the first for a subfamily offer (2.3).
TEST(AplicarOfertaTest, XForYRegroupsPaidAndFreeLines) {
  const CasoXY casos[] = {
      {"3x2: lines of 2 and 5 units give 5 paid and 2 free at 0, after the other lines", 3, 2, false,
       {{"COLA", 2, 2.3}, {"CANA", 1, 2}, {"COLA", 5, 2.5}},
       "CANA 1x2;COLA 5x2.5;COLA 3x2 2x0;", EfectoOferta::Aplicada},
      {"3x2: two single units make one paid line of 2 and no free line", 3, 2, false,
       {{"COLA", 1, 2.3}, {"COLA", 1, 2.3}}, "COLA 2x2.3;", EfectoOferta::Aplicada},
      {"2x1: 5 units give 3 paid and 2 free", 2, 1, false, {{"COLA", 5, 2.3}}, "COLA 3x2.3;COLA 2x1 2x0;",
       EfectoOferta::Aplicada},
      {"no line of the article: unchanged", 2, 1, false, {{"CANA", 4, 2}}, "CANA 4x2;", EfectoOferta::SinEfecto},
      {"X of 0 is inactive: unchanged", 0, 0, false, {{"COLA", 4, 2.3}}, "COLA 4x2.3;", EfectoOferta::SinEfecto},
      {"Y equal to X is inactive: unchanged", 2, 2, false, {{"COLA", 4, 2.3}}, "COLA 4x2.3;",
       EfectoOferta::SinEfecto},
      {"Y above X is inactive: unchanged", 2, 3, false, {{"COLA", 4, 2.3}}, "COLA 4x2.3;",
       EfectoOferta::SinEfecto},
      {"2x1 on a subfamily: each article its own group, in order of first line", 2, 1, true,
       {{"COLA", 1, 2.3}, {"CANA", 2, 2}, {"LIMON", 4, 2.1}, {"COLA", 2, 2.4}},
       "CANA 2x2;COLA 2x2.3;COLA 2x1 1x0;LIMON 2x2.1;LIMON 2x1 2x0;", EfectoOferta::Aplicada},
      {"a subfamily without lines: unchanged", 2, 1, true, {{"CANA", 2, 2}}, "CANA 2x2;", EfectoOferta::SinEfecto},
  };
  // These are other objects than those inside the lines, so an offer has to find its lines by
  // code, not by address.
  TArticulo cola;
  cola.articulo_ = "COLA";
  TSubFamilia refrescos;
  refrescos.SUBFAMILIA_ = "REFR";
  for (const CasoXY& c : casos) {
    SCOPED_TRACE(c.regla);
    DocumentoOferta d;
    d.SetBase(20);
    for (const auto& [articulo, cantidad, precio] : c.lineas)
      d.Anadir(articulo, cantidad, precio, std::string(articulo) == "CANA" ? "CERV" : "REFR");
    TOfertaXY o;
    o.X = c.x;
    o.Y = c.y;
    if (c.subfamilia)
      o.SubFamiliaAplicar = &refrescos;
    else
      o.ArticuloAplicar = &cola;
    EXPECT_EQ(AplicarOferta(static_cast<TOferta&>(o), d), c.efecto);
    EXPECT_EQ(d.Lista(), c.despues);
    EXPECT_EQ(d.Base, 20);  // no amounts are recalculated
    // Lines created by the regrouping must point back at the document too.
    for (const auto& l : d.lista) EXPECT_EQ(l->Documento, &d);
  }
}

// An active 2x1 with neither an article nor a subfamily set. If a missing target matched
// everything, the 4 units would come out as 2 paid and 2 free.
TEST(AplicarOfertaTest, AnXForYOfferWithNothingToApplyToChangesNothing) {
  DocumentoOferta d;
  d.Anadir("COLA", 4, 2.3);
  TOfertaXY o;
  o.X = 2;
  o.Y = 1;
  EXPECT_EQ(AplicarOferta(o, d), EfectoOferta::SinEfecto);
  EXPECT_EQ(d.Lista(), "COLA 4x2.3;");
}

}  // namespace
