/*
 * Paints a push button by hand and passes drags over it to two callbacks. The setters store a
 * colour, picture or layout and ask for a repaint; paintEvent then draws from that state in a
 * fixed order: face, border, glyph, hover image, caption. The glyph is placed first because it
 * decides how much room the caption keeps. For drags, the drag-over callback answers whether a
 * drop may happen, and dropEvent hands an accepted one to the drop callback.
 */
#include "reports/bit_btn_with_color.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPainter>

TBitBtnWithColor::TBitBtnWithColor(QWidget* parent) : QPushButton(parent), Face(palette().color(QPalette::Button)) {
  // A tap on the button leaves the keyboard focus in the widget that had it.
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
  // An invalid colour, such as ToQColor gives for clNone, falls back to the palette's button
  // colour.
  QColor face = Face.isValid() ? Face : palette().color(QPalette::Button);
  if (isDown()) face = face.darker(120);
  p.fillRect(rect(), face);
  p.setPen(face.darker(160));
  p.drawRect(frame);

  QRect area = rect().adjusted(2, 2, -2, -2);
  if (!GlyphPixmap.isNull()) {
    // A pixmap's size counts device pixels while the painter works in logical ones: 64 pixels at
    // ratio 2 take up 32 here.
    const QSize g = GlyphPixmap.size() / GlyphPixmap.devicePixelRatio();
    QRect glyphRect;
    // Each case takes the glyph's strip away from the caption's area. On a 100 by 60 button with a
    // 32 by 32 glyph on top, the glyph starts at x 34, y 0 and the caption gets y 32 to 57.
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

void TBitBtnWithColor::SetDragEvents(TDragOverEvent dragOver, TDragDropEvent dragDrop) {
  DragOver = std::move(dragOver);
  DragDrop = std::move(dragDrop);
  // The member is tested, as the parameter has been moved from. Without a drag-over callback Qt
  // offers the button no drags.
  setAcceptDrops(static_cast<bool>(DragOver));
}

namespace {

// Asks the drag-over event whether the drag may be dropped here.
bool DragAccepted(const TDragOverEvent& dragOver, QObject* sender, QDropEvent* event, TDragState state) {
  // Refusal is the default: a callback that leaves `accept` alone turns the drag away.
  bool accept = false;
  if (dragOver) {
    const QPoint at = event->position().toPoint();
    dragOver(sender, event->source(), at.x(), at.y(), state, accept);
  }
  return accept;
}

}  // namespace

void TBitBtnWithColor::dragEnterEvent(QDragEnterEvent* event) {
  if (DragAccepted(DragOver, this, event, TDragState::dsDragEnter)) event->acceptProposedAction();
  else event->ignore();
}

void TBitBtnWithColor::dragMoveEvent(QDragMoveEvent* event) {
  if (DragAccepted(DragOver, this, event, TDragState::dsDragMove)) event->acceptProposedAction();
  else event->ignore();
}

void TBitBtnWithColor::dragLeaveEvent(QDragLeaveEvent* event) {
  // The drag has gone: the event is told so, and what it answers no longer matters.
  if (DragOver) {
    // A leave event carries no position, so the pointer's current one is used; it may lie outside
    // the button.
    const QPoint at = mapFromGlobal(QCursor::pos());
    bool accept = false;
    DragOver(this, nullptr, at.x(), at.y(), TDragState::dsDragLeave, accept);
  }
  event->accept();
}

void TBitBtnWithColor::dropEvent(QDropEvent* event) {
  if (!DragDrop) {
    event->ignore();
    return;
  }
  const QPoint at = event->position().toPoint();
  DragDrop(this, event->source(), at.x(), at.y());
  event->acceptProposedAction();
}
