// HTTP compression of replies (zlib): the REST counterpart of the platform's compression filter.
#pragma once

#include <string>
#include <string_view>

namespace rest {

enum class Encoding { Identity, Gzip, Deflate };

// The encoding a request's Accept-Encoding header allows: gzip or deflate (the zlib format),
// the one with the higher weight, gzip on a tie; "*" stands for both; "q=0" refuses. Identity
// when the header is empty or allows neither.
Encoding ChooseEncoding(std::string_view accept_encoding);

// The Content-Encoding token of `e` ("gzip", "deflate"); empty for Identity.
const char* EncodingName(Encoding e);

// `data` compressed in the given encoding. Throws std::runtime_error when zlib fails.
std::string Compress(std::string_view data, Encoding e);

}  // namespace rest
