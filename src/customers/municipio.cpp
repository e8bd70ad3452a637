/*
 * Copies a municipality's code and name, or resets them to 0 and empty.
 */
#include "customers/municipio.h"

void TMunicipio::Assign(const TMunicipio& other) {
  MUNICIPIO_ = other.MUNICIPIO_;
  MUNICIPIO = other.MUNICIPIO;
}

void TMunicipio::Clear() {
  MUNICIPIO_ = 0;
  MUNICIPIO.clear();
}
