// The console's pictures: the action images of its tool bars (32 × 32) with their greyed copies
// for actions shown disabled, the pictures of the log levels, the splash picture and the
// program's icon. They are compiled in as Qt resources.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <vector>

namespace recursos_consola {

// Makes the compiled-in pictures available (a static library's resources need it). Idempotent.
void Inicializar();

// The action images by index: 0 restart, 1 stop, 2 start, 3 download, 4 send, 5 configure,
// 6 identify.
const std::vector<QImage>& Acciones32();
// Greyed copies of Acciones32, same order and size.
const std::vector<QImage>& AccionesDeshabilitadas32();
// An icon that shows the action image, and its greyed copy when disabled.
QIcon IconoAccion(int indice);

// A greyed copy of `imagen` (DisabledImages of the foundation): drawn over medium grey
// (160,160,164), each pixel becomes the grey 128 + ((R + G + B) / 3) / 2, and the grey of the
// background, (208,208,208), is transparent.
QImage Deshabilitada(const QImage& imagen);

// The pictures of the log levels 0..5; an empty pixmap for any other index.
QPixmap ImagenNivel(int nivel);
QPixmap Splash();
QIcon IconoPrograma();

}  // namespace recursos_consola
