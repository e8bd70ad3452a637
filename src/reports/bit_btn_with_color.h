// A large push button of a touch pad: a face of its own colour, a glyph placed beside, above or
// below the caption, and a caption that wraps onto several lines.
#pragma once

#include <QPixmap>
#include <QPushButton>

#include <functional>

// Where a drag stands over a control: it has just come in, moves over it, or has left it.
enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };
// Asked while something is dragged over `sender`; `source` is the object the drag started from
// (none when it comes from another program), `x`, `y` the position in the sender. Setting
// `accept` lets the drop happen.
using TDragOverEvent = std::function<void(QObject* sender, QObject* source, int x, int y, TDragState state, bool& accept)>;
// Something accepted by the drag-over event was dropped on `sender` at `x`, `y`.
using TDragDropEvent = std::function<void(QObject* sender, QObject* source, int x, int y)>;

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
  // The drag events: drops are taken only while a drag-over event is set and accepts them.
  void SetDragEvents(TDragOverEvent dragOver, TDragDropEvent dragDrop);
  const TDragOverEvent& OnDragOver() const { return DragOver; }
  const TDragDropEvent& OnDragDrop() const { return DragDrop; }

  QSize sizeHint() const override { return {100, 60}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QColor Face;
  QPixmap GlyphPixmap;
  GlyphLayout GlyphPlace = GlyphLayout::Right;
  QPixmap Hot;
  int HotMargin = 0;
  bool WordWrap = true;
  TDragOverEvent DragOver;
  TDragDropEvent DragDrop;
};
