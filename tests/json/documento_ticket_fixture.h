// The demo restaurant with its menu, drinks and combinations, plus an octopus served by the half or
// whole portion and a menu that offers it both ways, and a mapper on a call's session container.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "foundation/conexion_bd.h"
#include "json/json_transform.h"
#include "platform/rest/json_text.h"
#include "platform/rest/session.h"
#include "service/instalacion_prueba.h"
#include "service/mesavant_session_data.h"

class DocumentoTicketTest : public testing_support::InstalacionPrueba {
 protected:
  void SetUp() override {
    InstalacionPrueba::SetUp();
    working->Exec(testing_support::SchemaFile("demo/working_articulos.sql"));
    working->Exec(testing_support::SchemaFile("demo/working_compuestos.sql"));
    working->Exec(
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('RACION', 'Ración');"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('RACION', ' MED ', "
        "'Media', 1, 1);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('RACION', 'ENT', "
        "'Entera', 2, 1);"
        "INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_, NOMBRE, FECHAALTA, TARIFA1, "
        "FACTOR, ORDART, AFECTA_STOCK) VALUES ('PULPO', 'UD', 2, 'ENTR', 'COM', 'Pulpo', '2026-01-01', 12, 2, 1, 'N');"
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('PULPO', 'RACION');"
        "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, FACTOR) VALUES (1, 'PULPO', 0.5);"
        "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, FACTOR) VALUES (2, 'PULPO', 1);"
        "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('RACION', ' MED ', 1, 'PULPO');"
        "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('RACION', 'ENT', 2, 'PULPO');"
        "INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_, NOMBRE, FECHAALTA, TARIFA1, ORDART, "
        "AFECTA_STOCK) VALUES ('MENUPUL', 'UD', 2, 'MENU', 'MEN', 'Menú gallego', '2026-01-01', 20, 1, 'N');"
        "INSERT INTO MENU (MENU_, NOMBRE, NPLATOS, FIJO, ARTINDIVIDUAL) VALUES ('MENUPUL', 'Menú gallego', 2, 1, 0);" +
        Plato(0, "PULPO", "1", 1, 2, 0) + Plato(0, "PULPO", "2", 1, 4, 1) + Plato(0, "ENSALADA", "NULL", 2, 0.5, 2) +
        Plato(1, "MERLUZA", "NULL", 1, 0, 0));
    scope = std::make_unique<rest::ScopedCurrentSession>(&session);
    sesion = std::make_unique<TMesavantSessionData>();
    ASSERT_TRUE(sesion->setMesavantBD(1, true));
    t = std::make_unique<TJSONTransform>(*sesion);
  }

  void TearDown() override {
    t.reset();
    sesion.reset();
    scope.reset();
    InstalacionPrueba::TearDown();
  }

  static std::string Plato(int curso, const std::string& articulo, const std::string& desglose, double cantidad,
                           double incremento, int orden) {
    const char* descripcion = curso == 0 ? "'Primeros'" : "'Segundos'";
    return "INSERT INTO ARTMENU (MENU_, ORDGRUPO, ARTICULO_, DESGLOSE_, CANTIDAD, DESCRIPCION, MINPLATOS, MAXPLATOS, "
           "INCPRECIO, MORDART, GORDART) VALUES ('MENUPUL', " + std::to_string(curso) + ", '" + articulo + "', " +
           desglose + ", " + std::to_string(cantidad) + ", " + descripcion + ", 1, 1, " + std::to_string(incremento) +
           ", " + std::to_string(curso + 1) + ", " + std::to_string(orden) + ");";
  }

  static rapidjson::Document Json(const std::string& text) {
    rapidjson::Document d;
    d.Parse(text.c_str());
    EXPECT_FALSE(d.HasParseError()) << text;
    return d;
  }

  rest::Session session{"s1"};
  std::unique_ptr<rest::ScopedCurrentSession> scope;
  std::unique_ptr<TMesavantSessionData> sesion;
  std::unique_ptr<TJSONTransform> t;
};
