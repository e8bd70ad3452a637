/*
 * Judges a request head by its size, transfer codings and HTTP version. The checks run in a fixed
 * order and the first that fails gives the answer; a default-constructed result means accepted.
 */
#include "platform/rest/request_head.h"

#include <strings.h>

#include "platform/text.h"

namespace rest {

HeadRefusalReason CheckRequestHead(size_t headBytes, const std::vector<std::string_view>& transferEncodings,
                                   int version) {
  if (headBytes > kMaxHeadBytes) return {431, "The request head is too large"};
  if (transferEncodings.empty()) return {};
  // The codings of every field, in order; empty list elements count for nothing.
  std::vector<std::string_view> codings;
  for (std::string_view value : transferEncodings) {
    // The <= lets an empty value or a trailing comma yield one empty element, which is dropped; at
    // then passes the size and ends the loop.
    for (size_t at = 0; at <= value.size();) {
      size_t comma = value.find(',', at);
      if (comma == std::string_view::npos) comma = value.size();
      const std::string_view coding = text::Trim(value.substr(at, comma - at), text::Blanks::SpaceTab);
      if (!coding.empty()) codings.push_back(coding);
      at = comma + 1;
    }
  }
  auto isChunked = [](std::string_view c) { return c.size() == 7 && ::strncasecmp(c.data(), "chunked", 7) == 0; };
  // The empty test must come first, since back() needs an element.
  if (codings.empty() || version == 10 || !isChunked(codings.back()))
    return {400, "Unsupported transfer encoding"};
  // Looks at the codings before the last: "chunked, chunked" is 400 here, while "gzip, chunked"
  // passes on to the 501.
  for (size_t i = 0; i + 1 < codings.size(); ++i)
    if (isChunked(codings[i])) return {400, "Unsupported transfer encoding"};
  if (codings.size() > 1) return {501, "No transfer coding other than chunked is supported"};
  return {};
}

}  // namespace rest
