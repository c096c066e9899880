/*
 * Reads whole files and writes them by way of a temporary file renamed over the target. Errors are
 * worded with the path and a reason from the system. A process-wide test hook set by
 * `simulate_full_disk_after` caps how many bytes `write_all` lets through, so the failure path of
 * a save can be exercised.
 */
#include "format/file_io.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "format/gzip.h"

namespace fs = std::filesystem;

namespace pellix::format {
namespace {

// One value for the whole process, read by every write until it is reset to nullopt.
std::optional<std::size_t>& full_disk_after() {
  static std::optional<std::size_t> limit;
  return limit;
}

// Owns a stdio handle and closes it when it goes out of scope, on every return path.
struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
  // Closes explicitly so that a failure to flush on close is seen.
  bool close() {
    std::FILE* g = f;
    // Clearing `f` first keeps the destructor from closing the handle a second time.
    f = nullptr;
    return std::fclose(g) == 0;
  }
};

std::string reason(int err) { return std::generic_category().message(err); }

// Writes all bytes, stopping as a full disk would where the test hook says so.
bool write_all(std::FILE* f, std::string_view bytes) {
  std::size_t allowed = bytes.size();
  // With a limit of 100 and 300 bytes to write, 100 bytes are written and the call then fails as a
  // full disk would.
  if (full_disk_after()) allowed = std::min(allowed, *full_disk_after());
  for (std::size_t done = 0; done < allowed;) {
    std::size_t n = std::min(allowed - done, kStep);
    if (std::fwrite(bytes.data() + done, 1, n, f) != n) return false;
    done += n;
  }
  if (allowed < bytes.size()) {
    // Pushes the bytes written so far into the file before failing, and sets errno so the caller
    // reports "no space".
    std::fflush(f);
    errno = ENOSPC;
    return false;
  }
  return true;
}

}  // namespace

void simulate_full_disk_after(std::optional<std::size_t> bytes) { full_disk_after() = bytes; }

Result<std::string> read_file(const fs::path& path) {
  auto failed = [&](const std::string& why) { return fail(path.string() + ": can't read the file: " + why); };
  std::error_code ec;
  auto st = fs::status(path, ec);
  if (ec) return failed(ec.message());
  // Checking the status first gives a clear message for folders instead of a failure from opening
  // or reading.
  if (!fs::is_regular_file(st)) return failed(fs::is_directory(st) ? "it is a folder" : "it is not a regular file");
  File file{std::fopen(path.c_str(), "rb")};
  if (!file.f) return failed(reason(errno));
  std::string bytes;
  char buf[kStep];
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, file.f);
    bytes.append(buf, n);
    // A short read means end of file or an error; `ferror` below tells the two apart.
    if (n < sizeof buf) break;
  }
  if (std::ferror(file.f)) return failed(reason(errno));
  return bytes;
}

Status write_file_replacing(const fs::path& path, std::string_view bytes) {
  auto failed = [&](const std::string& why) { return fail(path.string() + ": can't write the file: " + why); };
  std::error_code ec;
  // An error from the check is not acted on; the open or rename below reports any real problem.
  if (fs::is_directory(path, ec)) return failed("it is a folder");
  // A name no other save is using at the same moment; "x" refuses to reuse an existing file.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  File file;
  fs::path temp;
  // The temporary file sits in the target's folder so the rename stays within one file system; a
  // name that already exists is retried with the next attempt number, up to 100.
  for (int attempt = 0; !file.f; ++attempt) {
    temp = path.parent_path() /
           ("." + path.filename().string() + ".saving-" + std::to_string(stamp) + "-" + std::to_string(attempt));
    file.f = std::fopen(temp.c_str(), "wbx");
    if (!file.f && (errno != EEXIST || attempt == 100)) return failed(reason(errno));
  }
  bool written = write_all(file.f, bytes) && std::fflush(file.f) == 0;
  // errno is saved before closing, which may change it; the close's error is used only when
  // writing itself succeeded.
  int err = errno;
  bool closed = file.close();
  if (!closed && written) err = errno;
  if (!written || !closed) {
    // Removing the temporary file on failure leaves any file already at `path` untouched.
    fs::remove(temp, ec);
    return failed(reason(err));
  }
  // The file at `path` is replaced only once the whole new content is written and closed.
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return failed(ec.message());
  }
  return ok();
}

}  // namespace pellix::format
