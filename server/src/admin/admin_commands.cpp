#include "admin/admin_commands.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <ranges>
#include <string>
#include <vector>

#include "auth/crypto.hpp"
#include "store/admin_store.hpp"
#include "store/database.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

// What an operator's mistake looks like: said once on stderr, exit code 1.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// E-mails are stored as registration left them: trimmed and in lower case.
std::string accountEmail(const Config& config) { return asciiLower(trim(config.admin.email)); }

Refusal noAccount(const std::string& email) { return Refusal(fmt::format("no account has the e-mail '{}'", email)); }

std::string accessText(const AccountSummary& a) {
  if (a.hasSubscription) return "subscription";
  if (!a.accessUntil) return "-";
  return (*a.accessUntil > isoNow() ? "until " : "ended ") + *a.accessUntil;
}

void listUsers(AdminStore& store) {
  std::vector<std::vector<std::string>> rows = {{"ID", "EMAIL", "USERNAME", "ACCESS", "CREATED"}};
  for (const auto& a : store.listAccounts())
    rows.push_back({std::to_string(a.id), a.email, a.username.value_or("-"), accessText(a), a.createdAt});
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i)
      line += i + 1 < row.size() ? fmt::format("{:<{}}  ", row[i], widths[i]) : row[i];
    fmt::print("{}\n", line);
  }
}

const PlanConfig& chosenPlan(const Config& config) {
  auto plan = std::find_if(config.plans.begin(), config.plans.end(),
                           [&](const PlanConfig& p) { return p.id == config.admin.planId; });
  if (plan == config.plans.end()) {
    throw Refusal(fmt::format("no plan '{}'; the plans (--plan) are {}", config.admin.planId,
                              fmt::join(config.plans | std::views::transform(&PlanConfig::id), ", ")));
  }
  return *plan;
}

void grant(AdminStore& store, const Config& config, const PlanConfig& plan) {
  auto email = accountEmail(config);
  auto until = isoTime(nowSeconds() + static_cast<std::int64_t>(plan.days) * 86400);
  auto standing = store.grantUntil(email, until);
  if (!standing) throw noAccount(email);
  fmt::print("{} has {} until {}{}\n", email, plan.name, until,
             *standing ? "; the standing subscription goes on (users revoke ends both)" : "");
}

void revoke(AdminStore& store, const Config& config) {
  auto email = accountEmail(config);
  if (!store.revokeAccess(email)) throw noAccount(email);
  fmt::print("{} has no paid access now\n", email);
}

// The new password: read from stdin and held to the API's rules, or made up.
std::string newPassword(const Config& config) {
  if (!config.admin.passwordFromStdin) return newToken().substr(0, 20);  // 80 random bits
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  auto length = utf8Length(password);
  if (length < 0) throw Refusal("the password must be valid UTF-8 text");
  if (length < 6) throw Refusal("the password must be at least 6 characters");
  if (password.size() > 1024) throw Refusal("the password must be at most 1024 bytes");
  return password;
}

void resetPassword(AdminStore& store, const Config& config, const std::string& password) {
  auto email = accountEmail(config);
  if (!store.resetPassword(email, hashPassword(password))) throw noAccount(email);
  if (config.admin.passwordFromStdin) {
    fmt::print("password of {} set; its sessions ended\n", email);
  } else {
    // Alone on stdout, for a script to take; the account's owner should change it once signed in.
    fmt::print(stderr, "password of {} reset; its sessions ended. The one-time password:\n", email);
    fmt::print("{}\n", password);
  }
}

void deleteUser(AdminStore& store, const Config& config) {
  auto email = accountEmail(config);
  auto deleted = store.deleteAccount(email);
  if (!deleted) throw noAccount(email);
  // The archives' files in the state folder the service shares with this task.
  std::error_code ec;
  for (auto id : deleted->searchIds)
    std::filesystem::remove_all(std::filesystem::path(config.stateDir) / "archives" / std::to_string(id), ec);
  fmt::print("deleted {} with {} searches, {} papers, {} archives and {} sessions\n", email, deleted->searches,
             deleted->papers, deleted->archives, deleted->sessions);
}

int check(Database& db, AdminStore& store, const Config& config) {
  bool ok = true;
  fmt::print("settings: read\n");
  fmt::print("database: {} ({}), schema version {}, {}\n", redactedConnection(config.database),
             db.backend() == Backend::Postgres ? "PostgreSQL" : "SQLite", store.schemaVersion(),
             store.answers() ? "answers" : "does not answer");
  if (!store.answers()) ok = false;
  fmt::print("listen: {}:{}; metrics: {}\n", config.host, config.port,
             config.metricsHost.empty() ? std::string("beside the API")
                                        : fmt::format("{}:{}", config.metricsHost, config.metricsPort));
  for (const auto& info : sourceRegistry()) {
    const auto& ep = config.sources.at(info.id);
    fmt::print("source {} ({}, {}): {}\n", info.displayName, info.id, info.make ? "search" : "pdf links",
               ep.enabled ? "on" : "off: " + ep.offReason);
  }
  if (config.noSearchSource) {
    fmt::print("problem: no search source is on\n");
    ok = false;
  }
  auto plans = config.plans | std::views::transform([](const PlanConfig& p) {
                 return fmt::format("{} ({} days, {:.2f} EUR)", p.id, p.days, p.price);
               });
  if (config.plans.empty()) fmt::print("plans: none\n");
  else fmt::print("plans: {}\n", fmt::join(plans, ", "));
  fmt::print("{}\n", ok ? "ok" : "problems found");
  return ok ? 0 : 1;
}

bool isUsersTask(Command command) {
  return command == Command::UsersList || command == Command::UsersGrant || command == Command::UsersRevoke ||
         command == Command::UsersResetPassword || command == Command::UsersDelete;
}

// Opening a SQLite path creates the file: a users task given a wrong path would leave an empty
// database behind and report the account missing, when it is the database that is.
void needExistingDatabase(const Config& config) {
  if (backendOf(config.database) != Backend::Sqlite) return;
  std::error_code ec;
  if (std::filesystem::status(config.database, ec).type() != std::filesystem::file_type::not_found) return;
  throw Refusal(
      fmt::format("no database at '{}': the users tasks work on the service's existing database "
                  "(--database or QUILLORY_DATABASE); `migrate` creates a new one",
                  config.database));
}

}  // namespace

int runAdminCommand(const Config& config) {
  try {
    initCrypto();
    // What can be refused without the database is refused before it is opened, since opening
    // it creates a missing SQLite file and applies the migrations.
    const PlanConfig* plan = config.command == Command::UsersGrant ? &chosenPlan(config) : nullptr;
    std::string password;
    if (config.command == Command::UsersResetPassword) password = newPassword(config);
    if (isUsersTask(config.command)) needExistingDatabase(config);
    // One connection: a task runs one statement at a time. Opening the database applies the
    // migrations, which `migrate` is for and every other task needs.
    Database db(config.database, 1, config.databaseTimeoutSeconds);
    AdminStore store(db);
    switch (config.command) {
      case Command::UsersList: listUsers(store); break;
      case Command::UsersGrant: grant(store, config, *plan); break;
      case Command::UsersRevoke: revoke(store, config); break;
      case Command::UsersResetPassword: resetPassword(store, config, password); break;
      case Command::UsersDelete: deleteUser(store, config); break;
      case Command::Migrate:
        fmt::print("database {} is at schema version {}\n", redactedConnection(config.database), store.schemaVersion());
        break;
      case Command::Check: return check(db, store, config);
      case Command::Serve: break;
    }
    return 0;
  } catch (const Refusal& e) {
    fmt::print(stderr, "quillory-server: {}\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    // The database could not be opened or answered; `check` says so in its own words.
    if (config.command == Command::Check) fmt::print("database: {}\nproblems found\n", loggableError(e));
    fmt::print(stderr, "quillory-server: {}\n", loggableError(e));
    return 1;
  }
}

}  // namespace quillory
