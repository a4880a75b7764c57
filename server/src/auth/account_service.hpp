// Accounts: registration, sign-in, bearer-token sessions, profile and password changes.
#pragma once
#include <optional>
#include <string>

#include "auth/session_cache.hpp"
#include "auth/sign_in_guard.hpp"
#include "config.hpp"
#include "store/users.hpp"

namespace quillory {

struct SignedIn {
  std::string token;
  UserRow user;
};

struct Caller {
  long long userId = 0;
  std::string tokenHash;
};

class AccountService {
 public:
  // Computes the stand-in hash that refusals without an account's own hash are checked against.
  AccountService(UserStore& users, const Config& config, SignInGuard& guard, SessionCache& sessions);

  SignedIn registerUser(const std::string& email, const std::string& password,
                        const std::optional<std::string>& referralCode);
  // Every refusal costs one password check, whether the account exists or not and whatever the
  // password's size, so the time of an answer tells nothing about which e-mails have accounts.
  // An account that failed too often from the client's address is answered 429 there without any
  // check until its wait is over; from other addresses it signs in as usual.
  SignedIn login(const std::string& email, const std::string& password, const std::string& clientAddress);
  // Reads "Authorization: Bearer <token>"; throws 401 when missing, malformed, unknown or expired.
  // A session checked less than --session-cache-ms ago is taken from the cache.
  Caller authenticate(const std::optional<std::string>& authorization);
  UserRow profile(long long userId);
  UserRow updateProfile(long long userId, const std::optional<std::string>& username,
                        const std::optional<std::string>& language);
  void changePassword(const Caller& caller, const std::string& current, const std::string& next,
                      const std::string& clientAddress);

  bool hasAccess(const UserRow& user) const;
  int freeSearchesLeft(const UserRow& user) const;

 private:
  SignedIn startSession(const UserRow& user);
  UserRow mustExist(long long userId);

  UserStore& users_;
  const Config& config_;
  SignInGuard& guard_;
  SessionCache& sessions_;
  const std::string standInHash_;
};

}  // namespace quillory
