// `figuresmith serve`: the real program on a free port, spoken to in raw HTTP over sockets.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Declared here so the child started by posix_spawn gets the test process's own environment.
extern char** environ;

namespace {

using pellix::testing::slurp;

// Creates the parent folders first, so nested names such as "sub/inner.txt" work, and writes in
// binary mode so embedded NUL, CR and LF bytes land on disk unchanged.
void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Gives every temporary folder in this suite the same prefix; the tests build everything under its
// `base` path.
struct TempDir : pellix::testing::TempFolder {
  TempDir() : TempFolder("pellix-serve") {}
};

// A `figuresmith serve` process. `port` is 0 when it printed no address line.
class Server {
 public:
  // Starts the program with stdin on /dev/null, stdout into a pipe and stderr into `err_file`
  // (truncated, so it holds only this run). It then reads stdout one byte at a time until a
  // newline, end of output or 20 seconds, and parses that line. If the pipe or the spawn fails,
  // `pid_` stays -1 and `port` stays 0.
  explicit Server(const std::vector<std::string>& args, const fs::path& err_file) : err_file_(err_file) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // In the child, order matters: fd 0 opens /dev/null, the pipe's write end becomes fd 1, the
    // error file opens as fd 2, and the read end is closed so the child does not hold it.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    // argv[0] is the binary's path, then "serve", then the caller's arguments.
    std::vector<std::string> all{FIGURESMITH_BIN, "serve"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // `data()` gives the writable `char*` posix_spawn wants; the strings in `all` outlive the
    // call.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, FIGURESMITH_BIN, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    out_ = out[0];
    // The first line, or end of output when the program gave up.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    char c;
    // poll waits at most 100 ms, so the deadline is checked again even when the child prints
    // nothing. A read of 0 (the child exited) or the newline ends the line, and the newline is not
    // kept.
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      if (::read(out_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(Pellix Vector is served at http://(.+):(\d+)/)"))) {
      host = m[1];
      port = std::stoi(m[2]);
    }
  }
  // Stops a still-running server; after `stop` or `wait` has reaped it, this call returns at once.
  ~Server() { stop(SIGTERM); }

  // Sends `sig` (if still running) and waits for the exit status.
  int stop(int sig) {
    // `pid_ <= 0` means never started or already reaped; the status saved earlier is returned, so
    // repeated calls are harmless.
    if (pid_ <= 0) return status_;
    ::kill(pid_, sig);
    int raw = 0;
    // Gives the server up to 200 × 50 ms = 10 s to exit after the signal.
    for (int i = 0; i < 200 && ::waitpid(pid_, &raw, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
    // A second waitpid on a child that is already reaped fails with -1 rather than 0, so this
    // branch runs only while the child is still alive. It then kills the child outright and marks
    // the test failed.
    if (::waitpid(pid_, &raw, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &raw, 0);
      ADD_FAILURE() << "the server outlived signal " << sig;
    }
    // The status follows the shell convention: the exit code, or 128 plus the signal number
    // (SIGKILL, 9, gives 137).
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    pid_ = -1;
    ::close(out_);
    return status_;
  }
  // Waits for a program that ends by itself (a failed start).
  int wait() {
    // Allows up to 400 × 50 ms = 20 s for a server that should quit by itself. If it is still
    // running, it is killed through `stop`, so a start that hangs reports 137 instead of the
    // expected code.
    int raw = 0;
    for (int i = 0; i < 400 && pid_ > 0 && ::waitpid(pid_, &raw, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
    if (pid_ > 0 && ::waitpid(pid_, &raw, WNOHANG) == 0) return stop(SIGKILL);
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    pid_ = -1;
    ::close(out_);
    return status_;
  }
  // Reads the error file at call time, so it shows whatever the child has written so far.
  std::string err() const { return slurp(err_file_); }

  // `line` is the first stdout line without its newline. `host` and `port` are filled only when
  // that line matched.
  std::string line, host;
  int port = 0;

 private:
  fs::path err_file_;
  // -1 until a child is running, and again after it has been reaped; `stop` and `wait` both test
  // it.
  pid_t pid_ = -1;
  int out_ = -1;
  // -1 until the child is reaped.
  int status_ = -1;
};

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port goes into network byte order; callers pass values from 0 to 65535.
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_text(int fd, const std::string& s) {
  // A server that refuses early may close while the rest is still being sent: not an error here.
  for (std::size_t at = 0; at < s.size();) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE, which
    // would kill the test process. The loop resends the rest after partial sends.
    const ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

// Everything the server sends until it closes (or `wait` passes).
std::string read_all(int fd, std::chrono::milliseconds wait = 10s) {
  std::string got;
  // The deadline covers the whole call: the time left is recomputed before each poll. So `wait`
  // bounds the total time, not the gap between reads.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // Stops on timeout or poll failure. When the peer closes, poll reports the fd readable, recv
    // returns 0, and that ends the loop.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// `status` stays 0 when there was no connection or the reply did not parse.
struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

Reply parse_reply(const std::string& raw) {
  Reply r;
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos || raw.compare(0, 9, "HTTP/1.1 ") != 0) return r;
  r.status = std::stoi(raw.substr(9, 3));
  std::istringstream lines(raw.substr(0, end));
  std::string line;
  // Skips the status line; only header lines follow.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Names are lowercased so lookups ignore the case the server used, and leading spaces are
    // dropped from values. If a header repeats, the last one wins.
    r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  // The body is everything after the blank line, taken raw; it is not checked against
  // content-length.
  r.body = raw.substr(end + 4);
  return r;
}

// One request per connection. The reply is read until the server closes, so this relies on the
// server closing after each answer. A refused connection gives a Reply with status 0.
Reply talk(int port, const std::string& request) {
  const int fd = connect_to(port);
  if (fd < 0) return {};
  send_text(fd, request);
  Reply r = parse_reply(read_all(fd));
  ::close(fd);
  return r;
}

// The target is sent exactly as given; callers percent-encode it themselves (see `encode`).
Reply ask(int port, const std::string& target, const std::string& method = "GET") {
  return talk(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n");
}

// Written only outside the served folder; any reply body that contains it shows the server leaked
// a file.
const std::string kSecret = "the key is under the mat";

// A page folder with one file of each type the page uses, a subfolder, and links pointing in
// and out; beside it a secret file and a sibling folder whose name starts like the root's.
class ServeTest : public ::testing::Test {
 protected:
  // Builds the page folder, then starts the server on port 0 so the system picks a free port. The
  // ASSERT stops the test early and shows the stdout line and stderr when no address line
  // appeared.
  void SetUp() override {
    root = dir.base / "web";
    // Each entry gives a name, its bytes and the expected content type. index.html must stay
    // first, because later tests use files[0] as the page served for "/". The expectations fix
    // several rules: "shot.PNG" shows the extension is matched regardless of case, ".wasm.gz" is
    // typed by its last extension, and names with no known extension, such as LICENSE, notes.xyz
    // and .txt, fall back to application/octet-stream.
    files = {
        {"index.html", "<!doctype html><title>page</title>", "text/html; charset=utf-8"},
        {"loader.js", "export const x = 1;\n", "text/javascript; charset=utf-8"},
        {"figuresmith.wasm.gz", std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff\x01\x02", 12), "application/gzip"},
        {"figuresmith.wasm", std::string("\0asm\x01\0\0\0", 8), "application/wasm"},
        {"manifest.webmanifest", R"({"display":"standalone"})", "application/manifest+json"},
        {"icon.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},
        {"shot.PNG", "\x89PNG\r\n\x1a\n", "image/png"},
        {"data.json", "[]", "application/json"},
        {"style.css", "body{}", "text/css"},
        {"favicon.ico", std::string("\0\0\1\0", 4), "image/x-icon"},
        {"LICENSE", "plain words", "application/octet-stream"},
        {"notes.xyz", "?", "application/octet-stream"},
        {"sub/inner.txt", "inner", "application/octet-stream"},
        {"two words.js", "1", "text/javascript; charset=utf-8"},
        {"empty.json", "", "application/json"},
    };
    // write_file creates "sub" on its way to "sub/inner.txt".
    for (const auto& f : files) write_file(root / f.name, f.bytes);
    write_file(dir.base / "secret.txt", kSecret);
    // A path through "web-other" starts with the same characters as the root's path, so it is a
    // near miss for a check that compares path strings.
    write_file(dir.base / "web-other" / "secret.txt", kSecret);
    fs::create_directories(root / "empty-folder");
    // Relative link targets resolve against the link's own folder. "alias.js" therefore stays
    // inside the root, while the four links that follow lead out of it.
    fs::create_symlink("loader.js", root / "alias.js");
    fs::create_symlink("../secret.txt", root / "escape.txt");
    fs::create_symlink((dir.base / "secret.txt").string(), root / "absolute.txt");
    fs::create_symlink("..", root / "up");
    fs::create_symlink("../web-other/secret.txt", root / "sibling.txt");
    ::mkfifo((root / "pipe.js").c_str(), 0644);
    server = std::make_unique<Server>(std::vector<std::string>{"--port", "0", "--root", root.string()},
                                      dir.base / "err");
    ASSERT_NE(server->port, 0) << server->line << server->err();
  }

  struct File {
    std::string name, bytes, type;
  };
  // Members are destroyed in reverse order, so the server (SIGTERM from its destructor) stops
  // before the temporary folder is removed.
  TempDir dir;
  fs::path root;
  std::vector<File> files;
  std::unique_ptr<Server> server;
};

// Only spaces are escaped: "two words.js" becomes "two%20words.js". Every other character in the
// fixture's names goes out as is.
std::string encode(const std::string& name) {
  std::string out;
  for (char c : name) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

TEST_F(ServeTest, ServesEachFileWithItsTypeAndBytes) {
  // The address line must match exactly, including the trailing slash and the port the system
  // chose.
  EXPECT_EQ(server->line, "Pellix Vector is served at http://127.0.0.1:" + std::to_string(server->port) + "/");
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    Reply r = ask(server->port, "/" + encode(f.name));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, f.bytes);
    EXPECT_EQ(r.headers["content-type"], f.type);
    // The length is the byte count, so empty.json must report "0".
    EXPECT_EQ(r.headers["content-length"], std::to_string(f.bytes.size()));
    EXPECT_EQ(r.headers["cache-control"], "no-cache");
    EXPECT_EQ(r.headers["x-content-type-options"], "nosniff");
    // The page inflates the program itself: the browser must get the compressed bytes as they are.
    EXPECT_EQ(r.headers.count("content-encoding"), 0u);
  }
  // "/" maps to index.html, and the query and fragment are ignored. Even "/index.html?a?b=c#d?e"
  // is served as the index.
  for (const std::string target : {"/", "/?v=2", "/index.html#top", "/index.html?a?b=c#d?e"}) {
    Reply r = ask(server->port, target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body, files[0].bytes) << target;
    EXPECT_EQ(r.headers["content-type"], "text/html; charset=utf-8") << target;
  }
  // A link that stays inside the folder is an ordinary file, typed by the name asked for.
  Reply alias = ask(server->port, "/alias.js");
  EXPECT_EQ(alias.status, 200);
  EXPECT_EQ(alias.body, "export const x = 1;\n");
}

// Threads in the page need cross-origin isolation, so every answer, refusals included, carries
// the isolation headers beside the caching and sniffing ones.
TEST_F(ServeTest, EveryAnswerCarriesTheIsolationHeaders) {
  // These requests carry no Host header and still succeed. Refusals span 400, 404, 405, 414, 431
  // and 505, and each must carry the same fixed headers.
  const std::pair<std::string, int> cases[] = {
      {"GET /index.html HTTP/1.1\r\n\r\n", 200},
      {"HEAD /figuresmith.wasm HTTP/1.1\r\n\r\n", 200},
      {"GET /empty.json HTTP/1.1\r\n\r\n", 200},
      {"GET /nothing.js HTTP/1.1\r\n\r\n", 404},
      {"HEAD /nothing.js HTTP/1.1\r\n\r\n", 404},
      {"GET /../secret.txt HTTP/1.1\r\n\r\n", 404},
      {"GET /%zz HTTP/1.1\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\n\r\n", 405},
      {"GARBAGE\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET /" + std::string(10000, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {"GET / HTTP/1.1\r\nX-Fill: " + std::string(20000, 'a') + "\r\n\r\n", 431},
  };
  for (const auto& [request, status] : cases) {
    SCOPED_TRACE(request.substr(0, 40));
    Reply r = talk(server->port, request);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.headers["cross-origin-opener-policy"], "same-origin");
    EXPECT_EQ(r.headers["cross-origin-embedder-policy"], "require-corp");
    EXPECT_EQ(r.headers["cross-origin-resource-policy"], "same-origin");
    EXPECT_EQ(r.headers["cache-control"], "no-cache");
    EXPECT_EQ(r.headers["x-content-type-options"], "nosniff");
    // Each answer closes the connection, which `talk` relies on to know the reply is complete.
    EXPECT_EQ(r.headers["connection"], "close");
    // Ranges and compression are not offered: the bytes go out whole and as they are on disk.
    EXPECT_EQ(r.headers.count("accept-ranges"), 0u);
    EXPECT_EQ(r.headers.count("content-encoding"), 0u);
    if (status != 200) {
      EXPECT_EQ(r.headers["content-type"], "text/plain; charset=utf-8");
    }
  }
  // What the client asks for beyond the file changes nothing: the whole file, uncompressed.
  Reply r = talk(server->port,
                 "GET /loader.js HTTP/1.1\r\nRange: bytes=0-3\r\nAccept-Encoding: gzip, br\r\n"
                 "Connection: keep-alive\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "export const x = 1;\n");
  EXPECT_EQ(r.headers.count("content-encoding"), 0u);
  EXPECT_EQ(r.headers["connection"], "close");
}

// The HEAD reply reports the full length (12 bytes), yet nothing follows the head before the
// server closes.
TEST_F(ServeTest, HeadGivesTheHeadersWithoutTheBody) {
  Reply r = ask(server->port, "/figuresmith.wasm.gz", "HEAD");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-length"], "12");
  EXPECT_EQ(r.headers["content-type"], "application/gzip");
  EXPECT_EQ(r.body, "");
  Reply missing = ask(server->port, "/nothing.js", "HEAD");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "");
}

// Folders, with or without a trailing slash, a slash after a file name, the pipe and "//" all
// count as missing, not as errors.
TEST_F(ServeTest, MissingFilesAndFoldersAreNotFound) {
  for (const std::string target : {"/nothing.js", "/sub", "/sub/", "/empty-folder", "/empty-folder/", "/loader.js/",
                                   "/sub/missing.txt", "/pipe.js", "//"}) {
    Reply r = ask(server->port, target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.headers["content-type"], "text/plain; charset=utf-8") << target;
  }
  // The file inside "sub" is servable, so the 404 for "/sub" comes from its being a folder.
  EXPECT_EQ(ask(server->port, "/sub/inner.txt").body, "inner");
}

TEST_F(ServeTest, NothingOutsideTheRootIsServed) {
  // Covers raw and percent-encoded dot segments in both letter cases, encoded slashes and
  // backslashes, double encoding ("%252e" decodes once to "%2e"), NUL bytes, the links that leave
  // the root, and the base folder's absolute path.
  const std::string targets[] = {
      "/../secret.txt",
      "/sub/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/.%2e/secret.txt",
      "/sub/%2e%2e/%2e%2e/secret.txt",
      "/..%2fsecret.txt",
      "/sub%2f..%2f..%2fsecret.txt",
      "/%2e%2e%2f%2e%2e%2fsecret.txt",
      "/..%5csecret.txt",
      "/..\\secret.txt",
      "/sub%5c..%5c..%5csecret.txt",
      "/%252e%252e/secret.txt",
      "/./../secret.txt",
      "/%2f" + dir.base.relative_path().string() + "/secret.txt",
      "/secret.txt%00.js",
      "/%00",
      "/escape.txt",
      "/absolute.txt",
      "/up/secret.txt",
      "/sibling.txt",
      "/../web-other/secret.txt",
      dir.base.string() + "/secret.txt",
  };
  for (const auto& target : targets) {
    Reply r = ask(server->port, target);
    // Either refusal is accepted; what matters is that the secret never appears in the body.
    EXPECT_TRUE(r.status == 404 || r.status == 400) << target << " answered " << r.status;
    EXPECT_EQ(r.body.find(kSecret), std::string::npos) << target;
  }
  EXPECT_EQ(ask(server->port, "/index.html").status, 200);
}

TEST_F(ServeTest, OnlyGetAndHeadAreAllowed) {
  // Lowercase "get" is refused as well, so method names are compared case-sensitively. Each
  // request also carries a 2-byte body.
  for (const std::string method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE", "CONNECT", "get"}) {
    Reply r = talk(server->port, method + " /index.html HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.headers["allow"], "GET, HEAD") << method;
  }
}

// The case list expects these rules: the request line has exactly three single-spaced parts; the
// version is written as uppercase "HTTP/" with a dotted number, and HTTP/2.0 is refused as
// unsupported (505) rather than malformed. The target starts with "/" and holds only ASCII without
// tabs, NUL or broken percent escapes. Every header line has a name and a colon, with no folded
// continuation lines.
TEST_F(ServeTest, MalformedRequestsAreRefusedAndTheServerGoesOn) {
  const std::pair<std::string, int> cases[] = {
      {"GARBAGE\r\n\r\n", 400},
      {"GET\r\n\r\n", 400},
      {"GET /\r\n\r\n", 400},
      {"GET / \r\n\r\n", 400},
      {"GET  / HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1 extra\r\n\r\n", 400},
      {"GET / HTTP/1\r\n\r\n", 400},
      {"GET / http/1.1\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET index.html HTTP/1.1\r\n\r\n", 400},
      {"GET * HTTP/1.1\r\n\r\n", 400},
      {"GET http://127.0.0.1/index.html HTTP/1.1\r\n\r\n", 400},
      {"GET /%zz HTTP/1.1\r\n\r\n", 400},
      {"GET /% HTTP/1.1\r\n\r\n", 400},
      {"GET /%4 HTTP/1.1\r\n\r\n", 400},
      {std::string("GET /index.html\0 HTTP/1.1\r\n\r\n", 30), 400},
      {"GET /caf\xc3\xa9.js HTTP/1.1\r\n\r\n", 400},
      {"GET /a\tb HTTP/1.1\r\n\r\n", 400},
      {"G(T / HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\n: empty name\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: x\r\n folded: line\r\n\r\n", 400},
      {"\r\n\r\n", 400},
      {std::string("\0\xff\xfe\x01\r\n\r\n", 8), 400},
  };
  // A fresh request after each bad one shows a refusal never takes the server down.
  for (const auto& [request, status] : cases) {
    Reply r = talk(server->port, request);
    EXPECT_EQ(r.status, status) << request;
    EXPECT_EQ(ask(server->port, "/loader.js").status, 200) << "after " << request;
  }
  // Bare LF line ends are taken as they come.
  EXPECT_EQ(talk(server->port, "GET /loader.js HTTP/1.0\n\n").status, 200);
  // A client that goes away before finishing its request.
  const int fd = connect_to(server->port);
  send_text(fd, "GET /index.ht");
  ::close(fd);
  EXPECT_EQ(ask(server->port, "/loader.js").status, 200);
}

TEST_F(ServeTest, OversizedHeadsAreRefused) {
  const std::string fill(20000, 'a');
  // The three cases are a huge header, a huge target, and a head that never ends. At 20000
  // characters even the target draws 431, where a 10000-character one drew 414.
  const std::string cases[] = {
      "GET / HTTP/1.1\r\nX-Fill: " + fill + "\r\n\r\n",
      "GET /" + fill + " HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\n" + std::string(12000, ' ') + std::string(12000, 'b'),
  };
  for (const auto& request : cases) {
    Reply r = talk(server->port, request);
    EXPECT_EQ(r.status, 431) << request.substr(0, 40);
    EXPECT_EQ(ask(server->port, "/loader.js").status, 200);
  }
  // Just under the limit is still a request.
  const std::string near = "GET /loader.js HTTP/1.1\r\nX-Fill: " + std::string(16000, 'a') + "\r\n\r\n";
  EXPECT_EQ(talk(server->port, near).status, 200);
}

TEST_F(ServeTest, ManyClientsAtOnceAreAllAnswered) {
  // Each thread writes only its own slot, so no lock is needed; the join comes before any slot is
  // read.
  std::vector<std::thread> threads;
  std::vector<int> statuses(24, 0);
  for (std::size_t i = 0; i < statuses.size(); ++i)
    threads.emplace_back([&, i] { statuses[i] = ask(server->port, i % 2 ? "/loader.js" : "/index.html").status; });
  for (auto& t : threads) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);
}

TEST(ServeTimeout, IdleAndTricklingClientsAreCutOffWithoutHoldingUpOthers) {
  TempDir dir;
  write_file(dir.base / "web" / "index.html", "hello");
  // With "--timeout 1", a request must be complete within one second.
  Server server({"--port", "0", "--root", (dir.base / "web").string(), "--timeout", "1"}, dir.base / "err");
  ASSERT_NE(server.port, 0) << server.err();
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(connect_to(server.port));
  // Leaves one connection with half a request line and seven with nothing sent.
  send_text(idle[0], "GET /index.html HT");
  // Others are answered meanwhile.
  EXPECT_EQ(ask(server.port, "/").body, "hello");
  // One byte every 200 ms keeps the connection busy but never finishes the request in time.
  const int trickle = connect_to(server.port);
  std::string got;
  // This request has no closing blank line, so it can only end in a timeout. At 151 bytes sent up
  // to 200 ms apart, it would take about 30 s. If each byte reset the 1-second timer, no reply
  // would come, `got` would stay empty and the parsed status would be 0.
  const std::string request = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(100, 'x');
  for (std::size_t i = 0; i < request.size() && got.empty(); ++i) {
    send_text(trickle, request.substr(i, 1));
    got = read_all(trickle, 200ms);
  }
  EXPECT_EQ(parse_reply(got).status, 408);
  ::close(trickle);
  // Each connection should already hold a 408 reply followed by a close.
  for (int fd : idle) {
    EXPECT_EQ(parse_reply(read_all(fd)).status, 408);
    ::close(fd);
  }
  EXPECT_EQ(ask(server.port, "/").body, "hello");
}

TEST(ServeStart, BadStartsFailWithAClearMessage) {
  TempDir dir;
  write_file(dir.base / "web" / "index.html", "x");
  write_file(dir.base / "file", "x");
  // A port someone else listens on.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string taken_port = std::to_string(ntohs(a.sin_port));
  const std::string web = (dir.base / "web").string();

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // In these cases, start failures exit with 1 and usage errors with 2.
  const Case cases[] = {
      {{"--port", "0", "--root", (dir.base / "missing").string()}, 1, "there is no page folder at " + dir.base.string() + "/missing"},
      {{"--port", "0", "--root", (dir.base / "file").string()}, 1, "is not a folder"},
      {{"--port", taken_port, "--root", web}, 1, "can't listen on 127.0.0.1 port " + taken_port + ": Address already in use"},
      {{"--port", "70000", "--root", web}, 1, "--port takes a number from 0 to 65535"},
      {{"--port", "-1", "--root", web}, 1, "--port takes a number"},
      {{"--port", "http", "--root", web}, 1, "--port takes a number"},
      {{"--port", "0", "--host", "not an address", "--root", web}, 1, "can't use the address not an address"},
      {{"--port", "0", "--timeout", "0", "--root", web}, 2, "--timeout takes seconds"},
      {{"--port", "0", "--verbose", "--root", web}, 2, "usage: figuresmith serve"},
      {{"--port"}, 2, "usage: figuresmith serve"},
  };
  for (const auto& c : cases) {
    // Each run reuses the same error file; the spawn truncates it, so `err()` shows only that
    // run's message.
    Server s(c.args, dir.base / "err");
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(s.port, 0) << s.line;
    EXPECT_EQ(s.wait(), c.status);
    EXPECT_NE(s.err().find(c.message), std::string::npos) << s.err();
  }
  ::close(taken);
}

TEST(ServeStop, InterruptAndTerminateEndWithStatusZero) {
  TempDir dir;
  write_file(dir.base / "web" / "index.html", "x");
  // Each signal gets a fresh server. The half-sent request stays open until after `stop`, so
  // shutdown must not wait for it.
  for (int sig : {SIGINT, SIGTERM}) {
    Server s({"--port", "0", "--root", (dir.base / "web").string()}, dir.base / "err");
    ASSERT_NE(s.port, 0) << s.err();
    // A client in the middle of its request doesn't keep the server alive.
    const int fd = connect_to(s.port);
    send_text(fd, "GET / HT");
    EXPECT_EQ(ask(s.port, "/").status, 200);
    EXPECT_EQ(s.stop(sig), 0) << "signal " << sig;
    ::close(fd);
  }
}

TEST(ServeHost, OnlyAddressesOutsideTheMachineAreWarnedAbout) {
  TempDir dir;
  write_file(dir.base / "web" / "index.html", "x");
  const std::string web = (dir.base / "web").string();
  {
    Server s({"--port", "0", "--host", "127.0.0.2", "--root", web}, dir.base / "err");
    EXPECT_EQ(s.host, "127.0.0.2") << s.line;
    EXPECT_EQ(s.err(), "");
  }
  {
    Server s({"--port", "0", "--host", "0.0.0.0", "--root", web}, dir.base / "err");
    EXPECT_EQ(s.host, "0.0.0.0") << s.line;
    EXPECT_NE(s.err().find("warning: 0.0.0.0 is not a loopback address"), std::string::npos) << s.err();
    EXPECT_EQ(s.stop(SIGTERM), 0);
  }
}

}  // namespace
