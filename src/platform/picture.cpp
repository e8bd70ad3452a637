/*
 * Turns PNG, JPEG and BMP bytes into rows of 8-bit samples and back. Decode picks a decoder by the
 * leading bytes; the decoder checks the size, fills pixels_ and last of all keeps a copy of its
 * input in original_. Encode returns that copy until a writable row or the palette is asked for,
 * which clears it; after that the picture is encoded anew in its own format, or as PNG when it has
 * none. The library error handlers throw PictureError, and a local Guard in each codec method
 * frees the library's structs on the way out.
 */
#include "platform/picture.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Both sides come as 64-bit values, so the product of two 32-bit dimensions cannot overflow before
// it is compared.
void CheckSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) throw PictureError("The picture has no size");
  if (width * height > Picture::kMaxPixels) throw PictureError("The picture is too large");
}

// ---- PNG -------------------------------------------------------------------------------------

struct PngReader {
  std::string_view bytes;
  size_t pos = 8;  // past the signature, which is checked before reading
};

// libpng requires that its error handler does not return; the exception ends the library call
// instead.
[[noreturn]] void PngFail(png_structp, png_const_charp message) {
  throw PictureError(std::string("Corrupt PNG picture: ") + message);
}
void PngWarn(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  // `pos` never passes the end: DecodePng has checked that the 8 signature bytes exist, and each
  // read is tested before it advances. The subtraction therefore cannot wrap.
  if (length > r->bytes.size() - r->pos) png_error(png, "the data ends early");
  std::memcpy(out, r->bytes.data() + r->pos, length);
  r->pos += length;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Nothing to flush, as the output grows in a string. The function must still be given: libpng's
// default one would treat the string pointer as a FILE*.
void PngFlush(png_structp) {}

// ---- JPEG ------------------------------------------------------------------------------------

[[noreturn]] void JpegFail(j_common_ptr info) {
  // libjpeg's standard error_exit ends the process; throwing here leaves that to the caller.
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  throw PictureError(std::string("Corrupt JPEG picture: ") + text);
}
// Takes libjpeg's warnings and trace messages. It treats them as recoverable, so a picture that
// only raises warnings still decodes.
void JpegSilence(j_common_ptr, int) {}

// ---- BMP -------------------------------------------------------------------------------------

uint32_t Le32(std::string_view b, size_t at) {
  // Each byte goes through uint8_t first: where char is signed, 0xFF would otherwise widen to
  // 0xFFFFFFFF. There is no bounds check here; callers test the length beforehand.
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
void Put32(std::string& out, uint32_t v) {
  // Lowest byte first: 40 is written as 28 00 00 00 in hexadecimal.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// A channel taken out of a packed pixel through its mask, scaled to 8 bits.
struct MaskChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit MaskChannel(uint32_t m) : mask(m) {
    // A zero mask has no lowest set bit for the loop below to find. `max` then stays 0, which is
    // why Get answers 0 before it would divide by it.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    // The mask 0x03E0 gives shift 5 and max 31.
    max = m >> shift;
  }
  uint8_t Get(uint32_t pixel) const {
    if (!mask) return 0;
    // With the mask 0x03E0, a field value of 16 becomes 16 * 255 / 31 = 131, and the full value 31
    // becomes 255.
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / max);
  }
};

}  // namespace

int Picture::ChannelsOf(ColorType type) {
  switch (type) {
    case ColorType::Grey: return 1;
    case ColorType::Rgb: return 3;
    case ColorType::Palette: return 1;
    case ColorType::GreyAlpha: return 2;
    case ColorType::RgbAlpha: return 4;
  }
  return 3;
}

Picture::Picture(int width, int height, ColorType type, PictureFormat format)
    : width_(width), height_(height), type_(type), format_(format) {
  // Throws before the pixels are allocated, so a size outside the limits costs no memory.
  CheckSize(width, height);
  pixels_.assign(RowBytes() * static_cast<size_t>(height), 0);
}

// The caller may write through the pointer, so the kept file bytes no longer stand for the picture
// and Encode must build new ones. Code that only reads should use the const overload, which
// ColorAt and EncodePng do. `y` is not checked.
uint8_t* Picture::Row(int y) {
  original_.clear();
  return pixels_.data() + static_cast<size_t>(y) * RowBytes();
}

// Cleared for the same reason as in Row: the reference lets the caller change colours.
std::vector<PaletteEntry>& Picture::Palette() {
  original_.clear();
  return palette_;
}

// Gives one colour form for all pixel layouts, with alpha 255 where the layout has none. `x` and
// `y` must lie inside the picture.
PaletteEntry Picture::ColorAt(int x, int y) const {
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * Channels();
  switch (type_) {
    case ColorType::Grey: return {p[0], p[0], p[0], 255};
    case ColorType::GreyAlpha: return {p[0], p[0], p[0], p[1]};
    case ColorType::Rgb: return {p[0], p[1], p[2], 255};
    case ColorType::RgbAlpha: return {p[0], p[1], p[2], p[3]};
    // A pixel may hold an index beyond a short palette; it gets a default entry instead of a read
    // past the end.
    case ColorType::Palette: return p[0] < palette_.size() ? palette_[p[0]] : PaletteEntry{};
  }
  return {};
}

// Looks at the leading bytes only, so a match does not mean that the rest is valid; the decoders
// check that.
PictureFormat Picture::Sniff(std::string_view b) {
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return PictureFormat::Png;
  if (b.size() >= 3 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xD8 &&
      static_cast<uint8_t>(b[2]) == 0xFF)
    return PictureFormat::Jpeg;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return PictureFormat::Bmp;
  return PictureFormat::None;
}

Picture Picture::Decode(std::string_view bytes) {
  if (bytes.empty()) throw PictureError("The picture data is empty");
  switch (Sniff(bytes)) {
    case PictureFormat::Png: return DecodePng(bytes);
    case PictureFormat::Jpeg: return DecodeJpeg(bytes);
    case PictureFormat::Bmp: return DecodeBmp(bytes);
    case PictureFormat::None: break;
  }
  throw PictureError("Unsupported picture format");
}

Picture Picture::DecodePng(std::string_view bytes) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
    throw PictureError("Corrupt PNG picture: bad signature");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
  if (!png) throw PictureError("Cannot read PNG pictures");
  png_infop info = png_create_info_struct(png);
  // Set up before `info` is tested, so that the throw below also frees `png`. The members are
  // references because libpng sets the pointers to null through their addresses.
  struct Guard {
    png_structp& p;
    png_infop& i;
    ~Guard() { png_destroy_read_struct(&p, &i, nullptr); }
  } guard{png, info};
  if (!info) throw PictureError("Cannot read PNG pictures");

  PngReader reader{bytes};
  png_set_read_fn(png, &reader, PngRead);
  // The reader starts after the signature. Without this call libpng would look for the signature
  // in the first chunk.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  CheckSize(width, height);
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  // These conversions bring the samples to 8 bits. They must be requested before
  // png_read_update_info, which works out the row layout they lead to.
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) {
    // Grey samples are scaled to the full range, while palette indices are only spread out to one
    // per byte, since scaling would point them at other colours. A 2-bit value of 2 becomes 170 as
    // grey but stays 2 as an index.
    if (colorType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    else png_set_packing(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // The values of ColorType must equal libpng's colour type numbers: they are cast straight across
  // here and back again in EncodePng.
  Picture pic(static_cast<int>(width), static_cast<int>(height), static_cast<ColorType>(colorType), PictureFormat::Png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp colors = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colors, &count) != PNG_INFO_PLTE) throw PictureError("Corrupt PNG picture: no palette");
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p unused = nullptr;
    // The transparency list may be shorter than the palette, and entries past its end are opaque.
    // With 4 colours and 2 alpha values, entries 2 and 3 get 255.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alpha, &alphaCount, &unused);
    for (int i = 0; i < count; ++i)
      pic.palette_.push_back({colors[i].red, colors[i].green, colors[i].blue,
                              static_cast<uint8_t>(i < alphaCount ? alpha[i] : 255)});
  }
  // libpng writes rows of its own computed length into pixels_, so the two lengths must agree
  // before it gets the row pointers.
  if (png_get_rowbytes(png, info) != pic.RowBytes()) throw PictureError("Unsupported PNG picture");
  std::vector<png_bytep> rows(height);
  // The rows point into pixels_ itself, which must not be resized until the image has been read.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pic.pixels_.data() + y * pic.RowBytes();
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  // Stored last, when the pixels are complete, so that an unchanged picture encodes to the very
  // bytes it came from.
  pic.original_ = std::string(bytes);
  return pic;
}

Picture Picture::DecodeJpeg(std::string_view bytes) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The handlers must be in place before jpeg_create_decompress, which reports its own errors
  // through them.
  cinfo.err = jpeg_std_error(&jerr);
  jerr.error_exit = JpegFail;
  jerr.emit_message = JpegSilence;
  jpeg_create_decompress(&cinfo);
  struct Guard {
    jpeg_decompress_struct* c;
    ~Guard() { jpeg_destroy_decompress(c); }
  } guard{&cinfo};

  // libjpeg reads from the caller's bytes without copying them, so they must stay valid until
  // decoding ends.
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg does not convert these colour spaces to RGB; refusing them here gives a clear message.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
    throw PictureError("Unsupported JPEG picture: CMYK colours");
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Checked straight after the header, before jpeg_start_decompress allocates its working memory.
  CheckSize(cinfo.image_width, cinfo.image_height);
  jpeg_start_decompress(&cinfo);
  Picture pic(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
              grey ? ColorType::Grey : ColorType::Rgb, PictureFormat::Jpeg);
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the target row is worked out again on each
    // pass.
    JSAMPROW row = pic.pixels_.data() + static_cast<size_t>(cinfo.output_scanline) * pic.RowBytes();
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  pic.original_ = std::string(bytes);
  return pic;
}

Picture Picture::DecodeBmp(std::string_view b) {
  // 26 bytes are the 14-byte file header and the smallest, 12-byte, information header. They cover
  // every field read in the branch for the old header.
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') throw PictureError("Corrupt BMP picture: bad header");
  const uint32_t dataOffset = Le32(b, 10);
  const uint32_t headerSize = Le32(b, 14);
  // Added in 64 bits: a header size of 0xFFFFFFF8 plus 14 would wrap to 6 in 32 bits and pass.
  if (headerSize < 12 || 14 + static_cast<uint64_t>(headerSize) > b.size())
    throw PictureError("Corrupt BMP picture: bad header");
  int64_t width, height;
  uint16_t bits;
  uint32_t compression = 0, colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (headerSize == 12) {  // the old OS/2 header
    width = Le16(b, 18);
    height = static_cast<int16_t>(Le16(b, 20));
    bits = Le16(b, 24);
  } else {
    // From here on at least 54 bytes are present, enough for the fields below, the last of which
    // ends at offset 50.
    if (headerSize < 40) throw PictureError("Corrupt BMP picture: bad header");
    width = static_cast<int32_t>(Le32(b, 18));
    height = static_cast<int32_t>(Le32(b, 22));
    bits = Le16(b, 28);
    compression = Le32(b, 30);
    colorsUsed = Le32(b, 46);
    if (compression == 3 || compression == 6) {  // BI_BITFIELDS, BI_ALPHABITFIELDS
      // The masks follow a 40-byte header, or sit inside the larger ones.
      const size_t at = 14 + 40;
      // The fourth mask is alpha. A 52-byte header has room for three masks only, a 56-byte one
      // for all four.
      const int count = headerSize >= 56 || compression == 6 ? 4 : 3;
      // With a 40-byte header the masks lie beyond the part whose length has been checked so far.
      if (at + 4u * count > b.size()) throw PictureError("Corrupt BMP picture: bad header");
      for (int i = 0; i < count; ++i) masks[i] = Le32(b, at + 4 * i);
      if (headerSize == 40 && compression == 3) masks[3] = 0;
    } else if (compression != 0) {
      throw PictureError("Unsupported BMP picture: compressed pixels");
    }
  }
  // A negative height means that the rows are stored from the top down. It is negated as a 64-bit
  // value, so even the lowest 32-bit number has a positive counterpart.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  CheckSize(width, height);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw PictureError("Unsupported BMP picture: " + std::to_string(bits) + " bits per pixel");
  // Without masks in the file, 16-bit pixels have 5 bits per colour and 32-bit ones 8. masks[3]
  // stays 0, so the spare bits are ignored and the picture is opaque.
  if ((bits == 16 || bits == 32) && compression == 0) {
    masks[0] = bits == 16 ? 0x7C00 : 0xFF0000;
    masks[1] = bits == 16 ? 0x03E0 : 0x00FF00;
    masks[2] = bits == 16 ? 0x001F : 0x0000FF;
  }

  std::vector<PaletteEntry> palette;
  if (bits <= 8) {
    // The old header has three-byte palette entries; later ones add a fourth byte, which is not
    // read here.
    const size_t entrySize = headerSize == 12 ? 3 : 4;
    // Zero colours used stands for the full palette, 16 entries at 4 bits per pixel.
    size_t count = colorsUsed ? colorsUsed : (1u << bits);
    if (count > 256) throw PictureError("Corrupt BMP picture: bad palette");
    const size_t at = 14 + headerSize;
    if (at + count * entrySize > b.size()) throw PictureError("Corrupt BMP picture: bad palette");
    for (size_t i = 0; i < count; ++i) {
      const size_t e = at + i * entrySize;
      palette.push_back({static_cast<uint8_t>(b[e + 2]), static_cast<uint8_t>(b[e + 1]), static_cast<uint8_t>(b[e]), 255});
    }
  }

  // Rows are padded to a multiple of 4 bytes. A width of 5 at 24 bits gives (120 + 31) / 32 = 4
  // words, or 16 bytes: 15 of colour and 1 of padding.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // The offset is tested first so that the subtraction cannot wrap. The pixel loop reads `b`
  // without further length checks and relies on this test.
  if (dataOffset > b.size() || stride * static_cast<size_t>(height) > b.size() - dataOffset)
    throw PictureError("Corrupt BMP picture: the pixel data ends early");

  const bool alpha = masks[3] != 0;
  // Palette pictures are expanded to RGB, so the local palette is not carried into the result.
  Picture pic(static_cast<int>(width), static_cast<int>(height), alpha ? ColorType::RgbAlpha : ColorType::Rgb,
              PictureFormat::Bmp);
  const MaskChannel r(masks[0]), g(masks[1]), bl(masks[2]), a(masks[3]);
  for (int64_t y = 0; y < height; ++y) {
    // Picture rows run from the top, while file rows usually run from the bottom: with a height of
    // 3, row 0 comes from file row 2.
    const size_t src = dataOffset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    uint8_t* dst = pic.pixels_.data() + static_cast<size_t>(y) * pic.RowBytes();
    for (int64_t x = 0; x < width; ++x, dst += pic.Channels()) {
      PaletteEntry c;
      if (bits <= 8) {
        const uint8_t byte = static_cast<uint8_t>(b[src + static_cast<size_t>(x * bits / 8)]);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1 with shift 4
        // and x = 3 reads the same byte with shift 0.
        const int shift = 8 - bits - static_cast<int>((x * bits) % 8);
        const size_t index = (byte >> shift) & ((1u << bits) - 1);
        // The file may declare fewer colours than its bit depth can address, so an index can fall
        // outside the palette.
        if (index >= palette.size()) throw PictureError("Corrupt BMP picture: colour outside the palette");
        c = palette[index];
      } else if (bits == 24) {
        const size_t p = src + static_cast<size_t>(x) * 3;
        c = {static_cast<uint8_t>(b[p + 2]), static_cast<uint8_t>(b[p + 1]), static_cast<uint8_t>(b[p]), 255};
      } else {
        const uint32_t v = bits == 16 ? Le16(b, src + static_cast<size_t>(x) * 2) : Le32(b, src + static_cast<size_t>(x) * 4);
        c = {r.Get(v), g.Get(v), bl.Get(v), alpha ? a.Get(v) : uint8_t{255}};
      }
      dst[0] = c.r;
      dst[1] = c.g;
      dst[2] = c.b;
      if (alpha) dst[3] = c.a;
    }
  }
  pic.original_ = std::string(b);
  return pic;
}

std::string Picture::Encode() const {
  if (Empty()) throw PictureError("The picture is empty");
  // An unchanged picture is not encoded again, which also spares a JPEG a second loss of quality.
  if (!original_.empty()) return original_;
  switch (format_) {
    case PictureFormat::Jpeg: return EncodeJpeg();
    case PictureFormat::Bmp: return EncodeBmp();
    case PictureFormat::Png:
    case PictureFormat::None: break;
  }
  return EncodePng();
}

std::string Picture::EncodePng() const {
  if (Empty()) throw PictureError("The picture is empty");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
  if (!png) throw PictureError("Cannot write PNG pictures");
  png_infop info = png_create_info_struct(png);
  struct Guard {
    png_structp& p;
    png_infop& i;
    ~Guard() { png_destroy_write_struct(&p, &i); }
  } guard{png, info};
  if (!info) throw PictureError("Cannot write PNG pictures");

  std::string out;
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  // Samples are held at 8 bits, so a PNG read at 16 or at fewer than 8 bits and then changed is
  // written with a depth of 8.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
               static_cast<int>(type_), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colors;
  std::vector<png_byte> alpha;
  if (type_ == ColorType::Palette) {
    if (palette_.empty() || palette_.size() > 256) throw PictureError("The picture's palette is not valid");
    bool anyAlpha = false;
    for (const auto& e : palette_) {
      colors.push_back({e.r, e.g, e.b});
      alpha.push_back(e.a);
      anyAlpha = anyAlpha || e.a != 255;
    }
    png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    // The transparency chunk is left out when all the entries are opaque.
    if (anyAlpha) png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
  }
  png_write_info(png, info);
  for (int y = 0; y < height_; ++y) png_write_row(png, const_cast<png_bytep>(Row(y)));
  png_write_end(png, nullptr);
  return out;
}

std::string Picture::EncodeJpeg(int quality) const {
  if (Empty()) throw PictureError("The picture is empty");
  // JPEG has no alpha channel: it is dropped without blending, so a transparent pixel keeps its
  // bare colour.
  const bool grey = type_ == ColorType::Grey || type_ == ColorType::GreyAlpha;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jerr.error_exit = JpegFail;
  jerr.emit_message = JpegSilence;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  struct Guard {
    jpeg_compress_struct* c;
    unsigned char*& buf;
    ~Guard() {
      jpeg_destroy_compress(c);
      std::free(buf);
    }
  } guard{&cinfo, buffer};

  // Given a null buffer, libjpeg allocates one with malloc and enlarges it as needed; hence
  // std::free in the Guard.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width_);
  cinfo.image_height = static_cast<JDIMENSION>(height_);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space to be set already, and must come before jpeg_set_quality because it
  // installs a default quality.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> line(static_cast<size_t>(width_) * cinfo.input_components);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width_; ++x) {
      // ColorAt looks up palette colours, so palette pictures are written as RGB. For the grey
      // layouts its three colours are equal, and the red one serves.
      const PaletteEntry c = ColorAt(x, y);
      if (grey) {
        line[x] = c.r;
      } else {
        line[3 * x] = c.r;
        line[3 * x + 1] = c.g;
        line[3 * x + 2] = c.b;
      }
    }
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Buffer and size are final only after jpeg_finish_compress. The copy is made before the Guard
  // frees the buffer.
  return std::string(reinterpret_cast<const char*>(buffer), size);
}

std::string Picture::EncodeBmp() const {
  if (Empty()) throw PictureError("The picture is empty");
  // A palette picture counts as having alpha as soon as one entry is not opaque, even if no pixel
  // uses that entry.
  const bool alpha = HasAlpha() || (type_ == ColorType::Palette && [&] {
                       for (const auto& e : palette_)
                         if (e.a != 255) return true;
                       return false;
                     }());
  const int bits = alpha ? 32 : 24;
  const uint32_t headerSize = alpha ? 108 : 40;  // a V4 header carries the alpha mask
  const size_t stride = ((static_cast<size_t>(width_) * bits + 31) / 32) * 4;
  // The pixels start at 122 with alpha and at 54 without. The header fields written below must add
  // up to exactly this number.
  const uint32_t offset = 14 + headerSize;
  std::string out;
  out.reserve(offset + stride * height_);
  out += "BM";
  Put32(out, static_cast<uint32_t>(offset + stride * height_));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, headerSize);
  Put32(out, static_cast<uint32_t>(width_));
  Put32(out, static_cast<uint32_t>(height_));  // bottom-up
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(bits));
  Put32(out, alpha ? 3 : 0);  // BI_BITFIELDS with masks, else BI_RGB
  Put32(out, static_cast<uint32_t>(stride * height_));
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  if (alpha) {
    // The masks match the byte order of the pixel loop: blue is written first and so is the lowest
    // byte of the little-endian value, and alpha the highest.
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
    Put32(out, 0x73524742);  // "sRGB"
    out.append(48, '\0');    // end points and gamma, unused with sRGB
  }
  // The height is written as a positive number, so the bottom row must come first.
  for (int y = height_ - 1; y >= 0; --y) {
    const size_t start = out.size();
    for (int x = 0; x < width_; ++x) {
      const PaletteEntry c = ColorAt(x, y);
      out += static_cast<char>(c.b);
      out += static_cast<char>(c.g);
      out += static_cast<char>(c.r);
      if (alpha) out += static_cast<char>(c.a);
    }
    // Pads the row to the stride: a width of 5 without alpha writes 15 bytes and gets one zero
    // byte. 32-bit rows need none.
    out.append(stride - (out.size() - start), '\0');
  }
  return out;
}
