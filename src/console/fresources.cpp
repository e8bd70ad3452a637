/*
 * Loads the numbered PNG pictures compiled into the program into image lists, and turns list
 * entries into Qt images and icons on request. The first call of FResources builds the single
 * instance, whose constructor fills the colour lists and then derives the greyed ones from them.
 * Icono goes through ComoImagen for each picture, so the lists themselves stay independent of
 * QPixmap.
 */
#include "console/fresources.h"

#include <QFile>
#include <QString>
#include <cstring>
#include <stdexcept>

#include "platform/picture.h"

// Outside any namespace: Q_INIT_RESOURCE declares a global function.
static void IniciarIconosFResources() { Q_INIT_RESOURCE(iconos_fresources); }

namespace {

// The compiled-in pictures of one list ("acciones" at 22 pixels: :/fresources/acciones22/<i>.png).
TImageList CargarLista(const char* nombre, int tamano, int cuantas) {
  TImageList lista;
  lista.Width = tamano;
  lista.Height = tamano;
  for (int i = 0; i < cuantas; ++i) {
    const QString ruta = QString(":/fresources/%1%2/%3.png").arg(nombre).arg(tamano).arg(i);
    QFile fichero(ruta);
    // A missing or unreadable picture stops the whole load: the exception leaves the constructor
    // and FResources, and the next call tries again from the start.
    if (!fichero.open(QIODevice::ReadOnly)) throw std::runtime_error("Falta la imagen " + ruta.toStdString());
    QImage imagen;
    if (!imagen.loadFromData(fichero.readAll(), "PNG")) throw std::runtime_error("Imagen no válida " + ruta.toStdString());
    // Every list holds its pictures as 32-bit colour with alpha, at the list's size.
    if (imagen.size() != QSize(tamano, tamano))
      imagen = imagen.scaled(tamano, tamano, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Fixes the byte order to R, G, B, A, four bytes a pixel, which the raw row copy below relies
    // on; a 22-pixel row is 88 bytes.
    imagen = imagen.convertToFormat(QImage::Format_RGBA8888);
    Picture png(tamano, tamano, ColorType::RgbAlpha);
    for (int y = 0; y < tamano; ++y) std::memcpy(png.Row(y), imagen.constScanLine(y), static_cast<size_t>(tamano) * 4);
    lista.Images.push_back(std::move(png));
  }
  return lista;
}

}  // namespace

TFResources& TFResources::FResources() {
  // Kept for the whole run (never destroyed after the application).
  static TFResources* const recursos = new TFResources();
  return *recursos;
}

TFResources::TFResources() {
  // Must come first: it registers the compiled-in files, and the ":/" paths may not open before
  // that.
  IniciarIconosFResources();
  imlBaseActions22px = CargarLista("acciones", 22, kAcciones);
  imlBaseActions32px = CargarLista("acciones", 32, kAcciones);
  iml16px = CargarLista("pequenos", 16, kPequenos);
  // Needs the colour list already filled, since the greyed copy is made from it.
  imlBaseActions22px_disabled = DisabledImages(imlBaseActions22px);
  imlBaseActions32px_disabled = DisabledImages(imlBaseActions32px);
}

QImage TFResources::ComoImagen(const Picture& picture) {
  QImage imagen(picture.Width(), picture.Height(), QImage::Format_RGBA8888);
  // One channel is grey, two are grey with alpha, three are RGB and four are RGBA; each is widened
  // to RGBA, opaque where the source has no alpha.
  const int canales = Picture::ChannelsOf(picture.Type());
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* fila = picture.Row(y);
    uchar* destino = imagen.scanLine(y);
    for (int x = 0; x < picture.Width(); ++x, fila += canales, destino += 4) {
      const bool gris = canales <= 2;
      destino[0] = fila[0];
      destino[1] = gris ? fila[0] : fila[1];
      destino[2] = gris ? fila[0] : fila[2];
      destino[3] = canales == 4 ? fila[3] : canales == 2 ? fila[1] : 255;
    }
  }
  return imagen;
}

QIcon TFResources::Icono(const TImageList& lista, int indice, const TImageList* gris) {
  QIcon icono;
  if (indice < 0 || indice >= static_cast<int>(lista.Images.size())) return icono;
  icono.addPixmap(QPixmap::fromImage(ComoImagen(lista.Images[indice])), QIcon::Normal);
  // A greyed list that is null or too short is no error: the icon then has only its normal
  // picture, and Qt derives the disabled look itself.
  if (gris && indice < static_cast<int>(gris->Images.size()))
    icono.addPixmap(QPixmap::fromImage(ComoImagen(gris->Images[indice])), QIcon::Disabled);
  return icono;
}
