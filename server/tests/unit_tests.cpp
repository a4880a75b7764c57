// Unit tests of the service's pure parts: identifier normalisation, the archive's text formats,
// text repair, connection strings shown without passwords, digests, sign-in back-off (merging and
// ranking have files of their own). Everything that talks to the network or a database is tested
// through the real binary (test_*.py).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
#include <fmt/format.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "auth/crypto.hpp"
#include "auth/sign_in_guard.hpp"
#include "sources/source.hpp"
#include "store/database.hpp"
#include "util/digest.hpp"
#include "util/text.hpp"

#include "paper_fixture.hpp"

using namespace quillory;

using quillory::testing::paper;

TEST_CASE("identifiers and text are normalised") {
  const std::vector<std::pair<std::string, std::string>> dois = {
      {"https://doi.org/10.1000/ABC", "10.1000/abc"},
      {"http://dx.doi.org/10.1/x", "10.1/x"},
      {"doi:10.5/Y ", "10.5/y"},
      {"10.7/z", "10.7/z"},
  };
  for (const auto& [in, want] : dois) CHECK_MESSAGE(normaliseDoi(in) == want, ("normaliseDoi(" + in + ")"));
  const std::vector<std::pair<std::string, std::string>> ids = {
      {"1903.01234v2", "1903.01234"},
      {"hep-th/9901001v12", "hep-th/9901001"},
      {"1903.01234", "1903.01234"},
      {"v2", ""},
  };
  for (const auto& [in, want] : ids) CHECK_MESSAGE(stripArxivVersion(in) == want, ("stripArxivVersion(" + in + ")"));
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"plain", "plain"},
      {"L\xC3\xB3pez", "L\xC3\xB3pez"},
      {"bad\xFF"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte"},
      {"cut\xC3", "cut\xEF\xBF\xBD"},
  };
  for (const auto& [in, want] : texts) CHECK_MESSAGE(utf8Sanitise(in) == want, "utf8Sanitise");
}

TEST_CASE("the archive's CSV, BibTeX and RIS texts") {
  StoredPaper sp;
  sp.rank = 1;
  sp.paper = paper("Cost {and} 100% of R&D_x", {"Ana López", "Ben Kim"}, 2019, "OpenAlex");
  sp.paper.abstract = "Line one\nline \"two\", three";
  sp.paper.volume = "51";
  sp.paper.issue = "3";
  sp.paper.pages = "246\u2013250";
  sp.paper.preprintDoi = "10.1101/2018.1";
  auto csv = toCsv({sp});
  CHECK_MESSAGE(csv.find("\"Line one\nline \"\"two\"\", three\"") != std::string::npos,
                ("CSV quotes and doubles quotes: " + csv));
  CHECK_MESSAGE(csv.find(",51,3,246\u2013250,,10.1101/2018.1,") != std::string::npos,
                ("CSV place in the venue and preprint: " + csv));
  auto bib = toBibtex({sp});
  CHECK_MESSAGE(bib.find("title = {Cost  and  100\\% of R\\&D\\_x}") != std::string::npos,
                ("BibTeX escapes specials: " + bib));
  CHECK_MESSAGE(bib.find("author = {Ana López and Ben Kim}") != std::string::npos, "BibTeX joins authors with and");
  CHECK_MESSAGE(bib.find("volume = {51},\n  number = {3},\n  pages = {246--250}") != std::string::npos,
                ("BibTeX volume, number, pages: " + bib));
  CHECK_MESSAGE(bib.find("note = {Preprint: https://doi.org/10.1101/2018.1}") != std::string::npos,
                ("BibTeX names the preprint: " + bib));
  auto ris = toRis({sp});
  CHECK_MESSAGE(ris.find("AB  - Line one line \"two\", three\r\n") != std::string::npos,
                ("RIS keeps one line per tag: " + ris));
  CHECK_MESSAGE(ris.find("VL  - 51\r\nIS  - 3\r\nSP  - 246\r\nEP  - 250\r\n") != std::string::npos,
                ("RIS volume, number, pages: " + ris));
}

// A cell that a spreadsheet would run as a formula is written as text, in every text column.
TEST_CASE("the archive's CSV keeps formulas as text") {
  const std::vector<std::pair<std::string, std::string>> cells = {
      {"=HYPERLINK(\"http://x.example\",\"y\")", "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"y\"\")\""},
      {"+1+2", "'+1+2"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tcmd", "'\tcmd"},
      {"\rcmd", "\"'\rcmd\""},
      {"a=b+c", "a=b+c"},
      {"Graphene", "Graphene"},
  };
  for (const auto& [cell, written] : cells) {
    StoredPaper sp;
    sp.rank = 1;
    sp.id = 7;
    sp.paper = paper(cell, {cell}, 2019, "OpenAlex");
    sp.paper.venue = cell;
    sp.paper.pages = cell;
    sp.paper.abstract = cell;
    const auto csv = toCsv({sp});
    const auto row = csv.substr(csv.find("\r\n") + 2);
    CHECK_MESSAGE(row.rfind("1," + written + "," + written + ",2019,", 0) == 0, ("title and authors: " + row));
    CHECK_MESSAGE(row.find(",OpenAlex," + written + ",,," + written + ",") != std::string::npos,
                  ("venue and pages: " + row));
    CHECK_MESSAGE(row.ends_with("," + written + ",7,,,,,,\r\n"), ("abstract, the id, then the decision: " + row));
  }
}

// What the databases refuse (invalid UTF-8 of every kind, NUL) is repaired alike for both.
TEST_CASE("text from outside is repaired alike for both databases") {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, repaired;
    long length;  // of the input: -1 when it is refused as it is
  };
  const std::vector<Case> cases = {
      {"plain", "plain", 5},
      {"caf\xC3\xA9", "caf\xC3\xA9", 4},
      {"a\xC0\xAF"
       "b",
       "a" + fffd + "b", -1},  // overlong '/'
      {"a\xED\xA0\x80"
       "b",
       "a" + fffd + "b", -1},  // surrogate U+D800
      {"a\xF4\x90\x80\x80"
       "b",
       "a" + fffd + "b", -1},         // beyond U+10FFFF
      {"a\xE2\x82", "a" + fffd, -1},  // cut off
      {"a\xFF"
       "b",
       "a" + fffd + "b", -1},
      {std::string("a\0b", 3), "ab", -1},  // NUL: dropped from outside text, refused from users
      {"\xF0\x9F\x93\x84", "\xF0\x9F\x93\x84", 1},
  };
  for (const auto& c : cases) {
    CHECK_MESSAGE(utf8Sanitise(c.in) == c.repaired, ("repair of " + c.repaired));
    CHECK_MESSAGE(utf8Length(c.in) == c.length, ("length of " + c.repaired));
    CHECK_MESSAGE(utf8Length(utf8Sanitise(c.in)) >= 0, ("repaired text is valid: " + c.repaired));
  }
}

// SOCI's text of a failed statement quotes every value bound to it, and PostgreSQL's quotes the
// row: neither may reach the log, whatever the database said.
TEST_CASE("database errors reach the log without the values bound to them") {
  const std::string secret = "ann@example.org";
  const std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA";
  const std::string context = fmt::format(
      R"sql(while executing "INSERT INTO users (email, password_hash) VALUES (:email, :hash)" with :email="{}", :hash="{}")sql",
      secret, hash);
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string shown;  // what the log shows
    bool unique;
  };
  auto withContext = [&context](auto error) {
    error.add_context(context);
    throw error;
  };
  const std::vector<Case> cases = {
      {"a duplicate key on PostgreSQL",
       [&] {
         withContext(soci::postgresql_soci_error(
             "Cannot execute query. Fatal error. ERROR:  duplicate key value violates unique constraint "
             "\"users_email_key\"\nDETAIL:  Key (email)=(" +
                 secret + ") already exists.\n",
             "23505"));
       },
       "database error 23505: Cannot execute query. Fatal error. ERROR:  duplicate key value violates unique "
       "constraint \"users_email_key\"",
       true},
      {"a value PostgreSQL could not read",
       [&] {
         withContext(soci::postgresql_soci_error(
             "Cannot execute query. ERROR:  invalid input syntax for type bigint: \"" + secret + "\"\n", "22P02"));
       },
       "database error 22P02: Cannot execute query. ERROR:  invalid input syntax for type bigint", false},
      {"a duplicate key on SQLite",
       [&] {
         withContext(
             soci::sqlite3_soci_error("sqlite3_statement_backend::loadOne: UNIQUE constraint failed: users.email", 19));
       },
       "database error: sqlite3_statement_backend::loadOne: UNIQUE constraint failed: users.email", true},
      {"a busy SQLite",
       [&] { withContext(soci::sqlite3_soci_error("sqlite3_statement_backend::loadOne: database is locked", 5)); },
       "database error: sqlite3_statement_backend::loadOne: database is locked", false},
      {"SOCI's own error", [&] { withContext(soci::soci_error("Null value fetched and no indicator defined.")); },
       "database error: Null value fetched and no indicator defined.", false},
      {"an error of the service's own", [] { throw std::runtime_error("no free referral code"); },
       "no free referral code", false},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
      FAIL("nothing thrown");
    } catch (const std::exception& e) {
      CHECK_MESSAGE(loggableError(e) == c.shown, c.name);
      CHECK_MESSAGE(loggableError(e).find(secret) == std::string::npos, c.name);
      CHECK_MESSAGE(isUniqueViolation(e) == c.unique, c.name);
    }
  }
}

TEST_CASE("connection strings are shown without passwords") {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://ann:s3cret@db.example:5433/papers", "postgresql://ann:***@db.example:5433/papers"},
      {"postgresql://ann@db.example/papers?password=s3cret&sslmode=require",
       "postgresql://ann:***@db.example/papers?sslmode=require"},
      {"postgres://db.example/papers?pass%77ord=s3cret", "postgresql://:***@db.example/papers"},
      {"postgresql://ann:s3%63ret@db.example/papers", "postgresql://ann:***@db.example/papers"},
      {"postgresql://ann@db.example/papers", "postgresql://ann@db.example/papers"},
      {"postgresql://ann:s3cret@db.example/papers?bad%zz=1", "postgresql://(unreadable)"},
      {"host=db.example password=s3cret dbname=papers", "host=db.example password=*** dbname=papers"},
      {"host=db.example password = 's3 cret' dbname=papers", "host=db.example password = *** dbname=papers"},
      {"/var/lib/quillory/quillory-server.db", "/var/lib/quillory/quillory-server.db"},
  };
  for (const auto& [in, want] : cases) {
    auto got = redactedConnection(in);
    CHECK_MESSAGE(got == want, "redacted connection");
    CHECK_MESSAGE(got.find("s3") == std::string::npos, ("no password left in " + got));
  }
}

// Stored token hashes, cache keys and ETags are these digits: another form would sign every user
// out and miss every kept answer.
TEST_CASE("digests and hex digits keep their form") {
  initCrypto();
  CHECK_MESSAGE(toHex(std::string("\x00\x0f\xa0\xff", 4)) == "000fa0ff", "hex digits");
  CHECK_MESSAGE(hexDigest("abc") == "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319",
                "BLAKE2b-256 of abc");
  CHECK_MESSAGE(hexDigest("abc", 16).size() == 32u, "a 16-byte digest");
}

// Failures of one account at one address double its wait there past the free ones; a success
// forgets them. The address bucket refills at its rate.
TEST_CASE("sign-in back-off and address buckets") {
  Config config;
  config.signInFreeFailures = 3;
  config.signInBackoffSeconds = 2;
  config.signInBackoffMaxSeconds = 10;
  config.signInPerMinute = 2;
  SignInGuard guard(config);
  const auto t0 = SignInGuard::Clock::time_point{} + std::chrono::hours(1);
  const std::string stranger = "203.0.113.7", owner = "198.51.100.1";
  const std::vector<std::pair<int, std::optional<int>>> waits = {{1, {}}, {2, {}}, {3, 2}, {4, 4},
                                                                 {5, 8},  {6, 10}, {7, 10}};
  for (const auto& [failures, wait] : waits) {
    guard.failed("ann@example.org", stranger, t0);
    CHECK_MESSAGE(guard.accountWait("ann@example.org", stranger, t0).value_or(0) == wait.value_or(0),
                  fmt::format("wait after {} failures", failures));
  }
  CHECK_MESSAGE(!guard.accountWait("bob@example.org", stranger, t0), "another account does not wait");
  CHECK_MESSAGE(!guard.accountWait("ann@example.org", owner, t0), "the account does not wait at another address");
  CHECK_MESSAGE(guard.accountWait("ann@example.org", "::ffff:203.0.113.7", t0),
                "an IPv4-mapped address is the IPv4 address");
  guard.succeeded("ann@example.org", owner);
  CHECK_MESSAGE(guard.accountWait("ann@example.org", stranger, t0),
                "a success elsewhere leaves the failing address waiting");
  guard.succeeded("ann@example.org", stranger);
  CHECK_MESSAGE(!guard.accountWait("ann@example.org", stranger, t0), "a success ends the wait");
  CHECK_MESSAGE((!guard.takeAttempt("10.0.0.1", t0) && !guard.takeAttempt("10.0.0.1", t0)), "a full bucket");
  CHECK_MESSAGE(guard.takeAttempt("10.0.0.1", t0).value_or(0) == 30, "an empty bucket names its refill");
  CHECK_MESSAGE(!guard.takeAttempt("10.0.0.2", t0), "addresses have buckets of their own");
  CHECK_MESSAGE(!guard.takeAttempt("10.0.0.1", t0 + std::chrono::seconds(30)), "refilled after its time");
}

// One client holds an IPv4 address, or an IPv6 /64: its other addresses are the same client.
TEST_CASE("client addresses are grouped as one client holds them") {
  const std::vector<std::pair<std::string, std::string>> groups = {
      {"192.0.2.10", "192.0.2.10"},
      {"::ffff:192.0.2.10", "192.0.2.10"},
      {"2001:db8:1:2::1", "2001:0db8:0001:0002::/64"},
      {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:0db8:0001:0002::/64"},
      {"2001:db8:1:3::1", "2001:0db8:0001:0003::/64"},
      {"::1", "0000:0000:0000:0000::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& [address, group] : groups) CHECK_MESSAGE(addressGroup(address) == group, address);

  Config config;
  config.signInPerMinute = 1;
  SignInGuard guard(config);
  const auto t0 = SignInGuard::Clock::time_point{} + std::chrono::hours(1);
  CHECK(!guard.takeAttempt("2001:db8:1:2::1", t0));
  CHECK_MESSAGE(guard.takeAttempt("2001:db8:1:2::99", t0), "another address of the /64 shares its bucket");
  CHECK_MESSAGE(!guard.takeAttempt("2001:db8:1:3::1", t0), "the next /64 is another client");
}

// Whoever invents addresses or e-mails cannot make the tables grow: past their bound the least
// recently used entry goes, and one in use stays.
TEST_CASE("the sign-in tables keep the most recent entries within their bound") {
  Config config;
  config.signInPerMinute = 1;
  config.signInFreeFailures = 1;
  config.signInBackoffSeconds = 60;
  SignInGuard guard(config, 4);
  const auto t0 = SignInGuard::Clock::time_point{} + std::chrono::hours(1);
  CHECK(!guard.takeAttempt("10.0.0.1", t0));
  guard.failed("ann@example.org", "10.0.0.1", t0);
  for (int i = 2; i < 200; ++i) {
    const auto address = fmt::format("10.0.{}.{}", i / 256, i % 256);
    guard.takeAttempt(address, t0);
    guard.failed("bob@example.org", address, t0);
    // The busy client keeps knocking, and so stays known.
    CHECK(guard.takeAttempt("10.0.0.1", t0));
    CHECK(guard.accountWait("ann@example.org", "10.0.0.1", t0));
    CHECK(guard.addressesTracked() <= 4);
    CHECK(guard.failuresTracked() <= 4);
  }
  CHECK_MESSAGE(guard.addressesTracked() == 4, "the table is used up to its bound");
  CHECK_MESSAGE(!guard.accountWait("bob@example.org", "10.0.0.2", t0), "the oldest entries went");
}
