// The conventions every window of the program shares: the short name under which a list, grid
// or text control is exported, the names of the exported columns, which texts count as numbers,
// and the keys that the windows translate while they are active.
#pragma once

#include <string>
#include <vector>

namespace forma_base {

// The kinds of control that can be exported.
enum class Exportable { RejillaDatos, Lista, RejillaTexto, Textos };

// The short name an exported control is handed on under; empty where no rule applies.
// `nombreClase` and `prefijo` count only for Textos (list box "lb", memo "mem", editor "syn").
std::string NombreExportacion(Exportable tipo, const std::string& nombre, const std::string& nombreClase = {},
                              const std::string& prefijo = {});

// A field name for `titulo` that none of `existentes` has (compared without regard to case):
// the trimmed caption ("Campo" when empty), with "1" appended until it is free.
std::string NombreCampoUnico(const std::vector<std::string>& existentes, const std::string& titulo);

// Whether `texto`, without every occurrence of the currency symbol, is a number written with
// `separadorDecimal` and optional thousands separators `separadorMiles`.
bool EsTextoNumerico(const std::string& texto, const std::string& simboloMoneda = "€",
                     char separadorDecimal = ',', char separadorMiles = '.');

// Key codes as the windows see them (the virtual-key numbers of the till product's keyboards).
inline constexpr int kTeclaMasTeclado = 187;
inline constexpr int kTeclaMasNumerico = 107;
inline constexpr int kTeclaPuntoNumerico = 110;
inline constexpr int kTeclaPunto = 190;
inline constexpr int kTeclaComa = 188;

// The key a window hands on: the plus of the main keyboard arrives as the numeric-pad plus
// unless Alt or Shift is held; in a number edit with decimals the point keys arrive as the
// comma. Any other key is handed on unchanged.
int TraducirTecla(int tecla, bool alt, bool shift, bool edicionConDecimales);

// The colour strip of every window's header, and the program's name in the main window.
inline constexpr int kColorAplicacionR = 8, kColorAplicacionG = 158, kColorAplicacionB = 95;
// The same colour as a style-sheet value: "rgb(8,158,95)".
inline std::string ColorAplicacionCss() {
  return "rgb(" + std::to_string(kColorAplicacionR) + "," + std::to_string(kColorAplicacionG) + "," +
         std::to_string(kColorAplicacionB) + ")";
}

}  // namespace forma_base
