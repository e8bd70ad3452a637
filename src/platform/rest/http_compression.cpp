/*
 * Picks a coding from an Accept-Encoding header and compresses a whole body in one zlib call.
 * ChooseEncoding splits the header at commas and has Weight read the q of an item that has
 * parameters. The Encoding it returns selects both the token and the format of the bytes, so
 * EncodingName and Compress must be given the same value for one reply.
 */
#include "platform/rest/http_compression.h"

#include <zlib.h>

#include <stdexcept>

#include "platform/text.h"

namespace rest {
namespace {

// Header fields and arguments lose the blanks and tabs around them.
std::string_view TrimCampo(std::string_view s) { return text::Trim(s, text::Blanks::SpaceTab); }

// A weight ("q=0.5") as written after the "q=": no blanks, no "+", an exponent and "inf" read.
constexpr text::NumberRules kWeight{text::Blanks::None, false, true, false, true};

// The weight of one coding ("gzip;q=0.5" gives 0.5); 1 without a q parameter.
double Weight(std::string_view params) {
  while (!params.empty()) {
    const size_t semi = params.find(';');
    std::string_view p = TrimCampo(params.substr(0, semi));
    // Other parameters are passed over: "level=1;q=0.5" gives 0.5. A bare "q=" is too short to
    // match and leaves the weight at 1.
    if (p.size() > 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      // A weight that is not a number accepts nothing.
      return text::ParseDecimal(p.substr(2), kWeight).value_or(0);
    }
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return 1;
}

}  // namespace

Encoding ChooseEncoding(std::string_view header) {
  double gzip = -1, deflate = -1, any = -1;  // -1: not named
  while (!header.empty()) {
    const size_t comma = header.find(',');
    const std::string_view item = TrimCampo(header.substr(0, comma));
    const size_t semi = item.find(';');
    const std::string_view coding = TrimCampo(item.substr(0, semi));
    const double q = semi == std::string_view::npos ? 1 : Weight(item.substr(semi + 1));
    if (text::SameText(coding, "gzip") || text::SameText(coding, "x-gzip")) gzip = q;
    else if (text::SameText(coding, "deflate")) deflate = q;
    else if (coding == "*") any = q;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  // The star fills in only codings that were not named, which is why -1 is kept apart from 0:
  // "gzip;q=0, *;q=0.5" leaves gzip at 0, raises deflate to 0.5 and so gives Deflate.
  if (gzip < 0) gzip = any;
  if (deflate < 0) deflate = any;
  if (gzip <= 0 && deflate <= 0) return Encoding::Identity;
  return gzip >= deflate ? Encoding::Gzip : Encoding::Deflate;
}

const char* EncodingName(Encoding e) {
  switch (e) {
    case Encoding::Gzip: return "gzip";
    case Encoding::Deflate: return "deflate";
    case Encoding::Identity: break;
  }
  return "";
}

std::string Compress(std::string_view data, Encoding e) {
  if (e == Encoding::Identity) return std::string(data);
  z_stream zs{};
  // 15 is zlib's largest window; adding 16 asks for a gzip header and trailer instead of the zlib
  // wrapper.
  const int window_bits = e == Encoding::Gzip ? 15 + 16 : 15;
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib: cannot start compression");
  // deflateBound gives the worst-case size for this stream's settings, so a single deflate call
  // with Z_FINISH has room to end.
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  // The count is read before deflateEnd releases the stream, and the stream is released before the
  // result is checked, so a failed compression does not leak it.
  const size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib: compression failed");
  out.resize(produced);
  return out;
}

}  // namespace rest
