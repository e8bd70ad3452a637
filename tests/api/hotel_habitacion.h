// The hotel next door as the bar's collections charge it: a hotel database with room 102, detail 2
// of reservation 2026/1 (Marta Ruiz, checked in) and its expense article B999999 at 10 %.
#pragma once

#include <filesystem>
#include <memory>

#include "support/test_database.h"

namespace testing_support {

// A fresh hotel database "HOTEL.FDB" in `carpeta` holding that stay.
inline std::unique_ptr<TestDatabase> HotelConHabitacion102(const std::filesystem::path& carpeta) {
  auto hotel = std::make_unique<TestDatabase>(Schema::Hotel, carpeta, "HOTEL.FDB");
  hotel->Exec(R"(
    INSERT INTO IVA (IVA_, IVA, REC) VALUES (2, 10, 1.4);
    INSERT INTO ARTICULO (ARTICULO_, NOMBRE, CTACONVEN, FACTURABLE, IVA_, ART_GASTOHOTEL)
      VALUES ('B999999', 'Restaurante', '70500001', 'S', 2, 'S');
    INSERT INTO CLIENTE (CLIENTE_, NOMBRE, EXENTOIVA, CONRECARGO) VALUES (500, 'Marta Ruiz', 'N', 'N');
    INSERT INTO RESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, TITULAR, ANULADA, CLIENTE_)
      VALUES (40, 2026, 1, 'Huésped', 'N', 500);
    INSERT INTO DETALLERESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, NUMERO_DETALLE_, HABITACION_, REGIMEN_, CHECKIN)
      VALUES (40, 2026, 1, 2, '102', 'MP', 'S');
  )");
  return hotel;
}

}  // namespace testing_support
