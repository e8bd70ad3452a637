// A small bar's catalogue for the article tests: VAT rates, a unit, drinks and starters families,
// a brand, two warehouses, a kitchen printer and monitor, allergens, a property, an extras group
// and a supplier; and an article built the way a caller builds one, with its own classification
// objects attached.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "catalogo_fixture.h"
#include "catalogue/alergeno.h"
#include "catalogue/articulo_propio.h"
#include "catalogue/codigo_barras.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/grupo_extra_articulo.h"
#include "catalogue/kit.h"
#include "catalogue/marca.h"
#include "catalogue/propiedad.h"
#include "catalogue/ref_proveedor.h"
#include "foundation/ficheros.h"
#include "stock/almacen.h"
#include "tills/impresora.h"
#include "tills/monitor_cocina.h"

class ArticuloTest : public CatalogoTest {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO IVA VALUES (1, 21, 5.2);"
        "INSERT INTO IVA VALUES (2, 10, 1.4);"
        "INSERT INTO MAGNITUD (MAGNITUD_, DESCRIPCION) VALUES ('UD', 'Unidades');"
        "INSERT INTO FAMILIA VALUES ('BEB', 'Bebidas', '700', '600');"
        "INSERT INTO SUBFAMILIA (SUBFAMILIA_, FAMILIA_, NOMBRE) VALUES ('REFR', 'BEB', 'Refrescos');"
        "INSERT INTO MARCA VALUES ('COLA', 'Cola', 'Refrescos de cola');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bar');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('002', 'Terraza');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('003', 'Bodega');"
        "INSERT INTO MONITORCOCINA (CODMON_, DESCMON) VALUES ('M1', 'Cocina');"
        "INSERT INTO MONITORCOCINA (CODMON_, DESCMON) VALUES ('M2', 'Barra');"
        "INSERT INTO ALERGENO VALUES ('GLU', 'Gluten', '/img/gluten.png');"
        "INSERT INTO ALERGENO VALUES ('LAC', 'Lactosa', '/img/lactosa.png');"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TAM', 'Tamaño');"
        "INSERT INTO GRUPOEXTRA VALUES ('HIELO', 'Hielo y limón', 1, 2);"
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE) VALUES ('P001', 'Bebidas del Sur');");
  }

  // A cola with every list filled: two warehouses, a barcode, a supplier reference, an extras
  // group without limits of its own, a printer, a monitor, an allergen and a property.
  void Rellenar(TArticulo& a) {
    a.articulo_ = "COLA33";
    a.nombre = "Cola 33 cl";
    a.tarifa1 = 2.0;
    a.tarifa1s = 2.2;
    a.tarifa2 = 2.5;
    a.tarifa2s = 2.75;
    a.grupo_ = "Refrescos";
    a.posicion = 3;
    a.Iva->IVA_ = 2;
    a.Magnitud->MAGNITUD_ = "UD";
    a.SubFamilia->SUBFAMILIA_ = "REFR";
    a.SubFamilia->Familia->FAMILIA_ = "BEB";
    a.Proveedor->PROVEEDOR_ = "P001";
    a.Marca->MARCA_ = "COLA";
    a.Fuente = TFuenteBoton{"Verdana", 255, 10, TFuenteBoton::Negrita | TFuenteBoton::Subrayada};
    for (const char* codigo : {"001", "002"}) {
      auto al = std::make_unique<TAlmacen>();
      al->SetCodigo(codigo);
      al->SetStock(24);
      a.Almacenes.push_back(std::move(al));
    }
    AnadirCodigo(a, "8410001000011");
    AnadirRef(a, "P001", "CC-33");
    auto g = std::make_unique<TGrupoExtraArticulo>();
    g->GRUPOEXTRA_ = "HIELO";
    g->ORDENEXTRA = 1;
    a.GruposExtras.push_back(std::move(g));
    a.Impresoras.emplace_back(std::make_unique<TImpresora>())->Codigo = "BARRA";
    a.Monitores.emplace_back(std::make_unique<TMonitorCocina>())->Codigo = "M1";
    a.Alergenos.emplace_back(std::make_unique<TAlergeno>())->Codigo = "GLU";
    a.Propiedades->Lista.emplace_back(std::make_unique<TPropiedad>())->PROPIEDAD_ = "TAM";
  }
  // A size of the cola (property TAM) with its price and its stock in the bar.
  static TDesglose& AnadirDesglose(TArticulo& a, int codigo, const char* valor, const char* descripcion,
                                   double precio, double stock) {
    auto d = std::make_unique<TDesglose>();
    d->SetCodigo(codigo);
    d->TARIFA1 = precio;
    d->AddValor("TAM", valor, descripcion);
    d->AddStock("001", stock);
    TDesglose& hecho = *d;
    a.Desgloses->Add(std::move(d));
    return hecho;
  }
  static void AnadirCodigo(TArticulo& a, const std::string& codigo) {
    auto cb = std::make_unique<TCodigoBarras>();
    cb->SetCodigo(codigo);
    cb->SetTipo("EAN13");
    a.CodigosBarras.push_back(std::move(cb));
  }
  static void AnadirRef(TArticulo& a, const std::string& proveedor, const std::string& ref) {
    a.RefsProveedor.push_back(std::make_unique<TRefProveedor>(a.articulo_, proveedor, ref));
  }

  // Articles at the edges of a load: PELADO, every column NULL; COLA33, full, with unit, VAT
  // rates, a tax, brand, supplier, a property, stored, generated and barcoded breakdowns and two
  // attached files; RARO, with a tax without VAT rates, a brand, a colour and a font.
  void ArticulosDeLosBordes() {
    tdb.Exec(
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('TAM', 'P', 'Pequeña', 1);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('TAM', 'G', 'Grande', 2);"
        "INSERT INTO TASAS VALUES (1, 'Envases', 1, 2, 2, 0.1, 'S', '7000', '6000');"
        "INSERT INTO TASAS (TASA_, NOMBRE_TASA, PORCENTAJE_TASA) VALUES (2, 'Ecotasa', 3);"
        "INSERT INTO ARTICULO (ARTICULO_) VALUES ('PELADO');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, COLORBOTON, FONTNAME, FONTCOLOR, FONTSIZE, FONTSTYLE, TASA_, MARCA_)"
        " VALUES ('RARO', 'Raro', 255, 'Courier', 5, 12, 4, 2, 'COLA');");
    {
      TArticuloPropio a;
      Rellenar(*a);
      a->ClearCodigosBarras();
      a->Ficheros->Add().Path = "/img/cola.png";
      TFicheroAdjunto& f = a->Ficheros->Add();
      f.Path = "/docs/ficha.pdf";
      f.Descripcion = "Ficha";
      f.Documento = std::string("PDF\0bytes", 9);
      f.Fecha = TDateTime::FromParts(2026, 5, 4, 3, 2, 1);
      AnadirDesglose(*a, 1, "P", "Pequeña", 2.0, 10);
      AnadirDesglose(*a, 2, "G", "Grande", 3.5, 4).AddCodigoBarras("8410001000035", "EAN13");
      ASSERT_EQ(a->Insert(s), 1);
    }
    // A third size, stored only as a value of the property: the load builds its breakdown.
    tdb.Exec("INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('TAM', 'M', 'Mediana', 3);");
    s.SetSql("UPDATE ARTICULO SET TASA_ = 1, IVACOMPRA_ = 1 WHERE ARTICULO_ = 'COLA33'");
    s.ExecQuery();
    ASSERT_EQ(s.RowsAffected(), 1);
  }

  // The ways callers build the article they load: as a menu course builds its dishes, and bare.
  using Construir = std::function<std::unique_ptr<TArticuloPropio>()>;
  static inline const std::pair<const char*, Construir> kManeras[] = {
      {"como un plato", [] { return TKit::NuevoArticulo(); }},
      {"suelto",
       [] {
         // Nothing attached, as an article built on its own.
         auto p = std::make_unique<TArticuloPropio>();
         TArticulo& a = **p;
         a.Magnitud = nullptr;
         a.Iva = nullptr;
         a.SubFamilia = nullptr;
         a.Familia = nullptr;
         a.Proveedor = nullptr;
         return p;
       }},
  };

  // Every row of the tables that hang from an article, as text.
  std::string Dependientes(const std::string& articulo) {
    std::string out;
    for (const char* t : {"ARTALMACEN", "CODIGOBARRAS", "REFSPROVEEDOR", "ART_PERFIL", "ARTGRUPOEXTRA",
                          "ARTIMPRE", "ARTMONITOR", "ARTALER", "ART_PROP", "FICHERO_ARTICULO", "DESGLOSE",
                          "DESG_ALMACEN", "DESG_PROP_VAL"})
      out += Ver(std::string("SELECT '") + t + "', COUNT(*) FROM " + t + " WHERE ARTICULO_ = '" + articulo + "'");
    return out;
  }
};
