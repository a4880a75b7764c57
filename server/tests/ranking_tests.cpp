// Unit tests of filtering and ranking one search's papers: what they keep, in which order, and
// what that costs in memory for long texts and long contexts. The binary counts every byte it
// allocates, so it holds these tests alone.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "jobs/ranking.hpp"

namespace {
std::atomic<std::size_t> allocatedBytes{0};
}  // namespace

// GCC takes the free() below for one of memory from a new expression; these are the operators
// that new and delete expressions call.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  allocatedBytes += n;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace quillory;

namespace {

Paper paper(std::string title, std::string abstract, std::vector<std::string> authors) {
  Paper p;
  p.title = std::move(title);
  p.abstract = std::move(abstract);
  p.authors = std::move(authors);
  p.year = 2020;
  p.sources = {"OpenAlex"};
  return p;
}

}  // namespace

TEST_CASE("ranking keeps the best matches first") {
  std::vector<Paper> papers = {
      paper("Unrelated chemistry", "", {"A B"}),
      paper("Graphene sensors for gas", "", {"C D"}),
      paper("Graphene", "", {"E F"}),
  };
  SearchFilters f;
  f.query = "graphene sensors";
  f.wanted = 2;
  auto ranked = filterAndRank(papers, f);
  CHECK_MESSAGE(ranked.size() == 2u, "keeps the number asked for");
  CHECK_MESSAGE(ranked.at(0).title == "Graphene sensors for gas", "best match first");
  CHECK_MESSAGE(ranked.at(1).title == "Graphene", "partial match second");
  CHECK_MESSAGE(ranked.at(0).relevance > ranked.at(1).relevance, "relevance falls");
}

// A long context is hundreds of words against thousands of papers: each paper's text is folded
// and split once, not copied once for every word looked up in it.
TEST_CASE("ranking reads each paper's text once however many terms it looks up") {
  std::string context;
  for (int t = 0; t < 600; ++t) context += fmt::format("term{} ", t);
  std::vector<Paper> papers;
  std::size_t textBytes = 0;
  for (int i = 0; i < 100; ++i) {
    std::string abstract;
    while (abstract.size() < 2000) abstract += fmt::format("graphene sensing record{} drift ", i);
    // The last paper's abstract holds every word of the context.
    if (i == 99) abstract += context;
    papers.push_back(paper(fmt::format("Graphene sensors study {}", i), abstract, {"Ana L\u00F3pez", "Ben Kim"}));
    textBytes += papers.back().title.size() + papers.back().abstract.size();
  }
  SearchFilters f;
  f.query = "graphene sensors";
  f.context = context;
  f.wanted = 100;

  allocatedBytes = 0;
  auto ranked = filterAndRank(papers, f);
  const std::size_t used = allocatedBytes;
  REQUIRE(ranked.size() == 100u);
  CHECK_MESSAGE(ranked.front().title == "Graphene sensors study 99", "the paper that holds the context leads");
  // Folding makes a few copies of each text; one copy per context word would be 600.
  CHECK_MESSAGE(used < 40 * textBytes, fmt::format("{} bytes allocated for {} bytes of text", used, textBytes));
}
