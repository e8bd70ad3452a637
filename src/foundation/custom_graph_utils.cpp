#include "foundation/custom_graph_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr const char* kOnlyRgb = "Only COLOR_RGBALPHA and COLOR_RGB formats are supported";

void RequireRgb(const Picture& png) {
  if (png.Type() != ColorType::Rgb && png.Type() != ColorType::RgbAlpha) throw PictureError(kOnlyRgb);
}

// Nearest integer with halves to even, whatever rounding mode the thread is in.
double RoundHalfEven(double v) {
  const double f = std::floor(v);
  const double diff = v - f;
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(RoundHalfEven(v), 0.0, 255.0)); }

uint8_t R(TColor c) { return c & 0xFF; }
uint8_t G(TColor c) { return (c >> 8) & 0xFF; }
uint8_t B(TColor c) { return (c >> 16) & 0xFF; }

}  // namespace

TColor GrayColor(TColor color) {
  const int m = (R(color) + G(color) + B(color)) / 3;
  const auto g = static_cast<uint8_t>(m / 2 + 128);
  return RGB(g, g, g);
}

void GrayBitmap(Picture& bitmap) {
  RequireRgb(bitmap);
  const int ch = bitmap.Channels();
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += ch) {
      const TColor g = GrayColor(RGB(p[0], p[1], p[2]));
      p[0] = R(g);
      p[1] = G(g);
      p[2] = B(g);
    }
  }
}

TImageList DisabledImages(const TImageList& source) {
  TImageList result;
  result.Width = source.Width;
  result.Height = source.Height;
  constexpr uint8_t kBack[3] = {160, 160, 164};
  const TColor transparent = GrayColor(RGB(160, 160, 164));
  for (const Picture& image : source.Images) {
    Picture work(source.Width, source.Height, ColorType::Rgb);
    for (int y = 0; y < work.Height(); ++y) {
      uint8_t* d = work.Row(y);
      for (int x = 0; x < work.Width(); ++x, d += 3) {
        uint8_t px[3] = {kBack[0], kBack[1], kBack[2]};
        if (x < image.Width() && y < image.Height()) {
          const PaletteEntry c = image.ColorAt(x, y);
          const int a = c.a;
          px[0] = static_cast<uint8_t>((c.r * a + px[0] * (255 - a) + 127) / 255);
          px[1] = static_cast<uint8_t>((c.g * a + px[1] * (255 - a) + 127) / 255);
          px[2] = static_cast<uint8_t>((c.b * a + px[2] * (255 - a) + 127) / 255);
        }
        std::copy(px, px + 3, d);
      }
    }
    GrayBitmap(work);
    Picture out(work.Width(), work.Height(), ColorType::RgbAlpha);
    for (int y = 0; y < work.Height(); ++y) {
      const uint8_t* s = work.Row(y);
      uint8_t* d = out.Row(y);
      for (int x = 0; x < work.Width(); ++x, s += 3, d += 4) {
        std::copy(s, s + 3, d);
        d[3] = RGB(s[0], s[1], s[2]) == transparent ? 0 : 255;
      }
    }
    result.Images.push_back(std::move(out));
  }
  return result;
}

Picture StretchDraw(const Picture& source, int width, int height) {
  if (source.Empty()) throw PictureError("The picture to draw is empty");
  Picture rgb(source.Width(), source.Height(), ColorType::Rgb, PictureFormat::Bmp);
  for (int y = 0; y < source.Height(); ++y) {
    uint8_t* row = rgb.Row(y);
    for (int x = 0; x < source.Width(); ++x) {
      const PaletteEntry c = source.ColorAt(x, y);
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
  }
  SmoothResizePng(rgb, width, height);
  return rgb;
}

void SmoothResizePng(Picture& png, int newWidth, int newHeight) {
  RequireRgb(png);
  // An empty picture has no pixel to sample from.
  if (png.Empty()) throw PictureError("The picture to resize is empty");
  if (newWidth <= 0 || newHeight <= 0) throw PictureError("The new size of the picture is not valid");
  const int ch = png.Channels();
  const int w = png.Width();
  const int h = png.Height();
  Picture out(newWidth, newHeight, png.Type(), png.Format());
  // Destination column x samples source position x * (w - 1) / newWidth; a source one pixel
  // wide or high has nothing to blend with and repeats its one column or row.
  const float sx = w > 1 ? static_cast<float>(newWidth) / static_cast<float>(w - 1) : 0.0f;
  const float sy = h > 1 ? static_cast<float>(newHeight) / static_cast<float>(h - 1) : 0.0f;
  for (int y = 0; y < newHeight; ++y) {
    const float fy = sy > 0 ? static_cast<float>(y) / sy : 0.0f;
    const int y0 = static_cast<int>(fy);
    const float wy1 = fy - static_cast<float>(y0);
    const float wy[2] = {1.0f - wy1, wy1};
    uint8_t* d = out.Row(y);
    for (int x = 0; x < newWidth; ++x, d += ch) {
      const float fx = sx > 0 ? static_cast<float>(x) / sx : 0.0f;
      const int x0 = static_cast<int>(fx);
      const float wx1 = fx - static_cast<float>(x0);
      const float wx[2] = {1.0f - wx1, wx1};
      float sum[4] = {0, 0, 0, 0};
      for (int i = 0; i < 2; ++i) {
        const int sxp = std::min(x0 + i, w - 1);
        for (int j = 0; j < 2; ++j) {
          const int syp = std::min(y0 + j, h - 1);
          const float weight = wx[i] * wy[j];
          const uint8_t* s = png.Row(syp) + static_cast<size_t>(sxp) * ch;
          for (int c = 0; c < ch; ++c) sum[c] += static_cast<float>(s[c]) * weight;
        }
      }
      for (int c = 0; c < ch; ++c) d[c] = ToByte(sum[c]);
    }
  }
  png = std::move(out);
}

void SmoothRotate(Picture& png, long double angle) {
  RequireRgb(png);
  const int ch = png.Channels();
  const int w = png.Width();
  const int h = png.Height();
  // The sine and cosine in extended precision, so that a quarter turn's cosine is small enough
  // to vanish beside the picture's size and the turned picture swaps width and height exactly.
  const long double r = angle * 2 * std::numbers::pi_v<long double> / 360;
  const double c = static_cast<double>(std::fabs(std::cos(r)));
  const double s = static_cast<double>(std::fabs(std::sin(r)));
  const auto ceilPositive = [](double v) {
    const double t = std::trunc(v);
    return static_cast<int>(v - t > 0 ? t + 1 : t);
  };
  const int newWidth = ceilPositive(w * c + h * s);
  const int newHeight = ceilPositive(w * s + h * c);
  Picture out(newWidth, newHeight, png.Type(), png.Format());
  const int cx = newWidth / 2;
  const int cy = newHeight / 2;
  const int dx = (newWidth - w) / 2;
  const int dy = (newHeight - h) / 2;
  const double t = -static_cast<double>(angle) * std::numbers::pi / 180;
  const double ct = std::cos(t);
  const double st = std::sin(t);
  for (int y = 0; y < newHeight; ++y) {
    uint8_t* d = out.Row(y);
    for (int x = 0; x < newWidth; ++x, d += ch) {
      const int X = 2 * (x - cx) + 1;
      const int Y = 2 * (y - cy) + 1;
      const double sxf = (X * ct - Y * st - 1) / 2 + cx - dx;
      const double syf = (X * st + Y * ct - 1) / 2 + cy - dy;
      const double ixd = RoundHalfEven(sxf);
      const double iyd = RoundHalfEven(syf);
      if (ixd < 0 || ixd >= w || iyd < 0 || iyd >= h) continue;
      const int ix = static_cast<int>(ixd);
      const int iy = static_cast<int>(iyd);
      const double fx = sxf - ix;
      const double fy = syf - iy;
      const int ix2 = std::min(ix + 1, w - 1);
      const int iy2 = std::min(iy + 1, h - 1);
      const uint8_t* p00 = png.Row(iy) + static_cast<size_t>(ix) * ch;
      const uint8_t* p10 = png.Row(iy) + static_cast<size_t>(ix2) * ch;
      const uint8_t* p01 = png.Row(iy2) + static_cast<size_t>(ix) * ch;
      const uint8_t* p11 = png.Row(iy2) + static_cast<size_t>(ix2) * ch;
      for (int k = 0; k < ch; ++k) {
        const double top = p00[k] + fx * (p10[k] - p00[k]);
        const double bottom = p01[k] + fx * (p11[k] - p01[k]);
        d[k] = ToByte(top + fy * (bottom - top));
      }
    }
  }
  png = std::move(out);
}

namespace {

// Sums of two rounded terms can reach 256; the channel then holds 255.
void GreyColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t amount) {
  const double grey = RoundHalfEven(0.3 * r + 0.59 * g + 0.11 * b);
  const auto mix = [&](uint8_t v) {
    const double kept = RoundHalfEven(v / 256.0 * (255 - amount));
    const double added = RoundHalfEven(grey / 256.0 * (amount + 1));
    return static_cast<uint8_t>(std::min(kept + added, 255.0));
  };
  r = mix(r);
  g = mix(g);
  b = mix(b);
}

}  // namespace

void MakePngGrayscale(Picture& png, uint8_t amount) {
  if (png.Empty()) return;
  switch (png.Type()) {
    case ColorType::Grey:
    case ColorType::GreyAlpha: return;
    case ColorType::Palette:
      for (PaletteEntry& e : png.Palette()) GreyColor(e.r, e.g, e.b, amount);
      return;
    case ColorType::Rgb:
    case ColorType::RgbAlpha: break;
  }
  const int ch = png.Channels();
  for (int y = 0; y < png.Height(); ++y) {
    uint8_t* p = png.Row(y);
    for (int x = 0; x < png.Width(); ++x, p += ch) GreyColor(p[0], p[1], p[2], amount);
  }
}

Picture LoadPictureFromStream(std::string_view bytes) {
  if (bytes.size() >= 4 && bytes.substr(1, 3) == "PNG") return Picture::DecodePng(bytes);
  Picture picture = Picture::Decode(bytes);
  picture.Transparent = true;
  return picture;
}
