// Fuzzing of the source adapters' answer parsers. Each input is served as every search source's
// answer from a loopback socket, and the papers read from it must come out storable: valid UTF-8,
// no NUL, within their bounds. Built with clang and QUILLORY_FUZZ=ON it is a libFuzzer target;
// otherwise a mutation loop over the recorded answers, for a bounded time:
//   quillory_fuzz_sources SECONDS FIXTURES_DIR
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sources/http_fetch.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"

using namespace quillory;

namespace {

// Answers every request with the current input; PubMed's id search gets a fixed answer so that
// its record fetch, the parser worth fuzzing, is reached.
class AnswerServer {
 public:
  AnswerServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      std::abort();
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
    thread_.detach();  // lives as long as the process
  }
  int port() const { return port_; }
  void set(std::string body) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }

 private:
  void serve() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        auto n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      std::string body;
      if (request.find("/esearch") != std::string::npos) {
        body = R"({"esearchresult": {"count": "2", "idlist": ["101", "102"]}})";
      } else {
        std::lock_guard lock(mutex_);
        body = body_;
      }
      auto answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body;
      for (std::size_t sent = 0; sent < answer.size();) {
        auto n = ::write(c, answer.data() + sent, answer.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string body_;
  std::thread thread_;
};

AnswerServer& server() {
  static AnswerServer s;
  return s;
}

void storable(const std::string& text, std::size_t bound, const char* what) {
  if (utf8Length(text) < 0 || text.size() > bound * 3) {
    std::fprintf(stderr, "not storable: %s (%zu bytes)\n", what, text.size());
    std::abort();
  }
}

void runOnce(const std::string& input) {
  server().set(input);
  SourceQuery q;
  q.text = "graphene sensors";
  q.wanted = 20;
  for (const auto& info : sourceRegistry()) {
    if (!info.make) continue;
    SourceSettings s;
    s.id = info.id;
    s.baseUrl = "http://127.0.0.1:" + std::to_string(server().port()) + "/" + info.id;
    s.key = "fuzz-key";
    s.timeoutSeconds = 5;
    s.maxBytes = 1 << 20;
    s.maxRetries = 0;
    std::vector<Paper> papers;
    try {
      papers = info.make()->search(q, s);
    } catch (const std::exception&) {
      continue;  // a refused answer is a source failure, reported as such
    }
    for (auto& p : papers) {
      boundPaper(p);
      storable(p.title, 2000, "title");
      storable(p.abstract, 20000, "abstract");
      storable(p.url, 2048, "url");
      for (const auto& a : p.authors) storable(a, 300, "author");
      if (p.venue) storable(*p.venue, 500, "venue");
      if (p.doi) storable(*p.doi, 300, "doi");
      if (p.pdfUrl) storable(*p.pdfUrl, 2048, "pdf");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runOnce(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

#ifndef QUILLORY_LIBFUZZER
// Mutations that reach the faults seen before: bytes PostgreSQL refuses, references to code
// points that are no characters, cut-off documents.
int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  std::vector<std::string> seeds;
  if (argc > 2)
    for (const auto& e : std::filesystem::recursive_directory_iterator(argv[2]))
      if (e.is_regular_file() && e.path().extension() != ".head") {
        std::ifstream in(e.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
  if (seeds.empty()) seeds.push_back("{}");
  const std::vector<std::string> tokens = {std::string(1, '\0'),
                                           "\xC0\xAF",
                                           "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80",
                                           "\xFF",
                                           "&#xD800;",
                                           "&#0;",
                                           "&#x110000;",
                                           "\\u0000",
                                           "\\ud800",
                                           "<",
                                           "\"",
                                           "]]>",
                                           "&amp;",
                                           "\xE2\x82"};
  std::mt19937 rng(12345);
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::string input = seeds[pick(seeds.size())];
    for (int k = 0, edits = 1 + static_cast<int>(pick(8)); k < edits; ++k) {
      auto at = pick(input.size() + 1);
      switch (pick(4)) {
        case 0: input.insert(at, tokens[pick(tokens.size())]); break;
        case 1:
          if (at < input.size()) input[at] = static_cast<char>(pick(256));
          break;
        case 2: input.erase(at, pick(16)); break;
        default: input.resize(std::min(input.size(), at + pick(4096))); break;
      }
    }
    runOnce(input);
    ++runs;
  }
  std::printf("%ld inputs in %.0f s, every paper storable\n", runs, seconds);
  return 0;
}
#endif
