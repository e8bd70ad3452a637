/*
 * Builds and drives a paged pad of touch buttons: TSetTouchBtn owns the items in display order,
 * and a TTouchBtn owns one Qt button with its look. Arrange rebuilds the paging buttons, takes the
 * page plan and grid from touchpad and sizes each button before ApplyLook, because icon size and
 * cache name follow the button's size. A click reaches ButtonClick, which turns the page or moves
 * the selection, shows the item's SubPad and calls OnClick. Several steps let the event loop run,
 * so an item can vanish during its own click; the LivingItems register reveals that.
 */
#include "reports/set_touch_btn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <filesystem>
#include <unordered_map>

#include "foundation/custom_graph_utils.h"
#include "foundation/vista_paths.h"
#include "platform/notifier.h"
#include "platform/picture.h"
#include "platform/text.h"
#include "reports/touch_pad_layout.h"

namespace {

QString PadText(const std::string& s) { return QString::fromStdString(s); }

// The error_code overload makes a missing or unreachable file plain false instead of an exception;
// a folder is false too.
bool PadFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A PNG icon file as a picture of the business library; a file that cannot be read or decoded
// fails with its name.
Picture PadLoadPng(const std::string& path) {
  QFile file(PadText(path));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("No se puede cargar la imagen " + path + ": " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  try {
    return Picture::DecodePng(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (const PictureError& e) {
    throw std::runtime_error("No se puede cargar la imagen " + path + ": " + e.what());
  }
}

// Writes a scaled PNG icon to its cache file.
void PadWriteCache(const std::string& path, const std::string& bytes) {
  QFile file(PadText(path));
  // QFile buffers its writes, so a full disk may show up only at the flush; a short count and a
  // failed flush both count as failure.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !file.flush())
    throw std::runtime_error("No se puede guardar " + path);
}

// Redrawing of the container stays off while the pad changes its buttons.
class PadRedrawPause {
 public:
  // Remembers the earlier state, so pauses can nest: an inner one restores "off" and only the
  // outermost turns redrawing on again. A null container is accepted.
  explicit PadRedrawPause(QWidget* w) : Widget(w) {
    if (Widget) {
      WasEnabled = Widget->updatesEnabled();
      Widget->setUpdatesEnabled(false);
    }
  }
  ~PadRedrawPause() {
    if (Widget) {
      Widget->setUpdatesEnabled(WasEnabled);
      Widget->update();
    }
  }

 private:
  // Becomes null if the container is deleted during the pause, and the destructor then leaves it
  // alone.
  QPointer<QWidget> Widget;
  bool WasEnabled = true;
};

// The items alive now, each with the serial number it was made with: a click handler that let
// the event loop run finds out whether its item outlived that (a new item may reuse the address
// of one deleted meanwhile, never its number). Items live on the main thread only.
std::unordered_map<const TTouchBtn*, uint64_t>& LivingItems() {
  static std::unordered_map<const TTouchBtn*, uint64_t> items;
  return items;
}
uint64_t gNextItemSerial = 0;

}  // namespace

// ---- TTouchBtn ------------------------------------------------------------------------------

TTouchBtn::TTouchBtn(TSetTouchBtn* owner) : OwnerPad(owner) {
  LivingItems()[this] = ++gNextItemSerial;
  // Parent may still be null here; Arrange then hands the button its container. It stays hidden
  // until ShowPage reaches its page.
  auto* button = new TBitBtnWithColor(owner->Parent.data());
  button->setVisible(false);
  button->SetGlyphLayout(TBitBtnWithColor::GlyphLayout::Right);
  button->SetWordWrap(true);
  ButtonControl = button;
  // The lambda holds a bare this, with no context object to end the connection; the destructor's
  // disconnect does that.
  QObject::connect(button, &QPushButton::clicked, [this] { ButtonClick(); });
}

TTouchBtn::~TTouchBtn() {
  LivingItems().erase(this);
  if (SubPad) SubPad->Clear();
  SubPad.reset();
  // The button may be the one whose click is being handled (a host that rebuilds the pads from
  // its click handler): it goes quiet now and is deleted once control is back in the event loop.
  if (ButtonControl) {
    ButtonControl->disconnect();
    ButtonControl->hide();
    ButtonControl->deleteLater();
  }
}

// Caption and hint must both match, so an item called "Next" with another hint stays an ordinary
// item. One matching in both is dropped by the next Arrange.
bool TTouchBtn::IsPaging() const {
  return (Caption == "Next" && Hint == ">") || (Caption == "Prev" && Hint == "<");
}

void TTouchBtn::SetImagePath(const std::string& path) {
  Image = path;
  if (path.empty()) {
    Cache.clear();
    return;
  }
  // Without a button the size is -1 by -1, and the cache name carries those numbers.
  const QSize size = ButtonControl ? ButtonControl->size() : QSize();
  Cache = touchpad::CacheFileName(TSetTouchBtn::CacheFolder(), path, size.width(), size.height());
}

// Font and caption come before the icon, since DrawIcon measures the caption's room from them. A
// ready Glyph wins over the files, then the cache file, then the original, then the bare caption.
void TTouchBtn::ApplyLook() {
  TBitBtnWithColor* button = Button();
  if (!button) return;
  button->SetFaceColor(ToQColor(Color == clNone ? kTouchDefaultFace : Color));
  button->setToolTip(PadText(Hint.empty() ? Caption : Hint));
  button->setFont(Font);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, FontColor);
  button->setPalette(palette);

  // The button may have been resized since the path was set, so the cache name is derived again.
  SetImagePath(Image);
  std::string source;
  bool cached = false;
  // The presence of a cache file for this size is enough to use it, even when the original is
  // gone.
  if (PadFileExists(Cache)) {
    source = Cache;
    cached = true;
  } else if (PadFileExists(Image)) {
    source = Image;
  }

  if (Glyph) {
    button->SetGlyph(*Glyph);
    button->SetGlyphLayout(Layout);
    return;
  }
  if (source.empty()) {
    button->setText(PadText(Caption).remove('\r'));
    return;
  }
  // The failure ends here so that Arrange can go on with the remaining buttons.
  try {
    DrawIcon(source, cached);
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, "", e.what());
  }
}

// Loads the picture, fits it above the caption, scales and caches it if it is not cached yet, and
// centres it on a glyph as wide as the button. With cached set, source already has its final size.
void TTouchBtn::DrawIcon(const std::string& source, bool cached) {
  TBitBtnWithColor* button = Button();
  if (OwnerPad->ShowCaptions) button->setText(PadText(Caption).remove('\r'));
  QImageReader reader(PadText(source));
  const QByteArray format = reader.format();
  // A PNG icon is scaled by the business library's smooth resize, which takes RGB pictures with
  // or without alpha only; every other picture, and a PNG from the cache, is read by Qt.
  const bool resizePng = format == "png" && !cached;
  Picture png;
  QImage picture;
  if (resizePng) {
    png = PadLoadPng(source);
  } else {
    picture = reader.read();
    if (picture.isNull())
      throw std::runtime_error("No se puede cargar la imagen " + source + ": " + reader.errorString().toStdString());
  }
  // Room for the caption is three times the font's pixel size, 48 pixels for a 16 pixel font. The
  // button's present text decides, not ShowCaptions, so text set earlier takes room too.
  const int reserve = text::IsBlankText(button->text().toStdString(), text::Blanks::Whitespace)
                          ? 0
                          : 3 * QFontInfo(button->font()).pixelSize();
  button->SetGlyphLayout(TBitBtnWithColor::GlyphLayout::Top);
  const int w = button->width();
  const int h = button->height();
  const touchpad::IconFit fit = resizePng ? touchpad::FitIcon(w, h, reserve, png.Width(), png.Height())
                                          : touchpad::FitIcon(w, h, reserve, picture.width(), picture.height());
  // Without room the button keeps its former glyph. For a cached picture the fit serves only as
  // this check, as it is drawn at its own size.
  if (fit.width <= 0 || fit.height <= 0) return;

  QImage scaled;
  if (resizePng) {
    SmoothResizePng(png, fit.width, fit.height);
    // The same bytes go to the cache and back into a QImage, so the file is not read again. A
    // failed cache write throws before drawing, unlike SaveCacheImage, which only reports it.
    const std::string encoded = png.EncodePng();
    QDir().mkpath(PadText(TSetTouchBtn::CacheFolder()));
    PadWriteCache(Cache, encoded);
    if (!scaled.loadFromData(reinterpret_cast<const uchar*>(encoded.data()), static_cast<int>(encoded.size()), "PNG"))
      throw std::runtime_error("No se puede cargar la imagen " + Cache);
  } else {
    // FitIcon has already kept the proportions, so Qt may stretch to exactly these sides.
    scaled = cached ? picture : picture.scaled(fit.width, fit.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Both sides are positive here, because FitIcon gives a null fit when h - reserve is not.
  QPixmap glyph(w, h - reserve);
  if (format == "png") {
    glyph.fill(Qt::transparent);
  } else {
    if (!cached) SaveCacheImage(scaled);
    // The top-left pixel fills the border around the icon, so a plain background runs on to the
    // edges.
    glyph.fill(scaled.pixelColor(0, 0));
  }
  {
    // The painter must end before SetGlyph uses the pixmap, hence the inner block.
    QPainter painter(&glyph);
    painter.drawImage(QPoint((w - scaled.width()) / 2, (h - reserve - scaled.height()) / 2), scaled);
  }
  button->SetGlyph(glyph);
}

void TTouchBtn::SaveCacheImage(const QImage& image) {
  std::string ext = std::filesystem::path(Cache).extension().string();
  ext.erase(std::remove(ext.begin(), ext.end(), '.'), ext.end());
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // A format left null, as for a GIF, means no cache file, and the icon is scaled again at each
  // ApplyLook.
  const char* format = nullptr;
  if (ext == "JPG" || ext == "JPE" || ext == "JPEG") format = "JPEG";
  else if (ext == "BMP" || ext == "DIB") format = "BMP";
  if (!format) return;
  QDir().mkpath(PadText(TSetTouchBtn::CacheFolder()));
  if (!image.save(PadText(Cache), format))
    Notifier::Current().Message(Notifier::Kind::Error, "Error guardando imagen",
                                "Error guardando caché " + Cache + "\nNo se puede escribir el fichero");
}

void TTouchBtn::ButtonClick() {
  // A paging button turns the page; it never becomes the selected item.
  if (IsPaging()) {
    OwnerPad->PagingClick(Button());
    return;
  }
  TSetTouchBtn* pad = OwnerPad;
  TTouchBtn* previous = pad->SelectedItem();
  if (previous && previous->Button()) previous->Button()->SetFaceColor(ToQColor(previous->Color));
  // SubPads change only when the new item has one; otherwise the previous item's page stays on
  // view.
  if (SubPad && previous != this) {
    if (previous && previous->SubPad) previous->SubPad->HidePage();
    SubPad->ShowPage(0);
  }
  if (previous != this) {
    pad->SetSelectedItem(this);
    if (SelectedColor != clNone && Button()) Button()->SetFaceColor(ToQColor(SelectedColor));
  }
  // What runs meanwhile may rebuild the pads (a queued refresh) and delete this item.
  const uint64_t serial = LivingItems()[this];
  // Pending repaints run here, so the new colours and sub-page can appear before OnClick starts.
  QCoreApplication::processEvents();
  const auto alive = LivingItems().find(this);
  // Up to this check only the value of this is used, no member, as the item may be gone.
  if (alive == LivingItems().end() || alive->second != serial) return;
  if (OnClick) OnClick(Button());
}

// ---- TSetTouchBtn ---------------------------------------------------------------------------

TSetTouchBtn::~TSetTouchBtn() { Clear(); }

std::string TSetTouchBtn::CacheFolder() {
  const TVistaPaths& paths = TVistaPaths::GetInstance();
  return paths.GetCommonAppDataPath() + paths.RelativePath + "/pics_cache/";
}

// An out-of-range position goes to the nearest end. The selection stays on its item: with index 2
// selected, inserting at 1 makes it 3, inserting at 3 leaves it 2. The pad owns the returned item.
TTouchBtn* TSetTouchBtn::Insert(int position) {
  position = std::clamp(position, 0, Count());
  auto item = std::make_unique<TTouchBtn>(this);
  TTouchBtn* raw = item.get();
  Items.insert(Items.begin() + position, std::move(item));
  if (Selected >= position) ++Selected;
  return raw;
}

void TSetTouchBtn::Clear() {
  {
    PadRedrawPause pause(Parent.data());
    // The inner block ends the pause before the event loop runs below, so the emptied container
    // can be redrawn.
    Items.clear();
  }
  CurrentPage = 0;
  Selected = -1;
  QCoreApplication::processEvents();
}

// LayoutRows is 0 until the first Arrange; Rows stands in until then.
int TSetTouchBtn::PageSize() const {
  const int cols = std::max(Cols, 1);
  return cols * (LayoutRows > 0 ? LayoutRows : std::max(Rows, 1));
}

void TSetTouchBtn::Arrange() {
  // Runs on every way out, including the return without a container. Being declared after the
  // pause, it is destroyed first, so its events run with redrawing still off.
  struct Finish {
    TSetTouchBtn* pad;
    ~Finish() {
      pad->PageCount = touchpad::PageCountOf(pad->Count(), pad->PageSize());
      QCoreApplication::processEvents();
    }
  };
  PadRedrawPause pause(Parent.data());
  Finish finish{this};

  // Kept by address, because removing and adding paging buttons shifts the indexes.
  TTouchBtn* selected = SelectedItem();
  std::vector<std::unique_ptr<TTouchBtn>> kept;
  for (auto& item : Items)
    if (!item->IsPaging()) kept.push_back(std::move(item));
  // The moved entries are null by now; clearing drops them and destroys the old paging buttons.
  Items.clear();

  const int cols = std::max(Cols, 1);
  LayoutRows = touchpad::EffectiveRows(static_cast<int>(kept.size()), cols, std::max(Rows, 1));
  const int p = cols * LayoutRows;
  // The plan names each kept item exactly once, so each is moved once; negative entries become new
  // paging buttons.
  for (int entry : touchpad::PagePlan(static_cast<int>(kept.size()), p)) {
    if (entry >= 0) {
      Items.push_back(std::move(kept[entry]));
      continue;
    }
    auto nav = std::make_unique<TTouchBtn>(this);
    nav->Caption = entry == touchpad::kNext ? "Next" : "Prev";
    nav->Hint = entry == touchpad::kNext ? ">" : "<";
    TBitBtnWithColor* button = nav->Button();
    // PagingClick reads the direction from this tooltip, so it must stay "<" or ">".
    button->setToolTip(PadText(nav->Hint));
    button->SetFaceColor(ToQColor(NavColor));
    QFont font = button->font();
    font.setPointSize(18);
    font.setBold(true);
    button->setFont(font);
    button->SetDragEvents(OnDragOver, OnDragDrop);
    Items.push_back(std::move(nav));
  }
  Selected = IndexOf(selected);

  if (!Parent) return;
  const touchpad::Grid grid = touchpad::GridOf(Parent->width(), Parent->height(), cols, LayoutRows, Margin, Scale);
  BtnWidth = grid.btnWidth;
  BtnHeight = grid.btnHeight;
  for (int j = 0; j < Count(); ++j) {
    TTouchBtn* item = Items[j].get();
    TBitBtnWithColor* button = item->Button();
    if (!button) continue;
    // Items added before the pad had its container get it now.
    if (button->parentWidget() != Parent.data()) button->setParent(Parent.data());
    const touchpad::Point cell = touchpad::CellOf(grid, j, p, cols);
    // The geometry must be set before ApplyLook, which reads the button's size.
    button->setGeometry(cell.left, cell.top, BtnWidth, BtnHeight);
    if (item->IsPaging()) {
      // Both sides must exceed 100: a 150 x 100 button still takes the small pictures.
      const bool large = BtnWidth > 100 && BtnHeight > 100;
      const TPixmapList* images = large ? NavImagesLarge : NavImages;
      const int index = item->Caption == "Prev" ? 0 : 1;
      if (images && images->size() > index) {
        button->SetGlyph(images->at(index));
        button->setText({});
      } else {
        button->setText(item->Caption == "Prev" ? "<" : ">");
      }
    } else {
      item->ApplyLook();
    }
  }
}

// Page 1 of 6 cells covers indexes 6 to 11, cut off at the end of the list. Buttons without a
// parent are skipped, since Qt would open them as separate windows.
void TSetTouchBtn::SetPageVisible(int page, bool visible) {
  const int p = PageSize();
  for (int j = page * p; j < page * p + p && j < Count(); ++j)
    if (TBitBtnWithColor* button = Items[j]->Button(); button && button->parentWidget()) button->setVisible(visible);
}

// Does not hide the page shown before; call HidePage first, as PagingClick does. If nothing is
// selected, the first item becomes selected without a click or colour change.
void TSetTouchBtn::ShowPage(int page) {
  {
    PadRedrawPause pause(Parent.data());
    SetPageVisible(page, true);
  }
  if (Parent) Parent->repaint();
  CurrentPage = page;
  if (Selected < 0 && Count() > 0) SetSelectedIndex(0);
}

// CurrentPage keeps its value, so PagingClick can still count from it afterwards.
void TSetTouchBtn::HidePage() {
  {
    PadRedrawPause pause(Parent.data());
    SetPageVisible(CurrentPage, false);
    if (HideSubPages && SelectedItem()) {
      const int p = PageSize();
      for (int j = CurrentPage * p; j < CurrentPage * p + p && j < Count(); ++j)
        if (Items[j]->SubPad) Items[j]->SubPad->HidePage();
    }
  }
  QCoreApplication::processEvents();
}

int TSetTouchBtn::GetRealCount() const {
  if (Items.empty()) return 0;
  return static_cast<int>(std::count_if(Items.begin(), Items.end(), [](const auto& i) { return !i->IsPaging(); }));
}

// Every position outside the list becomes -1; SelectedItem relies on this, as it indexes Items
// without an upper check.
void TSetTouchBtn::SetSelectedIndex(int position) { Selected = (position < 0 || position >= Count()) ? -1 : position; }

void TSetTouchBtn::SetSelectedItem(TTouchBtn* item) { SetSelectedIndex(IndexOf(item)); }

int TSetTouchBtn::IndexOf(const TTouchBtn* item) const {
  for (int i = 0; i < Count(); ++i)
    if (Items[i].get() == item) return i;
  return -1;
}

// No check against the last page is made: PagePlan puts "Next" only on a page followed by another.
// OnPage comes last and sees the new CurrentPage.
void TSetTouchBtn::PagingClick(QObject* sender) {
  if (auto* button = qobject_cast<TBitBtnWithColor*>(sender)) {
    if (button->toolTip() == "<") {
      HidePage();
      if (CurrentPage > 0) ShowPage(CurrentPage - 1);
    } else if (button->toolTip() == ">") {
      HidePage();
      ShowPage(CurrentPage + 1);
    }
  }
  if (OnPage) OnPage(sender);
}
