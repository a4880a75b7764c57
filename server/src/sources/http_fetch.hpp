// Outgoing HTTP GET for source adapters: time-out, answer size cap and cancellation.
#pragma once
#include <string>

#include "sources/source.hpp"

namespace quillory {

struct FetchResult {
  long status = 0;
  std::string body;
};

// Throws SourceError (naming `sourceName`) when the request cannot be carried out.
FetchResult httpGet(const std::string& url, const SourceSettings& settings, const std::string& sourceName);

// Throws SourceError with an honest text for refusals and throttling; returns for 2xx.
void checkStatus(const FetchResult& r, const std::string& sourceName);

std::string urlEncode(std::string_view s);

}  // namespace quillory
