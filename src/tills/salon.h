// A dining room of the restaurant (the terrace, the main room): its name, its picture and plan
// size, the printers its tickets and invoices go to, and the tables and bar places in it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/columnas.h"

class TLocalizador;

class TSalon : public TObjetoTabla<TSalon> {
 public:
  TSalon();
  ~TSalon() override;
  static const Columnas<TSalon>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta;

  void SetCodigo(int codigo) { SALON_ = codigo; }
  void SetNombre(const std::string& nombre) { NOMBRE = nombre; }

  int SALON_ = 0;
  std::string NOMBRE;
  int CODIMAGEN_ = 0;  // picture in IMAGENES_SALON, 0 none
  int SCREENHEIGHT = 0;
  int SCREENWIDTH = 0;
  std::string CODIMPRETICKETS_;    // printer of the room's tickets
  std::string CODIMPREFACTURAS_;   // printer of the room's invoices
  // The room's locators held in memory (owned): new codes skip the ones already used here.
  std::vector<std::unique_ptr<TLocalizador>> Localizadores;
};
