// A kitchen monitor: a screen in the kitchen where the till's kitchen orders appear, with how it
// lays orders out and announces new ones.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/dispositivo_salida.h"

template <class T>
class Columnas;

// Names of the monitor's modes, indexed by MODO.
extern const char* const NombresModoMonitor[4];

class TMonitorCocina : public TDispositivoSalida {
 public:
  // A font as the monitor program draws it. Style bits: 1 bold, 2 italic, 4 underline, 8 strike.
  struct Fuente {
    std::string Nombre = "Arial";
    int32_t Color = static_cast<int32_t>(0xFF000008u);  // the system's window-text colour
    int Tamano = 11;
    int Estilo = 0;
    void Reset() { *this = Fuente(); }
    friend bool operator==(const Fuente&, const Fuente&) = default;
  };

  TMonitorCocina();
  ~TMonitorCocina() override;

  // Resets mode, notice, final hour, fonts and room; order width, maximum preparation time and
  // voice index are kept. Then code and name empty, a new row.
  void Clear() override;
  // Reads every column of a MONITORCOCINA row (all required). A final hour below 1 reads as 4; an
  // empty font name keeps the default font whatever its colour and size columns hold.
  bool LoadFromDataSet(db::DataSet& data) override;
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  // By name (DESCMON) or by code; the first row the database returns wins.
  bool BuscarCodigo(db::Query& query, bool porNombre) override;
  // Copies every column except the maximum preparation time and the voice index; the routed
  // articles are not copied (this monitor's own are freed).
  void Assign(const TMonitorCocina& other);

  static const Columnas<TMonitorCocina>& Definicion();

  int Modo = 0;
  int TipoAviso = 1;
  std::string PathSonidoAviso;
  std::string TextoTtsAviso;
  int MaxTiempoPreparacion = 0;
  int UltHoraFinal = 4;
  int AnchoComanda = 270;
  int IdxVoice = 0;
  Fuente HeaderFont;
  Fuente ContentFont;
  int Salon = 0;  // 0: no room

 private:
  void Guardar(db::Statement& statement);
};
