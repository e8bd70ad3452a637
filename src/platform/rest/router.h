// The device interface on the wire, without the socket: turns one HTTP request into one reply.
//
// URL: /datasnap/rest/<Class>/<Method>[/<arg>...] (query string ignored). The class and the
// method are matched without regard to case (the exact spelling wins when two names differ in
// case only). A method name in double quotes (%22Name%22) is taken literally: the quotes are
// dropped and no verb prefix is tried. Otherwise, when no method has the name itself, POST
// falls back to "update"+Name, PUT to "accept"+Name, DELETE to "cancel"+Name, and a prefixed
// name whose method does not exist falls back to the name without the prefix.
//
// Arguments: the inputs (In and Var parameters) in declaration order. Path segments are
// URL-decoded ("//" gives an empty text). POST and PUT take the inputs not given in the path
// from the body: a JSON array, or {"_parameters":[...]}, or, when exactly one input is left, any
// other JSON value as that input. Missing trailing inputs take their empty value. Integers,
// doubles (decimals with "."), booleans (true/false/1/0) and date-times (dd/mm/yyyy,
// dd/mm/yyyy hh:nn:ss, yyyy-mm-dd[Thh:nn:ss], day count) may come as text or JSON numbers;
// JSON arguments as JSON or as text holding JSON.
//
// Replies: 200 {"result":[<return value>, <out and var arguments in order>]} (a method with no
// result lists only its outputs; a method whose only reply is a stream sends its bytes);
// 500 {"error":"<message>"} when the handler throws; 404 for an unknown class or method;
// 400 for a malformed URL, text that is not UTF-8, a body that is not JSON (or nested deeper
// than kMaxJsonDepth, or holding more than kMaxJsonValues values), or more arguments than the
// method takes; 501 for verbs other than GET, POST, PUT and DELETE.
//
// Sessions: the session named by "Pragma: dssession=<id>" is used when it is open and was made
// from the request's remote address; otherwise (no header, unknown or expired id, another
// address) a new one is opened, and the session named stays as it was. Every method reply carries
// "Pragma: dssession=<id>,dssessionexpires=<timeout ms>".
#pragma once

#include <string>
#include <string_view>

namespace rest {

class MethodTable;
class SessionManager;

// The session id a Pragma header names ("dssession=abc,dssessionexpires=3600000" gives "abc");
// empty when it names none. The view points into `pragma`.
std::string_view SessionIdOf(std::string_view pragma);

struct Request {
  std::string_view verb;    // "GET", "POST", ...
  std::string_view target;  // the request target as sent: path and query
  std::string_view body;
  std::string_view pragma;  // the Pragma header values, joined by ","
  std::string remote_address;
};

struct Reply {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  std::string pragma;  // the Pragma header to send; empty for none
};

// REQUIRES: `methods` and `sessions` outlive the router. Thread-safe: one router serves every
// worker thread.
class Router {
 public:
  static constexpr int kMaxJsonDepth = 512;
  // Values a JSON body or argument may hold: a ticket of hundreds of lines holds some ten
  // thousand. Beyond it the text is refused before parsing, so that a body of the largest size
  // accepted cannot take more than a few megabytes while parsed.
  static constexpr size_t kMaxJsonValues = 100'000;

  Router(const MethodTable& methods, SessionManager& sessions)
      : methods_(methods), sessions_(sessions) {}

  // Never throws for anything a request holds; a handler's exception becomes a 500 reply.
  Reply Handle(const Request& request) const;

 private:
  const MethodTable& methods_;
  SessionManager& sessions_;
};

// {"error":"<message>"} with the given status.
Reply ErrorReply(int status, std::string_view message);

// Decodes %XX escapes of one path segment ("+" stays "+"). False when an escape is malformed.
bool PercentDecode(std::string_view in, std::string& out);

}  // namespace rest
