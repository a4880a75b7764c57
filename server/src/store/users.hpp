// Accounts and sign-in sessions in the database.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "store/database.hpp"

namespace quillory {

struct UserRow {
  long long id = 0;
  std::string email;
  std::string passwordHash;
  std::optional<std::string> username;
  bool isAdmin = false;
  bool isActive = true;
  std::string createdAt;
  std::optional<std::string> accessUntil;
  bool hasSubscription = false;
  int freeUsed = 0;
  std::string freeDay;
  std::string preferredLanguage = "en";
  std::string referralCode;
  double referralCredits = 0.0;
  bool isPublic = false;
  std::optional<long long> institutionId;
};

enum class CreateUserOutcome { Created, EmailTaken, UnknownReferral, CodeClash };

class UserStore {
 public:
  explicit UserStore(Database& db) : db_(db) {}

  std::optional<UserRow> byId(long long id);
  std::optional<UserRow> byEmail(const std::string& email);
  // Inserts the user and credits the referral code's owner in one transaction. An e-mail or code
  // taken meanwhile by a registration at the same moment is told as taken, not as an error.
  CreateUserOutcome create(UserRow& user, const std::optional<std::string>& referralCode, double credit);
  void updateProfile(long long id, const std::optional<std::string>& username,
                     const std::optional<std::string>& language);
  // Sets the new hash and ends every session of the user but `keepTokenHash`.
  void changePassword(long long id, const std::string& hash, const std::string& keepTokenHash);
  // Takes one free search of `day` if fewer than `limit` were used; false when none is left.
  bool takeFreeSearch(long long id, const std::string& day, int limit);

  // Adds a session and keeps the user's newest `maxPerUser`; expired sessions of every user are
  // removed at most once a minute. Gives the number of the user's sessions it ended.
  long long addSession(const std::string& tokenHash, long long userId, std::int64_t expiresAt, int maxPerUser);
  // The user of a live session of an active account, and when the session expires.
  struct LiveSession {
    long long userId = 0;
    std::int64_t expiresAt = 0;
  };
  std::optional<LiveSession> sessionFor(const std::string& tokenHash, std::int64_t now);

 private:
  CreateUserOutcome insert(UserRow& user, const std::optional<std::string>& referralCode, double credit);

  Database& db_;
  std::atomic<std::int64_t> nextPrune_{0};
};

}  // namespace quillory
