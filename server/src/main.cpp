// quillory-server: the paper search service behind the Quillory client, and its operators' tasks.
#include "admin/admin_commands.hpp"
#include "app.hpp"
#include "config.hpp"
#include "store/database.hpp"
#include "util/log.hpp"

int main(int argc, char** argv) {
  int exitCode = 0;
  auto config = quillory::parseCommandLine(argc, argv, exitCode);
  if (!config) return exitCode;
  quillory::setLogLevel(config->logLevel);
  if (config->command != quillory::Command::Serve) return quillory::runAdminCommand(*config);
  try {
    return quillory::runService(*config);
  } catch (const std::exception& e) {
    quillory::serviceLog().error("quillory-server: {}", quillory::loggableError(e));
    return 1;
  }
}
