// The layout rules of a touch-button pad, apart from any widget: where the paging buttons go in
// the list, how large the buttons are and where each one sits, how an icon is fitted to its
// button, and the icon cache's file names.
#pragma once

#include <string>
#include <vector>

namespace touchpad {

// Entries of a page plan: an item's index in the owner's list, or a paging button.
constexpr int kPrev = -1;
constexpr int kNext = -2;

// Rows actually used. A page with fewer than three cells cannot hold a "Prev", an item and a
// "Next", so when the items overflow such a page the rows grow until a page has three cells.
int EffectiveRows(int itemCount, int cols, int rows);

// The list in display order with the paging pairs inserted: the first page ends with "Next",
// every later page starts with "Prev", a page followed by another ends with "Next".
// REQUIRES: pageSize >= 3 whenever itemCount > pageSize (EffectiveRows sees to it).
std::vector<int> PagePlan(int itemCount, int pageSize);

// Pages of a list of `count` entries (paging buttons included); 0 for none, 1 when pageSize < 1.
int PageCountOf(int count, int pageSize);

// Size of every button and the top-left corner of the centred grid (cells one pixel apart).
struct Grid {
  int btnWidth = 0;
  int btnHeight = 0;
  int left = 0;
  int top = 0;
};
Grid GridOf(int parentWidth, int parentHeight, int cols, int rows, int margin, double scale);

struct Point {
  int left = 0;
  int top = 0;
};
// Where the button at `position` of the list sits on its page.
Point CellOf(const Grid& grid, int position, int pageSize, int cols);

// An icon of iw x ih pixels fitted into a button of w x h that keeps `reserve` pixels for its
// caption: the drawn size and its top-left corner inside the glyph area (w x (h - reserve)).
struct IconFit {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
};
// Null fit (width 0) when the button leaves no room or the icon is empty.
IconFit FitIcon(int w, int h, int reserve, int iw, int ih);

// <folder>/<base>_cached<height>_<width><ext>: base is the file name without its extension,
// ext the extension with its dot, both as written.
std::string CacheFileName(const std::string& folder, const std::string& imagePath, int btnWidth, int btnHeight);

}  // namespace touchpad
