// A count of the coins and notes in a till drawer: how many of each face value, from 1 cent to
// 500. A shift keeps two of them and every cash movement one.
#pragma once

class TRecuentoSaldoFinal {
 public:
  void Clear() { *this = TRecuentoSaldoFinal(); }
  void Assign(const TRecuentoSaldoFinal& other) { *this = other; }

  void SetCant001C(int v) { CANT001C = v; }
  void SetCant002C(int v) { CANT002C = v; }
  void SetCant005C(int v) { CANT005C = v; }
  void SetCant010C(int v) { CANT010C = v; }
  void SetCant020C(int v) { CANT020C = v; }
  void SetCant050C(int v) { CANT050C = v; }
  void SetCant001E(int v) { CANT001E = v; }
  void SetCant002E(int v) { CANT002E = v; }
  void SetCant005E(int v) { CANT005E = v; }
  void SetCant010E(int v) { CANT010E = v; }
  void SetCant020E(int v) { CANT020E = v; }
  void SetCant050E(int v) { CANT050E = v; }
  void SetCant100E(int v) { CANT100E = v; }
  void SetCant200E(int v) { CANT200E = v; }
  void SetCant500E(int v) { CANT500E = v; }

  // C: cents, E: whole currency units.
  int CANT001C = 0, CANT002C = 0, CANT005C = 0, CANT010C = 0, CANT020C = 0, CANT050C = 0;
  int CANT001E = 0, CANT002E = 0, CANT005E = 0, CANT010E = 0, CANT020E = 0, CANT050E = 0;
  int CANT100E = 0, CANT200E = 0, CANT500E = 0;

  // The columns in the order of the count, with their members, for the statements that store it.
  struct Columna {
    const char* nombre;
    int TRecuentoSaldoFinal::*miembro;
  };
  static constexpr Columna kColumnas[15] = {
      {"CANT001C", &TRecuentoSaldoFinal::CANT001C}, {"CANT002C", &TRecuentoSaldoFinal::CANT002C},
      {"CANT005C", &TRecuentoSaldoFinal::CANT005C}, {"CANT010C", &TRecuentoSaldoFinal::CANT010C},
      {"CANT020C", &TRecuentoSaldoFinal::CANT020C}, {"CANT050C", &TRecuentoSaldoFinal::CANT050C},
      {"CANT001E", &TRecuentoSaldoFinal::CANT001E}, {"CANT002E", &TRecuentoSaldoFinal::CANT002E},
      {"CANT005E", &TRecuentoSaldoFinal::CANT005E}, {"CANT010E", &TRecuentoSaldoFinal::CANT010E},
      {"CANT020E", &TRecuentoSaldoFinal::CANT020E}, {"CANT050E", &TRecuentoSaldoFinal::CANT050E},
      {"CANT100E", &TRecuentoSaldoFinal::CANT100E}, {"CANT200E", &TRecuentoSaldoFinal::CANT200E},
      {"CANT500E", &TRecuentoSaldoFinal::CANT500E},
  };
};
