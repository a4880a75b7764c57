// Password hashing (argon2id), bearer tokens (random bytes, kept only as a hash), sealed texts
// and referral codes.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quillory {

void initCrypto();
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);
// 32 random bytes as 64 hex digits: handed to the user once.
std::string newToken();
// What the database keeps of a token.
std::string tokenHash(const std::string& token);
bool looksLikeToken(const std::string& token);
// Authenticated encryption under a 32-byte key, as hex text (nonce first). openText gives nothing
// for a text that was not sealed under that key or was altered.
std::string sealText(std::string_view plain, std::string_view key);
std::optional<std::string> openText(std::string_view sealed, std::string_view key);
// A user's code to hand to others: 8 characters without look-alikes (0/O, 1/I).
std::string newReferralCode();

}  // namespace quillory
