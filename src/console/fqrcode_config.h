// The window with the connection QR code that a handheld device scans to set itself up: the
// address of the device application's package and, behind it, the server's address and port.
#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <string>

// The symbol of `texto` as an image: one pixel per module, a quiet zone of one module, black on
// white. A null image when the text cannot be encoded.
QImage CodigoQR(const std::string& texto);

class TFQRCodeConfig : public QDialog {
  Q_OBJECT

 public:
  // Encodes `texto` and shows itself modeless, centred on `parent`.
  TFQRCodeConfig(const std::string& texto, QWidget* parent);

  const QImage& Bitmap() const { return bitmap_; }
  const std::string& Texto() const { return texto_; }
  QWidget* PaintBox1;

 private:
  std::string texto_;
  QImage bitmap_;
};
