// The operators' tasks of quillory-server (users, migrate, check): each runs once on the
// service's database and settings, prints what it did and exits.
#pragma once
#include "config.hpp"

namespace quillory {

// Runs config.command; 0 when done, 1 on an unknown account or plan, a bad password or a problem
// `check` found (nothing is changed then).
int runAdminCommand(const Config& config);

}  // namespace quillory
