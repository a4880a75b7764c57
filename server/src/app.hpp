// The service assembled: database, stores, workers, services and the HTTP servers, run until
// SIGINT or SIGTERM.
#pragma once
#include "config.hpp"

namespace quillory {

int runService(const Config& config);

}  // namespace quillory
