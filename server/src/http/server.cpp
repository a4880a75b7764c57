#include "http/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <filesystem>

#include "http/api.hpp"
#include "util/log.hpp"

namespace quillory {

namespace {

struct Traits : public restinio::default_traits_t {
  using request_handler_t = restinio::default_request_handler_t;
  static constexpr bool use_connection_count_limiter = true;
};

// RESTinio 0.6 leaves kept-alive connections open when it stops, to be destroyed with the
// io_context's pending work, after the acceptor whose connection counter they report to on
// destruction (a use-after-free). Ending them first, while the server still exists, lets each
// connection close and report in order. The server itself never closes them, so they are found
// as the process's sockets whose local port is the service's.
void endKeptAliveConnections(restinio::asio_ns::io_context& io, std::uint16_t port) {
  namespace fs = std::filesystem;
  // Answers handed over after the server stopped (password checks) are written first.
  io.restart();
  io.run_for(std::chrono::milliseconds(250));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
      continue;  // the listening socket has no peer
    std::uint16_t localPort = 0;
    if (local.ss_family == AF_INET) localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    else if (local.ss_family == AF_INET6) localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    else continue;
    if (localPort == port) ::shutdown(fd, SHUT_RDWR);
  }
  // Each connection now reads its end of stream and closes.
  io.restart();
  io.run_for(std::chrono::seconds(2));
}

using MetricsServer = restinio::running_server_handle_t<restinio::default_traits_t>;

// Metrics on an address of their own (a private interface), with a thread of their own.
MetricsServer startMetricsServer(const Config& config, restinio::default_request_handler_t metrics) {
  return restinio::run_async(restinio::own_io_context(),
                             restinio::server_settings_t<restinio::default_traits_t>{}
                                 .address(config.metricsHost)
                                 .port(config.metricsPort)
                                 .request_handler(std::move(metrics))
                                 .read_next_http_message_timelimit(std::chrono::seconds(config.readTimeoutSeconds))
                                 .max_pipelined_requests(1),
                             1);
}

}  // namespace

int serveHttp(const Config& config, restinio::default_request_handler_t api,
              restinio::default_request_handler_t metrics, const std::function<void()>& started,
              const std::function<void()>& signalled, const std::function<void()>& stopping) {
  // A client that leaves while an archive goes out through sendfile() would end the process
  // (sendfile has no MSG_NOSIGNAL): the write fails with EPIPE and that connection closes instead.
  std::signal(SIGPIPE, SIG_IGN);
  MetricsServer metricsServer;
  if (!config.metricsHost.empty()) metricsServer = startMetricsServer(config, std::move(metrics));

  using Server = restinio::http_server_t<Traits>;
  Server server{restinio::own_io_context(), [&](auto& s) {
                  s.address(config.host)
                      .port(config.port)
                      .request_handler(std::move(api))
                      .read_next_http_message_timelimit(std::chrono::seconds(config.readTimeoutSeconds))
                      .write_http_response_timelimit(std::chrono::seconds(60))
                      .handle_request_timeout(std::chrono::seconds(60))
                      .max_pipelined_requests(1)
                      .max_parallel_connections(config.maxConnections)
                      // A file's answer goes out as its header, then the file: without this the
                      // file waits for the client's delayed acknowledgement of the header.
                      .socket_options_setter([](restinio::socket_options_t& options) {
                        options.set_option(restinio::asio_ns::ip::tcp::no_delay{true});
                      })
                      // Eight times the limits the handler answers 414 or 431 to.
                      .incoming_http_msg_limits(restinio::incoming_http_msg_limits_t{}
                                                    .max_url_size(8 * kMaxUrlBytes)
                                                    .max_field_name_size(8 * kMaxFieldNameBytes)
                                                    .max_field_value_size(8 * kMaxFieldValueBytes)
                                                    .max_field_count(2 * kMaxFieldCount)
                                                    // Bodies up to twice the limit are read and
                                                    // answered 413; larger ones end the connection.
                                                    .max_body_size(2 * config.maxBodyBytes));
                }};

  restinio::asio_ns::signal_set signals(server.io_context(), SIGINT, SIGTERM);
  signals.async_wait([&](const restinio::asio_ns::error_code& ec, int sig) {
    if (ec) return;
    serviceLog().info("received signal {}, stopping", sig);
    signalled();
    restinio::initiate_shutdown(server);
  });

  started();
  int rc = 0;
  try {
    restinio::run(restinio::on_thread_pool(static_cast<std::size_t>(config.httpThreads),
                                           restinio::skip_break_signal_handling(), server));
  } catch (const std::exception& e) {
    serviceLog().error("server error: {}", loggableError(e));
    rc = 1;
  }
  stopping();
  endKeptAliveConnections(server.io_context(), config.port);
  if (metricsServer) {
    metricsServer->stop();
    metricsServer->wait();
  }
  return rc;
}

}  // namespace quillory
