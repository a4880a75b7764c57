/*
 * Wraps libsodium for passwords, tokens, sealed texts and referral codes. initCrypto has to run
 * before the rest. Tokens and sealed texts travel as hex, and sealText and openText share one
 * layout: nonce, authentication tag, encrypted text.
 */
#include "auth/crypto.hpp"

#include <sodium.h>

#include <stdexcept>

#include "util/digest.hpp"

namespace quillory {

// sodium_init gives 1 when it has already run, so calling this again does no harm; only a negative
// result is a failure.
void initCrypto() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// The result carries its own salt and cost settings, so one password gives a different text each
// time and can be checked only through verifyPassword, not by comparing hashes.
std::string hashPassword(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string newToken() {
  char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return toHex({bytes, sizeof bytes});
}

std::string tokenHash(const std::string& token) { return hexDigest(token); }

// Accepts just the form newToken gives; upper-case hex digits are refused.
bool looksLikeToken(const std::string& token) {
  if (token.size() != 64) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string sealText(std::string_view plain, std::string_view key) {
  if (key.size() != crypto_secretbox_KEYBYTES) throw std::logic_error("sealing key must be 32 bytes");
  // The nonce takes 24 bytes and the tag 16, so a text of 5 bytes becomes 45 bytes, or 90 hex
  // digits.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(box.data());
  // A fresh nonce for every text: using one twice under the same key would break the encryption.
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), out, reinterpret_cast<const unsigned char*>(key.data()));
  return toHex(box);
}

// A key of the wrong size throws, as a mistake of the program; text that is not hex, is too short
// or fails authentication gives nullopt.
std::optional<std::string> openText(std::string_view sealed, std::string_view key) {
  if (key.size() != crypto_secretbox_KEYBYTES) throw std::logic_error("sealing key must be 32 bytes");
  std::string box(sealed.size() / 2, '\0');
  std::size_t length = 0;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), sealed.data(), sealed.size(), nullptr,
                     &length, nullptr) != 0 ||
      length != box.size() || length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(box.data());
  std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                 length - crypto_secretbox_NONCEBYTES, in,
                                 reinterpret_cast<const unsigned char*>(key.data())) != 0)
    return std::nullopt;
  return plain;
}

std::string newReferralCode() {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  // The -1 leaves out the terminating zero, so each draw is among 32 characters.
  for (int i = 0; i < 8; ++i) code.push_back(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
  return code;
}

}  // namespace quillory
