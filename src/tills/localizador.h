// A table or a bar place of a dining room: where tickets are parked and what kitchen orders are
// printed for, with its place and look on the room plan.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/config_file.h"
#include "foundation/objeto_gestion.h"

class TSalon;

class TLocalizador : public TObjetoGestion {
 public:
  // Font style bits, as FONT_STYLE stores them.
  static constexpr uint8_t kNegrita = 1, kCursiva = 2, kSubrayado = 4, kTachado = 8;

  TLocalizador();
  ~TLocalizador() override;

  // Keeps code and kind; everything else back to a new locator (tariff "1", visible) and no room.
  void Clear() override;
  // Numbered locators of this kind ("MESA": M01, M02 ...; "BARRA": B01 ...): the lowest number
  // that no stored code of the kind and no locator of the room in memory uses. With numbering
  // mode 1, the generic next code. Any other kind gives an empty text. Throws
  // ELocalizadorException when the next number no longer fits the three-character code.
  Variant GetNextCode(db::Query& query) override;
  // Columns by name; "IMAGENLOC" only when present; the room's code, name and picture only when
  // the locator holds a room. Missing columns reach the caller.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Errors of every operation reach the caller.
  bool Exists(db::Query& query) override;
  // Stores the code upper-cased.
  int Insert(db::Statement& statement) override;
  // The row with its room's name and picture code; 0 and nothing loaded without a row.
  int Select(db::Query& query) override;
  // Leaves the locator counted as loaded.
  int Delete(db::Statement& statement) override;
  // Finds the row by the code exactly as held.
  int Update(db::Statement& statement) override;
  Variant GetKey() override { return Variant(LOCALIZADOR_); }
  void SetKey(const Variant& key) override { LOCALIZADOR_ = key.ToString(); }
  // The description, or the code when it is empty.
  std::string GetDescripcion() override { return GetNombre(); }
  // The picture code in decimal.
  std::string GetImagen() override { return std::to_string(CODIMAGEN_); }

  std::string GetNombre() const { return DESCLOC.empty() ? LOCALIZADOR_ : DESCLOC; }
  // Copies the locator; its description becomes the source's GetNombre, the room is shared.
  // Not the state flags.
  void Assign(const TLocalizador& other);

  void SetLocalizador(const std::string& v) { LOCALIZADOR_ = v; }
  void SetTipo(const std::string& v) { TIPO = v; }
  void SetDescLoc(const std::string& v) { DESCLOC = v; }
  void SetTarifa(const std::string& v) { TARIFA = v; }
  void SetNComensales(int v) { NCOMENSALES = v; }
  void SetPixelsLeft(int v) { PIXELS_LEFT = v; }
  void SetPixelsTop(int v) { PIXELS_TOP = v; }
  void SetPixelsWidth(int v) { PIXELS_WIDTH = v; }
  void SetPixelsHeight(int v) { PIXELS_HEIGHT = v; }
  void SetCodImagen(int v) { CODIMAGEN_ = v; }

  std::string LOCALIZADOR_;  // a letter and two digits for numbered locators
  std::string TIPO;          // "MESA" or "BARRA"
  std::string DESCLOC;
  std::string TARIFA = "1";  // sales tariff of the locator
  int NCOMENSALES = 0;       // diners
  int PIXELS_LEFT = 0, PIXELS_TOP = 0, PIXELS_WIDTH = 0, PIXELS_HEIGHT = 0;
  int CODIMAGEN_ = 0;  // picture in IMAGENES_SALON, 0 none
  TFuenteConfig Fuente = FuenteDefecto();
  std::string Imagen;  // picture bytes; not read by this class
  bool LOCVISIBLE = true;
  int16_t LOCANGLE = 0;
  TSalon* Salon = nullptr;  // borrowed; null is no room

 private:
  static TFuenteConfig FuenteDefecto();
  void Enlazar(db::Statement& statement) const;
  // Whether the room in memory already has a locator with this exact code.
  bool UsadoEnSalon(const std::string& codigo) const;
};
