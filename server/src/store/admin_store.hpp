// Queries for operators and monitoring: accounts across users, paid access set by hand, whole
// accounts removed, and the counts the metrics read at scrape time.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace quillory {

struct AccountSummary {
  long long id = 0;
  std::string email;
  std::optional<std::string> username;
  bool hasSubscription = false;
  std::optional<std::string> accessUntil;
  std::string createdAt;
};

struct DeletedAccount {
  long long searches = 0;
  long long papers = 0;
  long long archives = 0;
  long long sessions = 0;
  std::vector<long long> searchIds;  // whose kept files go too
};

class AdminStore {
 public:
  explicit AdminStore(Database& db) : db_(db) {}

  std::vector<AccountSummary> listAccounts();
  // Each returns false or nothing, changing nothing, when no account has the e-mail.
  // Paid access until the given time; says whether a standing subscription goes on beside it.
  std::optional<bool> grantUntil(const std::string& email, const std::string& accessUntil);
  // Ends paid access of either kind.
  bool revokeAccess(const std::string& email);
  // Sets the hash and ends every session of the account.
  bool resetPassword(const std::string& email, const std::string& hash);
  std::optional<DeletedAccount> deleteAccount(const std::string& email);

  int schemaVersion();
  // A trivial query: whether the database answers at all.
  bool answers();
  // Searches per status, every status present (0 when none).
  std::map<std::string, long long> searchesByStatus();

 private:
  Database& db_;
};

}  // namespace quillory
