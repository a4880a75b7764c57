#include "util/log.hpp"

#include <spdlog/sinks/stdout_sinks.h>

#include <memory>
#include <stdexcept>

namespace quillory {

spdlog::logger& serviceLog() {
  // Made on first use, so a line logged before the options are read (or by a test program that
  // never reads them) still reaches stderr as the service writes it.
  static const auto log = [] {
    auto logger = std::make_shared<spdlog::logger>("quillory", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::info);
    return logger;
  }();
  return *log;
}

const std::vector<std::string>& logLevelNames() {
  static const std::vector<std::string> names = {"trace", "debug", "info", "warn", "error"};
  return names;
}

void setLogLevel(const std::string& level) {
  const auto parsed = spdlog::level::from_str(level);
  // spdlog reads any unknown name as "off": a typo must not silence the log.
  if (parsed == spdlog::level::off) throw std::invalid_argument("unknown log level '" + level + "'");
  serviceLog().set_level(parsed);
}

}  // namespace quillory
