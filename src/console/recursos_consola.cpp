/*
 * Loads the console's compiled-in pictures and prepares them as icons and pixmaps. CargarRecurso
 * registers the resources before it reads, so callers need no set-up call. The action images and
 * their greyed copies are built on first use and kept, and IconoAccion pairs the two lists by
 * index; the splash and program pictures are loaded again on each call. The functions that return
 * pixmaps or icons need a running GUI application.
 */
#include "console/recursos_consola.h"

#include <QString>
#include <cstring>

#include "foundation/custom_graph_utils.h"
#include "platform/picture.h"

// Outside any namespace: Q_INIT_RESOURCE declares a global function.
static void IniciarRecursosImagenesConsola() { Q_INIT_RESOURCE(imagenes_consola); }

namespace recursos_consola {

namespace {

// The position is the action index callers pass, so reordering the names changes which picture
// each action shows.
const char* const kNombresAcciones[] = {"reiniciar32", "parar32", "iniciar32", "descargar32",
                                        "enviar32", "configurar32", "identificar32"};

QImage CargarRecurso(const QString& nombre) {
  Inicializar();
  return QImage(":/consola/" + nombre + ".png").convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

void Inicializar() {
  // A function-local static is initialised once, and the comma operator turns the void call into a
  // value for it.
  static const bool hecho = (IniciarRecursosImagenesConsola(), true);
  (void)hecho;
}

const std::vector<QImage>& Acciones32() {
  static const std::vector<QImage> imagenes = [] {
    std::vector<QImage> v;
    for (const char* n : kNombresAcciones) v.push_back(CargarRecurso(n));
    return v;
  }();
  return imagenes;
}

const std::vector<QImage>& AccionesDeshabilitadas32() {
  static const std::vector<QImage> imagenes = [] {
    std::vector<QImage> v;
    for (const QImage& i : Acciones32()) v.push_back(Deshabilitada(i));
    return v;
  }();
  return imagenes;
}

QIcon IconoAccion(int indice) {
  QIcon icono;
  if (indice < 0 || indice >= static_cast<int>(Acciones32().size())) return icono;
  icono.addPixmap(QPixmap::fromImage(Acciones32()[indice]), QIcon::Normal);
  icono.addPixmap(QPixmap::fromImage(AccionesDeshabilitadas32()[indice]), QIcon::Disabled);
  return icono;
}

QImage Deshabilitada(const QImage& imagen) {
  // Through the foundation's greying of image lists, one image of the picture's size.
  const QImage fuente = imagen.convertToFormat(QImage::Format_RGBA8888);
  TImageList lista;
  lista.Width = fuente.width();
  lista.Height = fuente.height();
  Picture picture(fuente.width(), fuente.height(), ColorType::RgbAlpha);
  // Copied row by row, because the rows of the two pictures may be padded differently; each pixel
  // takes 4 bytes.
  for (int y = 0; y < fuente.height(); ++y)
    std::memcpy(picture.Row(y), fuente.constScanLine(y), static_cast<size_t>(fuente.width()) * 4);
  lista.Images.push_back(std::move(picture));
  const TImageList grises = DisabledImages(lista);
  const Picture& gris = grises.Images.front();
  QImage salida(gris.Width(), gris.Height(), QImage::Format_RGBA8888);
  for (int y = 0; y < gris.Height(); ++y)
    std::memcpy(salida.scanLine(y), gris.Row(y), static_cast<size_t>(gris.Width()) * 4);
  return salida.convertToFormat(QImage::Format_ARGB32);
}

QPixmap ImagenNivel(int nivel) {
  if (nivel < 0 || nivel > 5) return {};
  // Kept for the whole run (never destroyed after the application).
  static QPixmap* const niveles = new QPixmap[6];
  // Filled on first request: level 3 loads "nivel316". The "16" is added after arg, since "%116"
  // would be read as place marker 11.
  if (niveles[nivel].isNull()) niveles[nivel] = QPixmap::fromImage(CargarRecurso(QString("nivel%1").arg(nivel) + "16"));
  return niveles[nivel];
}

QPixmap Splash() { return QPixmap::fromImage(CargarRecurso("splash")); }

QIcon IconoPrograma() {
  QIcon icono;
  icono.addPixmap(QPixmap::fromImage(CargarRecurso("mesavant32")));
  icono.addPixmap(QPixmap::fromImage(CargarRecurso("mesavant64")));
  return icono;
}

}  // namespace recursos_consola
