// A table's ticket at the demo restaurant's bar, priced in tariff 1, to which the tests add lines
// through the engine the way one device call does.
#pragma once

#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "engine/motor_prueba.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"

namespace testing_support {

// What one add-line call gave back.
struct Resultado {
  int indice = -1;
  std::string error;
  bool pedirPrecio = false;
};

class LineasPrueba : public MotorPrueba {
 protected:
  void SetUp() override {
    MotorPrueba::SetUp();
    ticket = TicketMesa();
    ticket->Localizador.SetTarifa("1");
    Opciones({{"IVA_INCLUIDO", "N"}, {"REC_INCLUIDO", "N"}, {"USAR_OFERTAS", "N"}, {"MAX_CANTIDAD", "0"},
              {"STOCK_PROP_DIN", "0"}, {"FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI", "N"},
              {"PEDIR_TARIFA", "N"}, {"GENERAR_NUM_COMANDA", "N"}, {"TARIFAS_ESPECIALES", "N"},
              {"TARIFA_CLIENTE", "N"}});
  }

  void Opciones(std::initializer_list<std::pair<const char*, const char*>> valores) {
    for (const auto& [clave, valor] : valores) session.Put(clave, valor);
  }

  // The device's extras array, from its JSON text ("" for none).
  const rapidjson::Value* Extras(const std::string& json) {
    if (json.empty()) return nullptr;
    extras.Parse(json.c_str());
    return &extras;
  }

  Resultado Articulo(const std::string& articulo, const std::string& cantidad = "",
                     const std::string& extrasJson = "") {
    Resultado r;
    r.indice = Llamada().AddLineaTicket(*ticket, articulo, cantidad, Extras(extrasJson), r.error,
                                        r.pedirPrecio, "TAB1");
    return r;
  }

  TLineaVenta& Linea(int i) { return *ticket->GetLinea(i); }
  int Lineas() const { return static_cast<int>(ticket->GetListaLineas().size()); }

  // One value read back from the working database.
  std::string Leer(const std::string& sql) {
    db::Query q(Sesion().Transaction());
    q.SetSql(sql);
    q.Open();
    std::string v = q.Fields(0).AsString();
    q.Close();
    return v;
  }

  std::unique_ptr<TTicket> ticket;
  rapidjson::Document extras;
};

}  // namespace testing_support
