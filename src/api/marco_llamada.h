// The frame every published method runs in, written once: the caller's login and device read
// from its login object, the session container made as the method's line in the table says, the
// method's own work, the catch and log of a failure in the caller's name, and the reply with its
// "error" text. A method is its work function plus one line in the method table:
//
//   void GetCajasJSON(Llamada& ll) { ... ll.Sesion().Query() ... ll.respuesta.PushBack(...) ... }
//   {"GetCajasJSON", {jsonLogin, fecha, error}, Kind::Json, GetCajasJSON, {.prefijoError = "Error enviando cajas: "}}
#pragma once

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/excepciones.h"
#include "platform/rest/method_table.h"
#include "service/service_log.h"

class TMesavantServerData;
class TMesavantSessionData;
namespace behind {
class Rerun;
}
namespace rest {
class Call;
}

namespace api {

// How a method meets its session container.
enum class Contenedor {
  Ninguno,   // none: probes, fixed answers, and methods that make their own
  SinLogin,  // made without the login object: the database of the caller's HTTP session
  ConLogin,  // made with the login object "JSONLogin" (the standard): a lost session is rebuilt
};

class Llamada;

// What sets one method's frame apart from the standard one.
struct Variante {
  Contenedor contenedor = Contenedor::ConLogin;
  // Put before the text of a failure of the work in its log record ("Error enviando cajas: ").
  const char* prefijoError = "";
  // Put before the text of a failure to make the session container in its log record.
  const char* prefijoSesion = "";
  // A Json reply starts as an object (else an empty array).
  bool respuestaObjeto = false;
  // Makes the method's failure reply when the call fails outside its work's own handling (the
  // session container refused, the work left by an error): ResponderSinTicket for a method
  // that answers with a ticket document. None: the reply stays as it was.
  void (*respuestaFallo)(Llamada&) = nullptr;
  // "error" goes back as the caller sent it unless the work sets it.
  bool conservaError = false;
  // Failures of the work go to the service's error counter, a normal end resets it.
  bool cuentaErrores = false;
  // The text a device gets for a failure of the database engine (whose own text carries
  // database detail and SQL, which go to the log only).
  const char* textoErrorBD = kTextoErrorBaseDatos;
  // A device's light poll: it reads a little, writes nothing and takes no turn, so its database
  // place comes through the light reads' lane (TPlazasBD::LecturaLigera) and it never waits
  // behind a crowd of calls it did not join.
  bool ligera = false;
};

// One call as its work sees it.
class Llamada {
 public:
  Llamada(rest::Call& call, const Variante& variante);
  ~Llamada();

  rest::Call& call;
  std::string login;        // "FIELD_LOGIN" of the login object; the category of the call's log records
  std::string dispositivo;  // "id" of the login object
  std::string error;        // sent back as "error"
  rapidjson::Document respuesta;  // the reply of a Json method
  bool resultado = false;         // the reply of a Boolean method
  std::string texto;              // the reply of a Text method

  // The call's session container. Throws std::logic_error when the method's line makes none.
  TMesavantSessionData& Sesion();
  // The data module of the running service. Throws std::logic_error when there is none.
  TMesavantServerData& Datos();
  rapidjson::Document::AllocatorType& Allocator() { return respuesta.GetAllocator(); }

  // A long Json list, element by element: `hacer` (Allocator&) -> rapidjson::Value makes one
  // element on a scratch allocator; it is written out as text at once and dropped, so a large
  // catalogue is held once, as the reply's text. A method that lists this way answers with the
  // list instead of `respuesta`.
  template <class F>
  void Elemento(F hacer) {
    {
      const rapidjson::Value v = hacer(borrador_);
      EscribirElemento(v);
    }
    borrador_.Clear();
  }
  // The same with the element written as JSON text: `escribir` (std::string&) appends one JSON
  // value to the text it is given, for a list whose elements are cheaper written straight from
  // their rows than built as values first. An element whose writing throws leaves no trace.
  template <class F>
  void ElementoEscrito(F escribir) {
    const size_t antes = lista_.size();
    lista_ += elementos_ == 0 ? '[' : ',';
    try {
      escribir(lista_);
    } catch (...) {
      lista_.resize(antes);
      throw;
    }
    ++elementos_;
  }
  // How many elements Elemento and ElementoEscrito have written.
  int Elementos() const { return elementos_; }

  // One log record in the caller's category. Never throws.
  void Log(LogLevel level, std::string_view message) const noexcept;
  // A failure of the work: `error` becomes the text the device gets for it (see TextoParaDispositivo)
  // and the record `prefijo` + its full text is logged at detail level.
  void Fallo(std::string_view prefijo, const std::exception& e);
  // A failed check: `error` becomes `texto`, which is logged at detail level.
  void Fallo(const std::string& texto);

  // The text the device gets for `e`: a failure of the database engine gives the method's fixed
  // text, anything else its own text.
  std::string TextoParaDispositivo(const std::exception& e) const;

 private:
  friend bool EjecutarUnaVez(const Variante&, void (*)(Llamada&), rest::Call&, behind::Rerun&);
  void EscribirElemento(const rapidjson::Value& v);
  const Variante& variante_;
  rapidjson::Document::AllocatorType borrador_;
  std::string lista_;  // "[" and the elements written so far
  int elementos_ = 0;
  std::unique_ptr<TMesavantSessionData> sesion_;
};

// An argument the method reads before its frame's protection: a failure leaves the method, and
// the HTTP layer answers with its own error reply.
class EArgumento : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A member of a JSON argument read before protection: EArgumento when it is missing.
std::string ArgumentoTexto(const rapidjson::Value& json, const char* name);
// The same read as a decimal integer: EArgumento when it is missing or not one.
int ArgumentoEntero(const rapidjson::Value& json, const char* name);

// One line of the method table.
struct Metodo {
  const char* nombre;
  std::vector<rest::Param> params;
  rest::Kind resultado;
  void (*trabajo)(Llamada&);
  Variante variante = {};
};

// Publishes each method, run inside the frame, in the order given.
void Publicar(rest::MethodTable& table, std::initializer_list<Metodo> metodos);

// The data module of the running service. Throws std::logic_error when there is none.
TMesavantServerData& Datos();
// One log record. Never throws.
void Log(LogLevel level, std::string_view category, std::string_view message) noexcept;

// Registration of each group of methods, in the order the service publishes them.
void RegistrarConexion(rest::MethodTable& table);
void RegistrarTurnos(rest::MethodTable& table);
void RegistrarCatalogo(rest::MethodTable& table);
void RegistrarVarios(rest::MethodTable& table);
void RegistrarCocina(rest::MethodTable& table);
void RegistrarAparcar(rest::MethodTable& table);
void RegistrarRecuperar(rest::MethodTable& table);
void RegistrarLineas(rest::MethodTable& table);
void RegistrarSincronizar(rest::MethodTable& table);
void RegistrarEnvioCocina(rest::MethodTable& table);
void RegistrarCobro(rest::MethodTable& table);
void RegistrarCuenta(rest::MethodTable& table);
void RegistrarAparcados(rest::MethodTable& table);
void RegistrarDocumentos(rest::MethodTable& table);

}  // namespace api
