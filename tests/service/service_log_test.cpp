/*
 * Drives ServiceLog against files in a temporary folder and reads the bytes back, since the record
 * layout itself is under test. Every record is 500 bytes, so the tests find the nth one by offset
 * and predict file sizes by multiplication. The log tests its file's size only at the 501st
 * record, which is why the rotation cases first fill the file to a chosen size and then write 501
 * records. Clock, context and limits go in through Options, so a test can hold time still or move
 * it past a window. Scopes around some logs destroy them before the results are examined.
 */
#include "service/service_log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/rest/session.h"
#include "support/test_database.h"
#include "support/leer_fichero.h"

namespace fs = std::filesystem;
using testing_support::LeerFichero;

namespace {

// A function, not a global: the date arithmetic must not run during static initialisation.
TDateTime Moment() { return TDateTime::FromParts(2024, 3, 5, 9, 30, 7); }

// Truncates the file in place instead of replacing it, so a log that already has it open goes on
// with the same file at its new size. The rotation tests rely on this to fill the log up in one
// step.
void WriteBytes(const fs::path& p, size_t n, char fill = 'x') {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << std::string(n, fill);
}

// Text may take at most 498 bytes, counted as bytes and not characters: with more, the subtraction
// would wrap round and the string constructor throw. With the final CR LF the result is 500 bytes.
std::string Padded(const std::string& text) { return text + std::string(498 - text.size(), ' ') + "\r\n"; }

// True when `s` is well-formed UTF-8.
bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = s[i];
    // The high bits of the first byte give the length: "ñ" is C3 B1, and C3 >> 5 is 6, so 2 bytes.
    // A continuation byte in first place matches no case and gives 0, which is refused.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Catches a character cut off at the end of the text, and keeps the loop below from reading
    // past it.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The rotation cases write one record many times over: repeats are all written here.
ServiceLog::Options FixedClock(TDateTime t = Moment()) {
  // With the time held still, both the stamps and the name of a dated copy can be written out in
  // the expectations. Tests of the repeat limit build their own Options, as the 0 here switches it
  // off.
  ServiceLog::Options o;
  o.clock = [t] { return t; };
  o.syncToDisk = false;
  o.repeatLimit = 0;
  return o;
}

// Sets access and modification time to the same moment, counted back from the real time of day and
// not from a test's clock. The file must already exist. A failed ASSERT here leaves only this
// helper, not the test that called it.
void SetAge(const fs::path& p, int days) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= static_cast<time_t>(days) * 86400;
  times[1] = times[0];
  ASSERT_EQ(utimes(p.c_str(), times), 0);
}

}  // namespace

// ---- the record itself ----

TEST(ServiceLogRecord, RecordsAreBuiltTrimmedAndFittedTo500Bytes) {
  const std::string stamp = "05/03/2024 09:30:07";
  const std::string longMessage(600, 'm');
  // "ñ" takes two bytes; placed so that byte 498 would fall inside it.
  const std::string prefix = stamp + "-, 2, , Sistema, ";
  // The prefix takes 36 bytes, so 461 letters bring the text to 497 and "ñ" would need bytes 498
  // and 499. Only its first half would fit, so the expected record drops it whole and one more
  // space of padding takes its place.
  const std::string multi = std::string(497 - prefix.size(), 'a') + "ñ" + "zzz";
  struct Case {
    const char* what;
    std::string session, database, category, message;
    int level;
    std::string expectedText;  // before padding
  } cases[] = {
      {"outside a session", "", "", "Sistema", "BD Sistema conectada", 2,
       stamp + "-, 2, , Sistema, BD Sistema conectada"},
      {"inside a session", "dssession-42", "BAR 1", "PEPE", "Ticket aparcado", 4,
       stamp + "-dssession-42, 4, BAR 1, PEPE, Ticket aparcado"},
      {"values trimmed, inside kept", "", " BAR\t", "\tSistema ", "  hola,  mundo\r\n", 0,
       stamp + "-, 0, BAR, Sistema, hola,  mundo"},
      {"empty values", "", "", "", "", 5, stamp + "-, 5, , , "},
      {"multi-byte kept whole", "", "", "Sistema", "Conexión a la BD: ñandú", 1,
       stamp + "-, 1, , Sistema, Conexión a la BD: ñandú"},
      {"long message cut", "", "", "Sistema", longMessage, 2,
       (prefix + longMessage).substr(0, 498)},
      {"cut before a split character", "", "", "Sistema", multi, 2, prefix + std::string(497 - prefix.size(), 'a')},
      // A login holding CR LF cannot make a record of its own.
      {"line breaks inside escaped", "", "", "x\r\n01/01/2024 10:00:00-, 3, BAR, ana",
       "Login correcto\r\n01/01/2024 10:00:00-, 3, BAR, ana, Login correcto", 4,
       stamp + "-, 4, , x\\r\\n01/01/2024 10:00:00-, 3, BAR, ana, Login correcto\\r\\n01/01/2024 "
               "10:00:00-, 3, BAR, ana, Login correcto"},
      {"other control characters escaped", "s\n", "B\x01" "D", "Sis\ttema", "a\x1b[2Jb\x7f", 2,
       stamp + "-s\\n, 2, B\\x01D, Sis\\ttema, a\\x1b[2Jb\\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string record = ServiceLog::FitRecord(
        ServiceLog::RecordText(Moment(), c.session, c.level, c.database, c.category, c.message));
    EXPECT_EQ(record.size(), 500u);
    EXPECT_EQ(record, Padded(c.expectedText));
    EXPECT_TRUE(ValidUtf8(record));
    // The first line break in the record is its own ending, so no value passed in can start a
    // second line.
    EXPECT_EQ(record.find_first_of("\r\n"), 498u);
  }
}

TEST(ServiceLogRecord, DatedCopyNameUsesTwoDigitPartsAndTheProductCode) {
  EXPECT_EQ(ServiceLog::DatedCopyName("KSRV", Moment()), "KSRV_05032024_093007.log");
  EXPECT_EQ(ServiceLog::DatedCopyName("KSRV", TDateTime::FromParts(2025, 12, 31, 23, 59, 58)),
            "KSRV_31122025_235958.log");
}

// ---- the file ----

class ServiceLogFile : public ::testing::Test {
 protected:
  // Must stay declared before the file path, whose initialiser calls it: members are initialised
  // in order of declaration.
  testing_support::TempFolder temp;
  fs::path file = temp.path() / "KSRV.log";
};

TEST_F(ServiceLogFile, RecordsAreAppendedWithTheCallersContext) {
  WriteBytes(file, 500, 'p');  // a record already there (the console's, say)
  ServiceLog::Options o = FixedClock();
  // Supplies session and database for calls that pass no context, including those made through
  // Writer(). The second call below brings its own context, which takes the place of this one.
  o.context = [] { return LogContext{"s1", "BAR"}; };
  ServiceLog log(file, o);
  log.WriteLog(2, "Sistema", "uno");
  log.WriteLog(0, "PEPE", "dos", LogContext{"s2", "TERRAZA"});
  log.Writer()(1, "Sistema", "tres");
  const std::string all = LeerFichero(file);
  ASSERT_EQ(all.size(), 2000u);
  // The session shows as a short digest of its id, which works as its key.
  const std::string s1 = rest::SessionDigest("s1"), s2 = rest::SessionDigest("s2");
  EXPECT_EQ(all.substr(500, 500), Padded("05/03/2024 09:30:07-" + s1 + ", 2, BAR, Sistema, uno"));
  EXPECT_EQ(all.substr(1000, 500), Padded("05/03/2024 09:30:07-" + s2 + ", 0, TERRAZA, PEPE, dos"));
  EXPECT_EQ(all.substr(1500, 500), Padded("05/03/2024 09:30:07-" + s1 + ", 1, BAR, Sistema, tres"));
  // The id itself must not show up where the digest belongs.
  EXPECT_EQ(all.find("s1,"), std::string::npos);
  // WriteBytes created this file with the process's default permissions, so the log must narrow a
  // file it finds as well as one it creates.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ServiceLogFile, RepeatedRecordsAreCutToALimitAndTheRestCounted) {
  TDateTime now = Moment();
  ServiceLog::Options o;
  // Captured by reference, so assigning to the variable later moves the log's time. The variable
  // has to outlive the log.
  o.clock = [&now] { return now; };
  o.syncToDisk = false;
  o.repeatLimit = 3;
  o.repeatWindowSeconds = 60;
  std::string all;
  {
    ServiceLog log(file, o);
    for (int i = 0; i < 10; ++i) {
      log.WriteLog(4, "x", "Error haciendo login");
      log.WriteLog(4, "y", "Error haciendo login");  // another category counts apart
    }
    log.WriteLog(2, "Sistema", "otro");
    // Three of each category's ten records plus the unrelated one: 3 + 3 + 1 = 7. The suppressed
    // ones are not reported yet.
    EXPECT_EQ(fs::file_size(file), 7u * 500);
    // The value counts days, so 61 seconds are 61/86400, just past the 60-second window.
    now = TDateTime(now.value + 61.0 / 86400);  // the window has passed
    log.WriteLog(4, "x", "Error haciendo login");
    // Read while the log is still open, so the records counted below are those WriteLog itself
    // wrote, not anything added on closing.
    all = LeerFichero(file);
  }
  std::vector<std::string> records;
  // Records without their time stamp and padding.
  for (size_t at = 0; at < all.size(); at += 500) {
    // Skips the 19 bytes of the stamp and leaves out CR LF: 19 + 479 = 498.
    const std::string r = all.substr(at + 19, 479);
    records.push_back(r.substr(0, r.find_last_not_of(' ') + 1));
  }
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records[6], "-, 2, , Sistema, otro");
  // The next record after the window brings out the counts of both categories, 10 - 3 = 7 each,
  // even though only "x" wrote again. Their order is left open, hence the set.
  EXPECT_EQ((std::set<std::string>{records[7], records[8]}),
            (std::set<std::string>{"-, 4, , x, 7 registros similares suprimidos: Error haciendo login",
                                   "-, 4, , y, 7 registros similares suprimidos: Error haciendo login"}));
  EXPECT_EQ(records[9], "-, 4, , x, Error haciendo login");
}

TEST_F(ServiceLogFile, AnonymousFailuresAreBoundedAsAWholeWhateverTheirText) {
  TDateTime now = Moment();
  ServiceLog::Options o;
  o.clock = [&now] { return now; };
  o.syncToDisk = false;
  o.anonymousFailureLimit = 5;
  // The third member marks a call without a user. Only such calls count towards
  // anonymousFailureLimit, and of those only the failures.
  LogContext anonymous{"s1", "", true}, user{"s2", "CASA", false};
  std::string all;
  {
    ServiceLog log(file, o);
    // Made-up logins fail one after the other: each record differs from the last.
    for (int i = 0; i < 1000; ++i)
      log.WriteLog(4, "inventado" + std::to_string(i), "Error haciendo login: intento de 10.0.0." + std::to_string(i % 250),
                   anonymous);
    log.WriteLog(2, "ana", "Login correcto", anonymous);  // not a failure
    log.WriteLog(4, "ana", "Error en una llamada", user);  // a logged-in user's failure
    // Five failures out of 1000, the successful login and the user's own failure: 5 + 1 + 1 = 7.
    // Since the category changes each time, a limit on equal records alone would not hold these
    // back.
    EXPECT_EQ(fs::file_size(file), 7u * 500);
    now = TDateTime(now.value + 61.0 / 86400);  // the window has passed
    log.WriteLog(4, "otro", "Error haciendo login", anonymous);
    all = LeerFichero(file);
  }
  ASSERT_EQ(all.size(), 9u * 500);
  // The eighth record accounts for the 1000 - 5 = 995 left out, and comes before the record that
  // opened the new window.
  EXPECT_NE(all.substr(7 * 500).find("995 registros de fallos de llamadas sin usuario suprimidos"), std::string::npos);
  EXPECT_NE(all.substr(8 * 500).find("otro, Error haciendo login"), std::string::npos);
}

TEST_F(ServiceLogFile, ARotationRemovesTheOldestCopiesPastTheFolderCap) {
  const char* copies[] = {"KSRV_01012024_000000.log", "KSRV_02012024_000000.log", "KSRV_03012024_000000.log"};
  // Ages run 30, 29 and 28 days, so the first name is the oldest copy and the first to go.
  int age = 30;
  for (const char* name : copies) {
    WriteBytes(temp.path() / name, 400'000);
    SetAge(temp.path() / name, age--);
  }
  WriteBytes(temp.path() / "other.txt", 5'000'000);  // not a log: neither counted nor removed
  ServiceLog::Options o = FixedClock();
  // The new copy has 1,000,001 + 500 * 500 = 1,250,001 bytes. One older copy of 400,000 makes
  // 1,650,001, within the cap; a second would make 2,050,001, beyond it.
  o.maxFolderBytes = 2'000'000;
  ServiceLog log(file, o);
  WriteBytes(file, 1000001);
  for (int i = 0; i < 501; ++i) log.WriteLog(2, "Sistema", "r");
  // The new copy takes 1.25 MB: with it, only the newest older copy fits.
  EXPECT_FALSE(fs::exists(temp.path() / copies[0]));
  EXPECT_FALSE(fs::exists(temp.path() / copies[1]));
  EXPECT_TRUE(fs::exists(temp.path() / copies[2]));
  EXPECT_TRUE(fs::exists(temp.path() / "KSRV_05032024_093007.log"));
  EXPECT_TRUE(fs::exists(temp.path() / "other.txt"));
  EXPECT_NE(LeerFichero(file).find("Eliminado fichero KSRV_01012024_000000.log"), std::string::npos);
}

TEST_F(ServiceLogFile, DebugRecordsNeedLogDebugButAlwaysCount) {
  ServiceLog log(file, FixedClock());
  log.WriteLog(5, "Debug", "oculto");
  EXPECT_EQ(fs::file_size(file), 0u);
  // The counter decides when the size is tested, so a debug record that is not written still
  // brings that test nearer.
  EXPECT_EQ(log.recordCount(), 1);
  log.SetLogDebug(true);
  log.WriteLog(5, "Debug", "visible");
  EXPECT_EQ(LeerFichero(file), Padded("05/03/2024 09:30:07-, 5, , Debug, visible"));
  EXPECT_EQ(log.recordCount(), 2);
}

TEST_F(ServiceLogFile, TheFileAboveOneMillionBytesIsCopiedAndEmptiedAtThe501stRecord) {
  WriteBytes(file, 1000001);
  ServiceLog log(file, FixedClock());
  for (int i = 1; i <= 500; ++i) log.WriteLog(2, "Sistema", "r" + std::to_string(i));
  EXPECT_EQ(fs::file_size(file), 1000001u + 500 * 500);  // no test before the 501st
  log.WriteLog(2, "Sistema", "r501");

  const fs::path copy = temp.path() / "KSRV_05032024_093007.log";
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(fs::file_size(copy), 1000001u + 500 * 500);
  // The test comes before the 501st record is written: the copy therefore ends with r500, and r501
  // goes to the emptied file.
  EXPECT_EQ(LeerFichero(copy).substr(1000001 + 499 * 500, 500), Padded("05/03/2024 09:30:07-, 2, , Sistema, r500"));
  const std::string now = LeerFichero(file);
  ASSERT_EQ(now.size(), 1000u);
  // The notice has a layout of its own: no dash or session after the stamp, no database field, and
  // the message twice.
  EXPECT_EQ(now.substr(0, 500),
            Padded("05/03/2024 09:30:07, 2, Sistema, Se ha realizado una copia del fichero de log, "
                   "Se ha realizado una copia del fichero de log"));
  EXPECT_EQ(now.substr(500), Padded("05/03/2024 09:30:07-, 2, , Sistema, r501"));
  // Back to 0 although r501 has just been written, so the next size test is again 501 records
  // away.
  EXPECT_EQ(log.recordCount(), 0);
}

TEST_F(ServiceLogFile, ExactlyOneMillionBytesIsNotRotatedAndTheCountStartsAgain) {
  // Starts at 750,000 bytes, so the first 500 records bring it to exactly 1,000,000 when the 501st
  // tests it. The limit has to be exceeded, not just reached.
  WriteBytes(file, 1000000 - 500 * 500);
  ServiceLog log(file, FixedClock());
  for (int i = 0; i < 501; ++i) log.WriteLog(2, "Sistema", "r");
  EXPECT_EQ(fs::file_size(file), 1000000u + 500);
  EXPECT_EQ(log.recordCount(), 0);
  // The only entry in the folder is the log itself, so no copy was made under any name.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST_F(ServiceLogFile, TheConsolesWriterOnlyAppends) {
  WriteBytes(file, 1000001);
  ServiceLog::Options o = FixedClock();
  o.rotate = false;
  ServiceLog log(file, o);
  for (int i = 0; i < 501; ++i) log.WriteLog(2, "Mesavant GUI", "r");
  EXPECT_EQ(fs::file_size(file), 1000001u + 501 * 500);
  EXPECT_FALSE(fs::exists(temp.path() / "KSRV_05032024_093007.log"));
}

// The clock stands still, so both rotations arrive at the same copy name. The second must append
// to that copy: replacing it would lose the first million bytes.
TEST_F(ServiceLogFile, TwoRotationsInOneSecondKeepBothCopiesContents) {
  ServiceLog log(file, FixedClock());
  WriteBytes(file, 1000001, 'a');
  for (int i = 0; i < 501; ++i) log.WriteLog(2, "Sistema", "first");
  WriteBytes(file, 1000001, 'b');  // the log filled up again within the same second
  for (int i = 0; i < 501; ++i) log.WriteLog(2, "Sistema", "second");
  const std::string copy = LeerFichero(temp.path() / "KSRV_05032024_093007.log");
  ASSERT_EQ(copy.size(), 2 * (1000001u + 500 * 500));
  EXPECT_EQ(copy[0], 'a');
  EXPECT_EQ(copy[1000001 + 500 * 500], 'b');
}

TEST_F(ServiceLogFile, ALogThatCouldNotBeOpenedRecoversAtTheSizeTest) {
  const fs::path later = temp.path() / "Log" / "KSRV.log";
  // Construction neither fails nor creates the folder. Records written meanwhile are lost but
  // still counted.
  ServiceLog log(later, FixedClock());  // its folder does not exist yet
  log.WriteLog(2, "Sistema", "perdido");
  fs::create_directories(later.parent_path());
  for (int i = 0; i < 499; ++i) log.WriteLog(2, "Sistema", "perdido");
  // The folder has existed for 499 records, yet the log does not try again at each write. Only the
  // 501st call, with its size test, opens the file, and that record is the first one kept.
  EXPECT_FALSE(fs::exists(later));
  log.WriteLog(2, "Sistema", "recuperado");
  EXPECT_EQ(LeerFichero(later), Padded("05/03/2024 09:30:07-, 2, , Sistema, recuperado"));
}

TEST_F(ServiceLogFile, CleanUpDeletesDatedCopiesOlderThanAMonthOnly) {
  struct FileCase {
    const char* name;
    int ageDays;
    bool deleted;
  } files[] = {
      {"KSRV_01012020_000000.log", 40, true},
      {"x_ksrv_old.log", 40, true},  // the code may stand anywhere, in any case
      {"KSRV_OLD.LOG", 40, true},
      {"KSRV_05032024_093007.log", 20, false},
      {"other_old.log", 40, false},
      {"KSRV_old.txt", 40, false},
  };
  for (const FileCase& f : files) {
    WriteBytes(temp.path() / f.name, 10);
    SetAge(temp.path() / f.name, f.ageDays);
  }
  // The clock is left at its default because SetAge counts from the real time; the fixed moment in
  // 2024 would not match those ages.
  ServiceLog::Options o;
  o.syncToDisk = false;
  ServiceLog log(file, o);
  // Has to follow the constructor, which creates the file: utimes fails on a missing one.
  SetAge(file, 400);  // the live log itself is never deleted
  log.CleanOldLogs();
  std::set<std::string> records;
  const std::string all = LeerFichero(file);
  // Records without their time stamp (the first 20 bytes).
  for (size_t at = 0; at + 500 <= all.size(); at += 500) records.insert(all.substr(at + 20, 480));
  for (const FileCase& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(fs::exists(temp.path() / f.name), !f.deleted);
    // The 19 '#' stand in for the stamp and go again, with the dash, in substr(20). That leaves
    // 480 bytes, the same slice as stored in the set above.
    const std::string record =
        Padded(std::string(19, '#') + "-, 2, , Limpieza de ficheros, Eliminado fichero " + f.name).substr(20);
    EXPECT_EQ(records.count(record), f.deleted ? 1u : 0u);
  }
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(ServiceLogFile, EightThreadsGiveEveryRecordWholeOnceAcrossRotations) {
  ServiceLog::Options o;
  o.syncToDisk = false;
  o.context = [] {
    std::ostringstream s;
    s << std::this_thread::get_id();
    return LogContext{"t" + s.str(), "BAR"};
  };
  // Together 80,000 records or 40 million bytes, enough for many rotations while the threads are
  // writing. Rotations within one second share a copy, so a dated file may hold several logs'
  // worth.
  constexpr int kThreads = 8, kEach = 10000;
  {
    ServiceLog log(file, o);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kEach; ++i)
          log.WriteLog(2, "Sistema", std::to_string(t) + ":" + std::to_string(i) + " " + std::string(i % 300, '.'));
      });
    for (std::thread& th : threads) th.join();
  }
  // The live file and every dated copy hold whole records only; each written record is there once.
  std::set<std::pair<int, int>> seen;
  int rotations = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(temp.path())) {
    const std::string all = LeerFichero(e.path());
    ASSERT_EQ(all.size() % 500, 0u) << e.path();
    for (size_t at = 0; at < all.size(); at += 500) {
      const std::string r = all.substr(at, 500);
      ASSERT_EQ(r.substr(498), "\r\n");
      // A line feed before the last byte would mean that two threads' records had run into each
      // other.
      ASSERT_EQ(r.find('\n'), 499u);
      // Notices carry no thread and number, so they are counted apart. Each one moves into a copy
      // at the next rotation, which is why all files are searched.
      if (r.find("Se ha realizado una copia del fichero de log") != std::string::npos) {
        ++rotations;
        continue;
      }
      const size_t m = r.find(", Sistema, ");
      ASSERT_NE(m, std::string::npos) << r;
      int t = -1, i = -1;
      // 11 is the length of ", Sistema, ", so parsing starts at the message's "thread:number".
      ASSERT_EQ(std::sscanf(r.c_str() + m + 11, "%d:%d", &t, &i), 2) << r;
      EXPECT_TRUE(seen.insert({t, i}).second) << "twice: " << t << ":" << i;
    }
  }
  // Together with the check for duplicates, this proves that no record was lost.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_GT(rotations, 0);
}

// The log's folder belongs to the service's user, who may plant a link at the folder or a second
// name of another file at the log: neither the month-old clean-up, the folder cap nor a rotation
// reaches the file outside.
TEST_F(ServiceLogFile, TheCleanUpAndTheRotationNeverReachAFileOutsideTheFolder) {
  const fs::path fuera = temp.path() / "fuera";
  fs::create_directories(fuera);
  const fs::path viejo = fuera / "KSRV_01012000_000000.log";
  WriteBytes(viejo, 10);
  // Dates the file to the start of 2000, UTC. With its name and the 1-byte cap below, it would be
  // due for removal under both the age rule and the folder cap if the link were followed.
  const timespec en2000[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, viejo.c_str(), en2000, AT_SYMLINK_NOFOLLOW), 0);
  fs::create_directory_symlink(fuera, temp.path() / "Log");
  {
    ServiceLog::Options o = FixedClock();
    o.maxFolderBytes = 1;
    ServiceLog log(temp.path() / "Log" / "KSRV.log", o);
    log.CleanOldLogs();
    // Goes on to the 501st record because that is where a log that could not be opened tries
    // again; the link must be refused there too.
    for (int i = 0; i < 501; ++i) log.WriteLog(2, "Sistema", "r");
  }
  EXPECT_TRUE(fs::exists(viejo)) << "removed through a link at the log's folder";
  EXPECT_FALSE(fs::exists(fuera / "KSRV.log"));

  const fs::path victima = fuera / "victima.txt";
  // One byte over the limit, so a rotation would be due at the 501st record if the log accepted
  // this file.
  WriteBytes(victima, 1000001, 'v');
  fs::permissions(victima, fs::perms(0644), fs::perm_options::replace);
  fs::create_hard_link(victima, file);
  {
    ServiceLog log(file, FixedClock());
    for (int i = 0; i < 501; ++i) log.WriteLog(2, "Sistema", "r");
  }
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of a million bytes.
  EXPECT_TRUE(LeerFichero(victima) == std::string(1000001, 'v')) << "appended to or emptied through a second name";
  struct stat st {};
  ASSERT_EQ(::stat(victima.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits. A log that took the file as its
  // own would have left it at 0600.
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "narrowed through a second name";
  EXPECT_FALSE(fs::exists(temp.path() / "KSRV_05032024_093007.log")) << "copied out through a second name";
}
