// A small shop window of variants on top of the catalogue fixture: T-shirts by colour and size
// with stock of their own, and a cheese sold by weight and pieces whose stock is the article's,
// scaled by its stock formula.
#pragma once

#include <memory>

#include "catalogue/articulo.h"
#include "catalogue/catalogo_fixture.h"
#include "stock/almacen.h"

class DesglosesTest : public CatalogoTest {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, FACTOR, FACTORCOMPRA) VALUES ('CAMI', 'Camiseta', 1, 1);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, FORMULASTOCK) VALUES ('QUESO', 'Queso al corte', 'p1*p2/1000');"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TALLA', 'Talla');"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('COLOR', 'Color');"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE, VALORESVARIABLES) VALUES ('PESO', 'Peso', 1);"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE, VALORESVARIABLES) VALUES ('PIEZAS', 'Piezas', 1);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('TALLA', 'S', 'Pequeña', 1);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('TALLA', 'M', 'Mediana', 2);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('COLOR', 'ROJO', 'Rojo', 1);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('COLOR', 'AZUL', 'Azul', 2);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('COLOR', 'VERDE', 'Verde', 3);"
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('CAMI', 'COLOR');"
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('CAMI', 'TALLA');"
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('QUESO', 'PESO');"
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('QUESO', 'PIEZAS');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bar');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('002', 'Bodega');"
        "INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('QUESO', '001', 100);");
    // The articles as a load leaves them: code, stock formula and properties.
    camiseta.SetCodigo("CAMI");
    camiseta.LoadPropiedades(q);
    queso.SetCodigo("QUESO");
    queso.formulastock = "p1*p2/1000";
    queso.LoadPropiedades(q);
    bar.SetCodigo("001");
    bodega.SetCodigo("002");
  }

  TArticulo camiseta;
  TArticulo queso;
  TAlmacen bar;
  TAlmacen bodega;
};
