// Picture helpers of the business library: greyed copies of button images for disabled
// controls, smooth scaling, rotation and greying of PNG pictures, and the reading of a picture
// stored in a database blob.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/picture.h"

// A colour as red in the low byte, then green, then blue.
using TColor = uint32_t;
constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (static_cast<TColor>(b) << 16); }

// Images of one size, as a toolbar or a button pad holds them.
struct TImageList {
  int Width = 16;
  int Height = 16;
  std::vector<Picture> Images;
};

// The light grey that stands for a colour on a disabled control: levels 128 to 255.
TColor GrayColor(TColor color);

// Replaces every pixel of an RGB picture (with or without alpha) by its GrayColor; alpha stays.
void GrayBitmap(Picture& bitmap);

// A greyed copy of every image, in order, drawn over medium grey at the list's size; the
// pixels of the grey background (RGB 208,208,208 after greying) come out transparent.
TImageList DisabledImages(const TImageList& source);

// Bilinear scaling of an RGB or RGB-with-alpha PNG picture to the given size, in place.
// Throws PictureError for any other colour type, an empty picture or a size that is not positive.
void SmoothResizePng(Picture& png, int newWidth, int newHeight);

// The picture drawn stretched over the whole of a new RGB bitmap of the given size (alpha is
// dropped, as a bitmap has none). Throws PictureError for an empty picture or a size that is
// not positive.
Picture StretchDraw(const Picture& source, int width, int height);

// Rotation by `angle` degrees (clockwise as displayed), in place; the picture grows to hold the
// turned one, and the corners it gains are black (transparent with alpha).
// Throws PictureError for colour types other than RGB and RGB with alpha.
void SmoothRotate(Picture& png, long double angle);

// Moves the colours towards grey: 255 gives full grey, 0 nearly the original. Grey pictures are
// left alone; a palette picture has only its palette changed. Alpha is not touched.
void MakePngGrayscale(Picture& png, uint8_t amount);

// A picture read from stored bytes: PNG when bytes 1 to 3 spell "PNG", else a bitmap or JPEG
// picture recognised by its leading bytes, marked transparent. Throws PictureError for empty,
// corrupt or unsupported data.
Picture LoadPictureFromStream(std::string_view bytes);
