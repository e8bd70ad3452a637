// The floor as a device draws it and the customers it can pick: customers, rooms and tables
// (locators) with their layout, and the pictures of rooms, tables and files.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

#include "api/lectura_catalogo.h"
#include "api/marco_llamada.h"
#include "foundation/custom_graph_utils.h"
#include "platform/db/query.h"
#include "platform/folder_files.h"
#include "platform/rest/call.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/sesion_dispositivo.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;
using enum Valor;

constexpr const char* kSqlClientes[] = {"SELECT CLIENTE_, NOMBRE, NOMCOMERCIAL, TLFFIJO, TLFMOVIL, ",
                                        "NIF, DIRECCION, POBLACION, PROVINCIA, CPOSTAL, DTO FROM CLIENTE"};
constexpr Campo kClientes[] = {
    {"cliente_", "CLIENTE_", Entero},   {"nombre", "NOMBRE", Texto},       {"nomcomercial", "NOMCOMERCIAL", Texto},
    {"nif", "NIF", Texto},              {"direccion", "DIRECCION", Texto}, {"poblacion", "POBLACION", Texto},
    {"provincia", "PROVINCIA", Texto},  {"cpostal", "CPOSTAL", Texto},     {"tlffijo", "TLFFIJO", Texto},
    {"tlfmovil", "TLFMOVIL", Texto},    {"dto", "DTO", Numero}};

void GetClientesJSON(Llamada& ll) {
  ResponderFilas(ll, Consulta(ll, kSqlClientes), kClientes);
  ElementoTexto(ll, "cliente_contado", TSesionDispositivo(ll.Sesion().DSSession).ClienteContado());
  ll.Log(kLogRecoveredSession, "Exportados " + std::to_string(ll.Elementos()) + " clientes.");
}

constexpr const char* kSqlLocalizadores[] = {
    "SELECT LOCALIZADOR_, TIPO, DESCLOC, SALON, NCOMENSALES, ",
    "PIXELS_TOP, PIXELS_LEFT, PIXELS_WIDTH, PIXELS_HEIGHT, LOCANGLE, ",
    "LOCALIZADOR.CODIMAGEN_ AS CODIMAGEN_, IMAGENES_SALON.NOMBRE_ AS NOMBRE_, ",
    "TARIFA, FONT_COLOR, FONT_SIZE ",
    "FROM LOCALIZADOR ",
    "LEFT JOIN IMAGENES_SALON ON LOCALIZADOR.CODIMAGEN_=IMAGENES_SALON.CODIMAGEN_",
    "WHERE LOCVISIBLE = 1"};
constexpr Campo kLocalizadores[] = {
    {"localizador_", "LOCALIZADOR_", Texto}, {"tipo", "TIPO", Texto},
    {"salon", "SALON", Entero},              {"ncomensales", "NCOMENSALES", Entero},
    {"descloc", "DESCLOC", Texto},           {"left", "PIXELS_LEFT", Entero},
    {"top", "PIXELS_TOP", Entero},           {"width", "PIXELS_WIDTH", Entero},
    {"height", "PIXELS_HEIGHT", Entero},     {"locangle", "LOCANGLE", Entero},
    {"imagen", "CODIMAGEN_", Entero},        {"imagen_nombre", "NOMBRE_", Texto},
    {"tarifa", "TARIFA", Texto},             {"color", "FONT_COLOR", Entero},
    {"size", "FONT_SIZE", Entero}};

void GetLocalizadoresJSON(Llamada& ll) {
  ResponderFilas(ll, Consulta(ll, kSqlLocalizadores), kLocalizadores);
  // The default table of the terminal, as login stored it, whether or not it still exists.
  if (const std::string defecto = TSesionDispositivo(ll.Sesion().DSSession).LocalizadorDefecto(); !defecto.empty())
    ElementoTexto(ll, "loc_defecto", defecto);
  ll.Log(kLogRecoveredSession, "Exportados " + std::to_string(ll.Elementos()) + " localizadores.");
}

constexpr const char* kSqlSalones[] = {"SELECT SALON_, NOMBRE, SCREENHEIGHT, SCREENWIDTH FROM SALON"};
constexpr Campo kSalones[] = {{"salon_", "SALON_", Entero},
                              {"nombre", "NOMBRE", Texto},
                              {"height", "SCREENHEIGHT", Entero},
                              {"width", "SCREENWIDTH", Entero}};

void GetSalonesJSON(Llamada& ll) {
  const int n = ResponderFilas(ll, Consulta(ll, kSqlSalones), kSalones);
  ll.Log(kLogRecoveredSession, "Exportados " + std::to_string(n) + " salones.");
}

// ---- pictures ----

// Room backgrounds above this many bytes are shrunk before they are sent.
constexpr size_t kLimiteImagen = 250'000;
// Files served by path are pictures: nothing larger is read.
constexpr std::uintmax_t kMaxFichero = 64u << 20;

// A stored picture as a device reads it: JPEG, or PNG for a PNG picture.
std::string Recodificar(const std::string& guardada) {
  const Picture p = LoadPictureFromStream(guardada);
  return p.Format() == PictureFormat::Png ? p.EncodePng() : p.EncodeJpeg();
}

// A large picture shrunk in steps of ten points of scale, from 90 % down to 30 % at most, at
// JPEG quality 75, until it fits the limit. `ultimo` holds each attempt as it is made.
void Reducir(const std::string& guardada, std::optional<std::string>& ultimo) {
  const Picture p = LoadPictureFromStream(guardada);
  for (int escala = 90;; escala -= 10) {
    const Picture b = StretchDraw(p, p.Width() * escala / 100, p.Height() * escala / 100);
    ultimo = b.EncodeJpeg(75);
    if (ultimo->size() <= kLimiteImagen || escala - 10 <= 25) return;
  }
}

// The file at `ruta` when it lies inside the data folder (a relative path is taken from there);
// nothing for any other path.
std::optional<std::filesystem::path> RutaDeDatos(const std::string& ruta) {
  namespace fs = std::filesystem;
  if (ruta.empty()) return std::nullopt;
  std::error_code ec;
  const fs::path carpeta = fs::weakly_canonical(Datos().DataFolder, ec);
  if (ec) return std::nullopt;
  const fs::path pedida = fs::path(ruta).is_absolute() ? fs::path(ruta) : carpeta / ruta;
  const fs::path real = fs::weakly_canonical(pedida, ec);
  if (ec) return std::nullopt;
  const auto [fin, resto] = std::mismatch(carpeta.begin(), carpeta.end(), real.begin(), real.end());
  if (fin != carpeta.end()) return std::nullopt;
  return real;
}

void getImagen(Llamada& ll) {
  const std::string& ruta = ll.call.Text("pathImagen");
  const auto fichero = RutaDeDatos(ruta);
  std::error_code ec;
  if (!fichero || !std::filesystem::is_regular_file(*fichero, ec)) {
    if (!fichero && !ruta.empty()) Log(kLogDetail, "", "Ruta de imagen fuera de la carpeta de datos: " + ruta);
    Log(kLogRecoveredSession, "", "La imagen no existe.");
    return;
  }
  if (std::filesystem::file_size(*fichero, ec) > kMaxFichero) throw std::runtime_error("La imagen es demasiado grande");
  // Opened once on the very path checked above (no link on the way), and its size bounded on
  // what is read: a folder or file swapped meanwhile is refused, never sent from elsewhere.
  // A file that is there but cannot be read (locked, no access) fails the call as a whole: the
  // HTTP layer answers with its error reply and nothing is logged.
  std::string imagen;
  try {
    imagen = files::ReadResolved(fichero->string(), kMaxFichero);
  } catch (const std::runtime_error&) {
    throw EArgumento("No se puede abrir la imagen " + ruta);
  }
  ll.call.ReturnStream(std::move(imagen));
  Log(kLogRecoveredSession, "", "Exportada imagen " + ruta);
}

// The call's main query opened on `lineas`, whose one parameter `parametro` is `valor`.
db::Query& AbrirImagen(Llamada& ll, std::initializer_list<const char*> lineas, const char* parametro, int valor) {
  db::Query& q = ll.Sesion().Query();
  q.Close();
  q.ClearSql();
  for (const char* l : lineas) q.AddSql(l);
  q.ParamByName(parametro).SetInteger(valor);
  q.Open();
  return q;
}

void getImagenSalon(Llamada& ll) {
  const std::string salon = std::to_string(ll.call.Integer("salon"));
  std::optional<std::string> respuesta;
  try {
    db::Query& q = AbrirImagen(ll,
                               {"SELECT SALON_, IMGSALON, IMAGEN FROM SALON S",
                                "LEFT JOIN IMAGENES_SALON IMGS ON S.CODIMAGEN_ = IMGS.CODIMAGEN_ ", "WHERE SALON_ = :SALON_"},
                               "SALON_", ll.call.Integer("salon"));
    if (q.RecordCount() > 0) {
      if (!q.FieldByName("IMGSALON").IsNull()) {
        // A picture that cannot be re-encoded still reaches the device as it is stored.
        respuesta = q.FieldByName("IMGSALON").AsString();
        respuesta = Recodificar(*respuesta);
        Log(kLogRecoveredSession, "", "Exportada imagen del salon " + salon);
      } else if (!q.FieldByName("IMAGEN").IsNull()) {
        respuesta = q.FieldByName("IMAGEN").AsString();
        if (respuesta->size() < kLimiteImagen)
          Log(kLogRecoveredSession, "", "Exportada imagen del salon " + salon);
        else
          Reducir(std::string(*respuesta), respuesta);
      } else {
        Log(kLogDetail, "", "No existe imagen.");
      }
    }
  } catch (const std::exception& e) {
    Log(kLogDetail, "Sistema", "Error exportando imagen de salon " + salon + ": " + e.what());
  }
  if (respuesta) ll.call.ReturnStream(std::move(*respuesta));
}

void getImagenLocalizador(Llamada& ll) {
  const std::string imagen = std::to_string(ll.call.Integer("imagen"));
  try {
    db::Query& q = AbrirImagen(ll, {"SELECT IMAGEN FROM IMAGENES_SALON ", "WHERE CODIMAGEN_ = :CODIMAGEN_"},
                               "CODIMAGEN_", ll.call.Integer("imagen"));
    if (q.RecordCount() == 0) return;
    if (q.FieldByName("IMAGEN").IsNull()) {
      Log(kLogDetail, "", "No existe imagen.");
      return;
    }
    ll.call.ReturnStream(Recodificar(q.FieldByName("IMAGEN").AsString()));
    Log(kLogRecoveredSession, "", "Exportada imagen del localizador " + imagen);
  } catch (const std::exception& e) {
    Log(kLogDetail, "Sistema", "Error exportando imagen de localizador " + imagen + ": " + e.what());
  }
}

}  // namespace

void RegistrarCatalogoSalones(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  auto variante = [](const char* prefijo) { return Variante{.prefijoError = prefijo}; };
  // The floor a device polls: a light read.
  auto ligera = [](const char* prefijo) { return Variante{.prefijoError = prefijo, .ligera = true}; };
  // A picture call made without a session's database is logged under "Sistema".
  const Variante imagen{.contenedor = Contenedor::SinLogin};
  Publicar(t, {
      {"GetLocalizadoresJSON", {jsonLogin, error}, Kind::Json, GetLocalizadoresJSON,
       ligera("Error exportando localizadores: ")},
      {"GetSalonesJSON", {jsonLogin, error}, Kind::Json, GetSalonesJSON, ligera("Error exportando salones: ")},
      {"getImagenSalon", {{"salon", Kind::Integer, Direction::In}}, Kind::Stream, getImagenSalon, imagen},
      {"getImagenLocalizador", {{"imagen", Kind::Integer, Direction::In}}, Kind::Stream, getImagenLocalizador,
       imagen},
      {"GetClientesJSON", {jsonLogin, error}, Kind::Json, GetClientesJSON, variante("Error exportando clientes: ")},
      {"getImagen", {{"pathImagen", Kind::Text, Direction::In}}, Kind::Stream, getImagen,
       {.contenedor = Contenedor::Ninguno}},
  });
}

}  // namespace api
