#include "console/forma_base.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"

namespace forma_base {

namespace {

std::string MayusculasBase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string MinusculasBase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool EmpiezaSinCasoBase(const std::string& s, const std::string& prefijo) {
  return s.size() >= prefijo.size() && text::SameText(s.substr(0, prefijo.size()), prefijo);
}

}  // namespace

std::string NombreExportacion(Exportable tipo, const std::string& nombre, const std::string& nombreClase,
                              const std::string& prefijo) {
  const std::string mayusculas = MayusculasBase(nombre);
  if (nombre.size() <= 2) return {};
  switch (tipo) {
    case Exportable::RejillaDatos:
      if (mayusculas.find("GRID") != std::string::npos) return {};
      return MinusculasBase(EmpiezaSinCasoBase(nombre, "dbg") ? nombre.substr(3) : nombre.substr(2));
    case Exportable::Lista:
      if (mayusculas.find("LISTVIEW") != std::string::npos) return {};
      return EmpiezaSinCasoBase(nombre, "lv") ? MinusculasBase(nombre.substr(2)) : std::string();
    case Exportable::RejillaTexto:
      if (mayusculas.find("GRID") != std::string::npos) return {};
      return EmpiezaSinCasoBase(nombre, "sg") ? MinusculasBase(nombre.substr(2)) : std::string();
    case Exportable::Textos:
      if (!nombreClase.empty() && mayusculas.find(MayusculasBase(nombreClase)) != std::string::npos) return {};
      return EmpiezaSinCasoBase(nombre, prefijo) ? MinusculasBase(nombre.substr(prefijo.size())) : std::string();
  }
  return {};
}

std::string NombreCampoUnico(const std::vector<std::string>& existentes, const std::string& titulo) {
  std::string nombre(text::Trim(titulo, text::Blanks::Control));
  if (nombre.empty()) nombre = "Campo";
  auto ocupado = [&existentes](const std::string& n) {
    return std::any_of(existentes.begin(), existentes.end(), [&n](const std::string& e) { return text::SameText(e, n); });
  };
  while (ocupado(nombre)) nombre += "1";
  return nombre;
}

bool EsTextoNumerico(const std::string& texto, const std::string& simboloMoneda, char separadorDecimal,
                     char separadorMiles) {
  std::string s = texto;
  if (!simboloMoneda.empty())
    for (size_t p; (p = s.find(simboloMoneda)) != std::string::npos;) s.erase(p, simboloMoneda.size());
  std::string limpio;
  for (char c : s) {
    if (c == separadorMiles) continue;
    limpio += c == separadorDecimal ? '.' : c;
  }
  limpio = std::string(text::Trim(limpio, text::Blanks::Control));
  if (limpio.empty()) return false;
  size_t i = (limpio[0] == '-' || limpio[0] == '+') ? 1 : 0;
  bool digitos = false, punto = false;
  for (; i < limpio.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(limpio[i]))) digitos = true;
    else if (limpio[i] == '.' && !punto) punto = true;
    else return false;
  }
  return digitos;
}

int TraducirTecla(int tecla, bool alt, bool shift, bool edicionConDecimales) {
  if (tecla == kTeclaMasTeclado && !alt && !shift) return kTeclaMasNumerico;
  if ((tecla == kTeclaPuntoNumerico || tecla == kTeclaPunto) && edicionConDecimales) return kTeclaComa;
  return tecla;
}

}  // namespace forma_base
