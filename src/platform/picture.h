// A raster picture in memory and its three file formats: PNG, JPEG and Windows bitmaps (BMP).
// Pixels are 8 bits per channel, rows top to bottom, channels interleaved by colour type:
//   Grey: grey | Rgb: red, green, blue | Palette: index into Palette() |
//   GreyAlpha: grey, alpha | RgbAlpha: red, green, blue, alpha.
// A decoded picture keeps the bytes it came from, so that saving it unchanged writes them back;
// any write access to the pixels or the palette drops them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A corrupt, truncated or unsupported picture, or an operation the picture does not allow.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PictureFormat { None, Bmp, Png, Jpeg };

// The colour types of PNG, with their numeric codes.
enum class ColorType : uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, RgbAlpha = 6 };

struct PaletteEntry {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

class Picture {
 public:
  // Pictures above this many pixels are refused when decoding or creating them.
  static constexpr int64_t kMaxPixels = 100'000'000;

  Picture() = default;
  // A blank picture: every channel 0 (black, and transparent where there is alpha).
  // Throws PictureError for a size that is not positive or is too large.
  Picture(int width, int height, ColorType type, PictureFormat format = PictureFormat::Png);

  // Decodes by signature: PNG, JPEG or BMP. Throws PictureError naming what is wrong.
  static Picture Decode(std::string_view bytes);
  static Picture DecodePng(std::string_view bytes);
  static Picture DecodeJpeg(std::string_view bytes);
  static Picture DecodeBmp(std::string_view bytes);
  // The format the leading bytes announce (None when none of the three).
  static PictureFormat Sniff(std::string_view bytes);

  // The picture in its own format: the original bytes when unchanged, else freshly encoded.
  // Throws PictureError for an empty picture.
  std::string Encode() const;
  std::string EncodePng() const;
  // Alpha is dropped; a palette picture is written in its colours.
  std::string EncodeJpeg(int quality = 90) const;
  // 24 bits per pixel, or 32 with an alpha mask when the picture has alpha.
  std::string EncodeBmp() const;

  bool Empty() const { return width_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  ColorType Type() const { return type_; }
  PictureFormat Format() const { return format_; }
  int Channels() const { return ChannelsOf(type_); }
  static int ChannelsOf(ColorType type);
  bool HasAlpha() const { return type_ == ColorType::GreyAlpha || type_ == ColorType::RgbAlpha; }

  // Drawn with its background showing through (set for bitmaps and JPEG pictures read from a
  // stream); kept as a property of the picture, the pixels do not change.
  bool Transparent = false;

  const uint8_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * RowBytes(); }
  uint8_t* Row(int y);
  size_t RowBytes() const { return static_cast<size_t>(width_) * Channels(); }
  const std::vector<PaletteEntry>& Palette() const { return palette_; }
  std::vector<PaletteEntry>& Palette();

  // The colour of a pixel as red, green, blue, alpha, whatever the colour type.
  PaletteEntry ColorAt(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  ColorType type_ = ColorType::Rgb;
  PictureFormat format_ = PictureFormat::None;
  std::vector<uint8_t> pixels_;
  std::vector<PaletteEntry> palette_;
  std::string original_;  // the bytes the picture was decoded from, while unchanged
};
