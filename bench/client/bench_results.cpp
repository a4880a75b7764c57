// bench_results: the cost of the results screen's data path on realistic papers.
//   bench_results [--benchmark_filter=...]

#include "models/paper_list_model.h"
#include "models/paper_model.h"
#include "screens/search/paper_sort_filter_model.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <array>
#include <string>

namespace {

const std::array<const char *, 8> kSources{"Semantic Scholar", "arXiv", "PubMed", "OpenAlex", "CORE",
                                           "Google Scholar", "OpenAlex, Semantic Scholar", "PubMed"};

// One paper as a source delivers it: mixed kinds, some values missing.
Json paperJson(int n)
{
    const unsigned seed = unsigned(n) * 2654435761u;
    Json paper = Json::object();
    static const std::array<const char *, 6> framings{"Genome-wide analysis of ", "Quantifying ",
                                                      "A systematic review of ", "Reducing ", "Predicting ",
                                                      "Clinical implications of "};
    static const std::array<const char *, 7> subjects{"Cas9 off-target cleavage", "guide RNA mismatches",
                                                      "base editor bystander edits", "prime editing fidelity",
                                                      "GUIDE-seq profiles", "large deletions", "anti-CRISPR proteins"};
    paper["title"] = std::string(framings[seed % framings.size()]) + subjects[(seed / 7) % subjects.size()]
        + " in cohort " + std::to_string(seed % 997);
    paper["authors"] = "J. Doudna, E. Charpentier, F. Zhang, D. R. Liu";
    if (n % 23 == 7) {
        paper["year"] = "N/A";
    } else {
        paper["year"] = 2000 + int(seed % 27);
    }
    if (n % 5 == 0) {
        paper["citations"] = std::to_string(seed % 5000); // some sources send text
    } else {
        paper["citations"] = int(seed % 5000);
    }
    paper["source"] = kSources[seed % kSources.size()];
    paper["abstract"] = std::string(
        "We examine off-target effects across independent experiments and compare the results with earlier "
        "reports. Our measurements show consistent effects, and we release the data and code so that others "
        "can reproduce the analysis.");
    paper["url"] = "https://www.semanticscholar.org/paper/" + std::to_string(seed);
    paper["venue"] = "Nature Biotechnology";
    paper["doi"] = "10.1038/nbt." + std::to_string(seed % 10000);
    paper["pdf_available"] = seed % 3 == 0;
    paper["relevance_score"] = 0.5 + (seed % 100) / 200.0;
    return paper;
}

Json pageJson(int page)
{
    Json papers = Json::array();
    for (int n = page * 50; n < page * 50 + 50; ++n) {
        papers.push_back(paperJson(n));
    }
    return papers;
}

QList<PaperModel> readPage(const Json &papers)
{
    QList<PaperModel> list;
    list.reserve(qsizetype(papers.size()));
    for (const Json &paper : papers) {
        list.append(PaperModel::fromJson(paper));
    }
    return list;
}

void BM_ReadPage(benchmark::State &state)
{
    const Json page = pageJson(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readPage(page));
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_ReadPage)->Unit(benchmark::kMicrosecond);

// "Load More" 200 times: each page is appended to the papers already loaded.
// The argument is the number of pages; the time per paper stays flat when appending is
// linear.
void BM_AppendPages(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<QList<PaperModel>> pages;
    for (int page = 0; page < count; ++page) {
        pages.append(readPage(pageJson(page)));
    }
    for (auto _ : state) {
        PaperListModel papers;
        papers.setItems(pages.first());
        for (int page = 1; page < count; ++page) {
            papers.append(pages.at(page));
        }
        benchmark::DoNotOptimize(papers.count());
    }
    state.SetItemsProcessed(state.iterations() * count * 50);
}
BENCHMARK(BM_AppendPages)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// One change of sort key or source filter over 10,000 loaded papers; argument 1 measures
// the first change after the papers arrived, 0 a later one (keys already read).
void BM_SortAndFilter(benchmark::State &state, const char *sortKey, const char *filter)
{
    PaperListModel papers;
    QList<PaperModel> all;
    for (int page = 0; page < 200; ++page) {
        all.append(readPage(pageJson(page)));
    }
    papers.setItems(all);
    PaperSortFilterModel shown;
    shown.setPapers(&papers);
    const bool cold = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        shown.setSortKey(QStringLiteral("relevance"));
        shown.setSourceFilter(QStringLiteral("all"));
        if (cold) { // as after a new page: nothing read yet
            shown.setPapers(nullptr);
            shown.setPapers(&papers);
        }
        state.ResumeTiming();
        shown.setSortKey(QString::fromLatin1(sortKey));
        shown.setSourceFilter(QString::fromLatin1(filter));
        benchmark::DoNotOptimize(shown.rowCount());
    }
}
BENCHMARK_CAPTURE(BM_SortAndFilter, citations, "citations", "all")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAndFilter, year, "year", "all")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAndFilter, title, "title", "all")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAndFilter, relevance_scholar, "relevance", "Scholar")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAndFilter, citations_scholar, "citations", "Scholar")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
