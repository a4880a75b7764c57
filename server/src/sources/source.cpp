#include "sources/source.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace quillory {

static std::vector<SourceInfo>& mutableRegistry() {
  static std::vector<SourceInfo> registry;
  return registry;
}

const std::vector<SourceInfo>& sourceRegistry() { return mutableRegistry(); }

SourceRegistrar::SourceRegistrar(SourceInfo info) {
  auto& reg = mutableRegistry();
  reg.push_back(std::move(info));
  // Registration order depends on link order; keep a stable order for options and names.
  std::sort(reg.begin(), reg.end(), [](const SourceInfo& a, const SourceInfo& b) { return a.id > b.id; });
}

std::string normaliseDoi(std::string_view doi) {
  auto d = asciiLower(trim(doi));
  for (std::string_view prefix : {"https://doi.org/", "http://doi.org/", "https://dx.doi.org/", "http://dx.doi.org/", "doi:"}) {
    if (d.rfind(prefix, 0) == 0) {
      d = trim(d.substr(prefix.size()));
      break;
    }
  }
  return d;
}

std::string stripArxivVersion(std::string_view id) {
  std::string s(id);
  auto v = s.rfind('v');
  if (v != std::string::npos && v + 1 < s.size() &&
      std::all_of(s.begin() + static_cast<long>(v) + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    s.erase(v);
  return s;
}

}  // namespace quillory
