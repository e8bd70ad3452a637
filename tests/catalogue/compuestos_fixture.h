// A small restaurant's composite articles: dishes and drinks with their costs, a size property
// on the wine with two stored variants, and helpers that read what was stored.
#pragma once

#include <string>

#include "catalogo_fixture.h"
#include "catalogue/articulo.h"

// Seeds the database in dependency order: taxes, unit, warehouse, properties and their values
// first, then the articles, and last the rows of VINO that name both an article and a property.
// VINO ends with a single breakdown, code 3, carrying two values, B for TAM and T for COL.
class CompuestosTest : public CatalogoTest {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO IVA VALUES (10, 10, 1.4);"
        "INSERT INTO IVA VALUES (21, 21, 5.2);"
        "INSERT INTO MAGNITUD (MAGNITUD_, DESCRIPCION) VALUES ('U', 'Unidades');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bar');"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TAM', 'Tamaño');"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('COL', 'Color');"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('TAM', 'C', 'Copa', 1);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('TAM', 'B', 'Botella', 2);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('COL', 'T', 'Tinto', 1);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('COL', 'R', 'Rosado', 2);");
    Articulo("ENSAL", "Ensalada", 4.0);
    Articulo("SOPA", "Sopa", 6.0);
    Articulo("MERLU", "Merluza", 3.0);
    Articulo("FLAN", "Flan", 1.0);
    Articulo("CAFE", "Café", 0.3);
    Articulo("ZUMO", "Zumo", 0.7);
    Articulo("TOST", "Tostada", 0.5);
    Articulo("GIN", "Ginebra", 2.0);
    Articulo("TONICA", "Tónica", 0.5);
    Articulo("LIMON", "Refresco de limón", 0.5);
    Articulo("VINO", "Vino", 1.5);
    tdb.Exec(
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('VINO', 'TAM');"
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('VINO', 'COL');"
        "INSERT INTO DESGLOSE (ARTICULO_, DESGLOSE_) VALUES ('VINO', 3);"
        "INSERT INTO DESG_PROP_VAL (ARTICULO_, DESGLOSE_, PROPIEDAD_, VALOR_) VALUES ('VINO', 3, 'TAM', 'B');"
        "INSERT INTO DESG_PROP_VAL (ARTICULO_, DESGLOSE_, PROPIEDAD_, VALOR_) VALUES ('VINO', 3, 'COL', 'T');");
  }

  // A stored article with its cost price.
  void Articulo(const std::string& codigo, const std::string& nombre, double coste) {
    // The code and name are pasted between single quotes, so neither may contain an apostrophe.
    // std::to_string writes six decimals, so a cost of 0.3 goes in as 0.300000. Every article
    // shares tax 10, unit U and factors of 1, which is why those rows must already be there.
    tdb.Exec("INSERT INTO ARTICULO (ARTICULO_, NOMBRE, PRECIOCOSTE, IVA_, MAGNITUD_, AFECTA_STOCK, FACTOR, "
             "FACTORCOMPRA) VALUES ('" + codigo + "', '" + nombre + "', " + std::to_string(coste) +
             ", 10, 'U', 'S', 1, 1);");
  }
  void Retirar(const std::string& codigo) {
    // The row stays and only gets a withdrawal date. An unknown code matches no row and raises no
    // error, so a mistyped code would go unnoticed here.
    tdb.Exec("UPDATE ARTICULO SET FECHABAJA = '2026-01-01' WHERE ARTICULO_ = '" + codigo + "';");
  }
};
