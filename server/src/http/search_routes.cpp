// The search routes: each reads its request, calls the search service and writes the answer.
#include "http/routes.hpp"

#include <fmt/format.h>

#include <fcntl.h>

#include <memory>

#include "archive/archive.hpp"
#include "archive/prisma_svg.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"

namespace quillory {

namespace {

// Papers one export may name: a search holds at most a few hundred, and the list fits the
// longest request line the service reads.
constexpr std::size_t kMaxExportIds = 1000;

// All the handlers share one const instance, so it holds nothing of a single request: only
// references, whose targets must outlive the routes, and its own copy of once. Every handler but
// sources authenticates and passes the caller's userId to the service along with any record id.
// Errors leave as exceptions, an ApiError with its own status.
struct SearchRoutes {
  AccountService& accounts;
  SearchService& searches;
  const Config& config;
  Once once;

  // Which sources this service asks, for anyone: it tells no secret and explains empty chips.
  Reply sources() const {
    Json list = Json::array();
    for (const auto& info : sourceRegistry()) {
      // at throws when a registered source has no entry in config.sources, so the configuration
      // must cover every id in the registry, disabled sources included.
      const auto& ep = config.sources.at(info.id);
      list.push_back(Json{{"id", info.id},
                          {"name", info.displayName},
                          {"role", info.make ? "search" : "pdf_links"},
                          {"enabled", ep.enabled},
                          {"reason", ep.enabled ? Json(nullptr) : Json(ep.offReason)}});
    }
    return json(200, Json{{"sources", std::move(list)}});
  }

  Reply create(const restinio::request_handle_t& req) const {
    auto caller = authed(accounts, req);
    // The body is read inside the act, so a repeated key gets its kept answer without running any
    // of this. The lambda captures by reference, so once has to call it before returning.
    return once(req, caller.userId, "search", [&] {
      auto body = bodyObject(req);
      NewSearch s;
      s.query = needString(body, "query");
      s.context = optString(body, "context");
      s.researcherNames = optString(body, "researcher_names");
      s.yearStart = optInteger(body, "year_start");
      s.yearEnd = optInteger(body, "year_end");
      s.numResults = optInteger(body, "num_results");
      s.authorFilter = optString(body, "author_filter");
      s.minCitations = optInteger(body, "min_citations");
      s.excludeKeywords = optString(body, "exclude_keywords");
      return json(201, Json{{"search", searchJson(searches.create(caller.userId, s))}});
    });
  }

  // A new search that follows the citation links of a completed search's papers.
  Reply snowball(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto caller = authed(accounts, req);
    auto parentId = pathId(params);
    // The parent id is part of the route name: one key sent for searches 7 and 8 makes two claims,
    // "snowball 7" and "snowball 8", and the second request is not answered with the first one's
    // search.
    return once(req, caller.userId, fmt::format("snowball {}", parentId), [&] {
      auto body = bodyObject(req);
      NewSnowball s;
      s.direction = optString(body, "direction");
      s.paperIds = optIdArray(body, "paper_ids", kMaxExportIds);
      s.numResults = optInteger(body, "num_results");
      s.includeKnown = optBool(body, "include_known").value_or(false);
      return json(201, Json{{"search", searchJson(searches.createSnowball(caller.userId, parentId, s))}});
    });
  }

  Reply list(const restinio::request_handle_t& req) const {
    auto caller = authed(accounts, req);
    auto q = query(req);
    // With both upper bounds, page times per_page is at most 1000000 * 100 = 100000000, which fits
    // a 32-bit int.
    int page = queryInt(q, "page", 1, 1, 1000000);
    int perPage = queryInt(q, "per_page", 20, 1, 100);
    std::optional<std::string> status;
    // An empty value, as in "status=", means no filter, just like an absent one; any other unknown
    // word is refused before the service is called.
    if (auto st = q.get_param("status"); st && !st->empty()) {
      status = std::string(st->data(), st->size());
      if (*status != "pending" && *status != "processing" && *status != "completed" && *status != "failed")
        throw ApiError(400, "'status' must be one of pending, processing, completed, failed");
    }
    bool newest = true;
    if (auto sort = q.get_param("sort"); sort && !sort->empty()) {
      if (*sort == "oldest") newest = false;
      else if (*sort != "newest") throw ApiError(400, "'sort' must be newest or oldest");
    }
    return jsonText(200, searches.listText(caller.userId, page, perPage, status, newest));
  }

  Reply status(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto s = searches.get(authed(accounts, req).userId, pathId(params));
    auto full = searchJson(s);
    Json out{{"id", s.id}};
    // These fields are copied from the full search JSON, so they read the same in both answers.
    // full is not const, so a key missing from it would come out as null.
    for (const char* key : {"status", "total_results", "total_found", "duplicates_removed", "completed_at",
                            "error_message", "source_errors", "sources", "alert", "new_results", "updating"})
      out[key] = full[key];
    return json(200, out);
  }

  Reply results(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto caller = authed(accounts, req);
    auto q = query(req);
    int page = queryInt(q, "page", 1, 1, 1000000);
    int perPage = queryInt(q, "per_page", 50, 1, 200);
    auto searchId = pathId(params);
    auto choice = choiceOf(q);
    return jsonText(200, searches.resultsPageText(caller.userId, searchId, page, perPage, choice.filter, onlyNew(q)));
  }

  // The `new` parameter of results pages: only the papers re-runs stored that are not marked seen.
  static bool onlyNew(const restinio::query_string_params_t& q) {
    auto value = q.get_param("new");
    if (!value || *value == "false") return false;
    if (*value == "true") return true;
    throw ApiError(400, "'new' must be true or false");
  }

  // The `decision` parameter of results pages and downloads: every paper when absent.
  static ArchiveChoice choiceOf(const restinio::query_string_params_t& q) {
    auto value = q.get_param("decision");
    if (!value) return {};
    return decisionChoice(std::string_view(value->data(), value->size()));
  }

  // Sets or clears the caller's decision on one paper, and answers the paper as it now is.
  Reply screen(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto caller = authed(accounts, req);
    auto body = bodyObject(req);
    // This test must come before body["decision"], which on a non-const object inserts a null for
    // a missing key: a forgotten field would then pass as a request to clear the decision. An
    // explicit null leaves d.decision as constructed.
    if (!body.contains("decision")) throw ApiError(400, "'decision' is required: include, exclude, maybe or null");
    NewDecision d;
    const auto& decision = body["decision"];
    if (!decision.is_null()) {
      if (!decision.is_string()) throw ApiError(400, "'decision' must be include, exclude, maybe or null");
      d.decision = decision.get<std::string>();
    }
    d.reason = optString(body, "reason");
    // The route pattern allows at most 18 digits, so stoll cannot overflow.
    auto paperId = std::stoll(std::string(params["paper_id"]));
    auto paper = searches.decide(caller.userId, pathId(params), paperId, d);
    return json(200, Json{{"paper", paperJson(paper)}});
  }

  // The counts as JSON, or with format=svg the flow diagram the archive holds, to be saved as it is.
  Reply prisma(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto caller = authed(accounts, req);
    auto q = query(req);
    auto format = q.get_param("format");
    bool svg = format && *format == "svg";
    // A missing format means JSON, but an empty one is refused. The check comes before the counts
    // are read, so a bad value costs no lookup.
    if (format && !svg && *format != "json") throw ApiError(400, "'format' must be json or svg");
    auto searchId = pathId(params);
    auto counts = searches.prisma(caller.userId, searchId);
    if (!svg) return json(200, prismaJson(counts));
    Reply r;
    r.body = prismaSvg(counts);
    r.contentType = "image/svg+xml";
    r.disposition = fmt::format("attachment; filename=\"prisma_{}.svg\"", searchId);
    return r;
  }

  Reply overview(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto caller = authed(accounts, req);
    return json(200, overviewJson(searches.overview(caller.userId, pathId(params))));
  }

  Reply remove(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    searches.remove(authed(accounts, req).userId, pathId(params));
    return json(200, Json{{"message", "Search deleted"}});
  }

  // An archive whose file is open is sent from the HTTP thread; one still to be read from the
  // database or made is served off the HTTP threads, which stay free for everyone else meanwhile.
  Reply download(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    // Runs when downloadAtHand gave nothing, and repeats its parsing and sign-in because the two
    // handlers share only the request. archiveReply reads the file without a null test, so
    // searches.archive has to return one or throw.
    auto searchId = pathId(params);
    auto choice = choiceOf(query(req));
    return archiveReply(req, searchId, choice, searches.archive(authed(accounts, req).userId, searchId, choice));
  }

  std::optional<Reply> downloadAtHand(const restinio::request_handle_t& req,
                                      const restinio::router::route_params_t& params) const {
    auto searchId = pathId(params);
    auto choice = choiceOf(query(req));
    auto file = searches.archiveAtHand(authed(accounts, req).userId, searchId, choice);
    if (!file) return std::nullopt;
    return archiveReply(req, searchId, choice, file);
  }

  // A completed search's papers in one format, every one or those named, as the archive holds
  // them; written off the HTTP threads.
  Reply exportPapers(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto caller = authed(accounts, req);
    auto q = listQuery(req);
    auto searchId = pathId(params);
    // The pointer stays null when the parameter is absent and when paperFormat does not know the
    // name, so one test answers both before it is dereferenced.
    const PaperFormat* format = nullptr;
    if (auto name = q.get_param("format")) format = paperFormat(std::string_view(name->data(), name->size()));
    if (!format) throw ApiError(400, "'format' must be bibtex, ris, csv or json");
    // An absent paper_ids gives an empty optional, which stands for every paper. An empty list
    // cannot arrive here, since queryIdList refuses it.
    auto paperIds = queryIdList(q, "paper_ids", kMaxExportIds);
    Reply r;
    r.body = searches.exportText(caller.userId, searchId, *format, paperIds);
    r.contentType = format->contentType;
    // Takes the text after the last dot: "papers.bib" would give "bib". Without a dot, npos + 1
    // wraps to 0 and the whole name is used.
    auto extension = format->fileName.substr(format->fileName.rfind('.') + 1);
    r.disposition = fmt::format("attachment; filename=\"citation_results_{}.{}\"", searchId, extension);
    return r;
  }

  static Reply archiveReply(const restinio::request_handle_t& req, long long searchId, const ArchiveChoice& choice,
                            const std::shared_ptr<const ArchiveFile>& file) {
    Reply r;
    r.etag = file->etag;
    // The substring test finds the tag in a line that lists several, and behind a W/ prefix. It
    // comes before the descriptor is duplicated, so a 304 uses none.
    for (const auto& tag : headerValues(req, "If-None-Match")) {
      if (tag.find(file->etag) != std::string::npos || trim(tag) == "*") {
        r.status = 304;
        // addHeaders skips an empty content type, so the 304 carries the ETag without describing a
        // body.
        r.contentType.clear();
        return r;
      }
    }
    // The kept file itself goes out, by a descriptor of its own.
    r.file = std::make_shared<Reply::File>();
    // send hands this descriptor to the sendfile body, which closes it; giving away the archive's
    // own would leave later downloads with a closed one. When send does not take it, as for HEAD,
    // the destructor of Reply::File closes it.
    r.file->fd = ::fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
    r.file->size = file->size;
    // With fd at -1 send would write the empty body under status 200, so a failure has to throw.
    // It is no ApiError, so answered turns it into a 500.
    if (r.file->fd < 0) throw std::runtime_error("no descriptor left for an archive");
    r.contentType = "application/zip";
    // For search 42, a choice with an empty name gives citation_results_42.zip, and one named
    // "include" gives citation_results_42_include.zip.
    r.disposition = fmt::format("attachment; filename=\"citation_results_{}{}.zip\"", searchId,
                                choice.name.empty() ? "" : "_" + choice.name);
    return r;
  }
};

}  // namespace

void addSearchRoutes(const RouteKinds& routes, AccountService& accounts, SearchService& searches,
                     const Config& config) {
  // Each lambda below copies this pointer, so the object lives as long as any handler does.
  auto r = std::make_shared<const SearchRoutes>(SearchRoutes{accounts, searches, config, routes.once});
  const auto& api = kApiPrefix;
  const auto& id = kIdSegment;
  routes.get(api + "/sources", routes.wrap([r](auto&, auto&) { return r->sources(); }));
  routes.post(api + "/search", routes.wrap([r](auto& req, auto&) { return r->create(req); }));
  routes.post(api + "/search" + id + "/snowball",
              routes.wrap([r](auto& req, auto& params) { return r->snowball(req, params); }));
  routes.get(api + "/searches", routes.read([r](auto& req, auto&) { return r->list(req); }));
  routes.get(api + "/search" + id + "/status",
             routes.read([r](auto& req, auto& params) { return r->status(req, params); }));
  routes.get(api + "/search" + id + "/results",
             routes.read([r](auto& req, auto& params) { return r->results(req, params); }));
  routes.get(api + "/search" + id + "/overview",
             routes.read([r](auto& req, auto& params) { return r->overview(req, params); }));
  // Deleting changes data, as screening does below, so both use wrap: read is for handlers that
  // only look things up.
  routes.on(restinio::http_method_delete(), api + "/search" + id,
            routes.wrap([r](auto& req, auto& params) { return r->remove(req, params); }));
  // The second handler is tried first, on the HTTP thread; the first one goes to the heavy pool
  // only when that gives nothing.
  routes.get(api + "/search" + id + "/download",
             routes.offloaded([r](auto& req, auto& params) { return r->download(req, params); },
                              [r](auto& req, auto& params) { return r->downloadAtHand(req, params); }));
  routes.on(restinio::http_method_put(), api + "/search" + id + R"(/papers/:paper_id(\d{1,18})/screening)",
            routes.wrap([r](auto& req, auto& params) { return r->screen(req, params); }));
  routes.get(api + "/search" + id + "/prisma",
             routes.read([r](auto& req, auto& params) { return r->prisma(req, params); }));
  // With no quick handler, every export goes to the heavy pool.
  routes.get(api + "/search" + id + "/export",
             routes.offloaded([r](auto& req, auto& params) { return r->exportPapers(req, params); }, QuickHandler{}));
}

}  // namespace quillory
