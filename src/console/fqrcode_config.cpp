/*
 * Encodes a text as a QR image once, in the constructor, and shows it in a small modeless dialog.
 * The dialog keeps the image as a member and its paint box draws from that same member on each
 * repaint, so nothing is encoded again. A text that cannot be encoded leaves the box plain white.
 */
#include "console/fqrcode_config.h"

#include <QPainter>
#include <QVBoxLayout>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace {

// Paints the code scaled to the box, anchored at its top-left corner, on white.
class CajaQR : public QWidget {
 public:
  CajaQR(const QImage& bitmap, QWidget* parent) : QWidget(parent), bitmap_(bitmap) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (bitmap_.width() < 1 || bitmap_.height() < 1) return;
    // The shorter side of the box sets the scale: a 31-pixel symbol in the 217-pixel box gets 217
    // / 31 = 7 screen pixels per module.
    const double factor = width() < height() ? static_cast<double>(width()) / bitmap_.width()
                                             : static_cast<double>(height()) / bitmap_.height();
    p.drawImage(QRect(0, 0, static_cast<int>(bitmap_.width() * factor), static_cast<int>(bitmap_.height() * factor)),
                bitmap_);
  }

 private:
  // A reference, not a copy: the image must outlive every paint, so pass the dialog's member and
  // never a temporary.
  const QImage& bitmap_;
};

}  // namespace

QImage CodigoQR(const std::string& texto) {
  try {
    ZXing::MultiFormatWriter escritor(ZXing::BarcodeFormat::QRCode);
    escritor.setEncoding(ZXing::CharacterSet::UTF8).setMargin(1);
    // Size 0 by 0 asks for the smallest matrix, one cell per module.
    const ZXing::BitMatrix matriz = escritor.encode(texto, 0, 0);
    QImage imagen(matriz.width(), matriz.height(), QImage::Format_RGB32);
    for (int r = 0; r < matriz.height(); ++r)
      for (int c = 0; c < matriz.width(); ++c) imagen.setPixel(c, r, matriz.get(c, r) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return imagen;
  } catch (...) {
    return {};
  }
}

TFQRCodeConfig::TFQRCodeConfig(const std::string& texto, QWidget* parent)
    : QDialog(parent), texto_(texto), bitmap_(CodigoQR(texto)) {
  setObjectName("FQRCodeConfig");
  setWindowTitle("Mesavant QR");
  setModal(false);
  // The height is the 30-pixel label plus the 217-pixel box, with no margins or spacing between.
  setFixedSize(217, 247);
  auto* capa = new QVBoxLayout(this);
  capa->setContentsMargins(0, 0, 0, 0);
  capa->setSpacing(0);
  auto* etiqueta = new QLabel("Datos de conexión", this);
  etiqueta->setAlignment(Qt::AlignCenter);
  etiqueta->setFixedHeight(30);
  capa->addWidget(etiqueta);
  PaintBox1 = new CajaQR(bitmap_, this);
  PaintBox1->setObjectName("PaintBox1");
  PaintBox1->setFixedSize(217, 217);
  capa->addWidget(PaintBox1);
  if (parent) move(parent->geometry().center() - rect().center());
  PaintBox1->update();
  show();
}
