// The page server. cpp-httplib listens, runs each connection on its thread pool and writes the
// answers; this file decides what is answered, one request per connection.
//
// httplib's own request reader bounds neither the whole head nor the time it takes to arrive (its
// time-out is per read, so a client trickling bytes is never cut off), skips bare-LF lines and
// lets malformed header fields through. So each connection's head is read and checked here first,
// within one size limit and one deadline, and httplib is handed only a clean request line (the
// client's header fields are not needed to serve a file, and dropping them keeps httplib from
// acting on Range or Accept-Encoding). A refused head is handed on as a stand-in request whose
// answer is the refusal. A path is served only when its real location (symbolic links followed)
// is a regular file inside the real page folder.
#include "cli/serve.h"

#include <httplib.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifndef PELLIX_WEB_ROOT
#define PELLIX_WEB_ROOT "build-wasm/web"
#endif

namespace pellix::cli {
namespace {

using Clock = std::chrono::steady_clock;
using httplib::Request;
using httplib::Response;

constexpr std::size_t kMaxHead = 16 * 1024;  // request line and header fields together
constexpr int kMaxClients = 128;             // connections being answered at once (the thread pool)
constexpr int kBacklog = 64;
constexpr const char* kDefaultPort = "8421";
constexpr int kDefaultTimeout = 10;          // seconds for the request head and for each send

int usage() {
  std::fputs("usage: figuresmith serve [--port N] [--host ADDR] [--root DIR] [--timeout S]\n", stderr);
  return 2;
}

std::string_view status_text(int code) {
  switch (code) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

std::string_view mime_type(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"wasm", "application/wasm"},
      // The program is sent as the compressed bytes: the page inflates it itself, so no
      // Content-Encoding (the browser would inflate it first otherwise).
      {"gz", "application/gzip"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"json", "application/json"},
      {"css", "text/css"},
      {"ico", "image/x-icon"},
  };
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

// Reads up to the empty line that ends the request head (bare LF line ends are taken too). The
// whole head must arrive within the time-out, so a client trickling bytes is cut off too.
// 0: `head` is complete; -1: the client went away; else the status refusing it.
int read_head(int fd, std::string& head, int timeout_s) {
  const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
  char buf[4096];
  std::size_t scanned = 0;
  for (;;) {
    for (; scanned + 1 < head.size(); ++scanned) {
      if (head[scanned] != '\n') continue;
      std::size_t end = 0;
      if (head[scanned + 1] == '\n') end = scanned + 2;
      else if (head[scanned + 1] == '\r' && scanned + 2 < head.size() && head[scanned + 2] == '\n') end = scanned + 3;
      else continue;
      if (end > kMaxHead) return 431;
      head.resize(end);
      return 0;
    }
    if (head.size() >= kMaxHead + 2) return 431;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 408;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if (ready == 0) return 408;
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, kMaxHead + 2 - head.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    head.append(buf, static_cast<std::size_t>(n));
  }
}

bool is_token(std::string_view s) {
  auto tchar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  };
  return !s.empty() && std::all_of(s.begin(), s.end(), tchar);
}

// 0 with the request line's method and path, or the status that answers the head.
int check_head(std::string_view head, std::string& method, std::string& target) {
  auto next_line = [&head] {
    const auto nl = std::min(head.find('\n'), head.size());
    std::string_view line = head.substr(0, nl);
    head.remove_prefix(std::min(nl + 1, head.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  const std::string_view line = next_line();
  const auto sp1 = line.find(' ');
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return 400;
  const std::string_view m = line.substr(0, sp1), t = line.substr(sp1 + 1, sp2 - sp1 - 1), v = line.substr(sp2 + 1);
  if (!is_token(m) || t.empty()) return 400;
  for (char c : t) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return 400;
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (v.size() != 8 || v.substr(0, 5) != "HTTP/" || !digit(v[5]) || v[6] != '.' || !digit(v[7])) return 400;
  if (v[5] != '1') return 505;
  // The head ends with an empty line.
  for (std::string_view field = next_line(); !field.empty(); field = next_line()) {
    // Folded continuation lines are obsolete and a classic way to smuggle headers.
    const auto colon = field.find(':');
    if (colon == std::string_view::npos || !is_token(field.substr(0, colon))) return 400;
  }
  if (m != "GET" && m != "HEAD") return 405;
  method = m;
  target = t.substr(0, t.find_first_of("?#"));  // the query and fragment don't choose the file
  return 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct OpenFile {
  int status = 0;  // 0: fd is open; else the error status to answer
  int fd = -1;
  std::uint64_t size = 0;
  std::string name;  // the name asked for, whose extension gives the type
};

OpenFile refused(int status) {
  OpenFile f;
  f.status = status;
  return f;
}

// Maps a request path to an open regular file inside the page folder. Each path segment is
// decoded on its own, so an encoded slash or backslash can't make new segments, and dot segments
// are refused outright rather than resolved. The decoded path is then resolved by the system, and
// only a real path inside the real root counts: that also catches symbolic links leading out.
OpenFile open_target(const std::string& root, std::string_view target) {
  if (target.empty() || target.front() != '/') return refused(400);
  std::vector<std::string> segments;
  for (std::size_t at = 1; at <= target.size();) {
    auto slash = target.find('/', at);
    if (slash == std::string_view::npos) slash = target.size();
    const std::string_view raw = target.substr(at, slash - at);
    at = slash + 1;
    if (raw.empty()) continue;
    std::string seg;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c == '%') {
        const int hi = i + 2 < raw.size() ? hex_value(raw[i + 1]) : -1;
        const int lo = hi >= 0 ? hex_value(raw[i + 2]) : -1;
        if (lo < 0) return refused(400);
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
      if (c == '\0') return refused(400);
      seg += c;
    }
    if (seg == "." || seg == ".." || seg.find_first_of("/\\") != std::string::npos) return refused(404);
    segments.push_back(std::move(seg));
  }
  if (segments.empty()) {
    if (target != "/") return refused(404);
    segments.push_back("index.html");
  } else if (target.back() == '/') {
    return refused(404);  // folders are not listed
  }
  std::string path = root;
  for (const auto& seg : segments) path += "/" + seg;
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return refused(404);
  const std::string prefix = root.back() == '/' ? root : root + "/";
  const std::string_view resolved(real);
  if (resolved.size() <= prefix.size() || resolved.compare(0, prefix.size(), prefix) != 0) return refused(404);
  // O_NONBLOCK: opening a FIFO someone left in the folder must not hang the thread.
  const int fd = ::open(real, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return refused(404);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refused(404);
  }
  OpenFile f;
  f.fd = fd;
  f.size = static_cast<std::uint64_t>(st.st_size);
  f.name = segments.back();
  return f;
}

void serve_file(const std::string& root, const Request& req, Response& res) {
  OpenFile f = open_target(root, req.target);
  res.status = f.status != 0 ? f.status : 200;
  if (f.status != 0) return;
  const std::string type(mime_type(f.name));
  if (f.size == 0) {
    ::close(f.fd);
    res.set_content(std::string(), type);
    return;
  }
  const int fd = f.fd;
  res.set_content_provider(
      f.size, type,
      [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buf[64 * 1024];
        const ssize_t n = ::pread(fd, buf, std::min(sizeof buf, length), static_cast<off_t>(offset));
        // A file that shrank meanwhile: the client sees the short body against Content-Length.
        return n > 0 && sink.write(buf, static_cast<std::size_t>(n));
      },
      [fd](bool) { ::close(fd); });
}

// Closing a socket that still has unread input makes the kernel reset the connection, and the
// client may then lose the response it has not read yet (an oversized head, a request body).
// So stop sending and read what is left for a short while first.
void close_gently(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  char buf[4096];
  for (std::size_t drained = 0; drained < 256 * 1024;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Hands httplib the request line made from a checked head; the answer goes straight to the
// socket, each send bounded by the send time-out httplib set on it.
class HeadStream final : public httplib::Stream {
 public:
  HeadStream(int fd, std::string head) : fd_(fd), head_(std::move(head)) {}
  bool is_readable() const override { return at_ < head_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, std::size_t size) override {
    size = std::min(size, head_.size() - at_);
    std::memcpy(ptr, head_.data() + at_, size);
    at_ += size;
    return static_cast<ssize_t>(size);
  }
  ssize_t write(const char* ptr, std::size_t size) override {
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }
  void get_remote_ip_and_port(std::string&, int&) const override {}
  void get_local_ip_and_port(std::string&, int&) const override {}
  ::socket_t socket() const override { return fd_; }

 private:
  int fd_;
  std::string head_;
  std::size_t at_ = 0;
};

// The refusal of the head being answered on this thread (0: none).
thread_local int t_refusal = 0;

class PageServer final : public httplib::Server {
 public:
  PageServer(std::string root, int timeout_s) : root_(std::move(root)), timeout_s_(timeout_s) {
    set_read_timeout(timeout_s);
    set_write_timeout(timeout_s);
    new_task_queue = [] { return new httplib::ThreadPool(kMaxClients); };
    // The page's threads need cross-origin isolation; its own files then load under require-corp.
    set_default_headers({{"Cache-Control", "no-cache"},  // a rebuilt page must be asked for again
                         {"X-Content-Type-Options", "nosniff"},
                         {"Cross-Origin-Opener-Policy", "same-origin"},
                         {"Cross-Origin-Embedder-Policy", "require-corp"},
                         {"Cross-Origin-Resource-Policy", "same-origin"}});
    set_pre_routing_handler([this](const Request& req, Response& res) {
      if (t_refusal != 0) res.status = t_refusal;
      else serve_file(root_, req, res);
      if (res.status == 405) res.set_header("Allow", "GET, HEAD");
      return HandlerResponse::Handled;
    });
    set_error_handler([](const Request&, Response& res) {
      res.set_content(std::to_string(res.status) + " " + std::string(status_text(res.status)) + "\n",
                      "text/plain; charset=utf-8");
    });
    // Ranges are not served (the client's Range field never reaches httplib): don't offer them.
    set_post_routing_handler([](const Request&, Response& res) { res.headers.erase("Accept-Ranges"); });
  }
  int listener() const { return svr_sock_; }

 private:
  bool process_and_close_socket(::socket_t sock) override {
    std::string head, method, target;
    int refusal = read_head(sock, head, timeout_s_);
    if (refusal < 0) {
      ::close(sock);
      return false;
    }
    if (refusal == 0) refusal = check_head(head, method, target);
    t_refusal = refusal;
    HeadStream stream(sock, refusal != 0 ? "GET / HTTP/1.1\r\n\r\n" : method + " " + target + " HTTP/1.1\r\n\r\n");
    bool closed = true;
    const bool ok = process_request(stream, true, closed, nullptr);
    t_refusal = 0;
    close_gently(sock);
    return ok;
  }

  std::string root_;
  int timeout_s_;
};

}  // namespace

int serve_main(int argc, char** argv) {
  std::string host = "127.0.0.1", port = kDefaultPort, root = PELLIX_WEB_ROOT;
  int timeout_s = kDefaultTimeout;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg != "--port" && arg != "--host" && arg != "--root" && arg != "--timeout") || i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--port") port = value;
    else if (arg == "--host") host = value;
    else if (arg == "--root") root = value;
    else {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), timeout_s);
      if (ec != std::errc() || end != value.data() + value.size() || timeout_s < 1 || timeout_s > 3600) {
        std::fprintf(stderr, "figuresmith: --timeout takes seconds from 1 to 3600, not `%s`\n", value.c_str());
        return 2;
      }
    }
  }
  int port_number = -1;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), port_number);
  if (ec != std::errc() || end != port.data() + port.size() || port_number < 0 || port_number > 65535) {
    std::fprintf(stderr, "figuresmith: --port takes a number from 0 to 65535 (0: any free port), not `%s`\n",
                 port.c_str());
    return 1;
  }

  std::error_code fs_error;
  const auto root_status = std::filesystem::status(root, fs_error);
  if (!std::filesystem::exists(root_status)) {
    std::fprintf(stderr,
                 "figuresmith: there is no page folder at %s: build the WebAssembly page first (./run.sh builds it "
                 "and serves it), or name the folder with --root\n",
                 root.c_str());
    return 1;
  }
  if (!std::filesystem::is_directory(root_status)) {
    std::fprintf(stderr, "figuresmith: the page folder %s is not a folder\n", root.c_str());
    return 1;
  }
  const std::string real_root = std::filesystem::canonical(root, fs_error).string();
  if (fs_error) {
    std::fprintf(stderr, "figuresmith: can't read the page folder %s: %s\n", root.c_str(), fs_error.message().c_str());
    return 1;
  }

  // httplib only says whether binding worked: look the address up first to say what is wrong with it.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
    std::fprintf(stderr, "figuresmith: can't use the address %s: %s\n", host.c_str(), ::gai_strerror(rc));
    return 1;
  }
  ::freeaddrinfo(found);
  PageServer server(real_root, timeout_s);
  errno = 0;
  if (!server.bind_to_port(host, port_number, AI_PASSIVE)) {
    std::fprintf(stderr, "figuresmith: can't listen on %s port %s: %s\n", host.c_str(), port.c_str(),
                 errno != 0 ? std::strerror(errno) : "the address can't be bound");
    return 1;
  }
  ::listen(server.listener(), kBacklog);  // httplib's backlog of 5 is short for a page's burst of requests

  sockaddr_storage bound{};
  socklen_t bound_len = sizeof bound;
  char bound_host[NI_MAXHOST] = "", bound_port[NI_MAXSERV] = "";
  ::getsockname(server.listener(), reinterpret_cast<sockaddr*>(&bound), &bound_len);
  ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), bound_len, bound_host, sizeof bound_host, bound_port,
                sizeof bound_port, NI_NUMERICHOST | NI_NUMERICSERV);
  const std::string url_host =
      bound.ss_family == AF_INET6 ? "[" + std::string(bound_host) + "]" : std::string(bound_host);
  const std::string_view h = bound_host;
  if (!h.starts_with("127.") && h != "::1" && !h.starts_with("::ffff:127."))
    std::fprintf(stderr,
                 "figuresmith: warning: %s is not a loopback address: other machines that reach it can open the "
                 "page\n",
                 bound_host);

  // Threads may still be sending: end the process at once, without running destructors under them.
  struct sigaction sa {};
  sa.sa_handler = [](int) { ::_exit(0); };
  ::sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::printf("Pellix Vector is served at http://%s:%s/\n", url_host.c_str(), bound_port);
  std::fflush(stdout);
  server.listen_after_bind();
  std::fprintf(stderr, "figuresmith: the server stopped: %s\n", std::strerror(errno));
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace pellix::cli
