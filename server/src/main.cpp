// quillory-server: the paper search service behind the Quillory client.
#include <fmt/format.h>

#include "config.hpp"
#include "http/server.hpp"

int main(int argc, char** argv) {
  int exitCode = 0;
  auto config = quillory::parseCommandLine(argc, argv, exitCode);
  if (!config) return exitCode;
  try {
    return quillory::runService(*config);
  } catch (const std::exception& e) {
    fmt::print(stderr, "quillory-server: {}\n", e.what());
    return 1;
  }
}
