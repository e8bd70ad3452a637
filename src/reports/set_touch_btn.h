// A touch-button pad: a list of large coloured buttons laid out on a container as pages of
// columns by rows, with "Prev" and "Next" buttons that the pad inserts itself. Each entry is an
// item with a caption, a hint, colours, a font, an optional icon (scaled to the button and kept
// in the icon cache "pics_cache" of the data folder), a click event and an optional second-level
// pad shown while the item is selected.
//
// Calling order: configure the pad, add and fill the items, Arrange(), ShowPage(0); after any
// change of the items or of the container's size, Arrange() again and show a page.
// User-interface thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/bit_btn_with_color.h"
#include "reports/color_text.h"

class QWidget;
class TSetTouchBtn;

using TNotifyEvent = std::function<void(QObject* sender)>;
// The pictures of the paging buttons and of the report buttons' hover images.
using TPixmapList = QList<QPixmap>;

class TTouchBtn {
 public:
  explicit TTouchBtn(TSetTouchBtn* owner);
  ~TTouchBtn();
  TTouchBtn(const TTouchBtn&) = delete;
  TTouchBtn& operator=(const TTouchBtn&) = delete;

  std::string Key;      // the owner's own text; the pad never reads it
  std::string Caption;  // "Next" and "Prev" mark paging buttons
  TColor Color = clNone;          // clNone: the default face when the look is applied
  TColor SelectedColor = clNone;  // clNone: the face does not change while selected
  QFont Font;
  QColor FontColor = Qt::black;
  std::string Hint;  // ">" and "<" mark paging buttons; empty: the button's hint is the caption
  TBitBtnWithColor::GlyphLayout Layout = TBitBtnWithColor::GlyphLayout::Left;
  std::unique_ptr<TSetTouchBtn> SubPad;
  std::optional<QPixmap> Glyph;  // a ready glyph, used instead of ImagePath
  TNotifyEvent OnClick;

  TBitBtnWithColor* Button() const { return ButtonControl.data(); }
  TSetTouchBtn* Owner() const { return OwnerPad; }
  const std::string& ImagePath() const { return Image; }
  const std::string& CachePath() const { return Cache; }

  // Sets the icon file and derives its cache file from the button's current size.
  void SetImagePath(const std::string& path);
  void SetOnClick(TNotifyEvent event) { OnClick = std::move(event); }
  // Gives the button its colour, hint, font and icon or caption. PNG icons are scaled with
  // SmoothResizePng, so a grey or palette PNG is refused: an icon that fails is reported through
  // the notifier and the button keeps what it had (with ShowCaptions, its caption).
  void ApplyLook();
  // Writes a scaled icon to the cache in the format of its extension (JPEG or BMP; other
  // formats are not cached). A failure is shown as "Error guardando imagen".
  void SaveCacheImage(const QImage& image);

  bool IsPaging() const;
  // What a click on the button does (also reachable by code, as a click).
  void ButtonClick();

 private:
  void DrawIcon(const std::string& source, bool cached);

  TSetTouchBtn* OwnerPad;
  QPointer<TBitBtnWithColor> ButtonControl;
  std::string Image;
  std::string Cache;
};

class TSetTouchBtn {
 public:
  TSetTouchBtn() = default;
  explicit TSetTouchBtn(TTouchBtn* parentItem) : ParentItem(parentItem) {}
  ~TSetTouchBtn();
  TSetTouchBtn(const TSetTouchBtn&) = delete;
  TSetTouchBtn& operator=(const TSetTouchBtn&) = delete;

  QPointer<QWidget> Parent;
  int Cols = 0;
  int Rows = 0;
  uint16_t Margin = 0;
  double Scale = 1.0;
  bool ShowCaptions = false;
  TColor NavColor = clBtnFace;
  const TPixmapList* NavImages = nullptr;  // 0 previous, 1 next; buttons up to 100 x 100
  const TPixmapList* NavImagesLarge = nullptr;  // the same for larger buttons
  bool HideSubPages = false;
  TNotifyEvent OnPage;
  // Handed to every paging button that Arrange makes (not to the item buttons), so that a drag
  // can reach the other pages.
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  int PresetIndex = -1;  // for the owner; the pad never reads it
  TTouchBtn* ParentItem = nullptr;

  int BtnWidth = 0;
  int BtnHeight = 0;
  int CurrentPage = 0;
  int PageCount = 1;

  int Count() const { return static_cast<int>(Items.size()); }
  int SelectedIndex() const { return Selected; }
  TTouchBtn* SelectedItem() const { return Selected < 0 ? nullptr : Items[Selected].get(); }

  TTouchBtn* Add() { return Insert(Count()); }
  TTouchBtn* Insert(int position);
  void Clear();
  // Rebuilds the paging buttons, sizes and places every button, counts the pages and applies
  // each item's look. A page that would have fewer than three cells while the items overflow it
  // gets more rows (see touchpad::EffectiveRows).
  void Arrange();
  void ShowPage(int page);
  void HidePage();
  TTouchBtn* GetItem(int position) const { return Items.at(position).get(); }
  // Cells per page as Arrange lays them out.
  int PageSize() const;
  // Items other than paging buttons.
  int GetRealCount() const;
  void SetSelectedIndex(int position);
  void SetSelectedItem(TTouchBtn* item);
  int IndexOf(const TTouchBtn* item) const;

  // The icon cache folder, with its trailing separator.
  static std::string CacheFolder();

 private:
  friend class TTouchBtn;
  void PagingClick(QObject* sender);
  void SetPageVisible(int page, bool visible);

  std::vector<std::unique_ptr<TTouchBtn>> Items;
  int Selected = -1;
  int LayoutRows = 0;
};
