#include "service/device_notices.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/db/query.h"
#include "support/test_database.h"
#include "support/udp_device.h"

namespace {

using Device = testing_support::UdpDevice;

void CreatePoster(testing_support::TestDatabase& tdb) {
  tdb.Exec(R"(
    SET TERM ^ ;
    CREATE PROCEDURE POST_IT (NAME VARCHAR(60)) AS BEGIN POST_EVENT :NAME; END^
    SET TERM ; ^
  )");
}

void PostEvents(testing_support::TestDatabase& tdb, const std::vector<std::string>& names) {
  auto poster = tdb.AttachAgain();
  db::Transaction tr(*poster);
  db::Statement s(tr);
  s.SetSql("EXECUTE PROCEDURE POST_IT(:N)");
  for (const std::string& n : names) {
    s.ParamByName("N") = n;
    s.ExecQuery();
  }
  tr.Commit();
}

struct Record {
  int level;
  std::string category, message;
};

class Notices : public ::testing::Test {
 protected:
  // Three devices on loopback addresses; 127.0.0.2 stands for the server's own HttpIp.
  Device first{"127.0.0.1", 0};
  Device second{"127.0.0.3", first.port()};
  Device server{"127.0.0.2", first.port()};
  std::vector<std::string> sessions;
  std::mutex mutex;
  std::vector<Record> records;

  std::unique_ptr<DeviceNotices> Make(std::chrono::milliseconds listenerCheck = std::chrono::seconds(5)) {
    return std::make_unique<DeviceNotices>(
        [this](int level, std::string_view category, std::string_view message) {
          std::lock_guard lock(mutex);
          records.push_back({level, std::string(category), std::string(message)});
        },
        [this] { return sessions; }, [] { return std::string("127.0.0.2"); }, first.port(), listenerCheck);
  }
  // Notices for one device (127.0.0.1) listening on `tdb`, whose listener checks its attachment
  // every 50 ms; returns once the listener's first delivery is in.
  std::unique_ptr<DeviceNotices> ListeningOn(testing_support::TestDatabase& tdb) {
    CreatePoster(tdb);
    sessions = {"127.0.0.1"};
    auto notices = Make(std::chrono::milliseconds(50));
    notices->RegisterDBEvents(tdb.settings());
    WaitUntilListening(tdb);
    std::lock_guard lock(mutex);
    records.clear();
    return notices;
  }
  // The listener's first delivery only sets the counts it starts from, and a posting that comes
  // before it is folded in: post until a notice reaches the first device, and let the notices of
  // any extra postings arrive, so that the devices start from a clean slate.
  void WaitUntilListening(testing_support::TestDatabase& tdb) {
    std::vector<std::string> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.empty() && std::chrono::steady_clock::now() < deadline) {
      PostEvents(tdb, {"COMANDA_CHANGES"});
      got = first.Receive(1, std::chrono::milliseconds(300), std::chrono::milliseconds(0));
    }
    ASSERT_FALSE(got.empty()) << "the listener never delivered";
    for (Device* d : {&first, &second, &server}) d->Receive(1000, std::chrono::milliseconds(300));
  }
  std::vector<std::string> Messages() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const Record& r : records) out.push_back(r.message);
    return out;
  }
};


// Cuts every other attachment of the database; `path` reaches it under another name.
void CutAttachments(testing_support::TestDatabase& tdb, const std::string& path = {}) {
  db::ConnectionSettings cs = tdb.settings();
  if (!path.empty()) cs.database = path;
  auto cutter = db::Database::Attach(cs);
  db::Transaction tr(*cutter);
  db::Statement s(tr);
  s.SetSql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
  s.ExecQuery();
  tr.Commit();
}


}  // namespace

TEST(DeviceNoticesNames, ListenerNamesComeFromTheDatabasesFileName) {
  EXPECT_EQ(DeviceNotices::ListenerName("C:\\Datos\\BAR 1.FDB"), "IBEvent_BAR1FDB");
  EXPECT_EQ(DeviceNotices::ListenerName("192.168.1.5/3050:/srv/datos/BAR 1.FDB"), "IBEvent_BAR1FDB");
  EXPECT_EQ(DeviceNotices::ListenerName("servidor:C:\\Datos\\Terraza.fdb"), "IBEvent_Terrazafdb");
  EXPECT_EQ(DeviceNotices::ListenerName("tpv.fdb"), "IBEvent_tpvfdb");
}

TEST_F(Notices, RecipientsAreDistinctSessionAddressesWithoutHttpIp) {
  sessions = {"127.0.0.1", "", "127.0.0.3", "127.0.0.1", "127.0.0.2", "10.0.0.7", "127.0.0.3"};
  EXPECT_EQ(Make()->Recipients(), (std::vector<std::string>{"127.0.0.1", "127.0.0.3", "10.0.0.7"}));
}

TEST_F(Notices, ANoticeReachesEachDeviceAddressOnceAndNeverHttpIp) {
  sessions = {"127.0.0.1", "127.0.0.3", "127.0.0.1", "127.0.0.2", "127.0.0.3"};
  auto notices = Make();
  notices->SendNotification("MSG_TEST");
  notices->SendNotification("MSG_BELLABOT_{\"robot\":\"R1\",\"mesa\":\"12\"}");
  const std::vector<std::string> expected{"MSG_TEST", "MSG_BELLABOT_{\"robot\":\"R1\",\"mesa\":\"12\"}"};
  EXPECT_EQ(first.Receive(2), expected);
  EXPECT_EQ(second.Receive(2), expected);
  EXPECT_TRUE(server.Receive(1, std::chrono::milliseconds(300)).empty());
  // One record per notice, not one per address.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Mensaje enviado a 2 ips", "Mensaje enviado a 2 ips"}));
  sessions = {"127.0.0.1", "127.0.0.2"};
  notices->SendNotification("MSG_TEST");
  EXPECT_EQ(first.Receive(1), std::vector<std::string>{"MSG_TEST"});
  EXPECT_EQ(Messages().back(), "Mensaje enviado a 1 ip");
  for (const Record& r : records) {
    EXPECT_EQ(r.level, 2);
    EXPECT_EQ(r.category, "Sistema");
  }
}

TEST_F(Notices, WithNoOpenSessionNothingIsSentOrLogged) {
  auto notices = Make();
  notices->SendNotification("MSG_TEST");
  notices->OnEventAlert("COMANDA_CHANGES");
  EXPECT_TRUE(first.Receive(1, std::chrono::milliseconds(300)).empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Notices, OnlyTheTwoEventNamesAsWrittenGiveNotices) {
  sessions = {"127.0.0.1"};
  auto notices = Make();
  notices->OnEventAlert("ticket_aparc_changes");
  notices->OnEventAlert("OTRO_EVENTO");
  notices->OnEventAlert("TICKET_APARC_CHANGES");
  notices->OnEventAlert("COMANDA_CHANGES");
  EXPECT_EQ(first.Receive(2), (std::vector<std::string>{"BM_TICKETS_CHANGE", "BM_COMANDAS_CHANGE"}));
}

TEST_F(Notices, AnEventPostedInTheDatabaseReachesTheDevicesOnceThroughOneListener) {
  testing_support::TestDatabase tdb;
  CreatePoster(tdb);
  sessions = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.1"};
  auto notices = Make();
  notices->RegisterDBEvents(tdb.settings());
  notices->RegisterDBEvents(tdb.settings());  // a second login on the same database
  ASSERT_EQ(notices->Listeners().size(), 1u);
  WaitUntilListening(tdb);

  // Posted three times in one commit: one alert, one notice.
  PostEvents(tdb, {"TICKET_APARC_CHANGES", "TICKET_APARC_CHANGES", "TICKET_APARC_CHANGES"});
  EXPECT_EQ(first.Receive(1), std::vector<std::string>{"BM_TICKETS_CHANGE"});
  EXPECT_EQ(second.Receive(1), std::vector<std::string>{"BM_TICKETS_CHANGE"});
  PostEvents(tdb, {"COMANDA_CHANGES"});
  EXPECT_EQ(first.Receive(1), std::vector<std::string>{"BM_COMANDAS_CHANGE"});
  EXPECT_EQ(second.Receive(1), std::vector<std::string>{"BM_COMANDAS_CHANGE"});
  EXPECT_TRUE(server.Receive(1, std::chrono::milliseconds(200)).empty());
}

TEST_F(Notices, AFailedRegistrationIsLoggedAndTriedAgainAtTheNextLogin) {
  testing_support::TempFolder temp;
  db::ConnectionSettings missing;
  missing.database = (temp.path() / "NO EXISTE.FDB").string();
  auto notices = Make();
  notices->RegisterDBEvents(missing);
  EXPECT_TRUE(notices->Listeners().empty());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, 1);
  EXPECT_EQ(records[0].category, "Sistema");
  const std::string prefix = "No se ha podido registrar la BBDD para la recepción de eventos. ";
  EXPECT_EQ(records[0].message.rfind(prefix, 0), 0u);
  EXPECT_GT(records[0].message.size(), prefix.size());  // the error's text follows

  testing_support::TestDatabase tdb;
  notices->RegisterDBEvents(tdb.settings());
  notices->RegisterDBEvents(missing);
  EXPECT_EQ(notices->Listeners(), std::vector<std::string>{DeviceNotices::ListenerName(tdb.path())});
  EXPECT_EQ(records.size(), 2u);
}

// After a server restart the listener's attachment is gone: notices come back without any login.
TEST_F(Notices, AListenerWhoseAttachmentWasCutRegistersAgainByItself) {
  testing_support::TestDatabase tdb;
  auto notices = ListeningOn(tdb);
  CutAttachments(tdb);

  // Post until the listener is back; what is posted while it is away is not reported.
  std::vector<std::string> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.empty() && std::chrono::steady_clock::now() < deadline) {
    PostEvents(tdb, {"COMANDA_CHANGES"});
    got = first.Receive(1, std::chrono::milliseconds(300), std::chrono::milliseconds(0));
  }
  EXPECT_EQ(got, std::vector<std::string>{"BM_COMANDAS_CHANGE"});
  PostEvents(tdb, {"TICKET_APARC_CHANGES"});
  EXPECT_EQ(first.Receive(1), std::vector<std::string>{"BM_TICKETS_CHANGE"});
  EXPECT_EQ(notices->Listeners().size(), 1u);
}

// While the database cannot be reached the lost listener keeps trying; a login once it is back
// puts a working listener in its place at once, and each alert still gives one notice.
TEST_F(Notices, ALostListenerNeverBlocksTheNextLoginsRegistration) {
  testing_support::TestDatabase tdb;
  auto notices = ListeningOn(tdb);

  const std::filesystem::path file = tdb.path(), away = file.string() + ".away";
  std::filesystem::rename(file, away);  // the database cannot be attached for a while
  // Logins meanwhile, once the listener has noticed its loss: logged, nothing replaced. (A login
  // before the listener notices finds it registered and does nothing.) The embedded engine keeps
  // the file open under its old name for as long as any attachment (the cutter's own, too) is
  // alive, so a listener can attach again in that moment: cut until a login finds it away.
  const std::string fallo = "No se ha podido registrar la BBDD para la recepción de eventos. ";
  auto registroFallido = [&] {
    const std::vector<std::string> m = Messages();
    return std::any_of(m.begin(), m.end(), [&](const std::string& x) { return x.rfind(fallo, 0) == 0; });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!registroFallido() && std::chrono::steady_clock::now() < deadline) {
    CutAttachments(tdb, away.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    notices->RegisterDBEvents(tdb.settings());
  }
  ASSERT_TRUE(registroFallido()) << "the database never went away";
  std::filesystem::rename(away, file);
  notices->RegisterDBEvents(tdb.settings());  // the next login, with the database back
  // A registration counts from its listener's first delivery on.
  WaitUntilListening(tdb);

  PostEvents(tdb, {"TICKET_APARC_CHANGES"});
  EXPECT_EQ(first.Receive(1), std::vector<std::string>{"BM_TICKETS_CHANGE"});
  EXPECT_EQ(notices->Listeners(), std::vector<std::string>{DeviceNotices::ListenerName(tdb.path())});
  const std::vector<std::string> logged = Messages();
  EXPECT_TRUE(registroFallido()) << testing::PrintToString(logged);
}

// The working database's own triggers post the events: any change to a parked ticket, its lines,
// a kitchen order or its rows reaches the devices, once per commit.
TEST_F(Notices, ParkedTicketAndKitchenOrderChangesMakeTheEventsTheNoticesListenFor) {
  testing_support::TestDatabase tdb;
  auto notices = ListeningOn(tdb);
  struct Case {
    const char* sql;
    const char* notice;
  } cases[] = {
      {"INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_) VALUES (1, 1, 1)", "BM_TICKETS_CHANGE"},
      {"UPDATE TICKET_APARCADO SET NCOMENSALES = 4", "BM_TICKETS_CHANGE"},
      {"INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN) VALUES (1, 1, 1, 0)", "BM_TICKETS_CHANGE"},
      {"DELETE FROM LINEAVENTA_APARCADO", "BM_TICKETS_CHANGE"},
      {"DELETE FROM TICKET_APARCADO", "BM_TICKETS_CHANGE"},
      {"INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO) VALUES (1, 1)", "BM_COMANDAS_CHANGE"},
      {"INSERT INTO LINEACOMANDA (IDCOMANDA, NUM_LIN, CODMON_) VALUES (1, 0, 'COCINA')", "BM_COMANDAS_CHANGE"},
      {"UPDATE LINEACOMANDA SET NUM_LIN = 1", "BM_COMANDAS_CHANGE"},
      {"DELETE FROM COMANDA", "BM_COMANDAS_CHANGE"},
  };
  auto db = tdb.AttachAgain();
  for (const Case& c : cases) {
    db::Transaction tr(*db);
    db::Statement s(tr);
    s.SetSql(c.sql);
    s.ExecQuery();
    tr.Commit();
    EXPECT_EQ(first.Receive(1), std::vector<std::string>{c.notice}) << c.sql;
  }
}
