// The REST layer over a real socket on 127.0.0.1: routing, arguments, replies, sessions,
// compression and the error replies, as a device's HTTP client sees them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <Poco/InflatingStream.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "platform/caller_watch.h"
#include "platform/memory_budget.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "platform/rest/server.h"
#include "platform/rest/session.h"
#include "support/conexion_desde.h"
#include "support/hasta.h"

namespace {

using rest::Direction;
using rest::Kind;
using testing_support::ConnectFrom;

struct Response {
  int status = 0;
  std::string body;
  std::string content_type;
  std::string content_encoding;
  std::string pragma;
  std::string raw_body;  // as received, before any decoding
};

// The session id in a reply's "Pragma: dssession=<id>,dssessionexpires=<ms>".
std::string SessionIdOf(const std::string& pragma) {
  const auto start = pragma.find("dssession=");
  if (start == std::string::npos) return "";
  const auto end = pragma.find(',', start);
  return pragma.substr(start + 10, end == std::string::npos ? std::string::npos : end - start - 10);
}

// Holds the calls of "Hold" until opened: a call that keeps its worker busy.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int held = 0;

  void Pass() {
    std::unique_lock lock(mutex);
    ++held;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    --held;
  }
  // The same, ending early when the call's device has gone; false then.
  bool PassWatched() {
    std::unique_lock lock(mutex);
    ++held;
    changed.notify_all();
    const bool passed =
        caller::WaitUntil(changed, lock, std::chrono::steady_clock::now() + std::chrono::minutes(1), [&] { return open; });
    --held;
    return passed;
  }
  // True once `n` calls are held (false after a long while without).
  bool WaitHeld(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return held >= n; });
  }
  int Held() {
    std::lock_guard lock(mutex);
    return held;
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void Close() {
    std::lock_guard lock(mutex);
    open = false;
  }
};
Gate gate;
// Calls of "Count" run so far.
std::atomic<int> counted{0};
// Calls of "WaitBehind": waiting now, and ended because their device had gone.
std::atomic<int> waiting_behind{0}, left_behind{0};
// Calls of "BigReply" that have made their reply.
std::atomic<int> big_replies{0};

void RegisterMethods(rest::MethodTable& t) {
  t.Add("Hold", {}, Kind::Text, [](rest::Call& c) {
    gate.Pass();
    c.ReturnText("held");
  });
  t.Add("HoldWatched", {}, Kind::Text, [](rest::Call& c) { c.ReturnText(gate.PassWatched() ? "held" : "left"); });
  t.Add("Echo", {{"a", Kind::Text}}, Kind::Text, [](rest::Call& c) { c.ReturnText(c.Text("a")); });
  // A large document's reply: its share of the memory budget reserved, then the text.
  t.Add("BigReply", {}, Kind::Text, [](rest::Call& c) {
    MemoryBudget::Process().Reserve(8 << 20);
    c.ReturnText(std::string(8 << 20, 'x'));
    ++big_replies;
  });
  // A call that waits behind another one that never ends (a minute at most).
  t.Add("WaitBehind", {}, Kind::Text, [](rest::Call& c) {
    std::mutex m;
    std::condition_variable never;
    std::unique_lock lock(m);
    ++waiting_behind;
    caller::WaitUntil(never, lock, std::chrono::steady_clock::now() + std::chrono::minutes(1), [] { return false; });
    --waiting_behind;
    if (caller::Gone()) ++left_behind;
    c.ReturnText("waited");
  });
  t.Add("OnLine", {}, Kind::Boolean, [](rest::Call& c) { c.ReturnBoolean(true); });
  t.Add("Count", {}, Kind::Integer, [](rest::Call& c) { c.ReturnInteger(++counted); });
  t.Add("Concat", {{"a", Kind::Text}, {"b", Kind::Text}, {"c", Kind::Text}}, Kind::Text,
        [](rest::Call& c) { c.ReturnText(c.Text(0) + "|" + c.Text(1) + "|" + c.Text(2)); });
  t.Add("Types",
        {{"i", Kind::Integer}, {"d", Kind::Double}, {"b", Kind::Boolean}, {"t", Kind::DateTime},
         {"j", Kind::Json}},
        Kind::Json, [](rest::Call& c) {
          rapidjson::Document doc(rapidjson::kObjectType);
          auto& a = doc.GetAllocator();
          doc.AddMember("i", c.Integer("i"), a);
          doc.AddMember("d", c.Double("d"), a);
          doc.AddMember("b", c.Boolean("b"), a);
          doc.AddMember("t", rapidjson::Value(c.DateTime("t").FormatDateTime().c_str(), a), a);
          rapidjson::Value j;
          j.CopyFrom(c.Json("j"), a);
          doc.AddMember("j", j, a);
          c.ReturnJson(doc);
        });
  // A double result followed by a var and an out argument, as the device methods answer.
  t.Add("Half", {{"n", Kind::Double}, {"error", Kind::Text, Direction::Var}, {"odd", Kind::Boolean, Direction::Out}},
        Kind::Double, [](rest::Call& c) {
          c.ReturnDouble(c.Double("n") / 2);
          if (c.Text("error") == "keep") return;
          c.SetText("error", "");
          c.SetBoolean("odd", static_cast<long long>(c.Double("n")) % 2 != 0);
        });
  t.Add("Proc", {{"msg", Kind::Text, Direction::Out}}, Kind::None,
        [](rest::Call& c) { c.SetText("msg", "hecho"); });
  t.Add("Ping", {}, Kind::Text, [](rest::Call& c) { c.ReturnText("GET Ping"); });
  t.Add("updateThing", {{"x", Kind::Text}}, Kind::Text, [](rest::Call& c) { c.ReturnText("update " + c.Text(0)); });
  t.Add("acceptThing", {{"x", Kind::Text}}, Kind::Text, [](rest::Call& c) { c.ReturnText("accept " + c.Text(0)); });
  t.Add("cancelThing", {{"x", Kind::Text}}, Kind::Text, [](rest::Call& c) { c.ReturnText("cancel " + c.Text(0)); });
  t.Add("Notice", {{"x", Kind::Text}}, Kind::Text, [](rest::Call& c) { c.ReturnText("plain " + c.Text(0)); });
  t.Add("Both", {}, Kind::Text, [](rest::Call& c) { c.ReturnText("Both"); });
  t.Add("updateBoth", {}, Kind::Text, [](rest::Call& c) { c.ReturnText("updateBoth"); });
  t.Add("Notify", {{"msg", Kind::Json}}, Kind::None, [](rest::Call& c) {
    if (!c.Json("msg").IsObject()) throw std::runtime_error("Sin notificación");
  });
  t.Add("JsonEcho", {{"login", Kind::Json}, {"extra", Kind::Text}}, Kind::Json,
        [](rest::Call& c) { c.ReturnJson(c.Json("login")); });
  t.Add("Fail", {}, Kind::Text, [](rest::Call&) { throw std::runtime_error("Algo falló: ñ"); });
  t.Add("WrongKind", {{"a", Kind::Text}}, Kind::Text, [](rest::Call& c) { c.ReturnInteger(c.Integer("a")); });
  t.Add("Big", {{"n", Kind::Integer}}, Kind::Text,
        [](rest::Call& c) { c.ReturnText(std::string(static_cast<size_t>(c.Integer("n")), 'x')); });
  t.Add("Picture", {{"present", Kind::Boolean}}, Kind::Stream, [](rest::Call& c) {
    if (c.Boolean("present")) c.ReturnStream(std::string("\x89PNG\r\n\0\xff", 8));
  });
  t.Add("SessionPut", {{"key", Kind::Text}, {"value", Kind::Text}}, Kind::None,
        [](rest::Call& c) { c.session().Put(c.Text("key"), c.Text("value")); });
  t.Add("SessionGet", {{"key", Kind::Text}}, Kind::Text, [](rest::Call& c) {
    // Read through the thread's current session, as code far below a method does.
    c.ReturnText(rest::CurrentSession()->Get(c.Text("key")));
  });
}

class RestServer : public ::testing::Test {
 protected:
  RestServer() : table_("TMesavantServerMethods") { RegisterMethods(table_); }

  void StartServer(int64_t session_timeout_ms = 3'600'000,
                   size_t max_body = rest::ServerSettings{}.max_body_bytes) {
    rest::ServerSettings settings;
    settings.max_body_bytes = max_body;
    StartWith(settings, session_timeout_ms);
  }
  // The server started again with `settings`; returns its port.
  uint16_t Restart(const rest::ServerSettings& settings) {
    TearDown();
    StartWith(settings);
    return server_->port();
  }
  void StartWith(rest::ServerSettings settings, int64_t session_timeout_ms = 3'600'000) {
    sessions_ = std::make_unique<rest::SessionManager>(session_timeout_ms);
    settings.ip = "127.0.0.1";
    settings.port = 0;
    server_ = std::make_unique<rest::Server>(settings, table_, *sessions_);
    server_->Start();
    client_ = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", server_->port());
    client_->setKeepAlive(true);
  }

  void SetUp() override { StartServer(); }
  void TearDown() override {
    client_.reset();
    server_.reset();
  }

  Response Send(const std::string& verb, const std::string& path, const std::string& body = "",
                const std::vector<std::pair<std::string, std::string>>& headers = {},
                bool chunked = false) {
    Poco::Net::HTTPRequest request(verb, path, Poco::Net::HTTPMessage::HTTP_1_1);
    request.setKeepAlive(true);
    for (const auto& [k, v] : headers) request.add(k, v);
    if (!body.empty() || verb == "POST" || verb == "PUT") {
      request.setContentType("application/json");
      if (chunked) request.setChunkedTransferEncoding(true);
      else request.setContentLength(static_cast<std::streamsize>(body.size()));
    }
    std::ostream& out = client_->sendRequest(request);
    out << body;
    Poco::Net::HTTPResponse response;
    std::istream& in = client_->receiveResponse(response);
    Response r;
    r.status = response.getStatus();
    Poco::StreamCopier::copyToString(in, r.raw_body);
    r.content_type = response.getContentType();
    r.content_encoding = response.get("Content-Encoding", "");
    r.pragma = response.get("Pragma", "");
    r.body = r.raw_body;
    if (r.content_encoding == "gzip" || r.content_encoding == "deflate") {
      std::istringstream compressed(r.raw_body);
      Poco::InflatingInputStream inflater(compressed, r.content_encoding == "gzip"
                                                          ? Poco::InflatingStreamBuf::STREAM_GZIP
                                                          : Poco::InflatingStreamBuf::STREAM_ZLIB);
      r.body.clear();
      Poco::StreamCopier::copyToString(inflater, r.body);
    }
    return r;
  }

  Response Get(const std::string& rest_of_path,
               const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    return Send("GET", "/datasnap/rest/TMesavantServerMethods/" + rest_of_path, "", headers);
  }
  Response Post(const std::string& rest_of_path, const std::string& body,
                const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    return Send("POST", "/datasnap/rest/TMesavantServerMethods/" + rest_of_path, body, headers);
  }

  rest::MethodTable table_;
  std::unique_ptr<rest::SessionManager> sessions_;
  std::unique_ptr<rest::Server> server_;
  std::unique_ptr<Poco::Net::HTTPClientSession> client_;
};

// Sends `bytes` on a new connection and returns what the server answers until it closes the
// connection or `wait_ms` pass.
std::string RawExchange(uint16_t port, const std::string& bytes, int wait_ms = 3000) {
  Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", port));
  socket.setReceiveTimeout(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(wait_ms) * 1000));
  socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
  std::string got;
  char buffer[4096];
  try {
    for (;;) {
      const int n = socket.receiveBytes(buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  } catch (const Poco::Exception&) {
  }
  return got;
}

// What the server sends on `fd` until it closes the connection or `wait_ms` pass without a byte.
std::string ReadUntilClosed(int fd, int wait_ms) {
  timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// With the gate closed: a call held at the gate on a connection of its own, then another device's
// call, which is answered while the first still waits; the held one ends once the gate opens.
void AnotherCallAnsweredBesideAHeldOne(uint16_t port) {
  auto held = std::async(std::launch::async, [port] {
    return RawExchange(port, "GET /datasnap/rest/TMesavantServerMethods/Hold HTTP/1.1\r\nConnection: close\r\n\r\n",
                       30000);
  });
  gate.WaitHeld(1);
  const std::string other = RawExchange(
      port, "GET /datasnap/rest/TMesavantServerMethods/Echo/other HTTP/1.1\r\nConnection: close\r\n\r\n", 10000);
  gate.Open();
  EXPECT_NE(other.find(R"({"result":["other"]})"), std::string::npos) << other;
  EXPECT_NE(held.get().find(R"({"result":["held"]})"), std::string::npos);
}

// Sends `bytes` on a new connection from the loopback address `from` and returns what the server
// answers until it closes the connection or `wait_ms` pass.
std::string RawExchangeFrom(uint16_t port, const std::string& from, const std::string& bytes, int wait_ms = 3000) {
  const int fd = ConnectFrom(port, from);
  if (fd < 0) return {};
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string got = ReadUntilClosed(fd, wait_ms);
  ::close(fd);
  return got;
}

TEST_F(RestServer, GetTakesEveryInputFromThePath) {
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"Echo/hola", R"({"result":["hola"]})"},
      {"Echo/mesa%2012%2F3", R"({"result":["mesa 12/3"]})"},  // escapes decoded, "/" included
      {"Echo/a+b", R"({"result":["a+b"]})"},                   // "+" is no blank in a path
      {"Echo/%C3%B1and%C3%BA", R"({"result":["ñandú"]})"},
      {"Echo/%22quoted%22%5C", R"({"result":["\"quoted\"\\"]})"},
      {"Echo", R"({"result":[""]})"},          // a missing trailing input is empty
      {"Echo/", R"({"result":[""]})"},
      {"Concat/a//c", R"({"result":["a||c"]})"},  // "//" gives an empty text
      {"Concat//b", R"({"result":["|b|"]})"},
      {"Concat/a", R"({"result":["a||"]})"},
      {"Concat/a/b/c?json=true", R"({"result":["a|b|c"]})"},  // the query plays no part
  };
  for (const auto& c : cases) {
    const Response r = Get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(r.content_type, "application/json; charset=utf-8") << c.path;
  }
}

TEST_F(RestServer, MethodNamesIgnoreCaseAndQuotedNamesAreLiteral) {
  EXPECT_EQ(Get("echo/x").body, R"({"result":["x"]})");
  EXPECT_EQ(Get("ECHO/x").body, R"({"result":["x"]})");
  EXPECT_EQ(Send("GET", "/DataSnap/REST/tmesavantservermethods/Echo/x").body, R"({"result":["x"]})");
  EXPECT_EQ(Get("%22Echo%22/x").body, R"({"result":["x"]})");
  // Quoted, a name takes no verb prefix: POST "Thing" does not reach updateThing.
  EXPECT_EQ(Post("Thing", R"(["a"])").body, R"({"result":["update a"]})");
  EXPECT_EQ(Post("%22Thing%22", R"(["a"])").status, 404);
  EXPECT_EQ(Post("%22updateThing%22", R"(["a"])").body, R"({"result":["update a"]})");
}

TEST_F(RestServer, VerbsFallBackToThePrefixedNamesAndBack) {
  struct Case {
    const char* verb;
    const char* path;
    const char* body;
  } cases[] = {
      {"POST", "Thing/x", R"({"result":["update x"]})"},
      {"PUT", "Thing/x", R"({"result":["accept x"]})"},
      {"DELETE", "Thing/x", R"({"result":["cancel x"]})"},
      {"POST", "thing/x", R"({"result":["update x"]})"},
      {"POST", "Ping", R"({"result":["GET Ping"]})"},           // no updatePing: the name itself
      {"POST", "Both", R"({"result":["Both"]})"},               // the exact name comes first
      {"POST", "updateNotice/x", R"({"result":["plain x"]})"},  // the other way round
      {"PUT", "acceptNotice/x", R"({"result":["plain x"]})"},
      {"DELETE", "CANCELNotice/x", R"({"result":["plain x"]})"},
  };
  for (const auto& c : cases) {
    const Response r = Send(c.verb, std::string("/datasnap/rest/TMesavantServerMethods/") + c.path);
    EXPECT_EQ(r.status, 200) << c.verb << " " << c.path;
    EXPECT_EQ(r.body, c.body) << c.verb << " " << c.path;
  }
  // GET has no prefix of its own.
  EXPECT_EQ(Get("Thing/x").status, 404);
  EXPECT_EQ(Send("GET", "/datasnap/rest/TMesavantServerMethods/updateNotice/x").status, 404);
}

TEST_F(RestServer, PostTakesTheInputsNotInThePathFromTheBody) {
  struct Case {
    const char* path;
    const char* body;
    const char* reply;
  } cases[] = {
      {"Concat", R"(["a","b","c"])", R"({"result":["a|b|c"]})"},
      {"Concat", R"({"_parameters":["a","b","c"]})", R"({"result":["a|b|c"]})"},
      {"Concat/a", R"(["b","c"])", R"({"result":["a|b|c"]})"},
      {"Concat/a", R"({"_parameters":["b"]})", R"({"result":["a|b|"]})"},
      {"Concat", R"(["a"])", R"({"result":["a||"]})"},
      {"Concat", "", R"({"result":["||"]})"},
      {"Concat", R"([12, 1.5, null])", R"({"result":["12|1.5|"]})"},  // scalars as numbers
      {"Echo", R"({"x":1})", R"({"result":["{\"x\":1}"]})"},       // one input left: the body is it
      {"JsonEcho", R"([{"FIELD_BD":3,"FIELD_LOGIN":"ana","n":[1,2.50]}, "e"])",
       R"({"result":[{"FIELD_BD":3,"FIELD_LOGIN":"ana","n":[1,2.5]}]})"},
      {"JsonEcho", R"(["{\"FIELD_BD\":\"3\"}"])", R"({"result":[{"FIELD_BD":"3"}]})"},  // JSON as text
      {"JsonEcho", R"([{"a":1,"a":2}])", R"({"result":[{"a":1,"a":2}]})"},  // duplicates kept
      {"JsonEcho", R"([])", R"({"result":[null]})"},
  };
  for (const auto& c : cases) {
    const Response r = Post(c.path, c.body);
    EXPECT_EQ(r.status, 200) << c.path << " " << c.body << " " << r.body;
    EXPECT_EQ(r.body, c.reply) << c.path << " " << c.body;
  }
  EXPECT_EQ(Send("PUT", "/datasnap/rest/TMesavantServerMethods/Concat", R"(["p","u","t"])").body,
            R"({"result":["p|u|t"]})");
}

TEST_F(RestServer, ScalarsAreTypedAndNumbersWrittenInGeneralFormat) {
  const double dec13 = TDateTime::FromParts(2026, 12, 13).value;
  const std::string day = R"("t":"13/12/2026 00:00:00")";
  const std::string moment = R"("t":"13/12/2026 14:05:06")";
  struct Case {
    std::string path;
    std::string body;
    std::string reply;
  } cases[] = {
      {"Types/7/2.5/true/13%2F12%2F2026/%7B%22k%22%3A1%7D", "",
       R"({"result":[{"i":7,"d":2.5,"b":true,)" + day + R"(,"j":{"k":1}}]})"},
      {"Types/-3/10.0/FALSE/13%2F12%2F2026%2014%3A05%3A06", "",
       R"({"result":[{"i":-3,"d":10,"b":false,)" + moment + R"(,"j":null}]})"},
      {"Types/0/0.1/1/2026-12-13T14%3A05%3A06", "",
       R"({"result":[{"i":0,"d":0.1,"b":true,)" + moment + R"(,"j":null}]})"},
      {"Types", R"([7, 0.30000000000000004, true, )" + std::to_string(dec13) + R"(, [1,"x"]])",
       R"({"result":[{"i":7,"d":0.3,"b":true,)" + day + R"(,"j":[1,"x"]}]})"},
      {"Types", R"(["12", "1e3", "0", "2026-12-13", "[]"])",
       R"({"result":[{"i":12,"d":1000,"b":false,)" + day + R"(,"j":[]}]})"},
      {"Types", R"([5.0])", R"({"result":[{"i":5,"d":0,"b":false,"t":"30/12/1899 00:00:00","j":null}]})"},
  };
  for (const auto& c : cases) {
    const Response r = c.body.empty() ? Get(c.path) : Post(c.path, c.body);
    EXPECT_EQ(r.status, 200) << c.path << " " << c.body << " " << r.body;
    EXPECT_EQ(r.body, c.reply) << c.path << " " << c.body;
  }
}

TEST_F(RestServer, ReplyListsResultThenOutAndVarArgumentsInOrder) {
  EXPECT_EQ(Get("Half/7").body, R"({"result":[3.5,"",true]})");
  EXPECT_EQ(Get("Half/4/previous").body, R"({"result":[2,"",false]})");
  // A var argument the handler leaves alone goes back as it came; an unset out is empty.
  EXPECT_EQ(Get("Half/3/keep").body, R"({"result":[1.5,"keep",false]})");
  EXPECT_EQ(Post("Half", R"([1e15, "x"])").body, R"({"result":[500000000000000,"",false]})");
  EXPECT_EQ(Get("Proc").body, R"({"result":["hecho"]})");
}

TEST_F(RestServer, StreamResultsAreSentAsTheirBytes) {
  const Response picture = Get("Picture/true");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.content_type, "application/octet-stream");
  EXPECT_EQ(picture.body, std::string("\x89PNG\r\n\0\xff", 8));
  const Response none = Get("Picture/false");
  EXPECT_EQ(none.body, R"({"result":[null]})");
}

TEST_F(RestServer, ErrorsGetClearRepliesAndTheServerGoesOn) {
  struct Case {
    std::string verb, path, body;
    int status;
    std::string reply;  // the whole body, or a part of it after "~"
  } cases[] = {
      {"GET", "Fail", "", 500, R"({"error":"Algo falló: ñ"})"},
      {"GET", "WrongKind/1", "", 500, "~is text, not integer"},
      {"GET", "NoSuchMethod/1", "", 404,
       R"({"error":"TMesavantServerMethods.NoSuchMethod method not found in the server method list"})"},
      {"GET", "", "", 404, "~error"},
      {"GET", "Echo/a/b", "", 400, R"({"error":"Echo takes 1 arguments, 2 given"})"},
      {"POST", "Echo", R"(["a","b"])", 400, R"({"error":"Echo takes 1 arguments, 2 given"})"},
      {"POST", "Echo/a", R"(["b"])", 400, R"({"error":"Echo takes 1 arguments, 2 given"})"},
      {"POST", "Concat", "hola", 400, "~not valid JSON"},
      {"POST", "Concat", R"(["a",)", 400, "~not valid JSON"},
      {"POST", "Concat", R"({"x":1})", 400, "~JSON array"},
      {"POST", "Concat", R"({"_parameters":"a"})", 400, "~must be a JSON array"},
      {"POST", "Concat", "[\"\xff\"]", 400, R"({"error":"The request body is not valid UTF-8"})"},
      {"GET", "Echo/%FF", "", 400, "~not valid UTF-8"},
      {"GET", "Echo/%C3", "", 400, "~not valid UTF-8"},
      {"GET", "Echo/%G1", "", 400, "~Malformed URL"},
      {"GET", "Echo/ab%4", "", 400, "~Malformed URL"},
      {"GET", "Types/x", "", 400, "~argument i of Types is not an integer: x"},
      {"GET", "Types/99999999999", "", 400, "~not an integer"},
      {"GET", "Types/1/1,5", "", 400, "~argument d of Types is not a number: 1,5"},
      {"GET", "Types/1/1/maybe", "", 400, "~not a boolean"},
      {"GET", "Types/1/1/1/31%2F02%2F2026", "", 400, "~not a date-time"},
      {"GET", "Types/1/1/1/1/%7Bnope", "", 400, "~not valid JSON"},
      {"POST", "Types", "[1.5]", 400, "~not an integer: 1.5"},
      {"POST", "Notify", "", 500, R"({"error":"Sin notificación"})"},
      {"PATCH", "Echo/a", "", 501, "~not supported"},
      {"POST", "Concat", std::string(100000, '[') + std::string(100000, ']'), 400, "~nested too deeply"},
  };
  for (const auto& c : cases) {
    const Response r = Send(c.verb, "/datasnap/rest/TMesavantServerMethods/" + c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.verb << " " << c.path << " " << r.body;
    EXPECT_EQ(r.content_type, "application/json; charset=utf-8") << c.path;
    if (c.reply.front() == '~') {
      EXPECT_NE(r.body.find(c.reply.substr(1)), std::string::npos) << r.body;
    } else {
      EXPECT_EQ(r.body, c.reply) << c.verb << " " << c.path;
    }
    rapidjson::Document d;
    d.Parse(r.body.c_str());
    EXPECT_TRUE(d.IsObject() && d.HasMember("error")) << r.body;
  }
  EXPECT_EQ(Send("GET", "/other/path").status, 404);
  EXPECT_EQ(Send("GET", "/datasnap/rest/OtherClass/Echo/a").status, 404);
  EXPECT_EQ(Get("Echo/still%20here").body, R"({"result":["still here"]})");
}

TEST_F(RestServer, PostedObjectIsTheOneRemainingJsonArgument) {
  // A notification source posts its object as the whole body.
  EXPECT_EQ(Post("Notify", R"({"msgType":"notifyGoState","data":{}})").body, R"({"result":[]})");
  EXPECT_EQ(Post("Notify", R"({"_parameters":[{"msgType":"x"}]})").body, R"({"result":[]})");
}

TEST_F(RestServer, SessionHeaderRoundTrip) {
  const Response first = Get("SessionPut/FIELD_BD/3");
  ASSERT_EQ(first.status, 200);
  const std::string id = SessionIdOf(first.pragma);
  ASSERT_EQ(id.size(), 32u) << first.pragma;
  EXPECT_EQ(first.pragma, "dssession=" + id + ",dssessionexpires=3600000");

  const Response again = Get("SessionGet/FIELD_BD", {{"Pragma", "dssession=" + id}});
  EXPECT_EQ(again.body, R"({"result":["3"]})");
  EXPECT_EQ(SessionIdOf(again.pragma), id);
  // The layer keeps the caller's address under "RemoteIP".
  EXPECT_EQ(Get("SessionGet/RemoteIP", {{"Pragma", "dssession=" + id}}).body,
            R"({"result":["127.0.0.1"]})");
  // The header may carry more than the id.
  EXPECT_EQ(Get("SessionGet/FIELD_BD", {{"Pragma", "no-cache, dssession=" + id + ",dssessionexpires=1"}}).body,
            R"({"result":["3"]})");

  // Without the header, or with an id the server never gave, a call gets a new empty session.
  for (const std::string& pragma : {std::string(), std::string("dssession=" + std::string(32, '0'))}) {
    const Response fresh = pragma.empty() ? Get("SessionGet/FIELD_BD")
                                          : Get("SessionGet/FIELD_BD", {{"Pragma", pragma}});
    EXPECT_EQ(fresh.body, R"({"result":[""]})");
    EXPECT_NE(SessionIdOf(fresh.pragma), id);
    EXPECT_EQ(SessionIdOf(fresh.pragma).size(), 32u);
  }

  const auto list = sessions_->List();
  ASSERT_GE(list.size(), 1u);
  EXPECT_EQ(list.front().id, id);  // in the order they were opened
  EXPECT_EQ(list.front().remote_address, "127.0.0.1");
}

TEST_F(RestServer, ASessionIdFromAnotherAddressIsAnUnknownSession) {
  const uint16_t port = server_->port();
  auto request = [](const std::string& path, const std::string& id) {
    return "GET /datasnap/rest/TMesavantServerMethods/" + path + " HTTP/1.1\r\nPragma: dssession=" + id +
           "\r\nConnection: close\r\n\r\n";
  };
  const std::string made = RawExchangeFrom(port, "127.0.5.1", request("SessionPut/FIELD_LOGIN/ana", "none"));
  const size_t at = made.find("dssession=");
  ASSERT_NE(at, std::string::npos) << made;
  const std::string id = made.substr(at + 10, 32);
  // Someone at another address who saw the id gets a session of its own, and the device's
  // session keeps its address and its user.
  const std::string other = RawExchangeFrom(port, "127.0.5.2", request("SessionGet/FIELD_LOGIN", id));
  EXPECT_NE(other.find(R"({"result":[""]})"), std::string::npos) << other;
  EXPECT_EQ(other.find("dssession=" + id), std::string::npos) << other;
  const std::string own = RawExchangeFrom(port, "127.0.5.1", request("SessionGet/FIELD_LOGIN", id));
  EXPECT_NE(own.find(R"({"result":["ana"]})"), std::string::npos) << own;
  EXPECT_NE(own.find("dssession=" + id), std::string::npos) << own;
  EXPECT_EQ(sessions_->Peek(id)->RemoteAddress(), "127.0.5.1");
}

TEST_F(RestServer, IdleSessionsExpire) {
  TearDown();
  StartServer(/*session_timeout_ms=*/1200);
  const Response first = Get("SessionPut/k/v");
  const std::string id = SessionIdOf(first.pragma);
  EXPECT_EQ(first.pragma, "dssession=" + id + ",dssessionexpires=1200");
  // Use keeps a session open beyond its timeout counted from the start. The uses are well inside
  // the timeout of one another, so a loaded machine that is late with a call still makes it.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Response r = Get("SessionGet/k", {{"Pragma", "dssession=" + id}});
    EXPECT_EQ(r.body, R"({"result":["v"]})");
    EXPECT_EQ(SessionIdOf(r.pragma), id);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // past the timeout since the last use
  EXPECT_TRUE(sessions_->List().empty());
  const Response late = Get("SessionGet/k", {{"Pragma", "dssession=" + id}});
  EXPECT_EQ(late.body, R"({"result":[""]})");
  EXPECT_NE(SessionIdOf(late.pragma), id);
}

TEST_F(RestServer, LargeRepliesAreCompressedOnlyWhenAccepted) {
  struct Case {
    std::string n;
    std::string accept;
    std::string encoding;
  } cases[] = {
      {"5000", "", ""},
      {"5000", "gzip", "gzip"},
      {"5000", "deflate", "deflate"},
      {"5000", "gzip, deflate", "gzip"},
      {"5000", "gzip;q=0.5, deflate", "deflate"},
      {"5000", "gzip;q=0, deflate;q=0", ""},
      {"5000", "*", "gzip"},
      {"5000", "br", ""},
      {"5000", "identity", ""},
      {"1010", "gzip", "gzip"},  // a reply of 1,025 bytes is compressed, one of 1,024 is not
      {"1009", "gzip", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!c.accept.empty()) headers.push_back({"Accept-Encoding", c.accept});
    const Response r = Get("Big/" + c.n, headers);
    EXPECT_EQ(r.status, 200);
    const std::string body = R"({"result":[")" + std::string(std::stoul(c.n), 'x') + R"("]})";
    EXPECT_EQ(r.content_encoding, c.encoding) << c.n << " " << c.accept;
    EXPECT_EQ(r.body, body) << c.n << " " << c.accept;
    if (!c.encoding.empty()) {
      EXPECT_LT(r.raw_body.size(), 200u);
    }
  }
  EXPECT_EQ(Get("Big/1009").body.size(), 1024u);
}

TEST_F(RestServer, OversizeBodiesAreRefused) {
  TearDown();
  StartServer(3'600'000, /*max_body=*/1000);
  const std::string fits = "[\"" + std::string(990, 'a') + "\"]";
  EXPECT_EQ(Post("Echo", fits).status, 200);
  for (bool chunked : {false, true}) {
    const std::string big = "[\"" + std::string(5000, 'a') + "\"]";
    const Response r = Send("POST", "/datasnap/rest/TMesavantServerMethods/Echo", big, {}, chunked);
    EXPECT_EQ(r.status, 413) << chunked;
    EXPECT_EQ(r.body, R"({"error":"The request body is larger than 1000 bytes"})");
    // The refused connection closes; a new one is served.
    client_ = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", server_->port());
    EXPECT_EQ(Get("Echo/ok").body, R"({"result":["ok"]})");
  }
}

TEST_F(RestServer, BodiesAreBoundedInSizeInWhatTheyHoldAndInTheirStatedLength) {
  // A device's body takes a few kilobytes; the default cap is one mebibyte.
  EXPECT_EQ(Post("Echo", "[\"" + std::string(1024 * 1024 - 4, 'a') + "\"]").status, 200);
  const std::string head = "POST /datasnap/rest/TMesavantServerMethods/Echo HTTP/1.1\r\nHost: x\r\n";
  // Refused on its stated length, before the body is read.
  EXPECT_EQ(RawExchange(server_->port(), head + "Content-Length: 1048577\r\n\r\n[\"aaa").substr(0, 12),
            "HTTP/1.1 413");
  // Small in bytes, huge once parsed: refused before parsing.
  std::string empties = "[";
  for (int i = 0; i < 150'000; ++i) empties += i ? ",[]" : "[]";
  empties += "]";
  const Response many = Post("JsonEcho", "[" + empties + "]");
  EXPECT_EQ(many.status, 400);
  EXPECT_EQ(many.body, R"({"error":"The request body holds too many values"})");
  const Response inText = Post("JsonEcho", "[\"" + empties + "\"]");  // the same as the text of an argument
  EXPECT_EQ(inText.status, 400);

  for (const char* length : {"-5", "abc", "1 2", "+3"}) {
    const std::string reply = RawExchange(server_->port(), head + "Content-Length: " + length + "\r\n\r\n[\"a\"]");
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 400") << length << "\n" << reply;
  }
  // A length past any number is too large, not malformed.
  EXPECT_EQ(RawExchange(server_->port(), head + "Content-Length: 99999999999999999999999\r\n\r\n[\"a\"]").substr(0, 12),
            "HTTP/1.1 413");
}

// Header fields "X-nnnnn: a" of about `bytes` in all, each a few bytes long.
std::string ShortFields(size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) out += "X-" + std::to_string(10000 + i) + ": a\r\n";
  return out;
}

// The forms a request may take on the wire, each on a connection of its own.
TEST_F(RestServer, RequestsAreReadInEveryFormTheWireAllows) {
  const std::string path = "/datasnap/rest/TMesavantServerMethods/";
  struct Case {
    std::string name, bytes;
    std::vector<std::string> replies;  // in this order, each the start of a reply or a part of one
  } cases[] = {
      {"two requests in one send, answered in order",
       "GET " + path + "Echo/one HTTP/1.1\r\nHost: x\r\n\r\nGET " + path +
           "Echo/two HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       {"HTTP/1.1 200 OK\r\n", R"({"result":["one"]})", "HTTP/1.1 200 OK\r\n", R"({"result":["two"]})"}},
      {"HTTP/1.0 without keep-alive",
       "GET " + path + "Echo/old HTTP/1.0\r\n\r\n",
       {"HTTP/1.0 200 OK\r\n", "Connection: close\r\n", R"({"result":["old"]})"}},
      {"a chunked body with an extension and a trailer",
       "POST " + path + "Echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "4;x=1\r\n[\"ab\r\n3\r\nc\"]\r\n0\r\nX-Trailer: 1\r\n\r\n",
       {"HTTP/1.1 200 OK\r\n", R"({"result":["abc"]})"}},
      {"Pragma and Accept-Encoding fields in any case and folded",
       "GET " + path + "Echo/p HTTP/1.1\r\npragma: dssession=none\r\nX-Long: a\r\n b\r\nConnection: close\r\n\r\n",
       {"HTTP/1.1 200 OK\r\n", "Pragma: dssession=", R"({"result":["p"]})"}},
      {"a malformed request line", "NONSENSE\r\n\r\n", {"HTTP/1.1 400 Bad Request\r\n"}},
      {"a field without a colon", "GET " + path + "Echo/x HTTP/1.1\r\nNoColon\r\n\r\n", {"HTTP/1.1 400"}},
      {"an unknown HTTP version", "GET " + path + "Echo/x HTTP/2.0\r\n\r\n", {"HTTP/1.1 505"}},
      {"a malformed chunk", "POST " + path + "Echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", {"HTTP/1.1 400"}},
      {"a head past its bound",
       "GET " + path + "Echo/x HTTP/1.1\r\nX-Big: " + std::string(40 * 1024, 'a') + "\r\n\r\n", {"HTTP/1.1 431"}},
      {"a head of many short fields past its bound, the whole head counted",
       "GET " + path + "Echo/x HTTP/1.1\r\n" + ShortFields(33 * 1024) + "\r\n", {"HTTP/1.1 431"}},
      {"a long request line and fields that together pass the bound",
       "GET " + path + "Echo/" + std::string(16 * 1024, 'a') + " HTTP/1.1\r\n" + ShortFields(17 * 1024) + "\r\n",
       {"HTTP/1.1 431"}},
      {"a head of many short fields within its bound",
       "GET " + path + "Echo/x HTTP/1.1\r\n" + ShortFields(31 * 1024) + "Connection: close\r\n\r\n",
       {"HTTP/1.1 200 OK\r\n", R"({"result":["x"]})"}},
      {"a body in a coding the server does not undo",
       "POST " + path + "Echo HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\n[\"a\"]\r\n0\r\n\r\n",
       {"HTTP/1.1 501"}},
      {"a body whose last coding is not chunked",
       "POST " + path + "Echo HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n5\r\n[\"a\"]\r\n0\r\n\r\n",
       {"HTTP/1.1 400"}},
      {"chunked in any case, with blanks",
       "POST " + path + "Echo HTTP/1.1\r\nTransfer-Encoding:  Chunked \r\nConnection: close\r\n\r\n5\r\n[\"a\"]\r\n0\r\n\r\n",
       {"HTTP/1.1 200 OK\r\n", R"({"result":["a"]})"}},
  };
  for (const auto& c : cases) {
    const std::string got = RawExchange(server_->port(), c.bytes);
    size_t at = 0;
    for (const auto& part : c.replies) {
      const size_t found = got.find(part, at);
      ASSERT_NE(found, std::string::npos) << c.name << ": no " << part << " in\n" << got;
      at = found + part.size();
    }
    EXPECT_EQ(got.compare(0, c.replies[0].size(), c.replies[0]), 0) << c.name << "\n" << got;
  }
  // A client that waits for the go-ahead before it sends the body.
  const int fd = ConnectFrom(server_->port(), "127.0.0.1");
  ASSERT_GE(fd, 0);
  const std::string head = "POST " + path + "Echo HTTP/1.1\r\nContent-Length: 7\r\nExpect: 100-continue\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
  std::string got(go.size(), '\0');
  ASSERT_EQ(::recv(fd, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(go.size()));
  EXPECT_EQ(got, go);
  ::send(fd, "[\"go\"]\n", 7, MSG_NOSIGNAL);
  char buffer[4096];
  got.clear();
  while (got.find(R"({"result":["go"]})") == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(got.find(R"({"result":["go"]})"), std::string::npos) << got;
  ::close(fd);
}

// A body refused on its stated length while the client goes on sending it: the refusal reaches
// the client whole, not cut off by a reset of the connection.
TEST_F(RestServer, ARefusalReachesAClientStillSendingItsBody) {
  for (int round = 0; round < 5; ++round) {
    const int fd = ConnectFrom(server_->port(), "127.0.0.1");
    ASSERT_GE(fd, 0);
    const std::string head = "POST /datasnap/rest/TMesavantServerMethods/Echo HTTP/1.1\r\nHost: x\r\n"
                             "Content-Length: 4000000\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::thread sender([fd] {
      const std::string piece(64 * 1024, 'a');
      for (int i = 0; i < 60; ++i)
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) <= 0) break;
    });
    const std::string got = ReadUntilClosed(fd, 5000);
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
    EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 413") << round << "\n" << got;
    EXPECT_NE(got.find("The request body is larger than"), std::string::npos) << got;
  }
}

TEST_F(RestServer, IdleAndTricklingClientsLoseTheirWorker) {
  rest::ServerSettings settings;
  settings.max_threads = 2;
  settings.read_timeout_ms = 300;
  settings.keep_alive_timeout_ms = 300;
  const uint16_t port = Restart(settings);
  // One connection says nothing; another sends its request head a line at a time, never ending it.
  Poco::Net::StreamSocket idle(Poco::Net::SocketAddress("127.0.0.1", port));
  auto trickle = std::async(std::launch::async, [port] {
    Poco::Net::StreamSocket s(Poco::Net::SocketAddress("127.0.0.1", port));
    const auto start = std::chrono::steady_clock::now();
    try {
      const std::string first = "GET /datasnap/rest/TMesavantServerMethods/Echo/x HTTP/1.1\r\n";
      const std::string line = "X-Slow: 1\r\n";
      s.sendBytes(first.data(), static_cast<int>(first.size()));
      for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (s.sendBytes(line.data(), static_cast<int>(line.size())) <= 0) break;
      }
    } catch (const Poco::Exception&) {
    }
    return std::chrono::steady_clock::now() - start;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Both workers are taken, yet a device is served once the two have lost theirs.
  client_ = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", port);
  client_->setTimeout(Poco::Timespan(3, 0));
  EXPECT_EQ(Get("Echo/ok").body, R"({"result":["ok"]})");
  EXPECT_LT(trickle.get(), std::chrono::milliseconds(3000));  // its connection was cut
  char c;
  idle.setReceiveTimeout(Poco::Timespan(1, 0));
  EXPECT_EQ(idle.receiveBytes(&c, 1), 0);  // closed by the server
}

// A device calling back to back may keep a worker for its next call a moment, but a kept-alive
// connection that goes quiet holds none: with two workers, one held by a waiting call, another
// device is served while the first device's connection stays open and says nothing.
TEST_F(RestServer, AQuietKeptAliveConnectionHoldsNoWorker) {
  rest::ServerSettings settings;
  settings.max_threads = 2;
  Restart(settings);
  gate.Close();
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(Get("Echo/" + std::to_string(i)).body, R"({"result":[")" + std::to_string(i) + R"("]})");
  AnotherCallAnsweredBesideAHeldOne(server_->port());
  // The quiet connection is still served.
  EXPECT_EQ(Get("Echo/again").body, R"({"result":["again"]})");
}

TEST_F(RestServer, AFullServerAnswers503) {
  rest::ServerSettings settings;
  settings.max_threads = 1;
  settings.max_queued = 1;
  Restart(settings);
  gate.Close();
  const uint16_t port = server_->port();
  // The one worker is busy with a call; one more call waits for it; the next one is refused.
  auto busy = std::async(std::launch::async, [port] {
    return RawExchange(port, "GET /datasnap/rest/TMesavantServerMethods/Hold HTTP/1.1\r\nConnection: close\r\n\r\n",
                       60000);
  });
  gate.WaitHeld(1);
  auto waiting = std::async(std::launch::async, [port] {
    return RawExchange(port, "GET /datasnap/rest/TMesavantServerMethods/Echo/w HTTP/1.1\r\nConnection: close\r\n\r\n",
                       60000);
  });
  // The third call comes once the second waits for the worker: the queue is full.
  ASSERT_TRUE(testing_support::Hasta([&] { return server_->calls_waiting() == 1; }));
  const std::string reply =
      RawExchange(port, "GET /datasnap/rest/TMesavantServerMethods/Echo/b HTTP/1.1\r\n\r\n", 2000);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 503") << reply;
  EXPECT_NE(reply.find(R"({"error":")"), std::string::npos) << reply;
  gate.Open();
  EXPECT_NE(busy.get().find(R"({"result":["held"]})"), std::string::npos);
  EXPECT_NE(waiting.get().find(R"({"result":["w"]})"), std::string::npos);
}

// A device that closes its connection while its call waits behind another: the call sees it and
// ends its wait, instead of holding its worker and seat for no one.
TEST_F(RestServer, ACallWhoseDeviceHangsUpEndsItsWait) {
  left_behind = 0;
  const int fd = ConnectFrom(server_->port(), "127.0.0.1");
  ASSERT_GE(fd, 0);
  const std::string request = "GET /datasnap/rest/TMesavantServerMethods/WaitBehind HTTP/1.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  ASSERT_TRUE(testing_support::Hasta([] { return waiting_behind.load() == 1; }));
  ::close(fd);
  EXPECT_TRUE(testing_support::Hasta([] { return left_behind.load() == 1; }));
  EXPECT_TRUE(testing_support::Hasta([] { return waiting_behind.load() == 0; }));
  // The server goes on for the others.
  EXPECT_EQ(Get("Echo/on").body, R"({"result":["on"]})");
}

// A large reply on its way out to a device that does not take it keeps its call's share of the
// memory budget until it is out or the device has gone: the calls after it cannot add their own
// large documents to it unseen.
TEST_F(RestServer, AReplyOnItsWayOutKeepsItsShareUntilItsDeviceGoes) {
  big_replies = 0;
  const uint64_t before = MemoryBudget::Process().reserved();
  const int fd = ConnectFrom(server_->port(), "127.0.0.1");
  ASSERT_GE(fd, 0);
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const std::string request = "GET /datasnap/rest/TMesavantServerMethods/BigReply HTTP/1.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  ASSERT_TRUE(testing_support::Hasta([] { return big_replies.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the worker has written what the socket took
  EXPECT_EQ(MemoryBudget::Process().reserved(), before + (8u << 20));
  ::close(fd);  // the device gives up
  EXPECT_TRUE(testing_support::Hasta([&] { return MemoryBudget::Process().reserved() == before; }));
}

// A call that waited for a worker is not run once its device has closed the connection: nobody
// would read its reply.
TEST_F(RestServer, AQueuedCallWhoseDeviceHasGoneIsNotRun) {
  rest::ServerSettings settings;
  settings.max_threads = 1;
  Restart(settings);
  gate.Close();
  const uint16_t port = server_->port();
  auto busy = std::async(std::launch::async, [port] {
    return RawExchange(port, "GET /datasnap/rest/TMesavantServerMethods/Hold HTTP/1.1\r\nConnection: close\r\n\r\n",
                       60000);
  });
  ASSERT_TRUE(gate.WaitHeld(1));
  const int before = counted.load();
  const int fd = ConnectFrom(port, "127.0.0.1");
  ASSERT_GE(fd, 0);
  const std::string request = "GET /datasnap/rest/TMesavantServerMethods/Count HTTP/1.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Read whole and queued behind the held call before its device goes: a request read after its
  // device closed is answered (its device may be waiting for the reply).
  ASSERT_TRUE(testing_support::Hasta([&] { return server_->calls_waiting() == 1; }));
  ::close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  gate.Open();
  EXPECT_NE(busy.get().find(R"({"result":["held"]})"), std::string::npos);
  EXPECT_EQ(Get("Count").body, "{\"result\":[" + std::to_string(before + 1) + "]}");
}

// Stopping under load: the calls still waiting when the stop's time is up are told their
// connection has gone, and end, so that the server's end does not wait out their waits.
TEST_F(RestServer, StopEndsTheCallsStillWaitingOnceItsTimeIsUp) {
  rest::ServerSettings settings;
  settings.stop_timeout_ms = 100;
  Restart(settings);
  left_behind = 0;
  std::vector<int> fds;
  for (int i = 0; i < 3; ++i) {
    const int fd = ConnectFrom(server_->port(), "127.0.0.1");
    ASSERT_GE(fd, 0);
    const std::string request = "GET /datasnap/rest/TMesavantServerMethods/WaitBehind HTTP/1.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    fds.push_back(fd);
  }
  ASSERT_TRUE(testing_support::Hasta([] { return waiting_behind.load() == 3; }));
  server_->Stop();
  EXPECT_TRUE(testing_support::Hasta([] { return waiting_behind.load() == 0; }));
  EXPECT_EQ(left_behind.load(), 3);
  for (int fd : fds) ::close(fd);
}

TEST_F(RestServer, ACallThatWaitsHoldsBackNoOtherConnectionOfItsLoop) {
  rest::ServerSettings settings;
  settings.event_loops = 1;  // every connection on the same loop thread
  Restart(settings);
  gate.Close();
  // A call that waits (as a kitchen print that overlaps another does) until the gate opens; the
  // gate opens only once another device's call on the same loop has been answered, or failed.
  AnotherCallAnsweredBesideAHeldOne(server_->port());
}

// Whether the server closed the connection within `ms`.
bool ClosedWithin(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buffer[512];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
  }
}

TEST_F(RestServer, ManyIdleAndTricklingConnectionsDoNotKeepADeviceWaiting) {
  rest::ServerSettings settings;
  settings.max_threads = 2;
  const uint16_t port = Restart(settings);
  // A thousand connections from twenty-five hosts: half say nothing, half send a request head a
  // line at a time and never end it.
  std::vector<int> open;
  for (int i = 0; i < 1000; ++i) {
    const int fd = ConnectFrom(port, "127.0.2." + std::to_string(1 + i % 25));
    ASSERT_GE(fd, 0) << i;
    if (i % 2) {
      const std::string head = "GET /datasnap/rest/TMesavantServerMethods/Echo/x HTTP/1.1\r\nX-Slow: 1\r\n";
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    }
    open.push_back(fd);
  }
  client_ = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", port);
  client_->setTimeout(Poco::Timespan(5, 0));
  for (int i = 0; i < 20; ++i) {
    for (size_t k = 1; k < open.size(); k += 2) ::send(open[k], "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
    EXPECT_EQ(Get("Echo/" + std::to_string(i)).body, R"({"result":[")" + std::to_string(i) + R"("]})");
  }
  for (int fd : open) ::close(fd);
}

// One exchange on an open connection `fd`: sends a request and reads its reply (to the end of
// a reply with a Content-Length); empty when the connection closed first.
std::string ExchangeOn(int fd, const std::string& path) {
  const std::string request = "GET /datasnap/rest/TMesavantServerMethods/" + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string got;
  char buffer[4096];
  for (;;) {
    const size_t head = got.find("\r\n\r\n");
    if (head != std::string::npos) {
      const size_t at = got.find("Content-Length: ");
      if (at != std::string::npos && got.size() >= head + 4 + std::stoul(got.substr(at + 16))) return got;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

TEST_F(RestServer, EachAddressKeepsAtMostItsShareOfConnections) {
  rest::ServerSettings settings;
  settings.max_connections_per_address = 5;
  const uint16_t port = Restart(settings);
  std::vector<int> mine;
  for (int i = 0; i < 5; ++i) mine.push_back(ConnectFrom(port, "127.0.4.1"));
  for (int fd : mine) EXPECT_NE(ExchangeOn(fd, "Echo/mine").find(R"({"result":["mine"]})"), std::string::npos);
  // The sixth from that address is told to come back, and closed; another address is served.
  const int sixth = ConnectFrom(port, "127.0.4.1");
  ASSERT_GE(sixth, 0);
  const std::string refused = ExchangeOn(sixth, "Echo/sixth");
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
  EXPECT_NE(refused.find("Retry-After: 5\r\n"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Too many connections from 127.0.4.1"), std::string::npos) << refused;
  EXPECT_TRUE(ClosedWithin(sixth, 2000));
  ::close(sixth);
  EXPECT_EQ(Get("Echo/other").body, R"({"result":["other"]})");
  // The five are kept and still served.
  for (int fd : mine) EXPECT_NE(ExchangeOn(fd, "Echo/again").find(R"({"result":["again"]})"), std::string::npos);
  for (int fd : mine) ::close(fd);
}

TEST_F(RestServer, AFullTableMakesWayForAnAddressWithNoneOpen) {
  rest::ServerSettings settings;
  settings.max_connections = 20;
  settings.max_connections_per_address = 5;
  Restart(settings);
  gate.Close();
  const uint16_t port = server_->port();
  // Four addresses hold the whole table, each up to its share; one connection is in a call.
  auto held = std::async(std::launch::async, [port] {
    return RawExchangeFrom(port, "127.0.6.1", "GET /datasnap/rest/TMesavantServerMethods/Hold HTTP/1.1\r\nConnection: close\r\n\r\n", 30000);
  });
  gate.WaitHeld(1);
  std::vector<int> idle;
  for (int a = 1; a <= 4; ++a)
    for (int i = (a == 1 ? 1 : 0); i < 5; ++i) {
      const int fd = ConnectFrom(port, "127.0.6." + std::to_string(a));
      ASSERT_GE(fd, 0);
      // Served once, so that it is surely in the table, then left idle.
      ASSERT_NE(ExchangeOn(fd, "Echo/x").find(R"({"result":["x"]})"), std::string::npos) << a << " " << i;
      idle.push_back(fd);
    }
  // A device from an address with no connection open is served all the same.
  const std::string newcomer = RawExchangeFrom(
      port, "127.0.6.9", "GET /datasnap/rest/TMesavantServerMethods/Echo/new HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(newcomer.find(R"({"result":["new"]})"), std::string::npos) << newcomer;
  // One idle connection made way for it; the call in progress was not touched.
  int closed = 0;
  for (int fd : idle) {
    char c;
    if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0) ++closed;
  }
  EXPECT_EQ(closed, 1);
  gate.Open();
  EXPECT_NE(held.get().find(R"({"result":["held"]})"), std::string::npos);
  for (int fd : idle) ::close(fd);
}

TEST_F(RestServer, KeepAliveServesManyCallsOnOneConnectionAndStopsCleanly) {
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Get("Echo/" + std::to_string(i)).body, R"({"result":[")" + std::to_string(i) + R"("]})");
  // Several clients at once.
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      Poco::Net::HTTPClientSession s("127.0.0.1", server_->port());
      for (int i = 0; i < 20; ++i) {
        Poco::Net::HTTPRequest req("GET", "/datasnap/rest/TMesavantServerMethods/Echo/" + std::to_string(t));
        s.sendRequest(req);
        Poco::Net::HTTPResponse resp;
        std::string body;
        Poco::StreamCopier::copyToString(s.receiveResponse(resp), body);
        if (body == R"({"result":[")" + std::to_string(t) + R"("]})") ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 160);
  const uint16_t port = server_->port();
  server_->Stop();
  EXPECT_FALSE(server_->running());
  EXPECT_EQ(server_->port(), 0);
  server_->Start();  // a paused server starts again
  client_ = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", server_->port());
  EXPECT_EQ(Get("Echo/again").body, R"({"result":["again"]})");
  (void)port;
}

// A request whose last byte ends a read of the socket, followed at once by the client's
// half-close, is answered all the same.
TEST_F(RestServer, ARequestEndingWithAReadAndAHalfCloseIsAnswered) {
  const std::string start = "POST /datasnap/rest/TMesavantServerMethods/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: ";
  for (size_t total : {size_t{16 * 1024}, size_t{32 * 1024}, size_t{64 * 1024}}) {
    size_t length = total - start.size() - 4;
    while (start.size() + std::to_string(length).size() + 4 + length > total) --length;
    const std::string body = "[\"" + std::string(length - 4, 'a') + "\"]";
    const std::string bytes = start + std::to_string(length) + "\r\n\r\n" + body;
    ASSERT_EQ(bytes.size(), total);
    for (int round = 0; round < 10; ++round) {
      const int fd = ConnectFrom(server_->port(), "127.0.0.1");
      ASSERT_GE(fd, 0);
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      const std::string got = ReadUntilClosed(fd, 10000);
      ::close(fd);
      EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200") << total << " round " << round;
      EXPECT_NE(got.find("\"]}"), std::string::npos) << total << " round " << round;
    }
  }
}

// A request read whole after its device has closed its sending side (the device waits for its
// reply with nothing more to say) is answered even when its call has to wait.
TEST_F(RestServer, AHalfClosedRequestThatHasToWaitIsAnswered) {
  gate.Close();
  const int fd = ConnectFrom(server_->port(), "127.0.0.1");
  ASSERT_GE(fd, 0);
  // The second request is read once the first is answered, long after the half-close.
  const std::string bytes =
      "GET /datasnap/rest/TMesavantServerMethods/Echo/first HTTP/1.1\r\n\r\n"
      "GET /datasnap/rest/TMesavantServerMethods/HoldWatched HTTP/1.1\r\n\r\n";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  EXPECT_TRUE(gate.WaitHeld(1));
  gate.Open();
  const std::string got = ReadUntilClosed(fd, 10000);
  ::close(fd);
  EXPECT_NE(got.find(R"({"result":["first"]})"), std::string::npos) << got;
  EXPECT_NE(got.find(R"({"result":["held"]})"), std::string::npos) << got;
}

// Thousands of requests sent at once behind a call that waits, most of them refused by the front
// itself (a verb no method takes): once the call ends, every one is answered, in order, and the
// server goes on.
TEST_F(RestServer, ThousandsOfPipelinedRequestsAreAnsweredInOrder) {
  constexpr int kRequests = 20'000;
  std::string bytes = "GET /datasnap/rest/TMesavantServerMethods/Hold HTTP/1.1\r\n\r\n";
  for (int i = 0; i < kRequests; ++i)
    bytes += i % 1000 == 999 ? "GET /datasnap/rest/TMesavantServerMethods/Echo/" + std::to_string(i) + " HTTP/1.1\r\n\r\n"
                             : std::string("X / HTTP/1.1\r\n\r\n");
  bytes += "GET /datasnap/rest/TMesavantServerMethods/Echo/end HTTP/1.1\r\nConnection: close\r\n\r\n";
  gate.Close();
  const int fd = ConnectFrom(server_->port(), "127.0.0.1");
  ASSERT_GE(fd, 0);
  std::thread sender([&] {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
  });
  std::string got;
  std::thread reader([&] { got = ReadUntilClosed(fd, 20000); });
  gate.WaitHeld(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the requests pile up behind the call
  gate.Open();
  sender.join();
  reader.join();
  ::close(fd);
  size_t at = got.find(R"({"result":["held"]})");
  ASSERT_NE(at, std::string::npos) << got.substr(0, 500);
  int refused = 0;
  for (int i = 0; i < kRequests; ++i) {
    const std::string expected =
        i % 1000 == 999 ? R"({"result":[")" + std::to_string(i) + R"("]})" : std::string("HTTP/1.1 404");
    const size_t found = got.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "no reply to request " << i << " of " << kRequests;
    at = found + expected.size();
    refused += i % 1000 != 999;
  }
  EXPECT_NE(got.find(R"({"result":["end"]})", at), std::string::npos);
  EXPECT_EQ(refused, kRequests - kRequests / 1000);
  EXPECT_EQ(Get("Echo/after").body, R"({"result":["after"]})");
}

// New connections keep pushing older ones out of a small table while each one sends a call at
// once: a connection that made way never runs its call, so every call that ran was answered.
TEST_F(RestServer, AConnectionThatMadeWayNeverRunsACallItCannotAnswer) {
  rest::ServerSettings settings;
  settings.max_connections = 8;
  const uint16_t port = Restart(settings);
  counted = 0;
  std::atomic<int> answered{0};
  std::vector<std::thread> devices;
  for (int d = 0; d < 12; ++d) {
    devices.emplace_back([&, d] {
      for (int i = 0; i < 150; ++i) {
        const std::string got = RawExchangeFrom(
            port, "127.0.7." + std::to_string(1 + d),
            "GET /datasnap/rest/TMesavantServerMethods/Count HTTP/1.1\r\nConnection: close\r\n\r\n", 10000);
        if (got.find(R"({"result":[)") != std::string::npos) ++answered;
      }
    });
  }
  for (auto& t : devices) t.join();
  EXPECT_GT(answered.load(), 0);
  EXPECT_EQ(answered.load(), counted.load());
}

// With the whole table in calls, a device from an address holding nothing is told the server is
// full, not that its own address holds too many.
TEST_F(RestServer, AFullTableWithNothingToMakeWaySaysTheTableIsFull) {
  rest::ServerSettings settings;
  settings.max_connections = 2;
  settings.max_connections_per_address = 5;
  Restart(settings);
  gate.Close();
  const uint16_t port = server_->port();
  std::vector<std::future<std::string>> held;
  for (const char* address : {"127.0.10.1", "127.0.10.2"})
    held.push_back(std::async(std::launch::async, [port, address] {
      return RawExchangeFrom(port, address,
                             "GET /datasnap/rest/TMesavantServerMethods/Hold HTTP/1.1\r\nConnection: close\r\n\r\n", 30000);
    }));
  gate.WaitHeld(2);
  const std::string refused = RawExchangeFrom(
      port, "127.0.10.3", "GET /datasnap/rest/TMesavantServerMethods/Echo/new HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
  EXPECT_NE(refused.find("Too many connections; try again in a moment"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("127.0.10.3"), std::string::npos) << refused;
  gate.Open();
  for (auto& h : held) EXPECT_NE(h.get().find(R"({"result":["held"]})"), std::string::npos);
}

// A connection past its address's share is answered 503 however late it sends its request.
TEST_F(RestServer, AConnectionPastItsShareThatSendsLateIsStillAnswered503) {
  rest::ServerSettings settings;
  settings.max_connections_per_address = 2;
  const uint16_t port = Restart(settings);
  std::vector<int> mine;
  for (int i = 0; i < 2; ++i) {
    mine.push_back(ConnectFrom(port, "127.0.9.1"));
    ASSERT_NE(ExchangeOn(mine.back(), "Echo/mine").find(R"({"result":["mine"]})"), std::string::npos);
  }
  const int late = ConnectFrom(port, "127.0.9.1");
  ASSERT_GE(late, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a device slow to send
  const std::string refused = ExchangeOn(late, "Echo/late");
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
  EXPECT_NE(refused.find("Too many connections from 127.0.9.1"), std::string::npos) << refused;
  ::close(late);
  for (int fd : mine) ::close(fd);
}

// Many calls waiting at once (held-back prints, calls waiting for a place on a database) hold
// back no other device: its call is answered while they all still wait.
TEST_F(RestServer, AnotherDeviceIsAnsweredWhileManyCallsWait) {
  gate.Close();
  constexpr int kWaiting = 80;
  const uint16_t port = server_->port();
  std::vector<std::future<std::string>> waiting;
  for (int i = 0; i < kWaiting; ++i)
    waiting.push_back(std::async(std::launch::async, [port, i] {
      return RawExchangeFrom(port, "127.0.8." + std::to_string(1 + i % 4),
                             "GET /datasnap/rest/TMesavantServerMethods/Hold HTTP/1.1\r\nConnection: close\r\n\r\n",
                             60000);
    }));
  const bool all_held = gate.WaitHeld(kWaiting);
  auto online = std::async(std::launch::async, [port] {
    return RawExchangeFrom(port, "127.0.8.9",
                           "GET /datasnap/rest/TMesavantServerMethods/OnLine HTTP/1.1\r\nConnection: close\r\n\r\n",
                           20000);
  });
  const bool answered = online.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const int held_meanwhile = gate.Held();
  gate.Open();
  EXPECT_TRUE(all_held) << gate.Held() << " of " << kWaiting << " calls running";
  ASSERT_TRUE(answered) << "another device's call waited for the waiting calls";
  EXPECT_NE(online.get().find(R"({"result":[true]})"), std::string::npos);
  EXPECT_EQ(held_meanwhile, kWaiting);
  for (auto& w : waiting) EXPECT_NE(w.get().find(R"({"result":["held"]})"), std::string::npos);
}

// A server of the test's methods on a free port of 127.0.0.1, made by each test.
class RestServerStart : public ::testing::Test {
 protected:
  RestServerStart() : table("TMesavantServerMethods") {
    RegisterMethods(table);
    settings.ip = "127.0.0.1";
    settings.port = 0;
  }
  rest::MethodTable table;
  rest::SessionManager sessions;
  rest::ServerSettings settings;
};

// Stopping while devices keep connecting: the event loops are quiesced under a stream of new
// connections, again and again, and the process goes on (a race between a loop and the quiesce
// over the listening socket could abort the whole process).
TEST_F(RestServerStart, StopsWhileClientsKeepConnecting) {
  for (int round = 0; round < 25; ++round) {
    rest::Server server(settings, table, sessions);
    server.Start();
    const uint16_t port = server.port();
    std::atomic<bool> done{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
      clients.emplace_back([&] {
        while (!done) {
          try {
            RawExchange(port, "GET /datasnap/rest/TMesavantServerMethods/Echo/x HTTP/1.1\r\nHost: a\r\n"
                              "Connection: close\r\n\r\n", 200);
          } catch (const Poco::Exception&) {  // refused once the server has stopped
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server.Stop();
    done = true;
    for (auto& t : clients) t.join();
    EXPECT_FALSE(server.running());
  }
}

// A stop waits for the calls in progress a while, not for ever: past its time it closes their
// connections and returns, the call going on to its end with no one to answer; the server may
// start again meanwhile, and its destruction waits for the call.
TEST_F(RestServerStart, StopEndsInItsTimeWhileACallStillWaits) {
  settings.stop_timeout_ms = 300;
  rest::Server server(settings, table, sessions);
  server.Start();
  const uint16_t port = server.port();
  gate.Close();
  auto held = std::async(std::launch::async, [port] {
    return RawExchange(port, "GET /datasnap/rest/TMesavantServerMethods/Hold HTTP/1.1\r\nConnection: close\r\n\r\n",
                       60000);
  });
  ASSERT_TRUE(gate.WaitHeld(1));
  auto stopped = std::async(std::launch::async, [&] { server.Stop(); });
  const bool in_time = stopped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const int still_held = gate.Held();
  if (in_time) {
    EXPECT_FALSE(server.running());
    EXPECT_EQ(held.get(), "");  // closed without a reply
    server.Start();
    EXPECT_NE(RawExchange(server.port(), "GET /datasnap/rest/TMesavantServerMethods/Echo/again HTTP/1.1\r\n"
                                         "Connection: close\r\n\r\n")
                  .find(R"({"result":["again"]})"),
              std::string::npos);
  }
  gate.Open();
  EXPECT_TRUE(in_time) << "Stop waited for the call";
  EXPECT_EQ(still_held, 1);
}

TEST_F(RestServerStart, BusyPortIsAClearError) {
  rest::Server first(settings, table, sessions);
  first.Start();
  settings.port = first.port();
  rest::Server second(settings, table, sessions);
  EXPECT_THROW(second.Start(), std::runtime_error);
}

}  // namespace
