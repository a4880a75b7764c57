// Runs the whole service: database, workers and the HTTP server, until SIGINT or SIGTERM.
#pragma once
#include "config.hpp"

namespace quillory {

int runService(const Config& config);

}  // namespace quillory
