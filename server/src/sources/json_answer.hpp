// Reading a source's JSON answer: its members as the adapters take them, and one refusal for an
// answer of another shape.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quillory {

// The body as a JSON object; throws SourceError("answer was not the expected JSON") otherwise.
nlohmann::json jsonAnswer(const std::string& body);
// The member `key` of `object`, which must be an array (an object); throws as jsonAnswer does
// otherwise.
const nlohmann::json& arrayAt(const nlohmann::json& object, const char* key);
const nlohmann::json& objectAt(const nlohmann::json& object, const char* key);
// The text of the member `key`; empty when it is missing or is not text.
std::string textAt(const nlohmann::json& object, const char* key);
// The whole number of the member `key`; nothing when it is missing or is not a whole number.
std::optional<long long> integerAt(const nlohmann::json& object, const char* key);

}  // namespace quillory
