// The source adapter interface: one scholarly API turned into common paper records.
// An adapter lives in one file under sources/adapters/ and registers itself with SourceRegistrar.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sources/paper.hpp"

namespace quillory {

struct SourceQuery {
  std::string text;
  std::optional<int> yearStart;
  std::optional<int> yearEnd;
  std::optional<std::string> author;
  int wanted = 100;
};

struct SourceSettings {
  std::string baseUrl;
  std::string key;
  long timeoutSeconds = 30;
  std::size_t maxBytes = 32u << 20;
  // Least time between the starts of two requests to this source from this process; above
  // zero, requests also go one at a time (arXiv's terms ask for both).
  long minIntervalMs = 0;
  const std::atomic<bool>* cancel = nullptr;
};

// A source that could not deliver: the text says why and is shown to the user.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Source {
 public:
  virtual ~Source() = default;
  virtual std::vector<Paper> search(const SourceQuery& query, const SourceSettings& settings) const = 0;
};

struct SourceInfo {
  std::string id;           // option and configuration name, e.g. "openalex"
  std::string displayName;  // the name papers carry, e.g. "OpenAlex"
  std::string defaultUrl;
  long defaultIntervalMs = 0;
  std::function<std::unique_ptr<Source>()> make;
};

const std::vector<SourceInfo>& sourceRegistry();

struct SourceRegistrar {
  explicit SourceRegistrar(SourceInfo info);
};

// Normalisation shared by adapters and merging.
std::string normaliseDoi(std::string_view doi);
std::string stripArxivVersion(std::string_view id);

}  // namespace quillory
