// The demo restaurant with the hotel next door: VAT rates of 21, 10 and 4 % (codes 1, 2 and 3),
// the expense article B999999 at 10 % and two that may not be charged, three guests (one who
// pays VAT, one exempt, one with the equivalence surcharge) and their stays of kind 40 in series
// 2026: reservation 1 with rooms 1 and 2, reservation 2 with room 1, reservation 3 with room 1.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/motor_prueba.h"
#include "support/test_database.h"

namespace testing_support {

class HotelPrueba : public MotorPrueba {
 protected:
  void SetUp() override {
    MotorPrueba::SetUp();
    hotel = std::make_unique<TestDatabase>(Schema::Hotel, dbFolder(), "HOTEL.FDB");
    hotel->Exec(R"(
      INSERT INTO IVA (IVA_, IVA, REC) VALUES (1, 21, 5.2);
      INSERT INTO IVA (IVA_, IVA, REC) VALUES (2, 10, 1.4);
      INSERT INTO IVA (IVA_, IVA, REC) VALUES (3, 4, 0.5);
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, CTACONVEN, FACTURABLE, IVA_, ART_GASTOHOTEL)
        VALUES ('B999999', 'Restaurante', '70500001', 'S', 2, 'S');
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, CTACONVEN, FACTURABLE, IVA_, ART_GASTOHOTEL, FECHABAJA)
        VALUES ('BAJA', 'Cafetería antigua', '70500002', 'S', 2, 'S', '2020-01-01');
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, CTACONVEN, FACTURABLE, IVA_, ART_GASTOHOTEL)
        VALUES ('LAVAND', 'Lavandería', '70500003', 'S', 1, 'N');
      INSERT INTO CLIENTE (CLIENTE_, NOMBRE, EXENTOIVA, CONRECARGO) VALUES (500, 'Marta Ruiz', 'N', 'N');
      INSERT INTO CLIENTE (CLIENTE_, NOMBRE, EXENTOIVA, CONRECARGO) VALUES (501, 'Consulado', 'S', 'N');
      INSERT INTO CLIENTE (CLIENTE_, NOMBRE, EXENTOIVA, CONRECARGO) VALUES (502, 'Ultramarinos', 'N', 'S');
    )");
    Estancia(1, 500, {1, 2});
    Estancia(2, 501, {1});
    Estancia(3, 502, {1});
    session.Put("POSARIN_IP", "0.0.0.0");
    session.Put("POSARIN_PORT", "3050");
    session.Put("POSARIN_RUTA_BD", hotel->path());
  }

  void Estancia(int reserva, int cliente, std::initializer_list<int> habitaciones) {
    std::ostringstream sql;
    sql << "INSERT INTO RESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, TITULAR, ANULADA, CLIENTE_) VALUES (40, 2026, "
        << reserva << ", 'Huésped', 'N', " << cliente << ");";
    for (int h : habitaciones)
      sql << "INSERT INTO DETALLERESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, NUMERO_DETALLE_, HABITACION_, "
             "REGIMEN_, FECHAIN_DETALLE, FECHAOUT_DETALLE, CHECKIN) VALUES (40, 2026, "
          << reserva << ", " << h << ", '" << reserva * 100 + h << "', 'MP', CURRENT_DATE - 1, CURRENT_DATE + 2, 'S');";
    hotel->Exec(sql.str());
  }

  // One value of the hotel database, read on a fresh attachment ("<none>" without a row).
  std::string EnHotel(const std::string& sql) {
    auto d = hotel->AttachAgain();
    db::Transaction tr(*d);
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    return q.RecordCount() ? q.Fields(0).AsString() : std::string("<none>");
  }
  double NumeroEnHotel(const std::string& sql) { return std::stod(EnHotel(sql)); }
  // Every column of the first row, as numbers.
  std::vector<double> NumerosEnHotel(const std::string& sql) {
    auto d = hotel->AttachAgain();
    db::Transaction tr(*d);
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    std::vector<double> v;
    for (int i = 0; q.RecordCount() && i < q.FieldCount(); ++i) v.push_back(q.Fields(i).AsDouble());
    return v;
  }

  std::unique_ptr<TestDatabase> hotel;
};

}  // namespace testing_support
