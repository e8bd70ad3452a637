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

namespace {

// A line that counts its recalculations (their amounts are the line's own business) and can be
// told to fail in one.
class Linea : public TLineaVenta {
 public:
  void CalcImportes() override {
    if (falla) throw std::runtime_error("recalculation failed");
    ++calculos;
  }
  int calculos = 0;
  bool falla = false;
};

// A sales document holding its own lines.
class Documento : public TDocumentoVenta {
 public:
  Documento() { Lineas = &lista; }
  int Delete(db::Statement&) override { return 0; }
  int Update(db::Statement&) override { return 0; }
  int Save(db::Statement&) override { return 0; }
  int Select(db::Query&) override { return 0; }
  int ClearLineas() override { return 0; }
  void Hook13() override {}
  std::string GetDescripcion() override { return {}; }
  void SetDatos(db::DataSet&) override {}
  bool Exists(db::Query&) override { return false; }
  int LoadLineas(db::Query&) override { return 0; }
  int DeleteLineas(db::Statement&) override { return 0; }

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
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s %gx%g;", l->CONCEPTO.c_str(), l->CANTIDAD, l->PRECIO);
      out += buf;
    }
    return out;
  }

  TListaLineas lista;
};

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
      Documento d;
      d.Anadir("AGUA", 1, 1.5);
      Linea& l = d.Anadir("CANA", c.cantidad, c.precio);
      d.SetBase(c.base);
      TOfertaDto dto;
      TOfertaVol vol;
      dto.PRECIO = vol.PRECIO = c.precioOferta;
      dto.DTO = vol.DTO = c.dto;
      vol.VOLVENTAMIN = 50;  // the range plays no part here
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
  Documento d;
  d.SetBase(7);
  TOfertaDto o;
  o.DTO = 10;
  EXPECT_EQ(AplicarOferta(o, d), EfectoOferta::SinEfecto);
  o.PRECIO = 1;
  EXPECT_EQ(AplicarOferta(o, d), EfectoOferta::SinEfecto);
  EXPECT_EQ(d.Base, 7);
}

TEST(AplicarOfertaTest, AFailedChangeIsReportedAndLeavesLineAndBaseAsTheyWere) {
  for (const bool precio : {true, false}) {
    SCOPED_TRACE(precio ? "a fixed price" : "a discount");
    Documento d;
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

TEST(AplicarOfertaTest, AnXForYOfferWithNothingToApplyToChangesNothing) {
  Documento d;
  d.Anadir("COLA", 4, 2.3);
  TOfertaXY o;
  o.X = 2;
  o.Y = 1;
  EXPECT_EQ(AplicarOferta(o, d), EfectoOferta::SinEfecto);
  EXPECT_EQ(d.Lista(), "COLA 4x2.3;");
}

}  // namespace
