// A contact person at a supplier: who to call or write to about orders and deliveries.
#pragma once

#include <string>

#include "customers/contacto.h"

namespace db {
class SqlCommand;
}  // namespace db

class TContactoProveedor : public TContacto {
 public:
  // Copies the contact and `Dato`.
  TContactoProveedor& Assign(const TContactoProveedor& other);
  // Binds the row's parameters; the number is given by the caller (its place in the list).
  void Enlazar(db::SqlCommand& command, const std::string& proveedor, int numero) const;

  int Dato = 0;  // kept for the supplier's editor; no operation reads or writes it
};
