// What the server accepts of a request's head beyond what the HTTP parser checks: the size of the
// whole head, and the transfer codings of its body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rest {

// A request head (request line and header fields together, as they came on the wire) may take
// this much; past it the request is answered 431 and the connection closed.
inline constexpr uint32_t kMaxHeadBytes = 32 * 1024;

// Why a head the parser took whole is refused: the status and text of the answer, status 0 when
// it is accepted. `headBytes` is the head's size on the wire; `transferEncodings` the values of
// its Transfer-Encoding fields in order (none when it has none); `version` 10 or 11. The only
// coding the server undoes is chunked, last, once and only under HTTP/1.1: another coding is
// 501 (the body cannot be read as the method expects it), a list that does not end in chunked
// (or HTTP/1.0) 400 (the body's length cannot be told).
struct HeadRefusalReason {
  int status = 0;
  std::string text;
};
HeadRefusalReason CheckRequestHead(size_t headBytes, const std::vector<std::string_view>& transferEncodings,
                                   int version);

}  // namespace rest
