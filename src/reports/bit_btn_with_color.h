// A large push button of a touch pad: a face of its own colour, a glyph placed beside, above or
// below the caption, and a caption that wraps onto several lines.
#pragma once

#include <QPixmap>
#include <QPushButton>

class TBitBtnWithColor : public QPushButton {
  Q_OBJECT

 public:
  enum class GlyphLayout { Left, Right, Top, Bottom };

  explicit TBitBtnWithColor(QWidget* parent = nullptr);

  void SetFaceColor(const QColor& color);
  QColor FaceColor() const { return Face; }
  void SetGlyph(const QPixmap& glyph);
  const QPixmap& Glyph() const { return GlyphPixmap; }
  void SetGlyphLayout(GlyphLayout layout);
  GlyphLayout Layout() const { return GlyphPlace; }
  // A small image shown in a corner while the pointer is over the button; its margin in pixels.
  void SetHotImage(const QPixmap& image, int margin);
  const QPixmap& HotImage() const { return Hot; }
  void SetWordWrap(bool on) { WordWrap = on; update(); }

  QSize sizeHint() const override { return {100, 60}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor Face;
  QPixmap GlyphPixmap;
  GlyphLayout GlyphPlace = GlyphLayout::Right;
  QPixmap Hot;
  int HotMargin = 0;
  bool WordWrap = true;
};
