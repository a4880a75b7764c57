// Password hashing (argon2id) and bearer tokens (random bytes, kept only as a hash).
#pragma once
#include <string>

namespace quillory {

void initCrypto();
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);
// 32 random bytes as 64 hex digits: handed to the user once.
std::string newToken();
// What the database keeps of a token.
std::string tokenHash(const std::string& token);
bool looksLikeToken(const std::string& token);
// A user's code to hand to others: 8 characters without look-alikes (0/O, 1/I).
std::string newReferralCode();

}  // namespace quillory
