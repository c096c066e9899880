// The page server. It answers GET and HEAD for the files below one folder, one request per
// connection, each connection on a thread of its own so that a slow or idle client holds up
// nobody else. Everything a client sends is hostile until checked: the head is bounded in size
// and time, and a path is served only when its real location (symbolic links followed) is a
// regular file inside the real page folder.
#include "cli/serve.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifndef PELLIX_WEB_ROOT
#define PELLIX_WEB_ROOT "build-wasm/web"
#endif

namespace pellix::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHead = 16 * 1024;  // request line and header fields together
constexpr int kMaxClients = 128;             // connections being answered at once
constexpr const char* kDefaultPort = "8421";
constexpr int kDefaultTimeout = 10;          // seconds for the request head and for each send

struct Config {
  std::string root;  // the real path of the page folder
  int timeout_s = kDefaultTimeout;
};

std::atomic<int> g_clients{0};
int g_signal_pipe[2] = {-1, -1};

// Only async-signal-safe work here: the accept loop notices the byte and ends the program.
void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}

int usage() {
  std::fputs("usage: figuresmith serve [--port N] [--host ADDR] [--root DIR] [--timeout S]\n", stderr);
  return 2;
}

std::string_view status_text(int code) {
  switch (code) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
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

// False when the client went away or stopped reading for longer than the send time-out.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string response_head(int code, std::string_view type, std::uint64_t length, std::string_view extra = {}) {
  std::string h = "HTTP/1.1 " + std::to_string(code) + " ";
  h += status_text(code);
  h += "\r\nContent-Type: ";
  h += type;
  h += "\r\nContent-Length: " + std::to_string(length);
  // The page is rebuilt often while it is worked on: the browser must ask again every time.
  h += "\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n";
  h += extra;
  h += "Connection: close\r\n\r\n";
  return h;
}

void send_error(int fd, int code, bool with_body, std::string_view extra = {}) {
  const std::string body = std::to_string(code) + " " + std::string(status_text(code)) + "\n";
  std::string out = response_head(code, "text/plain; charset=utf-8", body.size(), extra);
  if (with_body) out += body;
  send_all(fd, out.data(), out.size());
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

enum class HeadRead { complete, closed, too_large, timed_out };

// Reads up to the empty line that ends the request head (bare LF line ends are taken too).
// The whole head must arrive within the time-out, so a client trickling bytes is cut off too.
HeadRead read_head(int fd, std::string& head, int timeout_s) {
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
      if (end > kMaxHead) return HeadRead::too_large;
      head.resize(end);
      return HeadRead::complete;
    }
    if (head.size() >= kMaxHead + 2) return HeadRead::too_large;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return HeadRead::timed_out;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return HeadRead::closed;
    if (ready == 0) return HeadRead::timed_out;
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, kMaxHead + 2 - head.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return HeadRead::closed;
    head.append(buf, static_cast<std::size_t>(n));
  }
}

bool is_tchar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_tchar(c)) return false;
  return true;
}

struct Request {
  std::string method, target;
};

// 0 with the request filled in, or the status that answers a malformed head.
int parse_head(std::string_view head, Request& req) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < head.size();) {
    auto nl = head.find('\n', at);
    if (nl == std::string_view::npos) nl = head.size();
    std::string_view line = head.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = nl + 1;
  }
  if (lines.empty()) return 400;
  const std::string_view line = lines[0];
  const auto sp1 = line.find(' ');
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return 400;
  const std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                         version = line.substr(sp2 + 1);
  if (!is_token(method) || target.empty()) return 400;
  for (char c : target) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return 400;
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !digit(version[5]) || version[6] != '.' ||
      !digit(version[7]))
    return 400;
  if (version[5] != '1') return 505;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view field = lines[i];
    if (field.empty()) break;
    // Folded continuation lines are obsolete and a classic way to smuggle headers.
    const auto colon = field.find(':');
    if (colon == std::string_view::npos || !is_token(field.substr(0, colon))) return 400;
  }
  req.method = method;
  req.target = target;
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

// Maps a request target to an open regular file inside the page folder. Each path segment is
// decoded on its own, so an encoded slash or backslash can't make new segments, and dot segments
// are refused outright rather than resolved. The decoded path is then resolved by the system, and
// only a real path inside the real root counts: that also catches symbolic links leading out.
OpenFile open_target(const Config& cfg, std::string_view target) {
  if (target.front() != '/') return refused(400);
  target = target.substr(0, target.find_first_of("?#"));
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
  std::string path = cfg.root;
  for (const auto& seg : segments) path += "/" + seg;
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return refused(404);
  const std::string prefix = cfg.root.back() == '/' ? cfg.root : cfg.root + "/";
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

void answer(int fd, const Config& cfg) {
  timeval tv{};
  tv.tv_sec = cfg.timeout_s;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::string head;
  switch (read_head(fd, head, cfg.timeout_s)) {
    case HeadRead::closed: ::close(fd); return;
    case HeadRead::too_large: send_error(fd, 431, true); close_gently(fd); return;
    case HeadRead::timed_out: send_error(fd, 408, true); close_gently(fd); return;
    case HeadRead::complete: break;
  }
  Request req;
  if (const int code = parse_head(head, req)) {
    send_error(fd, code, true);
    close_gently(fd);
    return;
  }
  const bool head_only = req.method == "HEAD";
  if (req.method != "GET" && !head_only) {
    send_error(fd, 405, true, "Allow: GET, HEAD\r\n");
    close_gently(fd);
    return;
  }
  OpenFile file = open_target(cfg, req.target);
  if (file.status != 0) {
    send_error(fd, file.status, !head_only);
    close_gently(fd);
    return;
  }
  const std::string h = response_head(200, mime_type(file.name), file.size);
  bool ok = send_all(fd, h.data(), h.size());
  if (!head_only) {
    std::vector<char> buf(64 * 1024);
    for (std::uint64_t left = file.size; ok && left > 0;) {
      const ssize_t n = ::read(file.fd, buf.data(), std::min<std::uint64_t>(buf.size(), left));
      if (n < 0 && errno == EINTR) continue;
      // A file that shrank meanwhile: the client sees the short body against Content-Length.
      if (n <= 0) break;
      ok = send_all(fd, buf.data(), static_cast<std::size_t>(n));
      left -= static_cast<std::uint64_t>(n);
    }
  }
  ::close(file.fd);
  close_gently(fd);
}

bool is_loopback(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (addr->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace

int serve_main(int argc, char** argv) {
  std::string host = "127.0.0.1", port = kDefaultPort, root = PELLIX_WEB_ROOT;
  Config cfg;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg != "--port" && arg != "--host" && arg != "--root" && arg != "--timeout") || i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--port") port = value;
    else if (arg == "--host") host = value;
    else if (arg == "--root") root = value;
    else {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), cfg.timeout_s);
      if (ec != std::errc() || end != value.data() + value.size() || cfg.timeout_s < 1 || cfg.timeout_s > 3600) {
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
  cfg.root = std::filesystem::canonical(root, fs_error).string();
  if (fs_error) {
    std::fprintf(stderr, "figuresmith: can't read the page folder %s: %s\n", root.c_str(), fs_error.message().c_str());
    return 1;
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    std::fprintf(stderr, "figuresmith: can't use the address %s: %s\n", host.c_str(), ::gai_strerror(rc));
    return 1;
  }
  int listener = -1, last_error = 0;
  for (addrinfo* ai = found; ai != nullptr && listener < 0; ai = ai->ai_next) {
    const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (s < 0) {
      last_error = errno;
      continue;
    }
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(s, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(s, 64) != 0) {
      last_error = errno;
      ::close(s);
      continue;
    }
    listener = s;
  }
  ::freeaddrinfo(found);
  if (listener < 0) {
    std::fprintf(stderr, "figuresmith: can't listen on %s port %s: %s\n", host.c_str(), port.c_str(),
                 std::strerror(last_error));
    return 1;
  }
  sockaddr_storage bound{};
  socklen_t bound_len = sizeof bound;
  char bound_host[NI_MAXHOST] = "", bound_port[NI_MAXSERV] = "";
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &bound_len);
  ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), bound_len, bound_host, sizeof bound_host, bound_port,
                sizeof bound_port, NI_NUMERICHOST | NI_NUMERICSERV);
  const std::string url_host =
      bound.ss_family == AF_INET6 ? "[" + std::string(bound_host) + "]" : std::string(bound_host);
  if (!is_loopback(reinterpret_cast<sockaddr*>(&bound)))
    std::fprintf(stderr,
                 "figuresmith: warning: %s is not a loopback address: other machines that reach it can open the "
                 "page\n",
                 bound_host);

  if (::pipe(g_signal_pipe) != 0) {
    std::fprintf(stderr, "figuresmith: can't set up the signal handlers: %s\n", std::strerror(errno));
    return 1;
  }
  ::fcntl(g_signal_pipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  ::sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::printf("Pellix Vector is served at http://%s:%s/\n", url_host.c_str(), bound_port);
  std::fflush(stdout);

  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "figuresmith: the server stopped: %s\n", std::strerror(errno));
      std::fflush(stdout);
      ::_exit(1);
    }
    if (fds[1].revents != 0) break;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) {
      // Out of descriptors: give the connections being answered a moment to finish.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    ::fcntl(client, F_SETFD, FD_CLOEXEC);
    if (g_clients.load() >= kMaxClients) {
      const std::string busy = response_head(503, "text/plain; charset=utf-8", 0);
      [[maybe_unused]] ssize_t n = ::send(client, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(client);
      continue;
    }
    ++g_clients;
    try {
      std::thread([client, cfg] {
        answer(client, cfg);
        --g_clients;
      }).detach();
    } catch (const std::system_error&) {
      --g_clients;
      ::close(client);
    }
  }
  // Threads may still be sending: end the process without running destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace pellix::cli
