// quillory-server: the paper search service behind the Quillory client, and its operators' tasks.
#include <fmt/format.h>

#include "admin/admin_commands.hpp"
#include "config.hpp"
#include "http/server.hpp"

int main(int argc, char** argv) {
  int exitCode = 0;
  auto config = quillory::parseCommandLine(argc, argv, exitCode);
  if (!config) return exitCode;
  if (config->command != quillory::Command::Serve) return quillory::runAdminCommand(*config);
  try {
    return quillory::runService(*config);
  } catch (const std::exception& e) {
    fmt::print(stderr, "quillory-server: {}\n", e.what());
    return 1;
  }
}
