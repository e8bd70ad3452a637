/*
 * Turns one HTTP request into one reply: it splits and decodes the URL, finds the method, gathers
 * its inputs from the path and then the body, runs the handler in a session and writes the outputs
 * as JSON or raw bytes. Values travel in the slots of a Call: the Bind functions fill them, the
 * handler works on them, and AppendSlot writes them out. Binding problems are thrown as Refusal
 * and become replies at the end of Router::Handle, while earlier checks there return an ErrorReply
 * directly. The steps run in a fixed order, so nothing opens a session before the URL, method and
 * body have passed their checks.
 */
#include "platform/rest/router.h"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include <Poco/Exception.h>
#include <rapidjson/error/en.h>

#include "platform/rest/call.h"
#include "platform/rest/json_text.h"
#include "platform/rest/method_table.h"
#include "platform/rest/session.h"
#include "platform/text.h"

namespace rest {
namespace {

// A request the layer refuses before any method runs.
struct Refusal {
  // HTTP status of the reply. The type does not derive from std::exception, so Handle needs a
  // catch clause of its own for it.
  int status;
  std::string message;
};

// Folds ASCII letters only and compares other bytes as they are, so the result does not depend on
// the locale. An empty prefix matches.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Header fields and arguments lose the blanks and tabs around them.
std::string_view Trim(std::string_view s) { return text::Trim(s, text::Blanks::SpaceTab); }

bool IsBlank(std::string_view s) { return text::IsBlankText(s, text::Blanks::Whitespace); }

// Has no article in front, so that a caller can put "The " at the start of a sentence or "the "
// inside one.
std::string Describe(const Param& p, const Method& m) {
  return "argument " + p.name + " of " + m.name;
}

// Numbers of arguments: blanks and tabs around them, a leading "+", an exponent, finite only.
constexpr text::NumberRules kArgumentNumber{text::Blanks::SpaceTab, true, true, false, false};

// Gives nullopt for whatever is not one of the four spellings, empty text included, so BindText
// sorts out empty text before it calls this. " TRUE " and "1" pass; "yes" and "01" do not.
std::optional<bool> ParseBoolean(std::string_view text) {
  text = Trim(text);
  if (EqualsNoCase(text, "true") || text == "1") return true;
  if (EqualsNoCase(text, "false") || text == "0") return false;
  return std::nullopt;
}

// Parses a JSON text into a new document. Throws Refusal.
std::unique_ptr<rapidjson::Document> ParseJsonArgument(std::string_view text, const std::string& what) {
  // Both limits are checked on the raw text, before any document is built from it.
  if (JsonNestingDepth(text) > Router::kMaxJsonDepth)
    throw Refusal{400, "The JSON of " + what + " is nested too deeply"};
  if (JsonValueBound(text) > Router::kMaxJsonValues)
    throw Refusal{400, "The JSON of " + what + " holds too many values"};
  auto doc = std::make_unique<rapidjson::Document>();
  // The iterative parser keeps its state off the call stack, so nesting does not use up the
  // thread's stack. The encoding flag makes invalid UTF-8 inside strings a parse error.
  doc->Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(),
                                                                                      text.size());
  if (doc->HasParseError())
    throw Refusal{400, "The value of " + what + " is not valid JSON: " +
                           rapidjson::GetParseError_En(doc->GetParseError())};
  return doc;
}

// Binds one input given as text (a path segment, or a JSON string of the body).
void BindText(Call::Slot& slot, const Param& p, const Method& m, std::string_view text) {
  // For every kind but Text, blank input leaves the slot as it was, which is the same outcome as a
  // missing argument.
  const bool empty = Trim(text).empty();
  switch (p.kind) {
    // Text is stored untrimmed, since the blanks around it may be part of the value.
    case Kind::Text: slot.text.assign(text); return;
    case Kind::Integer: {
      if (empty) return;
      // Parsing as int32_t keeps the argument within 32 bits, the same range BindValue enforces
      // for JSON numbers.
      const auto v = text::ParseInteger<int32_t>(text, kArgumentNumber);
      if (!v) throw Refusal{400, "The " + Describe(p, m) + " is not an integer: " + std::string(text)};
      slot.integer = *v;
      return;
    }
    case Kind::Double: {
      if (empty) return;
      const auto v = text::ParseDecimal(text, kArgumentNumber);
      if (!v) throw Refusal{400, "The " + Describe(p, m) + " is not a number: " + std::string(text)};
      slot.number = *v;
      return;
    }
    case Kind::Boolean: {
      if (empty) return;
      const auto v = ParseBoolean(text);
      if (!v) throw Refusal{400, "The " + Describe(p, m) + " is not a boolean: " + std::string(text)};
      slot.boolean = *v;
      return;
    }
    case Kind::DateTime: {
      if (empty) return;
      const auto v = TDateTime::Parse(Trim(text));
      if (!v) throw Refusal{400, "The " + Describe(p, m) + " is not a date-time: " + std::string(text)};
      // A date-time shares the number field with doubles, as a day count. AppendSlot turns it back
      // into text from there.
      slot.number = v->value;
      return;
    }
    case Kind::Json:
      if (empty) return;
      slot.json = ParseJsonArgument(text, "the " + Describe(p, m));
      return;
    case Kind::Stream:
    case Kind::None: return;
  }
}

// Binds one input given as an element of the JSON body.
void BindValue(Call::Slot& slot, const Param& p, const Method& m, const rapidjson::Value& v) {
  // Json comes before the null test below, so a JSON null is bound as a document holding null,
  // while for other kinds null binds nothing. A string opening with "{" or "[" must then parse or
  // the request is refused; other strings, such as "abc" or "12", stay JSON strings.
  if (p.kind == Kind::Json) {
    if (v.IsString()) {
      const std::string_view s(v.GetString(), v.GetStringLength());
      const std::string_view t = Trim(s);
      // Clients often send a JSON object or array as the text of its JSON.
      if (!t.empty() && (t.front() == '{' || t.front() == '[')) {
        BindText(slot, p, m, s);
        return;
      }
    }
    slot.json = std::make_unique<rapidjson::Document>();
    // A deep copy into the slot's own allocator, so the slot does not lean on the memory of the
    // request body's document.
    slot.json->CopyFrom(v, slot.json->GetAllocator());
    return;
  }
  if (v.IsNull()) return;
  // Strings follow the same rules as path segments, so "12" in the body and 12 in the URL bind
  // alike.
  if (v.IsString()) {
    BindText(slot, p, m, std::string_view(v.GetString(), v.GetStringLength()));
    return;
  }
  switch (p.kind) {
    case Kind::Text:
      // Other JSON values given for a text become their JSON text: 12 gives "12", and an object
      // gives its serialized form.
      if (v.IsBool()) slot.text = v.GetBool() ? "true" : "false";
      else AppendJson(slot.text, v);
      return;
    case Kind::Integer:
      if (v.IsInt()) {
        slot.integer = v.GetInt();
        return;
      }
      if (v.IsNumber()) {
        const double d = v.GetDouble();
        // Accepts whole numbers written as doubles: 3.0 and 1e3 pass, 3.5 does not. The range test
        // must come before the cast, because converting an out-of-range double to an integer is
        // undefined.
        if (d == std::floor(d) && d >= std::numeric_limits<int32_t>::min() &&
            d <= std::numeric_limits<int32_t>::max()) {
          slot.integer = static_cast<int64_t>(d);
          return;
        }
      }
      throw Refusal{400, "The " + Describe(p, m) + " is not an integer: " + ToJsonText(v)};
    case Kind::Double:
      if (v.IsNumber()) {
        slot.number = v.GetDouble();
        return;
      }
      throw Refusal{400, "The " + Describe(p, m) + " is not a number: " + ToJsonText(v)};
    case Kind::Boolean:
      if (v.IsBool()) {
        slot.boolean = v.GetBool();
        return;
      }
      // Only the integers 0 and 1 stand for booleans; 2 and 1.0 are refused.
      if (v.IsInt() && (v.GetInt() == 0 || v.GetInt() == 1)) {
        slot.boolean = v.GetInt() == 1;
        return;
      }
      throw Refusal{400, "The " + Describe(p, m) + " is not a boolean: " + ToJsonText(v)};
    case Kind::DateTime:
      if (v.IsNumber()) {
        slot.number = v.GetDouble();
        return;
      }
      throw Refusal{400, "The " + Describe(p, m) + " is not a date-time: " + ToJsonText(v)};
    default: return;
  }
}

// Finds the method a verb and a name call, by the rules in the header.
const Method* Resolve(const MethodTable& table, std::string_view verb, std::string_view name) {
  // The length test keeps a lone quote from counting as both ends, which would make size() - 2
  // wrap around.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    return table.Find(name.substr(1, name.size() - 2));
  if (const Method* m = table.Find(name)) return m;
  std::string_view prefix;
  if (verb == "POST") prefix = "update";
  else if (verb == "PUT") prefix = "accept";
  else if (verb == "DELETE") prefix = "cancel";
  // GET has no prefix, so for it only the name itself counts.
  if (prefix.empty()) return nullptr;
  std::string prefixed(prefix);
  prefixed.append(name);
  if (const Method* m = table.Find(prefixed)) return m;
  // For example, POST with "updateOrder" tries "updateOrder", then "updateupdateOrder", then
  // "Order". The size test keeps a name that is just the prefix from being looked up as an empty
  // one.
  if (name.size() > prefix.size() && StartsWithNoCase(name, prefix))
    return table.Find(name.substr(prefix.size()));
  return nullptr;
}

// Appends exactly one JSON value for each kind except None, which appends nothing. Handle places
// the commas, so it must not put one down for a result of kind None.
void AppendSlot(std::string& out, Kind kind, const Call::Slot& s) {
  switch (kind) {
    case Kind::Text: AppendJsonString(out, s.text); return;
    case Kind::Integer: AppendJsonNumber(out, s.integer); return;
    case Kind::Double: AppendJsonNumber(out, s.number); return;
    case Kind::Boolean: out += s.boolean ? "true" : "false"; return;
    case Kind::DateTime: AppendJsonString(out, TDateTime(s.number).FormatDateTime()); return;
    case Kind::Json:
      // Assigned text goes out verbatim, so it must already be valid JSON or the whole reply is
      // broken. Without it, a document held in the slot is serialized.
      if (s.assigned) out += s.text.empty() ? std::string_view("null") : std::string_view(s.text);
      else if (s.json) AppendJson(out, *s.json);
      else out += "null";
      return;
    case Kind::Stream:
      if (!s.assigned) {
        out += "null";
        return;
      }
      out.push_back('[');
      for (size_t i = 0; i < s.text.size(); ++i) {
        if (i) out.push_back(',');
        // Going through unsigned char keeps bytes from 128 up positive where char is signed: 0xFF
        // is written as 255, not -1.
        AppendJsonNumber(out, static_cast<int64_t>(static_cast<unsigned char>(s.text[i])));
      }
      out.push_back(']');
      return;
    case Kind::None: return;
  }
}

}  // namespace

std::string_view SessionIdOf(std::string_view pragma) {
  while (!pragma.empty()) {
    const size_t comma = pragma.find(',');
    const std::string_view token = Trim(pragma.substr(0, comma));
    // The "=" belongs to the prefix, so "dssessionexpires=..." does not match. The 10 is the
    // prefix's length. The first match wins, even when its id is empty.
    if (StartsWithNoCase(token, "dssession=")) return Trim(token.substr(10));
    if (comma == std::string_view::npos) break;
    pragma.remove_prefix(comma + 1);
  }
  return {};
}

Reply ErrorReply(int status, std::string_view message) {
  Reply r;
  r.status = status;
  r.body = "{\"error\":";
  AppendJsonString(r.body, message);
  r.body.push_back('}');
  return r;
}

// Works on bytes and does not check that the result is UTF-8; the caller does that. On failure
// `out` holds what was decoded so far. "%41" gives 4 * 16 + 1 = 65, the letter A.
bool PercentDecode(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    // An escape needs two more characters: "%4" has size 2, and 0 + 2 >= 2 refuses it.
    if (i + 2 >= in.size()) return false;
    const int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

Reply Router::Handle(const Request& request) const {
  try {
    // The path, without query or fragment, and without scheme and host in the absolute form.
    std::string_view path = request.target;
    if (const size_t q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
    if (StartsWithNoCase(path, "http://") || StartsWithNoCase(path, "https://")) {
      const size_t slash = path.find('/', path.find("//") + 2);
      path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    static constexpr std::string_view kRoot = "/datasnap/rest/";
    if (!StartsWithNoCase(path, kRoot)) return ErrorReply(404, "No REST resource at " + std::string(path));
    path.remove_prefix(kRoot.size());

    std::vector<std::string> segments;
    for (;;) {
      // Splitting comes before decoding, so a "%2F" stays inside its argument as a slash instead
      // of starting a new one. The loop always pushes at least one segment, which makes
      // segments[0] valid below.
      const size_t slash = path.find('/');
      std::string decoded;
      if (!PercentDecode(path.substr(0, slash), decoded))
        return ErrorReply(400, "Malformed URL: bad %-escape in " + std::string(path.substr(0, slash)));
      if (!IsValidUtf8(decoded)) return ErrorReply(400, "Malformed URL: the text is not valid UTF-8");
      segments.push_back(std::move(decoded));
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
    if (!EqualsNoCase(segments[0], methods_.class_name()))
      return ErrorReply(404, segments[0] + " class not found in the server class list");
    if (segments.size() < 2 || segments[1].empty())
      return ErrorReply(404, "No method named after " + methods_.class_name());

    const std::string_view verb = request.verb;
    if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE")
      return ErrorReply(501, "HTTP method " + std::string(verb) + " is not supported");
    const Method* method = Resolve(methods_, verb, segments[1]);
    if (!method)
      return ErrorReply(404, methods_.class_name() + "." + segments[1] +
                                 " method not found in the server method list");

    // Inputs from the path.
    std::vector<std::string> path_args(std::make_move_iterator(segments.begin() + 2),
                                       std::make_move_iterator(segments.end()));
    const size_t n_inputs = method->inputs.size();
    // A slash after the last argument adds an empty segment, which is dropped only when it is one
    // too many. With one input, "Name/5/" passes just "5"; with two, the empty segment is the
    // second argument.
    if (path_args.size() == n_inputs + 1 && path_args.back().empty()) path_args.pop_back();
    if (path_args.size() > n_inputs)
      return ErrorReply(400, method->name + " takes " + std::to_string(n_inputs) + " arguments, " +
                                 std::to_string(path_args.size()) + " given");

    // Inputs from the body.
    rapidjson::Document body;
    // At most one of these two is set. Both point into `body`, which has to live until the inputs
    // are bound.
    const rapidjson::Value* body_args = nullptr;  // an array of arguments
    const rapidjson::Value* body_single = nullptr;  // the one remaining input
    // A body sent with GET or DELETE is ignored, and a blank one counts as none.
    if ((verb == "POST" || verb == "PUT") && !IsBlank(request.body)) {
      if (JsonNestingDepth(request.body) > kMaxJsonDepth)
        return ErrorReply(400, "The request body is nested too deeply");
      if (JsonValueBound(request.body) > kMaxJsonValues)
        return ErrorReply(400, "The request body holds too many values");
      body.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
          request.body.data(), request.body.size());
      if (body.HasParseError()) {
        if (body.GetParseError() == rapidjson::kParseErrorStringInvalidEncoding)
          return ErrorReply(400, "The request body is not valid UTF-8");
        return ErrorReply(400, std::string("The request body is not valid JSON: ") +
                                   rapidjson::GetParseError_En(body.GetParseError()) + " (offset " +
                                   std::to_string(body.GetErrorOffset()) + ")");
      }
      const rapidjson::Value* params = nullptr;
      if (body.IsObject())
        if (const auto it = body.FindMember("_parameters"); it != body.MemberEnd()) params = &it->value;
      // An array is always taken as the argument list, so a single JSON input that is itself an
      // array has to be wrapped: [[1,2]], not [1,2].
      if (body.IsArray()) {
        body_args = &body;
      } else if (params) {
        if (!params->IsArray()) return ErrorReply(400, "\"_parameters\" must be a JSON array");
        body_args = params;
      } else if (n_inputs - path_args.size() == 1) {
        // The subtraction cannot wrap, because more path arguments than inputs were refused above.
        body_single = &body;
      } else {
        return ErrorReply(400, "The request body must be a JSON array of the arguments of " +
                                   method->name + " or {\"_parameters\":[...]}");
      }
      // Too many arguments is an error, too few is not: with two inputs and one path argument, a
      // body of [7,8] makes 1 + 2 = 3 and is refused, while [] is accepted.
      const size_t n_body = body_args ? body_args->Size() : 1;
      if (path_args.size() + n_body > n_inputs)
        return ErrorReply(400, method->name + " takes " + std::to_string(n_inputs) +
                                   " arguments, " + std::to_string(path_args.size() + n_body) +
                                   " given");
    }

    // The session: the one named by the client if still open and made from the caller's
    // address, else a new one. A session never follows its id to another address: a device whose
    // address changed logs in again or has its session recovered like any lost one.
    std::shared_ptr<Session> session;
    if (const std::string_view id = SessionIdOf(request.pragma); !id.empty())
      session = sessions_.FindFrom(id, request.remote_address);
    if (!session) session = sessions_.Create();
    // Records the address only when the session has none yet, so a value already there is kept.
    if (!request.remote_address.empty() && session->Get(kRemoteIpKey).empty())
      session->Put(kRemoteIpKey, request.remote_address);

    Call call(*method, *session, request.remote_address);
    // `k` counts inputs, while `index` is the position among all parameters, outputs included.
    // With inputs at 0 and 2, path "5" and body [7], k = 0 binds "5" to parameter 0 and k = 1
    // binds body element 1 - 1 = 0 to parameter 2. Inputs beyond both sources keep the slot's
    // initial value.
    for (size_t k = 0; k < n_inputs; ++k) {
      const size_t index = method->inputs[k];
      const Param& p = method->params[index];
      Call::Slot& slot = call.slot(index);
      if (k < path_args.size()) {
        BindText(slot, p, *method, path_args[k]);
      } else if (body_args && k - path_args.size() < body_args->Size()) {
        BindValue(slot, p, *method, (*body_args)[static_cast<rapidjson::SizeType>(k - path_args.size())]);
      } else if (body_single && k == path_args.size()) {
        BindValue(slot, p, *method, *body_single);
      }
    }

    Reply reply;
    // Built before the handler runs, so that the error replies below can carry it too and the
    // client learns its session id even when the call fails.
    reply.pragma = "dssession=" + session->id() +
                   ",dssessionexpires=" + std::to_string(sessions_.timeout_ms());
    try {
      // The session is current only for the length of the handler; leaving the try block ends
      // that, also when the handler throws.
      ScopedCurrentSession current(session.get());
      method->handler(call);
    } catch (const Poco::Exception& e) {
      // Poco::Exception derives from std::exception, so it must be caught first: its what() gives
      // only the kind of error, while displayText() adds the message.
      Reply r = ErrorReply(500, e.displayText());
      r.pragma = std::move(reply.pragma);
      return r;
    } catch (const std::exception& e) {
      Reply r = ErrorReply(500, e.what());
      r.pragma = std::move(reply.pragma);
      return r;
    } catch (...) {
      Reply r = ErrorReply(500, "Unknown error in " + method->name);
      r.pragma = std::move(reply.pragma);
      return r;
    }
    session->Touch();  // a long call counts as use until its end

    // A stream that was not assigned has no bytes to send and falls through to the JSON form, as
    // {"result":[null]}.
    if (method->result == Kind::Stream && method->outputs.empty() && call.result_slot().assigned) {
      reply.content_type = "application/octet-stream";
      reply.body = call.result_slot().text;
      return reply;
    }
    std::string& out = reply.body;
    out.reserve(64);
    out = "{\"result\":[";
    // Stays true when the method has no result, so the first output gets no comma before it. An
    // integer result of 3 and a text output of a give {"result":[3,"a"]}.
    bool first = true;
    if (method->result != Kind::None) {
      AppendSlot(out, method->result, call.result_slot());
      first = false;
    }
    for (const size_t index : method->outputs) {
      if (!first) out.push_back(',');
      first = false;
      AppendSlot(out, method->params[index].kind, call.output_slot(index));
    }
    out += "]}";
    return reply;
  } catch (const Refusal& r) {
    // Reached when an argument could not be bound; the handler has not run.
    return ErrorReply(r.status, r.message);
  } catch (const std::exception& e) {
    return ErrorReply(500, e.what());
  } catch (...) {
    return ErrorReply(500, "Unknown error");
  }
}

}  // namespace rest
