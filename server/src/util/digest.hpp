// Digests of bytes, and bytes as hex or base64 text: what caches, archives and keys are named and
// kept by, at every layer.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// BLAKE2b of `data`, `bytes` long (16 to 64), as hex.
std::string hexDigest(std::string_view data, std::size_t bytes = 32);
// Keyed BLAKE2b, 32 raw bytes. `context` (16 to 64 bytes) separates uses: the same data under
// two contexts gives unrelated digests.
std::string keyedDigest(std::string_view data, std::string_view context);
// Bytes as lower-case hex digits.
std::string toHex(std::string_view bytes);
// Bytes as base64 text (binary answers and archives, which PostgreSQL's TEXT would refuse), and
// back; nothing for a text that is not base64.
std::string toBase64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace quillory
