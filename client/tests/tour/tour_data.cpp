/*
 * Scripts the stub service with the fixed account that the tour signs in to. The constants hold
 * JSON texts, and scriptResearcher() wraps them into answers registered by method and path, so the
 * order of the client's requests does not matter. The identifiers and totals tie in with the
 * routes that scriptSearches() adds for single searches, so the two have to change together.
 * Nothing here keeps state, and a second call puts the same answers back.
 */
#include "tour_data.h"

#include "stub_service.h"

#include <QByteArray>

using Answer = StubService::Answer;

namespace {
// A bare user object, spliced below into the envelopes of the login, registration and profile
// answers, so that all of them describe the same account.
const QByteArray kUser
    = R"({"id":1,"email":"ada.lovelace@cam.ac.uk","username":"Ada","is_admin":false,"is_active":true,)"
      R"("created_at":"2026-09-01T08:00:00Z","access_until":null,"has_subscription":false,)"
      R"("free_searches_today":87,"preferred_language":"en","referral_code":"ADA-7Q2K",)"
      R"("referral_credits":12.5,"is_public":false,"institution_id":null})";

// Covers each state the tour shows: one search processing, one pending, one failed and three
// completed. For the completed ones the figures add up, as in search 40: 42 results and 19
// duplicates make the 61 found. runSearchTour() looks for cards 38 and 39 by number, and one entry
// carries source_errors although it completed.
const QByteArray kSearches = R"json({"searches":[
 {"id":42,"search_query":"graph neural networks for molecule property prediction","status":"processing",
  "year_start":2018,"year_end":2026,"num_results":100,"total_results":37,"total_found":52,"duplicates_removed":4,
  "created_at":"2026-12-15T21:58:00Z"},
 {"id":41,"search_query":"transformer models for protein structure","status":"pending","year_start":2020,
  "year_end":2026,"num_results":50,"total_results":0,"created_at":"2026-12-15T21:55:00Z"},
 {"id":40,"search_query":"federated learning privacy guarantees","status":"completed","year_start":2015,
  "year_end":2020,"num_results":100,"total_results":42,"total_found":61,"duplicates_removed":19,
  "created_at":"2026-12-14T10:12:00Z","completed_at":"2026-12-14T10:13:05Z"},
 {"id":39,"search_query":"CRISPR off-target effects in human cells","status":"completed","year_start":2016,
  "year_end":2026,"num_results":200,"total_results":120,"total_found":168,"duplicates_removed":48,
  "created_at":"2026-12-10T16:40:00Z","completed_at":"2026-12-10T16:41:30Z"},
 {"id":38,"search_query":"quantum error correction surface codes","status":"failed","year_start":2019,
  "year_end":2025,"num_results":100,"total_results":0,"created_at":"2026-12-08T09:00:00Z",
  "error_message":"No source answered: OpenAlex timed out; arXiv refused the request (503)"},
 {"id":37,"search_query":"climate model downscaling with deep learning","status":"completed","year_start":2018,
  "year_end":2026,"num_results":100,"total_results":88,"total_found":97,"duplicates_removed":9,
  "created_at":"2026-11-28T14:20:00Z","completed_at":"2026-11-28T14:21:10Z",
  "source_errors":{"PubMed":"rate limit reached (HTTP 429)"}}
]})json";
} // namespace

// runSearchTour() calls this again in mid-tour to bring back the full list after it has replaced
// the /searches answer with shorter ones.
void scriptResearcher(StubService &stub)
{
    stub.route("POST", "/api/v1/auth/login",
               Answer::json(200, R"({"token":"tour-token","user":)" + kUser + "}"));
    stub.route("POST", "/api/v1/auth/register",
               Answer::json(201, R"({"token":"tour-token","user":)" + kUser + "}"));
    stub.route("GET", "/api/v1/user/profile", Answer::json(200, R"({"user":)" + kUser + "}"));
    // The same user comes back whatever was sent, so an edited profile is not reflected in the
    // answer.
    stub.route("PUT", "/api/v1/user/profile", Answer::json(200, R"({"user":)" + kUser + "}"));
    // run() waits for the text 1284 on the home screen, so total_papers_found cannot change alone.
    stub.route("GET", "/api/v1/user/stats",
               Answer::json(200,
                            R"({"total_searches":12,"completed_searches":9,"total_papers_found":1284,)"
                            R"("free_searches_remaining":87})"));
    stub.route("GET", "/api/v1/searches", Answer::json(200, kSearches));
    // The status of searches 42 and 41 is fixed: however often the client asks, they never finish,
    // and the pictures stay the same from run to run.
    stub.route("GET", "/api/v1/search/42/status",
               Answer::json(200, R"({"id":42,"status":"processing","total_results":37})"));
    stub.route("GET", "/api/v1/search/41/status",
               Answer::json(200, R"({"id":41,"status":"pending","total_results":0})"));
    stub.route(
        "GET", "/api/v1/plans",
        Answer::json(200,
                     R"({"plans":[{"id":"1day","name":"1 Day Pass","days":1,"price":2.99,"currency":"EUR"},)"
                     R"({"id":"1week","name":"1 Week Pass","days":7,"price":9.99,"currency":"EUR"},)"
                     R"({"id":"1month","name":"1 Month Pass","days":30,"price":24.99,"currency":"EUR"}]})"));
}
