// bench_results: the cost of the results screen's data path on realistic papers.
//   bench_results [--benchmark_filter=...]

#include "models/paper_list_model.h"
#include "models/paper_model.h"
#include "screens/search/paper_sort_filter_model.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

const std::array<const char *, 8> kSources{
    "Semantic Scholar",           "arXiv", "PubMed", "OpenAlex", "CORE", "Google Scholar",
    "OpenAlex, Semantic Scholar", "PubMed"};

// One paper as a source delivers it: mixed kinds, some values missing, an abstract of
// about 1,100 characters and a list of 3 to 14 authors, as real records have.
Json paperJson(int n)
{
    const unsigned seed = unsigned(n) * 2654435761u;
    Json paper = Json::object();
    static const std::array<const char *, 6> framings{
        "Genome-wide analysis of ", "Quantifying ", "A systematic review of ", "Reducing ", "Predicting ",
        "Clinical implications of "};
    static const std::array<const char *, 7> subjects{"Cas9 off-target cleavage",    "guide RNA mismatches",
                                                      "base editor bystander edits", "prime editing fidelity",
                                                      "GUIDE-seq profiles",          "large deletions",
                                                      "anti-CRISPR proteins"};
    static const std::array<const char *, 5> settings{" in human haematopoietic stem cells",
                                                      " in primary T cells", " across 40 cell lines",
                                                      " in a mouse model", " with deep sequencing"};
    paper["title"] = std::string(framings[seed % framings.size()]) + subjects[(seed / 7) % subjects.size()]
        + settings[(seed / 61) % settings.size()] + ": cohort " + std::to_string(seed % 997);
    static const std::array<const char *, 12> people{"Jennifer A. Doudna",
                                                     "Emmanuelle Charpentier",
                                                     "Feng Zhang",
                                                     "David R. Liu",
                                                     "Keith J. Joung",
                                                     "Shengdar Q. Tsai",
                                                     "Andrew V. Anzalone",
                                                     "Benjamin P. Kleinstiver",
                                                     "Alexis C. Komor",
                                                     "Nicole M. Gaudelli",
                                                     "Le Cong",
                                                     "Fyodor D. Urnov"};
    std::string authors;
    for (unsigned a = 0; a < 3 + seed % 12; ++a) {
        authors += (a ? ", " : "") + std::string(people[(seed / 3 + a * 5) % people.size()]);
    }
    paper["authors"] = authors;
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
    paper["abstract"] = "Background: " + std::string(subjects[(seed / 7) % subjects.size()])
        + " remain a central concern for therapeutic genome editing, yet their frequency in clinically "
          "relevant "
          "cells has been measured with inconsistent methods. Methods: We examine off-target effects across "
          "independent experiments in cohort "
        + std::to_string(seed % 997)
        + ", combining unbiased genome-wide detection with targeted amplicon sequencing at every nominated "
          "site, "
          "and compare the results with earlier reports that relied on in silico prediction alone. Results: "
          "Our "
          "measurements show consistent effects at a small number of sites with high sequence similarity to "
          "the "
          "intended target, while most predicted sites showed no editing above the background of the assay. "
          "High-fidelity nuclease variants reduced the detected events substantially without loss of "
          "on-target "
          "activity. Conclusions: Careful guide selection together with empirical detection gives a "
          "practical "
          "path to safer editing, and we release the data and code so that others can reproduce the analysis "
          "and extend it to further cell types and delivery methods.";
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
        shown.setSortKey(PaperSortFilterModel::Relevance);
        shown.setSourceFilter(QStringLiteral("all"));
        if (cold) { // as after a new page: nothing read yet
            shown.setPapers(nullptr);
            shown.setPapers(&papers);
        }
        state.ResumeTiming();
        shown.setSortKey(PaperSortFilterModel::sortKeyNamed(QString::fromLatin1(sortKey)));
        shown.setSourceFilter(QString::fromLatin1(filter));
        benchmark::DoNotOptimize(shown.rowCount());
    }
}
BENCHMARK_CAPTURE(BM_SortAndFilter, citations, "citations", "all")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAndFilter, year, "year", "all")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAndFilter, title, "title", "all")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAndFilter, relevance_scholar, "relevance", "Scholar")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAndFilter, citations_scholar, "citations", "Scholar")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// The goals of the two steps a user waits for at 10,000 loaded papers, in milliseconds.
constexpr double kFirstTitleSortGoal = 5.0;
constexpr double kLoadMoreGoal = 1.0;
constexpr int kLoadedPages = 200; // 10,000 papers

const QList<PaperModel> &loadedPapers()
{
    static const QList<PaperModel> papers = [] {
        QList<PaperModel> all;
        for (int page = 0; page < kLoadedPages; ++page) {
            all.append(readPage(pageJson(page)));
        }
        return all;
    }();
    return papers;
}

const QList<PaperModel> &nextPage()
{
    static const QList<PaperModel> page = readPage(pageJson(kLoadedPages));
    return page;
}

QList<QString> titlesOf(const QList<PaperModel> &papers)
{
    QList<QString> titles;
    titles.reserve(papers.size());
    for (const PaperModel &paper : papers) {
        titles.append(paper.title);
    }
    return titles;
}

// The first change to the title order after 10,000 papers arrived. Each run starts from
// papers just received in the service's order.
void BM_FirstTitleSort(benchmark::State &state)
{
    PaperListModel papers;
    PaperSortFilterModel shown;
    shown.setPapers(&papers);
    for (auto _ : state) {
        state.PauseTiming();
        shown.setSortKey(PaperSortFilterModel::Relevance);
        papers.setItems(loadedPapers());
        state.ResumeTiming();
        shown.setSortKey(PaperSortFilterModel::Title);
        benchmark::DoNotOptimize(shown.rowCount());
    }
}
BENCHMARK(BM_FirstTitleSort)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// What any title order costs at least: std::sort of the same 10,000 titles.
void BM_FirstTitleSortFloor(benchmark::State &state)
{
    const QList<QString> titles = titlesOf(loadedPapers());
    for (auto _ : state) {
        state.PauseTiming();
        QList<QString> sorted = titles;
        sorted.detach();
        state.ResumeTiming();
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_FirstTitleSortFloor)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// "Load More": a page of 50 papers arrives while 10,000 are shown in the order of `key`.
void BM_LoadMoreSorted(benchmark::State &state, const char *key)
{
    PaperListModel papers;
    PaperSortFilterModel shown;
    shown.setPapers(&papers);
    shown.setSortKey(PaperSortFilterModel::sortKeyNamed(QString::fromLatin1(key)));
    for (auto _ : state) {
        state.PauseTiming();
        // Built page by page as the search state builds it, so that its list has the
        // room to spare that growing it leaves.
        papers.setItems(loadedPapers().mid(0, 50));
        for (qsizetype first = 50; first < loadedPapers().size(); first += 50) {
            papers.append(loadedPapers().mid(first, 50));
        }
        shown.rowCount(); // the order of the 10,000 is settled before the page arrives
        state.ResumeTiming();
        papers.append(nextPage());
        benchmark::DoNotOptimize(shown.rowCount());
    }
}
BENCHMARK_CAPTURE(BM_LoadMoreSorted, title, "title")
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadMoreSorted, year, "year")
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadMoreSorted, citations, "citations")
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// What placing a page among the 10,000 in `key` order costs at least: std::sort of the
// page's 50 keys and a binary search of each among the 10,000 sorted keys. Each key has its
// own floor, since comparing numbers is cheaper than comparing titles.
template<typename Key>
void BM_LoadMoreFloor(benchmark::State &state, Key (*keyOf)(const PaperModel &))
{
    std::vector<Key> shownKeys;
    for (const PaperModel &paper : loadedPapers()) {
        shownKeys.push_back(keyOf(paper));
    }
    std::sort(shownKeys.begin(), shownKeys.end());
    std::vector<Key> pageKeys;
    for (const PaperModel &paper : nextPage()) {
        pageKeys.push_back(keyOf(paper));
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Key> sorted = pageKeys;
        state.ResumeTiming();
        std::sort(sorted.begin(), sorted.end());
        std::ptrdiff_t places = 0;
        for (const Key &key : sorted) {
            places += std::upper_bound(shownKeys.cbegin(), shownKeys.cend(), key) - shownKeys.cbegin();
        }
        benchmark::DoNotOptimize(places);
    }
}

QString titleKey(const PaperModel &paper)
{
    return paper.title;
}
qint64 yearKey(const PaperModel &paper)
{
    return paper.yearInt().value_or(std::numeric_limits<qint64>::min());
}
qint64 citationsKey(const PaperModel &paper)
{
    return paper.citationCount();
}

BENCHMARK_CAPTURE(BM_LoadMoreFloor, title, &titleKey)
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadMoreFloor, year, &yearKey)
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadMoreFloor, citations, &citationsKey)
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Reports as usual and keeps the medians, so that the goals can be checked at the end.
class GoalReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medianMs[run.run_name.function_name] = run.GetAdjustedRealTime()
                    * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond)
                    / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
    }

    void printGoal(const char *what, const std::string &name, const std::string &floorName,
                   double goalMs) const
    {
        const auto figure = m_medianMs.find(name);
        if (figure == m_medianMs.end()) {
            return;
        }
        const auto floor = m_medianMs.find(floorName);
        const double floorMs = floor == m_medianMs.end() ? std::nan("") : floor->second;
        // The goal is absolute; the ratio tells how much of the time is the model's own work
        // rather than the sort any order needs, on this machine in this run.
        std::printf("%-40s %8.3f ms  floor %8.3f ms  ratio %7.2f  goal <= %.0f ms: %s\n", what,
                    figure->second, floorMs, figure->second / floorMs, goalMs,
                    figure->second <= goalMs ? "met" : "missed");
    }

private:
    std::map<std::string, double> m_medianMs;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMedians at 10,000 papers:\n");
    reporter.printGoal("first sort by title", "BM_FirstTitleSort", "BM_FirstTitleSortFloor",
                       kFirstTitleSortGoal);
    for (const char *key : {"title", "year", "citations"}) {
        reporter.printGoal(("Load More of 50 sorted by " + std::string(key)).c_str(),
                           "BM_LoadMoreSorted/" + std::string(key), "BM_LoadMoreFloor/" + std::string(key),
                           kLoadMoreGoal);
    }
    benchmark::Shutdown();
    return 0;
}
