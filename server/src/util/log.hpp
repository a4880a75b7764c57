// The service's log: one line per event on stderr, which systemd hands to the journal. Lines carry
// no level tag, so operators' searches of the log keep matching; the journal adds the time, and
// lines about requests and searches name it themselves for a log kept in a plain file.
#pragma once
#include <spdlog/logger.h>

#include <string>
#include <vector>

namespace quillory {

spdlog::logger& serviceLog();
// The names --log-level takes, most detailed first.
const std::vector<std::string>& logLevelNames();
// Lines below `level` (one of logLevelNames()) are left out.
void setLogLevel(const std::string& level);

}  // namespace quillory
