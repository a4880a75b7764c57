/*
 * Turns an e-mail and password into a bearer token, and a token back into its user. Registration
 * and sign-in both end in a new session, for which the store receives only the token's hash; the
 * token itself goes out in the answer. Later requests are matched by that hash, first in the
 * session cache and then in the store. Wherever an existing password is checked, the guard is
 * asked for a wait before the check and told the result after it. Refusals leave as ApiError with
 * their HTTP status.
 */
#include "auth/account_service.hpp"

#include <algorithm>
#include <array>

#include "auth/crypto.hpp"
#include "util/api_error.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

// The upper limit counts bytes, since it bounds the work of hashing; the lower one counts
// characters.
constexpr std::size_t kMaxPasswordBytes = 1024;
constexpr long kMinPasswordChars = 6;
constexpr long kMaxUsernameChars = 50;
const std::array<std::string_view, 4> kLanguages = {"en", "de", "fr", "es"};

std::string checkedEmail(const std::string& raw) {
  auto email = asciiLower(trim(raw));
  auto at = email.find('@');
  bool ok = !email.empty() && email.size() <= 254 && at != std::string::npos && at > 0 && at == email.rfind('@') &&
            email.find('.', at) != std::string::npos && email.back() != '.' && email[at + 1] != '.' &&
            utf8Length(email) > 0;
  // Refuses spaces, control characters and the punctuation of address lists. The loop variable is
  // unsigned so that the bytes of non-ASCII letters do not compare as less than a space.
  if (ok)
    for (unsigned char c : email)
      if (c <= ' ' || c == '"' || c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '<' || c == '>' ||
          c == '[' || c == ']' || c == '\\')
        ok = false;
  if (!ok) throw ApiError(400, "Please enter a valid email address");
  return email;
}

void checkNewPassword(const std::string& password) {
  // A negative length means invalid UTF-8, so it is tested before the minimum. Three accented
  // letters of two bytes each count as 3 and are too short.
  auto len = utf8Length(password);
  if (len < 0) throw ApiError(400, "Password must be valid UTF-8 text");
  if (len < kMinPasswordChars) throw ApiError(400, "Password must be at least 6 characters");
  if (password.size() > kMaxPasswordBytes) throw ApiError(400, "Password must be at most 1024 bytes");
}

}  // namespace

AccountService::AccountService(UserStore& users, const Config& config, SignInGuard& guard, SessionCache& sessions)
    : users_(users),
      config_(config),
      guard_(guard),
      sessions_(sessions),
      standInHash_(hashPassword("quillory-no-such-user")) {}

SignedIn AccountService::startSession(const UserRow& user) {
  SignedIn s{newToken(), user};
  // The cast makes the product 64 bits wide: 25000 days are 2,160,000,000 seconds, more than a
  // 32-bit int holds.
  auto ended = users_.addSession(tokenHash(s.token), user.id,
                                 nowSeconds() + static_cast<std::int64_t>(config_.tokenDays) * 86400,
                                 config_.maxSessionsPerUser);
  // The sessions it pushed out are refused from now on, not when their cache entries run out.
  if (ended > 0) sessions_.revokeUser(user.id);
  return s;
}

SignedIn AccountService::registerUser(const std::string& rawEmail, const std::string& password,
                                      const std::optional<std::string>& rawReferral) {
  UserRow user;
  user.email = checkedEmail(rawEmail);
  checkNewPassword(password);
  std::optional<std::string> referral;
  if (rawReferral) {
    auto code = trim(*rawReferral);
    // A code of blanks alone counts as none; any other is put in upper case before the store looks
    // it up.
    if (!code.empty()) {
      if (code.size() > 64) throw ApiError(400, "Invalid referral code");
      std::transform(code.begin(), code.end(), code.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      referral = code;
    }
  }
  // Hashing is slow on purpose, so it comes after the cheap checks and outside the loop, where new
  // referral codes are tried.
  user.passwordHash = hashPassword(password);
  user.createdAt = isoNow();
  for (int attempt = 0; attempt < 5; ++attempt) {
    user.referralCode = newReferralCode();
    switch (users_.create(user, referral, config_.referralCredit)) {
      // Relies on create having put the new id into user; the row is then read back from the
      // store.
      case CreateUserOutcome::Created: return startSession(mustExist(user.id));
      case CreateUserOutcome::EmailTaken: throw ApiError(409, "An account with this email already exists");
      case CreateUserOutcome::UnknownReferral: throw ApiError(400, "Invalid referral code");
      // Continues the for loop with a fresh code. Only this outcome is tried again, five times at
      // most; the others end the call.
      case CreateUserOutcome::CodeClash: continue;
    }
  }
  throw std::runtime_error("could not find a free referral code");
}

SignedIn AccountService::login(const std::string& rawEmail, const std::string& password,
                               const std::string& clientAddress) {
  // The same trimming and lower-casing as at registration, without which the stored address would
  // not be found.
  auto email = asciiLower(trim(rawEmail));
  // Keyed by the text given, so that e-mails without an account wait alike.
  const std::string account = "email:" + email.substr(0, 254);
  if (auto wait = guard_.accountWait(account, clientAddress))
    throw ApiError(429, "Too many failed sign-ins for this account; try again later", *wait);
  // Registration accepts no address over 254 bytes, so a longer one has no account and needs no
  // lookup.
  auto user = email.size() <= 254 ? users_.byEmail(email) : std::nullopt;
  const bool fits = password.size() <= kMaxPasswordBytes;
  // One check on every path: against the account's hash, or the stand-in when there is no account
  // or the password is too long to be one.
  const bool matches =
      verifyPassword(user && fits ? user->passwordHash : standInHash_, password.substr(0, kMaxPasswordBytes));
  // matches is worked out beforehand: as a call inside this condition, the password check would be
  // skipped whenever an earlier part decided it.
  if (!user || !fits || !matches) {
    guard_.failed(account, clientAddress);
    throw ApiError(401, "Invalid email or password");
  }
  guard_.succeeded(account, clientAddress);
  // Comes after the password check, so only someone who gave the right password learns that the
  // account is disabled.
  if (!user->isActive) throw ApiError(401, "This account has been disabled");
  return startSession(*user);
}

Caller AccountService::authenticate(const std::optional<std::string>& authorization) {
  if (!authorization) throw ApiError(401, "Authentication required");
  const std::string prefix = "Bearer ";
  // The scheme is matched in any case, so "bearer" and "BEARER" work too. Comparing sizes first
  // keeps the later substr within the text.
  if (authorization->size() < prefix.size() || asciiLower(authorization->substr(0, prefix.size())) != "bearer ")
    throw ApiError(401, "Authentication required");
  auto token = trim(authorization->substr(prefix.size()));
  if (!looksLikeToken(token)) throw ApiError(401, "Invalid or expired token");
  Caller caller;
  caller.tokenHash = tokenHash(token);
  const auto now = nowSeconds();
  // A hit answers without reading the store, so the caller carries just the id and the hash, not
  // the user's row.
  if (auto userId = sessions_.find(caller.tokenHash, now)) {
    caller.userId = *userId;
    return caller;
  }
  // Must be taken before the store is read: it lets the cache place the answer relative to a
  // revocation that arrives during the read.
  const auto ticket = sessions_.ticket();
  auto live = users_.sessionFor(caller.tokenHash, now);
  if (!live) throw ApiError(401, "Invalid or expired token");
  sessions_.remember(caller.tokenHash, live->userId, live->expiresAt, ticket);
  caller.userId = live->userId;
  return caller;
}

UserRow AccountService::mustExist(long long userId) {
  auto user = users_.byId(userId);
  // A session can outlast its user, for example in the cache, so a missing row is answered like a
  // bad token.
  if (!user) throw ApiError(401, "Invalid or expired token");
  return *user;
}

UserRow AccountService::profile(long long userId) { return mustExist(userId); }

UserRow AccountService::updateProfile(long long userId, const std::optional<std::string>& rawUsername,
                                      const std::optional<std::string>& rawLanguage) {
  std::optional<std::string> username, language;
  if (rawUsername) {
    username = trim(*rawUsername);
    auto len = utf8Length(*username);
    if (len < 0) throw ApiError(400, "Username must be valid UTF-8 text");
    if (len > kMaxUsernameChars) throw ApiError(400, "Username must be at most 50 characters");
  }
  if (rawLanguage) {
    language = asciiLower(trim(*rawLanguage));
    if (std::find(kLanguages.begin(), kLanguages.end(), *language) == kLanguages.end())
      throw ApiError(400, "Unsupported language; use one of: en, de, fr, es");
  }
  // Both values have been checked by now, so a bad language does not leave a new username behind.
  // A value not given stays empty in the call.
  if (username || language) users_.updateProfile(userId, username, language);
  return mustExist(userId);
}

void AccountService::changePassword(const Caller& caller, const std::string& current, const std::string& next,
                                    const std::string& clientAddress) {
  auto user = mustExist(caller.userId);
  // A stolen session must not become a way around the sign-in back-off.
  const std::string account = "user:" + std::to_string(user.id);
  if (auto wait = guard_.accountWait(account, clientAddress))
    throw ApiError(429, "Too many wrong passwords; try again later", *wait);
  const bool fits = current.size() <= kMaxPasswordBytes;
  if (!verifyPassword(fits ? user.passwordHash : standInHash_, current.substr(0, kMaxPasswordBytes)) || !fits) {
    guard_.failed(account, clientAddress);
    throw ApiError(400, "Current password is incorrect");
  }
  guard_.succeeded(account, clientAddress);
  // Checked only once the current password is proven, so a bad new one is not counted as a failed
  // attempt.
  checkNewPassword(next);
  users_.changePassword(user.id, hashPassword(next), caller.tokenHash);
  // Follows the store's change; entries dropped earlier could be filled again from sessions the
  // change is about to end.
  sessions_.revokeUser(user.id);
}

bool AccountService::hasAccess(const UserRow& user) const {
  // Compares the times as text, which orders them correctly only while both have the same ISO form
  // and time zone. Access ends at the very moment given.
  return user.hasSubscription || (user.accessUntil && *user.accessUntil > isoNow());
}

int AccountService::freeSearchesLeft(const UserRow& user) const {
  // The count belongs to freeDay, so on another day it is taken as 0 without a reset. With 3 a day
  // and 2 used today, 1 is left; if the limit is lowered below the count, max keeps the result at
  // 0.
  int used = user.freeDay == utcDay(nowSeconds()) ? user.freeUsed : 0;
  return std::max(0, config_.freeSearchesPerDay - used);
}

}  // namespace quillory
