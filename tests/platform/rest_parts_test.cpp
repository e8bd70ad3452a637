// The pieces of the REST layer without a socket: JSON text, session store, method table, the
// table of connections and the workers.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "platform/rest/http_compression.h"
#include "platform/rest/json_text.h"
#include "platform/rest/call.h"
#include "platform/rest/call_workers.h"
#include "platform/rest/connection_table.h"
#include "platform/rest/method_table.h"
#include "platform/rest/request_head.h"
#include "platform/rest/router.h"
#include "platform/rest/session.h"

namespace {

using rest::Kind;

TEST(RestJsonText, NumbersInGeneralFormatAndTextAlwaysValid) {
  rapidjson::Document d;
  d.Parse(R"([10.0, 0.1, 1.5e300, -0.0000012, 123456789012345678, 3, -7, 18446744073709551615, "a\"\\\n\u0001/é"])");
  ASSERT_FALSE(d.HasParseError());
  EXPECT_EQ(rest::ToJsonText(d),
            "[10,0.1,1.5E+300,-1.2E-06,123456789012345678,3,-7,18446744073709551615,"
            "\"a\\\"\\\\\\n\\u0001/é\"]");
  std::string out;
  rest::AppendJsonNumber(out, 0.1 + 0.2);
  out += ' ';
  rest::AppendJsonNumber(out, 1.0 / 0.0);
  EXPECT_EQ(out, "0.3 null");
  // Bytes that are not UTF-8 become U+FFFD, so the reply stays valid JSON.
  out.clear();
  rest::AppendJsonString(out, "a\xff" "b\xc3");
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
}

TEST(RestJsonText, Utf8Validation) {
  EXPECT_TRUE(rest::IsValidUtf8("ñandú €𝄞"));
  for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"})
    EXPECT_FALSE(rest::IsValidUtf8(bad)) << bad;
}

TEST(RestJsonText, NestingDepthSkipsStrings) {
  EXPECT_EQ(rest::JsonNestingDepth(R"({"a":[1,{"b":"[[[[\"{"}]})"), 3);
  EXPECT_EQ(rest::JsonNestingDepth("12"), 0);
}

TEST(RestJsonText, ValueBoundCountsContainersAndElementsNotStrings) {
  struct Case {
    const char* json;
    size_t atLeast;  // the values RapidJSON makes of it
    size_t bound;
  } cases[] = {
      {"12", 1, 1},
      {"[]", 1, 2},
      {"[1,2,3]", 4, 4},
      {R"({"a":[1,{"b":"[,,,[\",{"}]})", 5, 5},
      {"[[],[],[]]", 4, 7},
  };
  for (const Case& c : cases) {
    EXPECT_GE(rest::JsonValueBound(c.json), c.atLeast) << c.json;
    EXPECT_EQ(rest::JsonValueBound(c.json), c.bound) << c.json;
  }
}

// What a head may carry besides what the parser checks: its whole size, and only chunked as its
// body's coding.
TEST(RestRequestHead, TheWholeHeadIsBoundedAndChunkedIsTheOnlyCoding) {
  using V = std::vector<std::string_view>;
  struct Case {
    const char* what;
    size_t bytes;
    V codings;
    int version;
    int status;
  } cases[] = {
      {"a head of exactly the bound", rest::kMaxHeadBytes, {}, 11, 0},
      {"one byte past it", rest::kMaxHeadBytes + 1, {}, 11, 431},
      {"chunked", 100, {"chunked"}, 11, 0},
      {"chunked in any case, blanks and empty elements", 100, {" , CHUNKED ,"}, 11, 0},
      {"a coding the server does not undo before chunked", 100, {"gzip, chunked"}, 11, 501},
      {"the same coding in a field of its own", 100, {"gzip", "chunked"}, 11, 501},
      {"identity before chunked is no coding the server undoes either", 100, {"identity, chunked"}, 11, 501},
      {"chunked not last", 100, {"chunked, gzip"}, 11, 400},
      {"chunked twice", 100, {"chunked, chunked"}, 11, 400},
      {"a field with no coding", 100, {" "}, 11, 400},
      {"chunked under HTTP/1.0", 100, {"chunked"}, 10, 400},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rest::CheckRequestHead(c.bytes, c.codings, c.version).status, c.status) << c.what;
}

TEST(RestCompression, AcceptEncodingChoice) {
  using rest::Encoding;
  struct Case {
    const char* header;
    Encoding expected;
  } cases[] = {
      {"", Encoding::Identity},          {"gzip", Encoding::Gzip},
      {"x-gzip", Encoding::Gzip},        {"DEFLATE", Encoding::Deflate},
      {"deflate, gzip", Encoding::Gzip}, {"gzip;q=0.2,deflate;q=0.8", Encoding::Deflate},
      {"*;q=0", Encoding::Identity},     {"*, gzip;q=0", Encoding::Deflate},
      {"identity", Encoding::Identity},  {"br, zstd", Encoding::Identity},
  };
  for (const auto& c : cases) EXPECT_EQ(rest::ChooseEncoding(c.header), c.expected) << c.header;
}

TEST(RestSessions, StoreKeepsTextKeysAndValues) {
  rest::Session s("x");
  EXPECT_FALSE(s.Has("FIELD_BD"));
  EXPECT_EQ(s.Get("FIELD_BD"), "");
  EXPECT_FALSE(s.Find("FIELD_BD").has_value());
  s.Put("FIELD_BD", "3");
  s.Put("FIELD_BD", "4");
  s.Put("EMPTY", "");
  EXPECT_EQ(s.Get("FIELD_BD"), "4");
  EXPECT_TRUE(s.Has("EMPTY"));
  EXPECT_EQ(s.Find("EMPTY"), std::optional<std::string>(""));
  EXPECT_FALSE(s.Has("field_bd"));  // keys keep their case
  s.Remove("FIELD_BD");
  s.Remove("NEVER_THERE");
  EXPECT_FALSE(s.Has("FIELD_BD"));
  EXPECT_EQ(s.Items().size(), 1u);
}

TEST(RestSessions, IdsAreRandomAndTheListKeepsOpeningOrder) {
  rest::SessionManager m;
  std::set<std::string> ids;
  std::vector<std::string> order;
  for (int i = 0; i < 200; ++i) {
    auto s = m.Create();
    ASSERT_EQ(s->id().size(), 32u);
    EXPECT_EQ(s->id().find_first_not_of("0123456789abcdef"), std::string::npos);
    s->Put(rest::kRemoteIpKey, "10.0.0." + std::to_string(i % 3));
    ids.insert(s->id());
    order.push_back(s->id());
  }
  EXPECT_EQ(ids.size(), 200u);
  const auto list = m.List();
  ASSERT_EQ(list.size(), 200u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].id, order[i]);
    EXPECT_EQ(list[i].remote_address, "10.0.0." + std::to_string(i % 3));
  }
  m.Close(order[5]);
  EXPECT_EQ(m.Find(order[5]), nullptr);
  EXPECT_EQ(m.Count(), 199u);
}

TEST(RestSessions, APeekIsNoUseOfTheSession) {
  using namespace std::chrono_literals;
  rest::SessionManager m(200);
  // Taken before the session is made, so that the session is never older than the time counted.
  const auto start = std::chrono::steady_clock::now();
  auto s = m.Create();
  EXPECT_EQ(m.Peek(s->id()), s);
  EXPECT_EQ(m.Peek("unknown"), nullptr);
  // Peeked at all along, it still ends once idle for its time; a Find would have kept it open.
  while (std::chrono::steady_clock::now() - start < 120ms) {
    const bool open = m.Peek(s->id()) != nullptr;
    if (std::chrono::steady_clock::now() - start < 200ms) {
      ASSERT_TRUE(open);
    }
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_until(start + 260ms);
  EXPECT_EQ(m.Peek(s->id()), nullptr);
  auto t = m.Create();
  m.Close(t->id());
  EXPECT_EQ(m.Peek(t->id()), nullptr);
}

TEST(RestSessions, TheLeastRecentlyUsedEndsWhenTheCapIsReached) {
  rest::SessionManager m(3'600'000, 3);
  auto a = m.Create(), b = m.Create(), c = m.Create();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_NE(m.Find(a->id()), nullptr);  // a used again: b is now the oldest
  m.Create();
  EXPECT_EQ(m.Count(), 3u);
  EXPECT_NE(m.Find(a->id()), nullptr);
  EXPECT_EQ(m.Find(b->id()), nullptr);
  EXPECT_NE(m.Find(c->id()), nullptr);
}

TEST(RestSessions, AtTheCapAnonymousSessionsNeverPushOutLoggedInOnes) {
  rest::SessionManager m(3'600'000, 3);
  m.set_login_key("USER");
  auto waiter = m.Create();
  waiter->Put("USER", "ana");  // logged in: its user stored by the login
  auto b = m.Create(), c = m.Create();
  for (int i = 0; i < 100; ++i) m.Create();  // a flood of calls without a session
  EXPECT_NE(m.Find(waiter->id()), nullptr);
  EXPECT_EQ(m.Find(b->id()), nullptr);
  EXPECT_EQ(m.Count(), 3u);

  // Every kept session logged in: a new one serves its call but is not kept.
  auto list = m.List();
  for (const auto& info : list) m.Find(info.id)->Put("USER", "luis");
  auto passing = m.Create();
  EXPECT_EQ(m.Find(passing->id()), nullptr);
  for (const auto& info : list) EXPECT_NE(m.Find(info.id), nullptr);

  // A session whose user was taken out counts as anonymous again from its next call on.
  m.Find(waiter->id())->Remove("USER");
  m.Find(waiter->id());
  m.Create();
  EXPECT_EQ(m.Find(waiter->id()), nullptr);
  EXPECT_EQ(m.Count(), 3u);
  (void)c;
}

// A login always ends with a kept session: at a table full of logged-in sessions, the one idle
// for longest makes way for it.
TEST(RestSessions, ALoginAtAFullTableEndsTheSessionIdleForLongest) {
  rest::SessionManager m(3'600'000, 3);
  m.set_login_key("USER");
  auto a = m.Create(), b = m.Create(), c = m.Create();
  for (auto& s : {a, b, c}) s->Put("USER", "luis");
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_NE(m.Find(a->id()), nullptr);  // a used again: b is now the one idle for longest
  auto newcomer = m.Create();
  ASSERT_EQ(m.Peek(newcomer->id()), nullptr);  // not kept while nobody logged in to it
  newcomer->Put("USER", "ana");
  EXPECT_EQ(m.Find(newcomer->id()), newcomer);
  EXPECT_EQ(m.Find(b->id()), nullptr);
  EXPECT_NE(m.Find(a->id()), nullptr);
  EXPECT_NE(m.Find(c->id()), nullptr);
  EXPECT_EQ(m.Count(), 3u);
  // A session ended to make way is kept again by its next login.
  b->Put("USER", "luis");
  EXPECT_EQ(m.Find(b->id()), b);
  EXPECT_EQ(m.Count(), 3u);
}

TEST(RestSessions, LogsGetAShortDigestOfTheId) {
  const std::string id = rest::NewSessionId();
  const std::string digest = rest::SessionDigest(id);
  EXPECT_EQ(digest.size(), 12u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(rest::SessionDigest(id), digest);
  EXPECT_NE(rest::SessionDigest(rest::NewSessionId()), digest);
  EXPECT_EQ(id.find(digest), std::string::npos);
}

TEST(RestSessions, ManyThreadsAtOnce) {
  rest::SessionManager m;
  auto shared = m.Create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        auto own = m.Create();
        own->Put("k", std::to_string(i));
        shared->Put("t" + std::to_string(t), std::to_string(i));
        EXPECT_NE(m.Find(shared->id()), nullptr);
        (void)m.List().size();
        if (i % 2) m.Close(own->id());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(m.Count(), 1u + 8 * 250);
  EXPECT_EQ(shared->Get("t7"), "499");
}

TEST(RestSessions, CurrentSessionIsPerThreadAndScoped) {
  rest::Session outer("outer"), inner("inner");
  EXPECT_EQ(rest::CurrentSession(), nullptr);
  {
    rest::ScopedCurrentSession a(&outer);
    {
      rest::ScopedCurrentSession b(&inner);
      EXPECT_EQ(rest::CurrentSession(), &inner);
      std::thread([] { EXPECT_EQ(rest::CurrentSession(), nullptr); }).join();
    }
    EXPECT_EQ(rest::CurrentSession(), &outer);
  }
  EXPECT_EQ(rest::CurrentSession(), nullptr);
}

// Whoever sees one request of a device sees its session id: the id alone must not let another
// address act as that device.
TEST(RestRouter, ASessionAnswersOnlyTheAddressItWasMadeFrom) {
  rest::MethodTable table("TMesavantServerMethods");
  table.Add("Put", {{"v", Kind::Text}}, Kind::None, [](rest::Call& c) { c.session().Put("user", c.Text("v")); });
  table.Add("Get", {}, Kind::Text, [](rest::Call& c) { c.ReturnText(c.session().Get("user")); });
  rest::SessionManager sessions;
  const rest::Router router(table, sessions);
  auto call = [&](const std::string& path, const std::string& from, const std::string& id) {
    rest::Request r;
    r.verb = "GET";
    const std::string target = "/datasnap/rest/TMesavantServerMethods/" + path;
    const std::string pragma = id.empty() ? std::string() : "dssession=" + id;
    r.target = target;
    r.pragma = pragma;
    r.remote_address = from;
    rest::Reply reply = router.Handle(r);
    return std::make_pair(std::string(rest::SessionIdOf(reply.pragma)), reply.body);
  };
  const std::string waiter = call("Put/ana", "10.0.0.5", "").first;
  ASSERT_EQ(waiter.size(), 32u);
  EXPECT_EQ(call("Get", "10.0.0.5", waiter), std::make_pair(waiter, std::string(R"({"result":["ana"]})")));
  // From another address the id is an unknown session: a new, empty one, quietly.
  const auto [other, seen] = call("Get", "10.0.0.9", waiter);
  EXPECT_NE(other, waiter);
  EXPECT_EQ(seen, R"({"result":[""]})");
  call("Put/mallory", "10.0.0.9", waiter);
  // The waiter's session neither moved to that address nor changed.
  EXPECT_EQ(sessions.Peek(waiter)->RemoteAddress(), "10.0.0.5");
  EXPECT_EQ(call("Get", "10.0.0.5", waiter), std::make_pair(waiter, std::string(R"({"result":["ana"]})")));
  EXPECT_EQ(sessions.FindFrom(waiter, "10.0.0.9"), nullptr);
  EXPECT_EQ(sessions.FindFrom(waiter, "10.0.0.5"), sessions.Peek(waiter));
}

TEST(RestMethodTable, RegistrationRules) {
  rest::MethodTable t("TMesavantServerMethods");
  auto nop = [](rest::Call&) {};
  const auto& m = t.Add("GetVendedoresJSON",
                        {{"JSONLogin", Kind::Json}, {"error", Kind::Text, rest::Direction::Var},
                         {"count", Kind::Integer, rest::Direction::Out}},
                        Kind::Json, nop);
  EXPECT_EQ(m.inputs, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(m.outputs, (std::vector<size_t>{1, 2}));
  t.Add("getImagen", {}, Kind::Stream, nop);
  EXPECT_EQ(t.Find("getvendedoresjson"), &m);
  EXPECT_EQ(t.Find("getvendedoresjson", /*exact_case=*/true), nullptr);
  EXPECT_EQ(t.Find("GetVendedores"), nullptr);
  EXPECT_THROW(t.Add("GetVendedoresJSON", {}, Kind::None, nop), std::invalid_argument);
  EXPECT_THROW(t.Add("", {}, Kind::None, nop), std::invalid_argument);
  EXPECT_THROW(t.Add("X", {{"s", Kind::Stream}}, Kind::None, nop), std::invalid_argument);
  EXPECT_THROW(t.Add("Y", {{"a", Kind::Text}, {"A", Kind::Text}}, Kind::None, nop), std::invalid_argument);
  EXPECT_THROW(t.Add("Z", {}, Kind::None, nullptr), std::invalid_argument);
}

class FakeSeat final : public rest::Seat {
 public:
  using Seat::Seat;
  int told_to_go = 0;
  bool peer_gone = false;

 protected:
  void MakeWay() override { ++told_to_go; }
  bool PeerGone() const override { return peer_gone; }
};

// A full table takes one connection from the address holding the most: one ending or past its
// share first, then an idle one, then one reading a request, the oldest first; never one in a call.
TEST(RestConnectionTable, AFullTableMakesWayWithAConnectionThatIsNotInACall) {
  using Stage = rest::Seat::Stage;
  struct Case {
    const char* rule;
    std::vector<Stage> busy;  // the stages of the four connections of the address holding the most
    int goes;                 // which of them makes way; -1: the other address's idle one
  } cases[] = {
      {"an idle one before one reading a request", {Stage::InCall, Stage::Reading, Stage::Idle, Stage::Idle}, 2},
      {"one ending before an idle one", {Stage::Idle, Stage::InCall, Stage::Ending, Stage::Reading}, 2},
      {"one reading when nothing else may go", {Stage::InCall, Stage::Reading, Stage::InCall, Stage::InCall}, 1},
      {"all in a call: the next address", {Stage::InCall, Stage::InCall, Stage::InCall, Stage::InCall}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    rest::ConnectionTable table(5, 4);
    std::vector<std::unique_ptr<FakeSeat>> busy;
    for (Stage stage : c.busy) {
      busy.push_back(std::make_unique<FakeSeat>("10.0.0.1"));
      table.Take(*busy.back());
      if (stage == Stage::Reading) busy.back()->StartRequest();
      if (stage == Stage::InCall) busy.back()->EnterCall();
      if (stage == Stage::Ending) busy.back()->StartEnding();
    }
    FakeSeat other("10.0.0.2"), newcomer("10.0.0.3");
    table.Take(other);
    table.Take(newcomer);
    EXPECT_FALSE(newcomer.over());
    for (size_t i = 0; i < busy.size(); ++i) {
      EXPECT_EQ(busy[i]->told_to_go, static_cast<int>(i) == c.goes ? 1 : 0) << i;
      // A connection told to go never goes into a call.
      if (static_cast<int>(i) == c.goes) {
        EXPECT_FALSE(busy[i]->EnterCall());
      }
    }
    EXPECT_EQ(other.told_to_go, c.goes == -1 ? 1 : 0);
    EXPECT_EQ(table.open(), 5u);
    for (auto& b : busy) table.Leave(*b);
    table.Leave(other);
    table.Leave(newcomer);
    EXPECT_EQ(table.open(), 0u);
  }
}

TEST(RestConnectionTable, PastItsShareOrWithNothingToMakeWayANewConnectionIsOver) {
  rest::ConnectionTable table(3, 2);
  FakeSeat a1("a"), a2("a"), a3("a");
  for (FakeSeat* s : {&a1, &a2, &a3}) table.Take(*s);
  EXPECT_FALSE(a2.over());
  EXPECT_TRUE(a3.over());
  EXPECT_EQ(table.open_from("a"), 3u);
  a1.EnterCall();
  a2.EnterCall();
  a3.EnterCall();
  FakeSeat b("b");
  table.Take(b);
  EXPECT_TRUE(b.over());  // every one in a call: none makes way
  // Its refusal says the table is full; a3's says its address holds its share.
  EXPECT_TRUE(b.table_full());
  EXPECT_FALSE(a3.table_full());
  for (FakeSeat* s : {&a1, &a2, &a3, &b}) table.Leave(*s);
}

// A full table takes, of the idle connections, the one idle longest: a kept-alive device that has
// just had its reply is about to send its next request.
TEST(RestConnectionTable, AFullTableMakesWayWithTheConnectionIdleLongest) {
  rest::ConnectionTable table(3, 3);
  FakeSeat a1("a"), a2("a"), a3("a"), b("b");
  for (FakeSeat* s : {&a1, &a2, &a3}) table.Take(*s);
  // a1 and a3 have just had a reply; a2 has been idle since it opened.
  for (FakeSeat* s : {&a1, &a3}) {
    ASSERT_TRUE(s->EnterCall());
    ASSERT_TRUE(s->LeaveCall());
  }
  table.Take(b);
  EXPECT_FALSE(b.over());
  EXPECT_EQ(a1.told_to_go, 0);
  EXPECT_EQ(a2.told_to_go, 1);
  EXPECT_EQ(a3.told_to_go, 0);
  for (FakeSeat* s : {&a1, &a2, &a3, &b}) table.Leave(*s);
}

// Among many addresses holding one connection each, the one that makes way is the one idle
// longest of them all, whichever address comes first in the table: every other device has just
// had its reply and is about to send its next request.
TEST(RestConnectionTable, AcrossAddressesTheConnectionIdleLongestMakesWay) {
  constexpr int kDirecciones = 200;
  for (const int quieta : {0, 37, kDirecciones - 1}) {
    SCOPED_TRACE(quieta);
    rest::ConnectionTable table(kDirecciones, 64);
    std::vector<std::unique_ptr<FakeSeat>> seats;
    for (int i = 0; i < kDirecciones; ++i) {
      seats.push_back(std::make_unique<FakeSeat>("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250)));
      table.Take(*seats.back());
    }
    // Every device but one has just had a reply; that one has been idle since it opened.
    for (int i = 0; i < kDirecciones; ++i) {
      if (i == quieta) continue;
      ASSERT_TRUE(seats[i]->EnterCall());
      ASSERT_TRUE(seats[i]->LeaveCall());
    }
    FakeSeat nueva("10.2.0.1");
    table.Take(nueva);
    EXPECT_FALSE(nueva.over());
    for (int i = 0; i < kDirecciones; ++i) EXPECT_EQ(seats[i]->told_to_go, i == quieta ? 1 : 0) << i;
    for (auto& seat : seats) table.Leave(*seat);
    table.Leave(nueva);
    EXPECT_EQ(table.open(), 0u);
  }
}

// A connection whose call runs for a peer that has closed it holds no place of its address: the
// address's next device gets in.
TEST(RestConnectionTable, AConnectionWhosePeerHasGoneHoldsNoPlace) {
  rest::ConnectionTable table(10, 2);
  FakeSeat a1("a"), a2("a"), a3("a"), a4("a");
  for (FakeSeat* s : {&a1, &a2}) {
    table.Take(*s);
    ASSERT_TRUE(s->EnterCall());
  }
  a1.peer_gone = true;
  table.Take(a3);
  EXPECT_FALSE(a3.over());
  EXPECT_EQ(table.open_from("a"), 2u);
  // The ones still waited for keep theirs.
  table.Take(a4);
  EXPECT_TRUE(a4.over());
  for (FakeSeat* s : {&a1, &a2, &a3, &a4}) table.Leave(*s);
  EXPECT_EQ(table.open(), 0u);
}

// Holds the jobs of a test until opened.
struct Latch {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0, done = 0;
  void Wait() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    --waiting;
    ++done;
    changed.notify_all();
  }
  bool WaitFor(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), condition);
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};
// Opens the latches when it goes (a failed assertion included), before the workers that wait on
// them are ended.
struct OpenAtEnd {
  std::vector<Latch*> latches;
  ~OpenAtEnd() {
    for (Latch* l : latches) l->Open();
  }
};

// Calls that wait never keep another call from a thread, up to max_threads of them; past that
// they queue, and past max_queued they are refused. A large call runs while no other large one
// does, the calls behind it going first.
TEST(RestCallWorkers, WaitingCallsHoldBackNoOtherCallUpToTheBound) {
  Latch latch;
  {
    rest::CallWorkers::Settings settings;
    settings.max_threads = 40;
    settings.kept_threads = 2;
    settings.max_queued = 3;
    settings.max_large = 1;
    rest::CallWorkers workers(settings);
    OpenAtEnd opener{{&latch}};
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(workers.Submit([&] { latch.Wait(); }, i == 0));
    ASSERT_TRUE(latch.WaitFor([&] { return latch.waiting == 40; }));
    EXPECT_EQ(workers.threads(), 40);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(workers.Submit([&] { latch.Wait(); }, i == 0));
    EXPECT_EQ(workers.waiting(), 3);
    EXPECT_FALSE(workers.Submit([&] { latch.Wait(); }, false));
    EXPECT_EQ(workers.in_flight(), 43);
    latch.Open();
    EXPECT_TRUE(workers.WaitIdle(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    EXPECT_EQ(latch.done, 43);
  }
  // One large call at a time; a small one goes by a large one that waits.
  Latch first, second;
  int small = 0;  // guarded by first.mutex
  rest::CallWorkers::Settings settings;
  settings.max_large = 1;
  rest::CallWorkers workers(settings);
  OpenAtEnd opener{{&first, &second}};
  ASSERT_TRUE(workers.Submit([&] { first.Wait(); }, true));
  ASSERT_TRUE(first.WaitFor([&] { return first.waiting == 1; }));
  ASSERT_TRUE(workers.Submit([&] { second.Wait(); }, true));
  ASSERT_TRUE(workers.Submit(
      [&] {
        std::lock_guard lock(first.mutex);
        ++small;
        first.changed.notify_all();
      },
      false));
  ASSERT_TRUE(first.WaitFor([&] { return small == 1; }));
  {
    std::lock_guard lock(second.mutex);
    EXPECT_EQ(second.waiting, 0);  // the second large call still waits for its turn
  }
  first.Open();
  ASSERT_TRUE(second.WaitFor([&] { return second.waiting == 1; }));
  second.Open();
  EXPECT_TRUE(workers.WaitIdle(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
}

}  // namespace
