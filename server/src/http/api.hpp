// The routes under /api/v1: they read requests, call the services and write JSON answers.
#pragma once
#include <restinio/all.hpp>

#include "auth/account_service.hpp"
#include "config.hpp"
#include "http/idempotency.hpp"
#include "jobs/search_service.hpp"

namespace quillory {

using Router = restinio::router::express_router_t<>;

std::unique_ptr<Router> makeRouter(AccountService& accounts, SearchService& searches, IdempotencyService& idempotency,
                                   const Config& config);

}  // namespace quillory
