/*
 * Stateless arithmetic behind the pad. EffectiveRows settles the page size, PagePlan orders items
 * and paging buttons by it, and GridOf and CellOf turn list positions into pixels. FitIcon and
 * CacheFileName serve the icons.
 */
#include "reports/touch_pad_layout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace touchpad {

int EffectiveRows(int itemCount, int cols, int rows) {
  if (cols < 1) cols = 1;
  if (rows < 1) rows = 1;
  if (cols * rows >= 3 || itemCount <= cols * rows) return rows;
  // Rounds 3 / cols up: 2 columns give 2 rows, 1 column gives 3.
  return (3 + cols - 1) / cols;
}

std::vector<int> PagePlan(int itemCount, int pageSize) {
  std::vector<int> list;
  for (int i = 0; i < itemCount; ++i) list.push_back(i);
  const int p = pageSize;
  if (p < 3) return list;
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const int count = static_cast<int>(list.size());
    // The pair pushes the page's last item onward. Seven items in pages of 4 become 0 1 2 Next,
    // Prev 3 4 Next, Prev 5 6. The count is read anew each turn because the list grows.
    if (i != 0 && ((i == p - 1 && p < count) || ((i + 1) % p == 0 && i + 1 < count && i > p))) {
      list.insert(list.begin() + i, {kNext, kPrev});
    }
  }
  return list;
}

int PageCountOf(int count, int pageSize) {
  if (pageSize < 1) return 1;
  return count / pageSize + (count % pageSize ? 1 : 0);
}

Grid GridOf(int parentWidth, int parentHeight, int cols, int rows, int margin, double scale) {
  Grid g;
  if (cols < 1) cols = 1;
  if (rows < 1) rows = 1;
  // Width 400, margin 10, scale 1 and 3 columns give 125 after truncation; the grid then takes 377
  // pixels and starts at 11.
  const double w = (parentWidth - margin * scale * 2) / cols - 1;
  const double h = (parentHeight - margin * scale * 2) / rows - 1;
  // A container too small for its margins gives empty buttons, not sizes wrapped round 16 bits.
  g.btnWidth = std::clamp(static_cast<int>(std::trunc(w)), 0, 0xFFFF);
  g.btnHeight = std::clamp(static_cast<int>(std::trunc(h)), 0, 0xFFFF);
  g.top = (parentHeight - (g.btnHeight * rows + rows - 1)) / 2;
  g.left = (parentWidth - (g.btnWidth * cols + cols - 1)) / 2;
  return g;
}

Point CellOf(const Grid& grid, int position, int pageSize, int cols) {
  if (cols < 1) cols = 1;
  if (pageSize < 1) pageSize = 1;
  const int page = position / pageSize;
  const int k = position - pageSize * page;
  const int row = k / cols;
  const int column = k - cols * row;
  // Pages share the same places, so only one should be visible at a time.
  return {grid.btnWidth * column + grid.left + column, grid.btnHeight * row + grid.top + row};
}

IconFit FitIcon(int w, int h, int reserve, int iw, int ih) {
  IconFit fit;
  const int aw = w - 2;
  const int ah = h - reserve;
  if (aw <= 0 || ah <= 0 || iw <= 0 || ih <= 0) return fit;
  double tw;
  double th;
  // Whole-number ratios make this a rough choice; an overshoot is cut back below.
  if (iw / ih < aw / ah) {
    th = ah;
    tw = std::round(static_cast<double>(ah) * iw / ih);
  } else {
    tw = aw;
    th = std::round(static_cast<double>(aw) * ih / iw);
  }
  if (tw > aw) {
    const double f = tw / aw;
    tw = std::trunc(tw / f);
    th = std::trunc(th / f);
  }
  // A square icon in a 102 x 80 button without caption starts as 100 x 100; f is 1.25, giving 80 x
  // 80.
  if (th > ah) {
    const double f = th / ah;
    tw = std::trunc(tw / f);
    th = std::trunc(th / f);
  }
  fit.width = static_cast<int>(tw);
  fit.height = static_cast<int>(th);
  fit.left = (w - fit.width) / 2;
  fit.top = (ah - fit.height) / 2;
  return fit;
}

// The folder is joined as it stands and needs its trailing separator. "pan.png" at 120 wide, 80
// high gives "pan_cached80_120.png".
std::string CacheFileName(const std::string& folder, const std::string& imagePath, int btnWidth, int btnHeight) {
  const std::filesystem::path path(imagePath);
  return folder + path.stem().string() + "_cached" + std::to_string(btnHeight) + "_" + std::to_string(btnWidth) +
         path.extension().string();
}

}  // namespace touchpad
