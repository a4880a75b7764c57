// Password hashing (argon2id), bearer tokens (random bytes, kept only as a hash), digests and
// the base64 form of bytes a database must keep as text.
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
// BLAKE2b of `data`, `bytes` long (16 to 64), as hex.
std::string hexDigest(std::string_view data, std::size_t bytes = 32);
// Bytes as lower-case hex digits.
std::string toHex(std::string_view bytes);
// Bytes as base64 text (binary answers and archives, which PostgreSQL's TEXT would refuse), and
// back; nothing for a text that is not base64.
std::string toBase64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);
bool looksLikeToken(const std::string& token);
// Keyed BLAKE2b, 32 raw bytes. `context` (16 to 64 bytes) separates uses: the same data under
// two contexts gives unrelated digests.
std::string keyedDigest(std::string_view data, std::string_view context);
// Authenticated encryption under a 32-byte key, as hex text (nonce first). openText gives nothing
// for a text that was not sealed under that key or was altered.
std::string sealText(std::string_view plain, std::string_view key);
std::optional<std::string> openText(std::string_view sealed, std::string_view key);
// A user's code to hand to others: 8 characters without look-alikes (0/O, 1/I).
std::string newReferralCode();

}  // namespace quillory
