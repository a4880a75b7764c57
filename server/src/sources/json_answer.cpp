/*
 * Splits reading into two grades: a container an adapter asks for must be there, or one shared
 * SourceError is thrown, while a text or number that is missing or of another type just comes back
 * empty.
 */
#include "sources/json_answer.hpp"

#include "sources/source.hpp"

namespace quillory {

namespace {

[[noreturn]] void notExpected() { throw SourceError("answer was not the expected JSON"); }

}  // namespace

nlohmann::json jsonAnswer(const std::string& body) {
  // The false turns parse exceptions off, so malformed text arrives as a discarded value and ends
  // in the same SourceError as a wrong shape.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) notExpected();
  return doc;
}

const nlohmann::json& arrayAt(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) notExpected();
  return *it;
}

const nlohmann::json& objectAt(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_object()) notExpected();
  return *it;
}

std::string textAt(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<long long> integerAt(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // A number written as 12.0 is a float to the parser and gives nothing.
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<long long>();
}

}  // namespace quillory
