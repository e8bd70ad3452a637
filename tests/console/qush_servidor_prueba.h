// A stand-in for the maker's update service on 127.0.0.1: HTTPS with a certificate of an
// authority made for the test, the four remote methods and the probe in the service's JSON form,
// installer files (slow ones too, in pieces) and the release key that signs them.
#pragma once

#include <QApplication>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "consola_fixture.h"

namespace qush_prueba {

// The widgets' application of the whole test program (one for every console test).
inline QApplication& AplicacionQUSH() { return consola_pruebas::Aplicacion(); }

// A key pair and the certificates of an authority and of a server signed by it.
struct TCertificadosQUSH {
  std::filesystem::path carpeta;
  std::filesystem::path autoridadPem, servidorPem, servidorClavePem;
};
// Writes a fresh authority and a server certificate for 127.0.0.1 and localhost into `carpeta`.
TCertificadosQUSH CrearCertificadosQUSH(const std::filesystem::path& carpeta);

class TServidorQUSHPrueba {
 public:
  struct Fichero {
    std::string datos;
    size_t trozo = 0;    // bytes per write; the whole file at once when 0
    int pausaMs = 0;     // between writes
  };
  struct Llamada {
    std::string metodo;
    std::string cuerpo;  // the JSON array as sent
  };

  explicit TServidorQUSHPrueba(const std::filesystem::path& carpeta);
  ~TServidorQUSHPrueba();

  int Puerto() const { return puerto_; }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(puerto_); }
  QList<QSslCertificate> Autoridad() const;
  // The release key: public half as base64 DER, and a base64 signature of `datos`.
  std::string ClavePublica() const;
  std::string Firmar(const std::string& datos) const;
  // A key the console does not carry, for refused signatures.
  std::string FirmarConOtraClave(const std::string& datos) const;
  // qush.ini for this server in `carpeta` (the release key included).
  void EscribirQushIni(const std::filesystem::path& carpeta) const;

  // What the service answers.
  void SetDatosAPP(std::string r);
  void SetActualizaciones(std::string r);
  void SetActualizaciones2(std::string r);
  void PonerFichero(const std::string& ruta, Fichero f);
  void FicheroPorDefecto(Fichero f);  // for any other path under /descargas/
  void FallarSondeos(int veces);      // the next probes answer 503
  // `metodo` answers 500 with {"error":"Fallo de <metodo>"}.
  void FallarMetodo(std::string metodo);

  int Sondeos() const;
  std::vector<Llamada> Llamadas() const;
  std::vector<std::string> RutasPedidas() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int puerto_ = 0;
};

}  // namespace qush_prueba
