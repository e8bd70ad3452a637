// The pieces of the REST layer without a socket: JSON text, session store, method table.
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "platform/rest/http_compression.h"
#include "platform/rest/json_text.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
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
  auto s = m.Create();
  const auto start = std::chrono::steady_clock::now();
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

}  // namespace
