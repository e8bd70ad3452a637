/*
 * Checks touch button pads in two layers. The first tests call the pure layout functions, which
 * turn an item count and a container size into page plans, cell positions, icon sizes and cache
 * names. The fixture tests then drive real pads on Qt widgets: they set the parent and grid, add
 * items, call Arrange, then show a page where visibility matters, and read back the buttons.
 * Arrange is the step that creates paging buttons, sizes the cells and loads icons, so geometry
 * and glyphs are checked after it. Clicks and drag events go straight to the buttons, so paging,
 * selection and handlers run as they would for a user.
 */
#include "reports/set_touch_btn.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

#include "foundation/custom_graph_utils.h"
#include "platform/picture.h"
#include "report_fixtures.h"
#include "support/leer_fichero.h"
#include "reports/touch_pad_layout.h"
#include "../support/recording_notifier.h"

namespace {

using touchpad::kNext;
using touchpad::kPrev;

// The plan as page lists: items numbered from 1, "N" and "P" for the paging buttons.
std::string PadPagesText(const std::vector<int>& plan, int pageSize) {
  // Plan entries are zero-based item indices or one of the two paging marks, so 1 is added to real
  // items only. With a page size of 6, entry 6 opens the second bracket. An empty plan returns an
  // empty text, because appending the closing bracket would give a lone "]".
  std::string out;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (i % pageSize == 0) out += i ? "] [" : "[";
    else out += " ";
    out += plan[i] == kNext ? "N" : plan[i] == kPrev ? "P" : std::to_string(plan[i] + 1);
  }
  return plan.empty() ? "" : out + "]";
}

// A middle page gives up two cells to paging, the first and last pages one each. For 11 items in
// 3x2 the pages hold 5, 4 and 2 items. The last page needs no "N", so 8 items in 2x2 end with
// three items after the "P".
TEST(TouchPadLayout, PagingButtonsGoWhereThePagesNeedThem) {
  struct Case {
    int items, cols, rows;
    const char* pages;
  };
  const Case cases[] = {
      {5, 3, 2, "[1 2 3 4 5]"},
      {6, 3, 2, "[1 2 3 4 5 6]"},
      {7, 3, 2, "[1 2 3 4 5 N] [P 6 7]"},
      {11, 3, 2, "[1 2 3 4 5 N] [P 6 7 8 9 N] [P 10 11]"},
      {9, 2, 2, "[1 2 3 N] [P 4 5 N] [P 6 7 N] [P 8 9]"},
      {8, 2, 2, "[1 2 3 N] [P 4 5 N] [P 6 7 8]"},
      {0, 3, 2, ""},
      // Pages of fewer than three cells get more rows once the items overflow them.
      {5, 1, 1, "[1 2 N] [P 3 N] [P 4 5]"},
      {5, 2, 1, "[1 2 3 N] [P 4 5]"},
      {2, 2, 1, "[1 2]"},
  };
  for (const Case& c : cases) {
    // The page size must come from the effective rows, not the requested ones. With 5 items in 1x1
    // the rows grow to 3, since a middle page needs room for both paging buttons and at least one
    // item; 2 items in 2x1 fit and keep their single row.
    const int rows = touchpad::EffectiveRows(c.items, c.cols, c.rows);
    const int p = c.cols * rows;
    const std::vector<int> plan = touchpad::PagePlan(c.items, p);
    EXPECT_EQ(PadPagesText(plan, p), c.pages) << c.items << " items in " << c.cols << "x" << c.rows;
  }
  // The first argument counts plan entries, paging buttons included: 7 items plus "N" and "P" make
  // 9 entries, which fill two pages of 6. A page size of 0 gives one page instead of a division by
  // zero.
  EXPECT_EQ(touchpad::PageCountOf(9, 6), 2);
  EXPECT_EQ(touchpad::PageCountOf(0, 6), 0);
  EXPECT_EQ(touchpad::PageCountOf(4, 0), 1);
}

TEST(TouchPadLayout, ButtonsAreCentredOnTheContainer) {
  // Cells are one pixel apart. Three widths of 130 and two gaps take 392 of the 400 pixels, and
  // half of the remaining 8 is the left offset of 4. Vertically 2 * 146 + 1 = 293 leaves 7, whose
  // half is cut down to 3.
  const touchpad::Grid g = touchpad::GridOf(400, 300, 3, 2, 3, 1.0);
  EXPECT_EQ(g.btnWidth, 130);
  EXPECT_EQ(g.btnHeight, 146);
  EXPECT_EQ(g.left, 4);
  EXPECT_EQ(g.top, 3);
  // Each step is the button size plus the one pixel gap: 4 + 2 * 131 = 266 across and 3 + 147 =
  // 150 down.
  const touchpad::Point cell = touchpad::CellOf(g, 5, 6, 3);  // row 1, column 2
  EXPECT_EQ(cell.left, 266);
  EXPECT_EQ(cell.top, 150);
  // A container too small for the grid gives sizes of 0, not negative ones.
  const touchpad::Grid tiny = touchpad::GridOf(4, 4, 3, 2, 3, 1.0);
  EXPECT_EQ(tiny.btnWidth, 0);
  EXPECT_EQ(tiny.btnHeight, 0);
  // Entry 6 is the first one of the second page when a page holds 6, so it lands on the same spot
  // as entry 0. Pages overlap and visibility decides which one is seen.
  const touchpad::Point nextPage = touchpad::CellOf(g, 6, 6, 3);
  EXPECT_EQ(nextPage.left, 4);
  EXPECT_EQ(nextPage.top, 3);
}

TEST(TouchPadLayout, IconsFitTheRoomLeftByTheCaption) {
  // The caption's 33 pixels come off the height first, leaving 80 - 33 = 47 as the limit for a
  // square picture. It is centred across the button: (120 - 47) / 2 is 36.5, cut to 36.
  const touchpad::IconFit square = touchpad::FitIcon(120, 80, 33, 256, 256);
  EXPECT_EQ(square.width, 47);
  EXPECT_EQ(square.height, 47);
  EXPECT_EQ(square.left, 36);
  EXPECT_EQ(square.top, 0);
  // Here the width is the limit: 118 of the 120 pixels are used, and keeping the 4 to 1 shape
  // gives 29.5, rounded to 30. In the last case the caption is taller than the button, so the icon
  // gets width 0.
  const touchpad::IconFit wide = touchpad::FitIcon(120, 80, 0, 400, 100);
  EXPECT_EQ(wide.width, 118);
  EXPECT_EQ(wide.height, 30);
  EXPECT_EQ(touchpad::FitIcon(120, 30, 33, 10, 10).width, 0) << "no room at all";
}

// The arguments are width then height, but the name holds height first. Only the final extension
// is taken off and put back with its letter case kept, so a picture whose own name is "png" still
// keeps its name.
TEST(TouchPadLayout, CacheNamesDropTheRealExtension) {
  EXPECT_EQ(touchpad::CacheFileName("/d/pics_cache/", "/img/Ventas.png", 120, 80), "/d/pics_cache/Ventas_cached80_120.png");
  EXPECT_EQ(touchpad::CacheFileName("/c/", "/img/Ventas.JPEG", 50, 40), "/c/Ventas_cached40_50.JPEG");
  EXPECT_EQ(touchpad::CacheFileName("/c/", "/img/png.png", 10, 20), "/c/png_cached20_10.png");
}

// The pads hold colours as the business library does, so both sets of helpers meet in one unit.
TEST(PadColours, AreTheBusinessLibrarysColours) {
  // Fails the build, not the run, if the pad's colour type stops being the library's own.
  static_assert(std::is_same_v<decltype(TTouchBtn::Color), TColor>);
  EXPECT_EQ(ToQColor(RGB(10, 20, 30)), QColor(10, 20, 30));
  // Hexadecimal text is read with blue in the high byte and red in the low one, so FF in the third
  // byte from the right means blue. "-1" wraps to all 32 bits set, while 4294967296 is one more
  // than 32 bits can hold and yields no value.
  EXPECT_EQ(StringToColor("$00FF0000"), RGB(0, 0, 255));
  EXPECT_EQ(StringToColor("clRed"), RGB(255, 0, 0));
  EXPECT_EQ(StringToColor("clBtnFace"), clBtnFace);
  EXPECT_EQ(StringToColor("-1"), 0xFFFFFFFFu);
  EXPECT_EQ(StringToColor("4294967296"), std::nullopt);
}

class TouchPad : public ::testing::Test {
 protected:
  // Qt reports a child as visible only while its ancestors are shown too, so the container has to
  // be shown before a test can ask which buttons are visible. Its 400 x 300 size is the one the
  // layout numbers above were worked out for.
  void SetUp() override {
    report_fixtures::EnsureApplication();
    container.setObjectName("container");
    container.resize(400, 300);
    container.show();
  }
  // Adds `n` items captioned A1, A2, ...
  void AddItems(TSetTouchBtn& pad, int n) {
    for (int i = 1; i <= n; ++i) pad.Add()->Caption = "A" + std::to_string(i);
  }
  // Walks the items in plan order and includes the paging buttons, which appear under the captions
  // "Next" and "Prev".
  std::vector<std::string> Visible(TSetTouchBtn& pad) {
    std::vector<std::string> out;
    for (int i = 0; i < pad.Count(); ++i)
      if (pad.GetItem(i)->Button()->isVisible()) out.push_back(pad.GetItem(i)->Caption);
    return out;
  }
  // Members are built in declaration order, before SetUp runs, and a QWidget cannot exist without
  // a QApplication. This one must therefore stay ahead of the container.
  report_fixtures::ApplicationFirst app;
  report_fixtures::DataFolder data;
  QWidget container;
};

TEST_F(TouchPad, SevenItemsInThreeByTwoMakeTwoPages) {
  TSetTouchBtn pad;
  pad.Parent = &container;
  pad.Cols = 3;
  pad.Rows = 2;
  pad.Margin = 3;
  AddItems(pad, 7);
  pad.Arrange();
  // Arrange inserts the paging buttons into the item list itself. Indices 0 to 4 are A1 to A5, 5
  // is Next, 6 is Prev, and A6 and A7 move to 7 and 8; GetRealCount leaves the two paging entries
  // out.
  EXPECT_EQ(pad.Count(), 9);
  EXPECT_EQ(pad.PageCount, 2);
  EXPECT_EQ(pad.GetRealCount(), 7);
  EXPECT_EQ(pad.GetItem(5)->Caption, "Next");
  EXPECT_EQ(pad.GetItem(5)->Button()->text(), ">");
  EXPECT_EQ(pad.GetItem(6)->Caption, "Prev");
  EXPECT_EQ(pad.BtnWidth, 130);
  EXPECT_EQ(pad.BtnHeight, 146);
  // Entry 4 sits in row 1, column 1: left 4 + 131 = 135, top 3 + 147 = 150.
  EXPECT_EQ(pad.GetItem(4)->Button()->geometry(), QRect(135, 150, 130, 146));
  EXPECT_EQ(pad.GetItem(5)->Button()->geometry(), QRect(266, 150, 130, 146));

  // The paging buttons from the first call have to be removed before the plan is made again.
  // Otherwise they would be counted as items and the list would grow past 9.
  pad.Arrange();
  EXPECT_EQ(pad.Count(), 9) << "arranging again replaces the paging buttons";
  EXPECT_EQ(pad.GetItem(7)->Caption, "A6");

  pad.ShowPage(0);
  EXPECT_EQ(Visible(pad), (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "Next"}));
  // Showing a page also selects its first item. The two paging clicks below must leave that
  // selection alone although the visible page changes.
  EXPECT_EQ(pad.SelectedIndex(), 0);
  int pages = 0;
  pad.OnPage = [&](QObject*) { ++pages; };
  pad.GetItem(5)->Button()->click();
  EXPECT_EQ(pad.CurrentPage, 1);
  EXPECT_EQ(Visible(pad), (std::vector<std::string>{"Prev", "A6", "A7"}));
  pad.GetItem(6)->Button()->click();
  EXPECT_EQ(pad.CurrentPage, 0);
  EXPECT_EQ(Visible(pad), (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "Next"}));
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(pad.SelectedIndex(), 0) << "paging buttons never become the selected item";
}

// A click lets the event loop run before it calls the item's handler: a rebuild queued
// meanwhile (the host's refresh) deletes the item, whose handler then is not called.
TEST_F(TouchPad, AClickWhoseItemARebuildDeletedMeanwhileCallsNothing) {
  TSetTouchBtn pad;
  pad.Parent = &container;
  pad.Cols = 2;
  pad.Rows = 1;
  AddItems(pad, 2);
  int clicks = 0;
  pad.GetItem(0)->OnClick = [&](QObject*) { ++clicks; };
  pad.GetItem(1)->OnClick = [&](QObject*) { ++clicks; };
  pad.Arrange();
  pad.ShowPage(0);
  // The rebuild destroys this button while its own click is still running, and a QPointer turns
  // null when its object goes.
  QPointer<TBitBtnWithColor> boton = pad.GetItem(1)->Button();
  // Queued now, but run only when the click lets the event loop turn, so the items are replaced
  // between the press and the handler call.
  QTimer::singleShot(0, &container, [&] {
    pad.Clear();
    AddItems(pad, 1);  // a new item, which may take the old one's place in memory
    // Adding 100 sets a wrong call of the new item's handler apart from a late call of an old one,
    // which would add 1. A count of 0 rules out both.
    pad.GetItem(0)->OnClick = [&](QObject*) { clicks += 100; };
    pad.Arrange();
  });
  boton->click();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(pad.Count(), 1);
}

TEST_F(TouchPad, EmptyPadAndSelectionBounds) {
  TSetTouchBtn pad;
  pad.Parent = &container;
  pad.Cols = 3;
  pad.Rows = 2;
  pad.Arrange();
  EXPECT_EQ(pad.PageCount, 0);
  EXPECT_EQ(pad.GetRealCount(), 0);
  // Showing a page of an empty pad must be harmless and leave nothing selected.
  pad.ShowPage(0);
  EXPECT_EQ(pad.SelectedItem(), nullptr);

  AddItems(pad, 5);
  pad.Arrange();
  EXPECT_EQ(pad.PageCount, 1);
  EXPECT_EQ(pad.GetRealCount(), 5);
  // Count is one past the last valid index. An index out of range clears the selection to -1
  // instead of keeping the old one or clamping to the last item.
  pad.SetSelectedIndex(pad.Count());
  EXPECT_EQ(pad.SelectedIndex(), -1);
  EXPECT_EQ(pad.SelectedItem(), nullptr);
  pad.SetSelectedIndex(2);
  EXPECT_EQ(pad.SelectedItem()->Caption, "A3");
}

TEST_F(TouchPad, OnePageOfOneCellStillPagesThroughEveryItem) {
  TSetTouchBtn pad;
  pad.Parent = &container;
  pad.Cols = 1;
  pad.Rows = 1;
  AddItems(pad, 4);
  pad.Arrange();
  // One column by one row cannot hold an item and its paging buttons, so Arrange raises the page
  // to three cells. The four items then split into A1, A2, Next and Prev, A3, A4.
  EXPECT_EQ(pad.PageSize(), 3);
  EXPECT_EQ(pad.GetRealCount(), 4);
  pad.ShowPage(0);
  std::vector<std::string> seen;
  // Follows Next as a user would, collecting item captions page by page, and stops at the page
  // that shows no Next. The limit of 10 keeps a paging error from looping forever.
  for (int guard = 0; guard < 10; ++guard) {
    for (const std::string& c : Visible(pad))
      if (c != "Next" && c != "Prev") seen.push_back(c);
    TTouchBtn* next = nullptr;
    for (int i = 0; i < pad.Count(); ++i)
      if (pad.GetItem(i)->Button()->isVisible() && pad.GetItem(i)->Caption == "Next") next = pad.GetItem(i);
    if (!next) break;
    next->Button()->click();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
}

TEST_F(TouchPad, DragsOverThePagingButtonsReachThePadsEvents) {
  TSetTouchBtn pad;
  pad.Parent = &container;
  pad.Cols = 3;
  pad.Rows = 2;
  std::vector<std::string> seen;
  // The events are set before Arrange, which creates the paging buttons and hooks them up. The
  // button's tool tip identifies the sender in the record, and is ">" for Next.
  pad.OnDragOver = [&](QObject* sender, QObject*, int, int, TDragState state, bool& accept) {
    seen.push_back(qobject_cast<TBitBtnWithColor*>(sender)->toolTip().toStdString() +
                   (state == TDragState::dsDragEnter ? " enter" : state == TDragState::dsDragMove ? " move" : " leave"));
    // Without this the enter event would stay refused, and the check on it below would fail.
    accept = true;
  };
  pad.OnDragDrop = [&](QObject* sender, QObject*, int x, int y) {
    seen.push_back(qobject_cast<TBitBtnWithColor*>(sender)->toolTip().toStdString() + " drop at " +
                   std::to_string(x) + "," + std::to_string(y));
  };
  AddItems(pad, 7);
  pad.Arrange();
  pad.ShowPage(0);
  for (int i = 0; i < pad.Count(); ++i) {
    TTouchBtn* item = pad.GetItem(i);
    // Only paging buttons take drops, so a dragged item can be carried to another page.
    EXPECT_EQ(item->Button()->acceptDrops(), item->IsPaging()) << item->Caption;
    EXPECT_EQ(static_cast<bool>(item->Button()->OnDragDrop()), item->IsPaging()) << item->Caption;
  }

  QMimeData data;
  data.setText("A3");
  TBitBtnWithColor* next = pad.GetItem(5)->Button();
  // The events are built by hand and sent directly, with no real drag under way. That is why the
  // record holds one enter and one drop but no move; the position is relative to the button.
  QDragEnterEvent enter(QPoint(10, 12), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(next, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 12), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(next, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(seen, (std::vector<std::string>{"> enter", "> drop at 10,12"}));

  // An item button takes no drag: nothing reaches the pad's events.
  seen.clear();
  QDragEnterEvent onItem(QPoint(10, 12), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pad.GetItem(0)->Button(), &onItem);
  EXPECT_FALSE(onItem.isAccepted());
  EXPECT_TRUE(seen.empty());

  // Arranging again makes new paging buttons, which get the events as well.
  pad.Arrange();
  EXPECT_TRUE(pad.GetItem(6)->Button()->acceptDrops());
}

TEST_F(TouchPad, ItemsAddedBeforeTheContainerLandOnIt) {
  TSetTouchBtn pad;
  pad.Cols = 2;
  pad.Rows = 2;
  // These buttons are made while the pad has no parent, so they must be moved to the container
  // later. Otherwise they would stay separate top-level widgets.
  AddItems(pad, 2);
  pad.Parent = &container;
  pad.Arrange();
  pad.ShowPage(0);
  EXPECT_EQ(pad.GetItem(0)->Button()->parentWidget(), &container);
  EXPECT_TRUE(pad.GetItem(1)->Button()->isVisible());
}

TEST_F(TouchPad, HidingAPageHidesTheSubPagesWhenAsked) {
  for (bool hideSubPages : {false, true}) {
    TSetTouchBtn pad;
    pad.Parent = &container;
    pad.Cols = 3;
    pad.Rows = 1;
    pad.HideSubPages = hideSubPages;
    TTouchBtn* item = pad.Add();
    item->Caption = "A";
    item->SubPad = std::make_unique<TSetTouchBtn>(item);
    // The sub pad shares the container and is not a child of the item's button, so Qt does not
    // hide it along with that button. Only HideSubPages decides whether it disappears.
    item->SubPad->Parent = &container;
    item->SubPad->Cols = 3;
    item->SubPad->Rows = 1;
    item->SubPad->Add()->Caption = "A-1";
    pad.Arrange();
    item->SubPad->Arrange();
    pad.ShowPage(0);
    item->SubPad->ShowPage(0);
    pad.HidePage();
    EXPECT_FALSE(item->Button()->isVisible());
    EXPECT_EQ(item->SubPad->GetItem(0)->Button()->isVisible(), !hideSubPages);
  }
}

TEST_F(TouchPad, ClickingAnotherCategorySwapsTheSubPads) {
  // Declared before the pad, so it is destroyed after it and outlives the sub pads that use it as
  // parent.
  QWidget reports(&container);
  reports.setObjectName("reports");
  reports.resize(400, 150);
  reports.show();
  TSetTouchBtn pad;
  pad.Parent = &container;
  pad.Cols = 2;
  pad.Rows = 1;
  TTouchBtn* a = pad.Add();
  TTouchBtn* b = pad.Add();
  a->Caption = "A";
  b->Caption = "B";
  // The low byte is red, so 0x0000FF is compared below with QColor(255, 0, 0).
  a->Color = 0x0000FF;
  b->Color = 0x00FF00;
  a->SelectedColor = b->SelectedColor = 0xFFFFFF;
  for (TTouchBtn* item : {a, b}) {
    item->SubPad = std::make_unique<TSetTouchBtn>(item);
    item->SubPad->Parent = &reports;
    item->SubPad->Cols = 3;
    item->SubPad->Rows = 1;
    item->SubPad->Add()->Caption = item->Caption + "-1";
  }
  QObject* sender = nullptr;
  bool bSubShownAtClick = false;
  b->OnClick = [&](QObject* s) {
    sender = s;
    bSubShownAtClick = b->SubPad->GetItem(0)->Button()->isVisible();
  };
  // Both sub pads are arranged but only the one of the first category is shown. This matches the
  // selection that ShowPage(0) makes and leaves the second hidden until its category is clicked.
  pad.Arrange();
  a->SubPad->Arrange();
  b->SubPad->Arrange();
  pad.ShowPage(0);
  a->SubPad->ShowPage(0);

  a->Button()->click();  // the selected item clicked again: normal colour, still selected
  EXPECT_EQ(pad.SelectedItem(), a);
  EXPECT_EQ(a->Button()->FaceColor(), QColor(255, 0, 0));

  b->Button()->click();
  EXPECT_EQ(pad.SelectedItem(), b);
  EXPECT_EQ(a->Button()->FaceColor(), QColor(255, 0, 0));
  EXPECT_EQ(b->Button()->FaceColor(), QColor(255, 255, 255));
  EXPECT_FALSE(a->SubPad->GetItem(0)->Button()->isVisible());
  EXPECT_TRUE(b->SubPad->GetItem(0)->Button()->isVisible());
  // The swap of sub pads comes before the item's own handler, so a handler can rely on its sub pad
  // being on screen.
  EXPECT_TRUE(bSubShownAtClick);
  EXPECT_EQ(sender, b->Button());
  EXPECT_EQ(b->Button()->toolTip(), "B") << "the hint falls back to the caption";
}

TEST_F(TouchPad, PngIconsAreScaledOnceIntoTheCache) {
  const std::string icon = data.str() + "/Ventas.png";
  QImage square(256, 256, QImage::Format_ARGB32);
  square.fill(QColor(10, 120, 200));
  ASSERT_TRUE(square.save(QString::fromStdString(icon), "PNG"));
  const std::string ico = data.str() + "/Otros.ico";
  ASSERT_TRUE(QImage(64, 64, QImage::Format_ARGB32).save(QString::fromStdString(ico), "ICO"));

  QWidget narrow;
  // Two buttons of 120 plus a gap each, and one spare pixel, make 243; the height is 80 plus one.
  narrow.resize(2 * 121 + 1, 81);  // buttons of 120 x 80
  TSetTouchBtn pad;
  pad.Parent = &narrow;
  pad.Cols = 2;
  pad.Rows = 1;
  pad.ShowCaptions = true;
  TTouchBtn* item = pad.Add();
  item->Caption = "Ventas";
  // A fixed pixel size makes the caption's height predictable: it takes 33 pixels, so the icon is
  // scaled to 47 x 47.
  item->Font.setPixelSize(11);
  item->SetImagePath(icon);
  TTouchBtn* other = pad.Add();
  other->Caption = "Otros";
  other->SetImagePath(ico);
  pad.Arrange();
  ASSERT_EQ(pad.BtnWidth, 120);
  ASSERT_EQ(pad.BtnHeight, 80);

  const std::string cached = data.str() + "/pics_cache/Ventas_cached80_120.png";
  EXPECT_EQ(item->CachePath(), cached);
  ASSERT_TRUE(std::filesystem::exists(cached));
  EXPECT_EQ(QImage(QString::fromStdString(cached)).size(), QSize(47, 47));
  EXPECT_EQ(item->Button()->text(), "Ventas");
  // The glyph spans the full button width and the height left over by the caption, with the icon
  // placed inside it. Column 35 is therefore still transparent and colour begins at 36.
  EXPECT_EQ(item->Button()->Glyph().size(), QSize(120, 80 - 33));
  const QImage glyph = item->Button()->Glyph().toImage();
  EXPECT_EQ(glyph.pixelColor(36 + 1, 1), QColor(10, 120, 200)) << "the icon starts at left 36, top 0";
  EXPECT_EQ(glyph.pixelColor(35, 1).alpha(), 0);

  EXPECT_FALSE(std::filesystem::exists(data.str() + "/pics_cache/Otros_cached80_120.ico")) << "icons are never cached";
  EXPECT_FALSE(other->Button()->Glyph().isNull()) << "but drawn from the file";

  // A second arrangement takes the cached file as it is.
  std::filesystem::remove(icon);
  // The source picture is gone by now, so a glyph can only come from the cached copy.
  pad.Arrange();
  EXPECT_FALSE(item->Button()->Glyph().isNull());
}

TEST_F(TouchPad, PngIconsTakeTheSmoothResizeWhichRefusesGreyAndPalettePictures) {
  // A gradient, where one way of scaling differs from another.
  QImage gradient(256, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) gradient.setPixelColor(x, y, QColor(x, y, (x * y) % 256));
  QImage grey(64, 64, QImage::Format_Grayscale8);
  grey.fill(128);
  QImage palette(64, 64, QImage::Format_Indexed8);
  palette.setColorTable({qRgb(200, 0, 0), qRgb(0, 0, 200)});
  palette.fill(1);
  struct Case {
    const char* name;
    QImage image;
    ColorType type;
  };
  const Case cases[] = {{"Degradado", gradient, ColorType::Rgb},
                        {"Gris", grey, ColorType::Grey},
                        {"Paleta", palette, ColorType::Palette}};

  QWidget narrow;
  narrow.resize(2 * 121 + 1, 81);  // buttons of 120 x 80
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string icon = data.str() + "/" + c.name + ".png";
    ASSERT_TRUE(c.image.save(QString::fromStdString(icon), "PNG"));
    const std::string bytes = testing_support::LeerFichero(icon);
    // Confirms that Qt saved the picture in the colour type the case is about; a silent conversion
    // to RGB would make the refusal checks meaningless.
    ASSERT_EQ(Picture::DecodePng(bytes).Type(), c.type);

    // A new recorder for each case, so messages from an earlier picture cannot leak into this one.
    testing_support::RecordingNotifier notifier;
    TSetTouchBtn pad;
    pad.Parent = &narrow;
    pad.Cols = 2;
    pad.Rows = 1;
    pad.ShowCaptions = true;
    TTouchBtn* item = pad.Add();
    item->Caption = c.name;
    item->Font.setPixelSize(11);
    item->SetImagePath(icon);
    pad.Arrange();
    const std::string cached = data.str() + "/pics_cache/" + c.name + "_cached80_120.png";
    EXPECT_EQ(item->Button()->text().toStdString(), c.name) << "the caption stays in every case";

    if (c.type == ColorType::Rgb) {
      EXPECT_TRUE(notifier.texts().empty());
      // The same source bytes go through the resize directly, and the cached file must match pixel
      // by pixel. PNG is lossless, so an exact comparison is fair, and the gradient makes a
      // different scaling method show up.
      Picture expected = Picture::DecodePng(bytes);
      SmoothResizePng(expected, 47, 47);
      ASSERT_TRUE(std::filesystem::exists(cached));
      const Picture written = Picture::DecodePng(testing_support::LeerFichero(cached));
      ASSERT_EQ(written.Width(), 47);
      ASSERT_EQ(written.Height(), 47);
      for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 47; ++x) {
          const PaletteEntry want = expected.ColorAt(x, y);
          const PaletteEntry got = written.ColorAt(x, y);
          ASSERT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b) << "pixel " << x << "," << y;
        }
      const QImage glyph = item->Button()->Glyph().toImage();
      const PaletteEntry centre = expected.ColorAt(23, 23);
      EXPECT_EQ(glyph.pixelColor(36 + 23, 23), QColor(centre.r, centre.g, centre.b));
    } else {
      // A refused picture gives exactly one message, no glyph and no cache file, so a failed
      // result is not picked up by a later Arrange.
      EXPECT_EQ(notifier.texts(), (std::vector<std::string>{"Only COLOR_RGBALPHA and COLOR_RGB formats are supported"}));
      EXPECT_TRUE(item->Button()->Glyph().isNull()) << "no icon is drawn";
      EXPECT_FALSE(std::filesystem::exists(cached)) << "nothing is cached";
    }
  }
}

TEST_F(TouchPad, AnIconThatCannotBeLoadedIsReportedAndTheCaptionStays) {
  testing_support::RecordingNotifier notifier;
  const std::string broken = data.str() + "/Roto.png";
  report_fixtures::WriteText(broken, "not a picture");
  TSetTouchBtn pad;
  pad.Parent = &container;
  pad.Cols = 3;
  pad.Rows = 2;
  pad.ShowCaptions = true;
  TTouchBtn* item = pad.Add();
  item->Caption = "Roto";
  item->SetImagePath(broken);
  pad.Arrange();
  // Asserted rather than expected, because the next line reads the first message and would go out
  // of bounds on an empty list.
  ASSERT_EQ(notifier.texts().size(), 1u);
  EXPECT_NE(notifier.texts()[0].find("Roto.png"), std::string::npos);
  EXPECT_EQ(item->Button()->text(), "Roto");
}

}  // namespace
