#include "reports/bit_btn_with_color.h"

#include <QPainter>

TBitBtnWithColor::TBitBtnWithColor(QWidget* parent) : QPushButton(parent), Face(palette().color(QPalette::Button)) {
  setFocusPolicy(Qt::NoFocus);
}

void TBitBtnWithColor::SetFaceColor(const QColor& color) {
  Face = color;
  update();
}

void TBitBtnWithColor::SetGlyph(const QPixmap& glyph) {
  GlyphPixmap = glyph;
  update();
}

void TBitBtnWithColor::SetGlyphLayout(GlyphLayout layout) {
  GlyphPlace = layout;
  update();
}

void TBitBtnWithColor::SetHotImage(const QPixmap& image, int margin) {
  Hot = image;
  HotMargin = margin;
  update();
}

void TBitBtnWithColor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  QColor face = Face.isValid() ? Face : palette().color(QPalette::Button);
  if (isDown()) face = face.darker(120);
  p.fillRect(rect(), face);
  p.setPen(face.darker(160));
  p.drawRect(frame);

  QRect area = rect().adjusted(2, 2, -2, -2);
  if (!GlyphPixmap.isNull()) {
    const QSize g = GlyphPixmap.size() / GlyphPixmap.devicePixelRatio();
    QRect glyphRect;
    switch (GlyphPlace) {
      case GlyphLayout::Top:
        glyphRect = QRect((width() - g.width()) / 2, 0, g.width(), g.height());
        area.setTop(g.height());
        break;
      case GlyphLayout::Bottom:
        glyphRect = QRect((width() - g.width()) / 2, height() - g.height(), g.width(), g.height());
        area.setBottom(height() - g.height());
        break;
      case GlyphLayout::Left:
        glyphRect = QRect(2, (height() - g.height()) / 2, g.width(), g.height());
        area.setLeft(2 + g.width());
        break;
      case GlyphLayout::Right:
        glyphRect = QRect(width() - 2 - g.width(), (height() - g.height()) / 2, g.width(), g.height());
        area.setRight(width() - 2 - g.width());
        break;
    }
    p.drawPixmap(glyphRect, GlyphPixmap);
  }
  if (!Hot.isNull() && underMouse()) p.drawPixmap(HotMargin, HotMargin, Hot);
  if (!text().isEmpty()) {
    p.setPen(palette().color(QPalette::ButtonText));
    p.setFont(font());
    // Under an icon the caption starts right below it; otherwise it sits in the middle.
    int flags = !GlyphPixmap.isNull() && GlyphPlace == GlyphLayout::Top ? int(Qt::AlignHCenter | Qt::AlignTop)
                                                                        : int(Qt::AlignCenter);
    if (WordWrap) flags |= Qt::TextWordWrap;
    p.drawText(area, flags, text());
  }
}
