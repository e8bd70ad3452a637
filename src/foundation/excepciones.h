// The rule violations that the ticket engine raises and the server methods turn into the text
// the device shows. Callers tell the kind of failure by its class; each carries only its message.
#pragma once

#include <stdexcept>
#include <string>

// Common base, so that a caller can catch every rule violation at once.
class EExcepcionNegocio : public std::runtime_error {
 public:
  explicit EExcepcionNegocio(const std::string& message) : std::runtime_error(message) {}
};

// A problem with the locator (table) of a ticket.
class ELocalizadorException : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};
// A line quantity above the allowed maximum.
class EMaxCantidadException : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};
// A ticket that is not valid for the requested operation.
class ETicketNoValido : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};
// A problem with the open state of the shift.
class ETurnoAbierto : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};
// A missing user permission.
class EPermisos : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};
// A problem with a combination article.
class ECombinado : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};
// An invalid quantity.
class ECantidadExcepcion : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};
// An operation cancelled by the user.
class ECancelado : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};
// A problem with the waiter; the server methods catch it, nothing in the service raises it.
class ECamareroException : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};

// What a device is told of a failure of the database engine: the engine's own text names
// tables, columns and the statement, which go to the log only.
inline constexpr const char* kTextoErrorBaseDatos = "Se ha producido un error en la base de datos. Vuelva a intentarlo.";
