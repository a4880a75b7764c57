/*
 * Wraps libsodium's BLAKE2b hash and its hex and base64 codecs for std::string. `hexDigest`
 * returns printable text by way of `toHex`, while `keyedDigest` returns raw bytes. The encoders
 * give libsodium room for the NUL it writes, then cut it off.
 */
#include "util/digest.hpp"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace quillory {

std::string hexDigest(std::string_view data, std::size_t bytes) {
  char digest[crypto_generichash_BYTES_MAX];
  // libsodium accepts 16 to 64 bytes, so a request for 8 yields 16 bytes, or 32 hex digits. The
  // length enters the hash: a shorter digest is not the start of a longer one.
  bytes = std::clamp<std::size_t>(bytes, crypto_generichash_BYTES_MIN, crypto_generichash_BYTES_MAX);
  crypto_generichash(reinterpret_cast<unsigned char*>(digest), bytes,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  return toHex({digest, bytes});
}

std::string keyedDigest(std::string_view data, std::string_view context) {
  if (context.size() < crypto_generichash_KEYBYTES_MIN || context.size() > crypto_generichash_KEYBYTES_MAX)
    throw std::logic_error("digest context must be 16 to 64 bytes");
  // 32 raw bytes, which may include NULs.
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                     reinterpret_cast<const unsigned char*>(context.data()), context.size());
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string toHex(std::string_view bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string toBase64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
  // Four characters carry at most three bytes; the extra 3 cover an incomplete last group, so 8
  // characters get 9 bytes of room.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  // No characters are ignored and no end pointer is passed, so whitespace, missing padding or
  // trailing text makes the whole input fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

}  // namespace quillory
