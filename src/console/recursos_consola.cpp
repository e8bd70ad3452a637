#include "console/recursos_consola.h"

#include <QPainter>
#include <QString>

// Outside any namespace: Q_INIT_RESOURCE declares a global function.
static void IniciarRecursosImagenesConsola() { Q_INIT_RESOURCE(imagenes_consola); }

namespace recursos_consola {

namespace {

const char* const kNombresAcciones[] = {"reiniciar32", "parar32", "iniciar32", "descargar32",
                                        "enviar32", "configurar32", "identificar32"};

QImage CargarRecurso(const QString& nombre) {
  Inicializar();
  return QImage(":/consola/" + nombre + ".png").convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

void Inicializar() {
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
  QImage fondo(imagen.size(), QImage::Format_ARGB32);
  fondo.fill(QColor(160, 160, 164));
  {
    QPainter p(&fondo);
    p.drawImage(0, 0, imagen);
  }
  QImage gris(imagen.size(), QImage::Format_ARGB32);
  for (int y = 0; y < fondo.height(); ++y)
    for (int x = 0; x < fondo.width(); ++x) {
      const QRgb c = fondo.pixel(x, y);
      const int g = 128 + ((qRed(c) + qGreen(c) + qBlue(c)) / 3) / 2;
      gris.setPixel(x, y, g == 208 ? qRgba(208, 208, 208, 0) : qRgba(g, g, g, 255));
    }
  return gris;
}

QPixmap ImagenNivel(int nivel) {
  if (nivel < 0 || nivel > 5) return {};
  // Kept for the whole run (never destroyed after the application).
  static QPixmap* const niveles = new QPixmap[6];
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
