#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/custom_graph_utils.h"
#include "platform/picture.h"

namespace {

// A small picture whose every pixel tells its position: red = 40x, green = 40y, blue = 200.
Picture Gradient(int w, int h, ColorType type = ColorType::Rgb) {
  Picture p(w, h, type);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.Row(y);
    for (int x = 0; x < w; ++x) {
      uint8_t* px = row + x * p.Channels();
      px[0] = static_cast<uint8_t>(40 * x);
      px[1] = static_cast<uint8_t>(40 * y);
      px[2] = 200;
      if (type == ColorType::RgbAlpha) px[3] = static_cast<uint8_t>(255 - 10 * x);
    }
  }
  return p;
}

void ExpectSamePixels(const Picture& a, const Picture& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const PaletteEntry ca = a.ColorAt(x, y), cb = b.ColorAt(x, y);
      EXPECT_EQ((int)ca.r, (int)cb.r) << x << "," << y;
      EXPECT_EQ((int)ca.g, (int)cb.g) << x << "," << y;
      EXPECT_EQ((int)ca.b, (int)cb.b) << x << "," << y;
      EXPECT_EQ((int)ca.a, (int)cb.a) << x << "," << y;
    }
}

std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }

// A 3 x 2 bitmap of 8 bits per pixel with a 3-colour palette, written by hand; rows are stored
// bottom-up and padded to 4 bytes.
std::string PaletteBmp(uint32_t compression = 0) {
  std::string palette = std::string("\x00\x00\xff\x00", 4) + std::string("\x00\xff\x00\x00", 4) +
                        std::string("\xff\x00\x00\x00", 4);  // red, green, blue (stored B,G,R,0)
  std::string pixels = std::string("\x02\x02\x02\x00", 4)     // bottom row: blue
                       + std::string("\x00\x01\x02\x00", 4);  // top row: red, green, blue
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
  std::string b = "BM" + Le32(offset + static_cast<uint32_t>(pixels.size())) + Le32(0) + Le32(offset);
  b += Le32(40) + Le32(3) + Le32(2) + Le16(1) + Le16(8) + Le32(compression) + Le32(0) + Le32(0) + Le32(0) +
       Le32(3) + Le32(0);
  return b + palette + pixels;
}

TEST(Picture, PngRoundTripKeepsTypeSizeAndPixels) {
  for (ColorType type : {ColorType::Rgb, ColorType::RgbAlpha}) {
    const Picture p = Gradient(5, 3, type);
    const std::string bytes = p.EncodePng();
    EXPECT_EQ(Picture::Sniff(bytes), PictureFormat::Png);
    const Picture back = Picture::Decode(bytes);
    EXPECT_EQ(back.Format(), PictureFormat::Png);
    EXPECT_EQ(back.Type(), type);
    ExpectSamePixels(p, back);
    EXPECT_EQ(back.Encode(), bytes) << "an unchanged picture saves the bytes it came from";
  }
}

TEST(Picture, PalettePngKeepsItsPalette) {
  Picture p(2, 2, ColorType::Palette);
  p.Palette() = {{255, 0, 0, 255}, {0, 0, 255, 128}};
  p.Row(0)[1] = 1;
  p.Row(1)[0] = 1;
  const Picture back = Picture::DecodePng(p.EncodePng());
  EXPECT_EQ(back.Type(), ColorType::Palette);
  ASSERT_EQ(back.Palette().size(), 2u);
  EXPECT_EQ(back.ColorAt(1, 0).b, 255);
  EXPECT_EQ(back.ColorAt(1, 0).a, 128);
  EXPECT_EQ(back.ColorAt(0, 0).r, 255);
}

TEST(Picture, JpegRoundTripIsCloseAndDropsAlpha) {
  Picture p(16, 8, ColorType::RgbAlpha);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* px = p.Row(y) + 4 * x;
      px[0] = 200, px[1] = 50, px[2] = 20, px[3] = 0;
    }
  const std::string bytes = p.EncodeJpeg(95);
  EXPECT_EQ(Picture::Sniff(bytes), PictureFormat::Jpeg);
  const Picture back = Picture::Decode(bytes);
  EXPECT_EQ(back.Format(), PictureFormat::Jpeg);
  EXPECT_EQ(back.Type(), ColorType::Rgb);
  EXPECT_EQ(back.Width(), 16);
  EXPECT_EQ(back.Height(), 8);
  const PaletteEntry c = back.ColorAt(7, 3);
  EXPECT_NEAR(c.r, 200, 4);
  EXPECT_NEAR(c.g, 50, 4);
  EXPECT_NEAR(c.b, 20, 4);
}

TEST(Picture, HandMadePaletteBitmapReadsBottomUp) {
  const Picture p = Picture::Decode(PaletteBmp());
  EXPECT_EQ(p.Format(), PictureFormat::Bmp);
  EXPECT_EQ(p.Width(), 3);
  EXPECT_EQ(p.Height(), 2);
  EXPECT_EQ(p.ColorAt(0, 0).r, 255);
  EXPECT_EQ(p.ColorAt(1, 0).g, 255);
  EXPECT_EQ(p.ColorAt(2, 0).b, 255);
  EXPECT_EQ(p.ColorAt(0, 1).b, 255);
  EXPECT_EQ(p.ColorAt(0, 1).r, 0);
}

TEST(Picture, BitmapRoundTripWithAndWithoutAlpha) {
  for (ColorType type : {ColorType::Rgb, ColorType::RgbAlpha}) {
    const Picture p = Gradient(5, 3, type);  // 5 pixels: rows need padding at 24 bits
    const Picture back = Picture::DecodeBmp(p.EncodeBmp());
    EXPECT_EQ(back.Type(), type);
    ExpectSamePixels(p, back);
  }
}

TEST(Picture, CorruptOrUnsupportedDataGivesAClearError) {
  const std::string png = Gradient(4, 4).EncodePng();
  const std::string jpeg = Gradient(4, 4).EncodeJpeg();
  const std::string bmp = PaletteBmp();
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "The picture data is empty"},
      {"unknown", "GIF89a....", "Unsupported picture format"},
      {"truncated PNG", png.substr(0, png.size() / 2), "Corrupt PNG picture"},
      {"truncated JPEG", jpeg.substr(0, 20), "Corrupt JPEG picture"},
      {"truncated BMP", bmp.substr(0, bmp.size() - 3), "Corrupt BMP picture"},
      {"compressed BMP", PaletteBmp(1), "Unsupported BMP picture"},
      {"BMP header only", bmp.substr(0, 20), "Corrupt BMP picture"},
  };
  for (const auto& c : cases) {
    try {
      Picture::Decode(c.bytes);
      ADD_FAILURE() << c.what << " decoded";
    } catch (const PictureError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  std::string huge = bmp;
  huge.replace(18, 4, Le32(100000));
  huge.replace(22, 4, Le32(100000));
  EXPECT_THROW(Picture::Decode(huge), PictureError) << "a size the data cannot hold";
  EXPECT_THROW(Picture().Encode(), PictureError);
}

TEST(GrayColor, MapsToTheUpperHalfOfGrey) {
  EXPECT_EQ(GrayColor(RGB(0, 0, 0)), RGB(128, 128, 128));
  EXPECT_EQ(GrayColor(RGB(255, 255, 255)), RGB(255, 255, 255));
  EXPECT_EQ(GrayColor(RGB(160, 160, 164)), RGB(208, 208, 208));
}

TEST(DisabledImages, GreysEveryImageOverTransparentBackground) {
  TImageList list;
  list.Width = 2;
  list.Height = 1;
  Picture black(2, 1, ColorType::RgbAlpha);
  black.Row(0)[3] = 255;  // left pixel opaque black, right pixel fully transparent
  list.Images.push_back(black);
  list.Images.push_back(Picture(2, 1, ColorType::Rgb));
  const TImageList grey = DisabledImages(list);
  ASSERT_EQ(grey.Images.size(), 2u);
  const PaletteEntry left = grey.Images[0].ColorAt(0, 0);
  EXPECT_EQ(left.r, 128);
  EXPECT_EQ(left.a, 255);
  EXPECT_EQ(grey.Images[0].ColorAt(1, 0).a, 0) << "the grey background is the transparent colour";
  EXPECT_EQ(grey.Images[1].ColorAt(1, 0).r, 128);
}

TEST(SmoothResizePng, ScalesBilinearlyAndRefusesOtherTypes) {
  Picture p = Gradient(3, 3);
  SmoothResizePng(p, 3, 3);
  EXPECT_EQ(p.Width(), 3);
  // Column 1 samples source position 1 * 2 / 3: red 40 * 0.667 = 26.7 rounds to 27.
  EXPECT_EQ(p.ColorAt(1, 0).r, 27) << "resizing to the same size does not return the same picture";
  EXPECT_EQ(p.ColorAt(0, 0).r, 0);
  EXPECT_EQ(p.ColorAt(2, 0).b, 200);

  Picture a = Gradient(4, 2, ColorType::RgbAlpha);
  SmoothResizePng(a, 8, 4);
  EXPECT_EQ(a.Width(), 8);
  EXPECT_EQ(a.Height(), 4);
  EXPECT_EQ(a.Type(), ColorType::RgbAlpha);
  EXPECT_EQ(a.ColorAt(0, 0).a, 255);

  Picture one = Gradient(1, 1);
  SmoothResizePng(one, 2, 2);
  EXPECT_EQ(one.ColorAt(1, 1).b, 200) << "a one-pixel source repeats its pixel";

  for (ColorType type : {ColorType::Palette, ColorType::Grey, ColorType::GreyAlpha}) {
    Picture q(2, 2, type);
    try {
      SmoothResizePng(q, 4, 4);
      ADD_FAILURE();
    } catch (const PictureError& e) {
      EXPECT_STREQ(e.what(), "Only COLOR_RGBALPHA and COLOR_RGB formats are supported");
    }
    EXPECT_EQ(q.Width(), 2) << "left unchanged";
  }
  EXPECT_THROW(SmoothResizePng(p, 0, 3), PictureError);

  Picture empty;  // no pixel to sample: refused, not read out of bounds
  EXPECT_THROW(SmoothResizePng(empty, 4, 4), PictureError);
  EXPECT_TRUE(empty.Empty());
}

TEST(SmoothRotate, SizesAndCorners) {
  Picture p = Gradient(4, 2);
  const Picture original = p;
  SmoothRotate(p, 0);
  ExpectSamePixels(original, p);

  Picture q = Gradient(4, 2);
  SmoothRotate(q, 90);
  EXPECT_EQ(q.Width(), 2) << "a quarter turn swaps width and height";
  EXPECT_EQ(q.Height(), 4);

  Picture big(100, 100, ColorType::RgbAlpha);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) std::fill(big.Row(y) + 4 * x, big.Row(y) + 4 * x + 4, 255);
  SmoothRotate(big, 45);
  EXPECT_EQ(big.Width(), 142);
  EXPECT_EQ(big.Height(), 142);
  EXPECT_EQ(big.ColorAt(0, 0).a, 0) << "corners stay transparent";
  EXPECT_EQ(big.ColorAt(141, 141).r, 0);
  EXPECT_EQ(big.ColorAt(71, 71).r, 255) << "the middle is the picture";

  Picture grey(2, 2, ColorType::Grey);
  EXPECT_THROW(SmoothRotate(grey, 30), PictureError);
}

TEST(SmoothRotate, QuarterTurnIsClockwise) {
  // A 4 x 4 picture with its left column red: turned clockwise, that column becomes the top row.
  Picture p(4, 4, ColorType::Rgb);
  for (int y = 0; y < 4; ++y) p.Row(y)[0] = 255;
  SmoothRotate(p, 90);
  ASSERT_EQ(p.Width(), 4);
  ASSERT_EQ(p.Height(), 4);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(p.ColorAt(x, 0).r, 255) << x;
    EXPECT_EQ(p.ColorAt(x, 3).r, 0) << x;
  }
  EXPECT_EQ(p.ColorAt(0, 1).r, 0) << "the left column is no longer red";
}

TEST(MakePngGrayscale, GreysRgbPalettesOnlyAndLeavesGrey) {
  Picture p(1, 1, ColorType::RgbAlpha);
  uint8_t* px = p.Row(0);
  px[0] = 255, px[1] = 0, px[2] = 0, px[3] = 77;
  MakePngGrayscale(p, 255);
  EXPECT_EQ(p.ColorAt(0, 0).r, 76) << "full grey: 0.3 * 255 = 76.5 rounds to even";
  EXPECT_EQ(p.ColorAt(0, 0).g, p.ColorAt(0, 0).r);
  EXPECT_EQ(p.ColorAt(0, 0).a, 77) << "alpha untouched";

  Picture white(1, 1, ColorType::Rgb);
  std::fill(white.Row(0), white.Row(0) + 3, 255);
  MakePngGrayscale(white, 127);
  EXPECT_EQ(white.ColorAt(0, 0).r, 255) << "128 + 128 is held at 255";

  Picture grey(1, 1, ColorType::GreyAlpha);
  grey.Row(0)[0] = 10;
  const std::string before = grey.EncodePng();
  MakePngGrayscale(grey, 255);
  EXPECT_EQ(grey.EncodePng(), before);

  Picture pal(1, 1, ColorType::Palette);
  pal.Palette() = {{0, 0, 255, 255}};
  MakePngGrayscale(pal, 255);
  EXPECT_EQ(pal.Palette()[0].r, pal.Palette()[0].b);
  EXPECT_EQ(pal.Row(0)[0], 0) << "indices unchanged";
}

TEST(LoadPictureFromStream, RecognisesFormatsAndMarksNonPngTransparent) {
  const Picture png = LoadPictureFromStream(Gradient(2, 2).EncodePng());
  EXPECT_EQ(png.Format(), PictureFormat::Png);
  EXPECT_FALSE(png.Transparent);
  const Picture bmp = LoadPictureFromStream(PaletteBmp());
  EXPECT_EQ(bmp.Format(), PictureFormat::Bmp);
  EXPECT_TRUE(bmp.Transparent);
  const Picture jpeg = LoadPictureFromStream(Gradient(2, 2).EncodeJpeg());
  EXPECT_EQ(jpeg.Format(), PictureFormat::Jpeg);
  EXPECT_TRUE(jpeg.Transparent);

  // Bytes 1 to 3 spelling PNG make it a PNG whatever the first byte: a bad signature then.
  std::string fake = Gradient(2, 2).EncodePng();
  fake[0] = 'X';
  try {
    LoadPictureFromStream(fake);
    ADD_FAILURE();
  } catch (const PictureError& e) {
    EXPECT_NE(std::string(e.what()).find("PNG"), std::string::npos);
  }
  EXPECT_THROW(LoadPictureFromStream(""), PictureError);
  EXPECT_THROW(LoadPictureFromStream(std::string("\0\0\1\0icon", 8)), PictureError);
}

}  // namespace
