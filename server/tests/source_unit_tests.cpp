// Unit tests of the pure parts behind the source adapters: the wait a throttled answer asks for,
// the text clean-up of markup and names, the escaping of query parameters, the cut of a
// failure's reason and the batching of ids. Requests themselves are tested through the real
// binary against the replay server (test_adapters.py, test_sources.py, test_snowball.py).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "sources/http_fetch.hpp"
#include "sources/source.hpp"

using namespace quillory;
using std::chrono::milliseconds;

TEST_CASE("the wait a throttled or unavailable answer asks for") {
  // 2026-12-01T10:00:00Z
  const auto now = std::chrono::system_clock::from_time_t(1796119200);
  struct Case {
    std::vector<HeaderLine> headers;
    long status;
    long wantMs;  // -1: no wait named
  };
  const std::vector<Case> cases = {
      {{{"retry-after", "2"}}, 429, 2000},
      {{{"retry-after", "0"}}, 503, 0},
      {{{"retry-after", "Tue, 01 Dec 2026 10:00:30 GMT"}}, 503, 30000},
      {{{"retry-after", "Tue, 01 Dec 2026 09:00:00 GMT"}}, 429, 0},  // already past
      {{{"retry-after", "soon"}}, 429, -1},
      {{{"x-ratelimit-retry-after", "2026-12-01T10:01:00+00:00"}}, 429, 60000},
      {{{"x-ratelimit-retry-after", "2026-12-01T11:00:05+01:00"}}, 429, 5000},
      {{{"x-ratelimit-retry-after", "2026-12-01T10:00:01.250Z"}}, 429, 1000},
      {{{"x-ratelimit-reset", "43200"}}, 429, 43200000},
      {{{"x-ratelimit-reset", "1796119210"}}, 429, 10000},  // a Unix time
      {{{"x-rate-limit-interval", "1s"}}, 429, 1000},
      {{{"x-rate-limit-interval", "250ms"}}, 429, 250},
      {{{"x-rate-limit-interval", "1s"}}, 503, -1},  // a rate window says nothing about an outage
      {{{"x-rate-limit-limit", "3"}}, 429, -1},
      {{{"retry-after", "1"}, {"x-rate-limit-interval", "5s"}}, 429, 1000},
      {{}, 429, -1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CAPTURE(i);
    auto got = askedWait(cases[i].headers, cases[i].status, now);
    CHECK((got ? static_cast<long>(got->count()) : -1L) == cases[i].wantMs);
  }
}

TEST_CASE("text from sources: markup, names and query parameters") {
  const std::vector<std::pair<std::string, std::string>> markup = {
      {"<jats:title>Abstract</jats:title><jats:p>Deep learning &amp; more.</jats:p>", "Deep learning & more."},
      {"<jats:sec><jats:title>Background</jats:title><jats:p>Why.</jats:p></jats:sec>", "Background Why."},
      {"Graphene <i>Hall</i> sensors", "Graphene Hall sensors"},
      {"H<sub>2</sub>O at 5&#x00B0;C &lt;1%",
       "H2O at 5\xC2\xB0"
       "C <1%"},
      {"<p>one</p><p>two</p>", "one two"},
      {"plain &unknown; text", "plain &unknown; text"},
      {"cut <jats:p", "cut"},
  };
  for (const auto& [in, want] : markup) CHECK(plainText(in) == want);
  // Text with some HTML in it, as indexes pass a publisher's text on: a '<' may be text.
  const std::vector<std::pair<std::string, std::string>> html = {
      {"R&amp;D, &gt;80% and p < 0.05", "R&D, >80% and p < 0.05"},
      {"x<y and z>w", "x<y and z>w"},
      {"Lee, <i>Member, KIICE</i>. <a href=\"https://x.example\">J</a>", "Lee, Member, KIICE. J"},
      {"&lt;p&gt;Atrial fibrillation&nbsp;&lt;span&gt;(&lt;/span&gt;&lt;span&gt;AF&lt;/span&gt;) is&lt;/p&gt;",
       "Atrial fibrillation (AF) is"},
      {"countries&#13;\\n are home&#x0D; &#x0D; to", "countries are home to"},
      {"$\\nabla f$ and \\n alone", "$\\nabla f$ and \\n alone"},
      {"one<br/>two<p>three", "one two three"},
      {"a\u00A0 b\n\nc", "a b c"},
  };
  for (const auto& [in, want] : html) CHECK(htmlText(in) == want);
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Smith, John", "John Smith"},  {"L\xC3\xB3pez, Ana", "Ana L\xC3\xB3pez"},
      {"John Smith", "John Smith"},   {"Smith, J., Jones, K.", "Smith, J., Jones, K."},
      {"Consortium,", "Consortium,"},
  };
  for (const auto& [in, want] : names) CHECK(givenFirst(in) == want);
  // A query parameter keeps only the unreserved characters bare: '&', '+', '#', '/' and spaces
  // would end or change it.
  CHECK(urlEncode("Hall-effect_sensors.v2~ & more+#/\xC3\xA9") ==
        "Hall-effect_sensors.v2~%20%26%20more%2B%23%2F%C3%A9");
}

TEST_CASE("a paper is bounded before it is stored") {
  Paper p;
  p.title = std::string(5000, 'a');
  p.url = "javascript:alert(1)";
  p.doi = "10.1/x";
  p.pdfUrl = "file:///etc/passwd";
  p.venue = "";
  p.authors = {"", "Ana"};
  p.year = 20190;
  boundPaper(p);
  CHECK_MESSAGE(p.title.size() == 2000u, "title bounded");
  CHECK_MESSAGE(p.url == "https://doi.org/10.1/x", "url replaced by the DOI's");
  CHECK_MESSAGE(!p.pdfUrl.has_value(), "non-web PDF link dropped");
  CHECK_MESSAGE(!p.venue.has_value(), "empty venue dropped");
  CHECK_MESSAGE(p.authors.size() == 1u, "empty author dropped");
  CHECK_MESSAGE(!p.year.has_value(), "impossible year dropped");
}

TEST_CASE("a source's reason is cut short on a character boundary") {
  const std::string e = "\xC3\xA9";             // two bytes
  const std::string ellipsis = "\xE2\x80\xA6";  // three
  auto repeat = [](const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string reason;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"answered with HTTP 500", "answered with HTTP 500"},
      {std::string(kLongestSourceReason, 'a'), std::string(kLongestSourceReason, 'a')},
      {std::string(kLongestSourceReason + 1, 'a'), std::string(kLongestSourceReason - 3, 'a') + ellipsis},
      // The cut falls inside a character: the whole character goes.
      {"ab" + repeat(e, 1000), "ab" + repeat(e, (kLongestSourceReason - 3 - 2) / 2) + ellipsis},
  };
  for (const auto& c : cases) {
    CAPTURE(c.reason.size());
    const SourceError error(c.reason);
    CHECK(std::string(error.what()) == c.want);
    CHECK(std::string(error.what()).size() <= kLongestSourceReason);
  }
}

TEST_CASE("ids are batched by count and by the room an address leaves") {
  using Batches = std::vector<std::vector<std::string>>;
  struct Case {
    std::vector<std::string> values;
    std::size_t most, budget;
    Batches expected;
  };
  const std::string longer(11, 'x');
  const std::vector<Case> cases{
      {{"a", "b", "c", "d", "e"}, 2, 100, {{"a", "b"}, {"c", "d"}, {"e"}}},
      // "aaa" + 3 separator characters + "bbb" is 9: a third value would pass the budget of 12.
      {{"aaa", "bbb", "ccc", "ddd"}, 50, 12, {{"aaa", "bbb"}, {"ccc", "ddd"}}},
      // A value that no address could hold is left out; the others go on.
      {{"aaa", longer, "bbb"}, 50, 10, {{"aaa", "bbb"}}},
      {{}, 50, 100, {}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.most);
    CAPTURE(c.budget);
    const auto got = batches(c.values, c.most, c.budget, 3);
    CHECK(got == c.expected);
    for (const auto& batch : got) {
      std::size_t chars = 0;
      for (const auto& v : batch) chars += v.size();
      CHECK(batch.size() <= c.most);
      CHECK(chars + 3 * (batch.size() - 1) <= c.budget);
    }
  }
}
