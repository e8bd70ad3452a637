// The demo restaurant with its printers set up (schema/demo/working_impresion.sql) and every
// print going to a spool folder of the test, rendered from the repository's report files; a
// ticket of the bar till at a table, and the spool files read back per printer.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/motor_prueba.h"
#include "sales/linea_venta.h"
#include "tills/caja.h"

namespace testing_support {

class ImpresionPrueba : public MotorPrueba {
 protected:
  void SetUp() override {
    MotorPrueba::SetUp();
    working->Exec(SchemaFile("demo/working_impresion.sql"));
    Configurar(spool().string());
  }

  // Sets where the report engine prints: a spool folder, or CUPS when `carpetaSpool` is empty.
  // The jobs keep their text in UTF-8, so that the tests read what was printed as it was written.
  void Configurar(const std::string& carpetaSpool) {
    std::ofstream(dataFolder() / "KSRV.ini")
        << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\n[Debug]\nLogDebug=1\nRebootHoraStr=\n"
        << "[Impresion]\nCarpetaFormatos=" << MESAVANT_REPORTS_DIR << "\nCarpetaSpool=" << carpetaSpool
        << "\nPaginaCodigos=UTF-8\n";
    data->LoadConfig();
  }

  std::filesystem::path spool() const { return tmp.path() / "spool"; }

  // What each printer got, one text per job in the order they were printed.
  std::map<std::string, std::vector<std::string>> Impresos() const {
    std::map<std::string, std::vector<std::string>> out;
    if (!std::filesystem::exists(spool())) return out;
    std::vector<std::filesystem::path> ficheros;
    for (const auto& f : std::filesystem::directory_iterator(spool()))
      if (f.path().extension() == ".txt") ficheros.push_back(f.path());
    std::sort(ficheros.begin(), ficheros.end());
    for (const auto& f : ficheros) {
      // <moment>_<printer>_<number>.txt
      const std::string nombre = f.stem().string();
      const size_t a = nombre.find('_'), b = nombre.rfind('_');
      std::ifstream in(f, std::ios::binary);
      out[nombre.substr(a + 1, b - a - 1)].emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }
  void VaciarSpool() { std::filesystem::remove_all(spool()); }

  // A ticket of the bar till (series 1) in the demo's shift at table `mesa`, waiter Ana,
  // kitchen-order number 7.
  static std::unique_ptr<TTicket> Ticket(const std::string& mesa = "M01", const std::string& tipo = "MESA") {
    auto t = std::make_unique<TTicket>();
    t->Caja().CAJA_ = 1;
    t->Caja().Serie.SERIE_ = 1;
    t->Caja().Almacen.ALMACEN_ = "001";
    t->Turno.TURNO = 1;
    t->Turno.FECHA_APERTURA = TDateTime::Now();
    t->Vendedor.SetVendedor("0001");
    t->Localizador.LOCALIZADOR_ = mesa;
    t->Localizador.TIPO = tipo;
    t->Localizador.NCOMENSALES = 4;
    t->NumComanda = 7;
    t->ImporteTotal = 20.5;
    return t;
  }

  // Appends a line of `articulo` (named `nombre`, of course `orden`) with `cantidad` units, of
  // which `enviadas` have gone to the kitchen already.
  static TLineaVenta& Linea(TTicket& t, const std::string& articulo, const std::string& nombre, double cantidad,
                            double enviadas = 0, int orden = 1) {
    auto l = std::make_unique<TLineaVenta>();
    l->Articulo->SetCodigo(articulo);
    l->Articulo->SetNombre(nombre);
    l->Articulo->SetOrdArt(orden);
    l->SetConcepto(nombre);
    l->SetCantidad(cantidad);
    l->SetPrecio(2.5);
    l->Vendedor.SetVendedor("0001");
    l->COMANDAIMPRESA = enviadas != 0;
    l->SetUdsComanda(enviadas);
    l->Documento = &t;
    TLineaVenta& r = *l;
    t.GetListaLineas().push_back(std::move(l));
    return r;
  }

  int Filas(const std::string& tabla) { return std::stoi(Scalar("SELECT COUNT(*) FROM " + tabla)); }
  int CopiasSinBorrar() { return Filas("TICKET_TEMP") + Filas("LINEAVENTA_TEMP"); }
};

// How many times `texto` occurs in `en`.
inline int Veces(const std::string& en, const std::string& texto) {
  int n = 0;
  for (size_t p = en.find(texto); p != std::string::npos; p = en.find(texto, p + texto.size())) ++n;
  return n;
}

}  // namespace testing_support
