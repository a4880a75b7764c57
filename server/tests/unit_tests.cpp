// Unit tests of the service's pure parts: identifier normalisation, the archive's text formats,
// text repair, connection strings shown without passwords, digests, sign-in back-off (merging and
// ranking have files of their own). Everything that talks to the network or a database is tested
// through the real binary (test_*.py).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "auth/crypto.hpp"
#include "auth/sign_in_guard.hpp"
#include "sources/source.hpp"
#include "store/database.hpp"
#include "util/text.hpp"

using namespace quillory;

namespace {

Paper paper(std::string title, std::vector<std::string> authors, int year, std::string source) {
  Paper p;
  p.title = std::move(title);
  p.authors = std::move(authors);
  p.year = year;
  p.sources = {std::move(source)};
  return p;
}

}  // namespace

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
    sp.paper = paper(cell, {cell}, 2019, "OpenAlex");
    sp.paper.venue = cell;
    sp.paper.pages = cell;
    sp.paper.abstract = cell;
    const auto csv = toCsv({sp});
    const auto row = csv.substr(csv.find("\r\n") + 2);
    CHECK_MESSAGE(row.rfind("1," + written + "," + written + ",2019,", 0) == 0, ("title and authors: " + row));
    CHECK_MESSAGE(row.find(",OpenAlex," + written + ",,," + written + ",") != std::string::npos,
                  ("venue and pages: " + row));
    CHECK_MESSAGE(row.ends_with("," + written + "\r\n"), ("abstract: " + row));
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

// Failures of one account double its wait past the free ones; a success forgets them. The
// address bucket refills at its rate.
TEST_CASE("sign-in back-off and address buckets") {
  Config config;
  config.signInFreeFailures = 3;
  config.signInBackoffSeconds = 2;
  config.signInBackoffMaxSeconds = 10;
  config.signInPerMinute = 2;
  SignInGuard guard(config);
  const auto t0 = SignInGuard::Clock::time_point{} + std::chrono::hours(1);
  const std::vector<std::pair<int, std::optional<int>>> waits = {{1, {}}, {2, {}}, {3, 2}, {4, 4},
                                                                 {5, 8},  {6, 10}, {7, 10}};
  for (const auto& [failures, wait] : waits) {
    guard.failed("ann@example.org", t0);
    CHECK_MESSAGE(guard.accountWait("ann@example.org", t0).value_or(0) == wait.value_or(0),
                  fmt::format("wait after {} failures", failures));
  }
  CHECK_MESSAGE(!guard.accountWait("bob@example.org", t0), "another account does not wait");
  guard.succeeded("ann@example.org");
  CHECK_MESSAGE(!guard.accountWait("ann@example.org", t0), "a success ends the wait");
  CHECK_MESSAGE((!guard.takeAttempt("10.0.0.1", t0) && !guard.takeAttempt("10.0.0.1", t0)), "a full bucket");
  CHECK_MESSAGE(guard.takeAttempt("10.0.0.1", t0).value_or(0) == 30, "an empty bucket names its refill");
  CHECK_MESSAGE(!guard.takeAttempt("10.0.0.2", t0), "addresses have buckets of their own");
  CHECK_MESSAGE(!guard.takeAttempt("10.0.0.1", t0 + std::chrono::seconds(30)), "refilled after its time");
}
