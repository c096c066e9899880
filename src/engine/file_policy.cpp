/*
 * Decides whether an automation path may be read or written. A policy either allows everything or
 * holds lists of root folders, resolved when they are added. A check rejects empty paths and
 * reserved device names, resolves the candidate the same way, and accepts it only when it lies,
 * component by component, inside one of the roots for that kind of access. Resolution walks the
 * path part by part, following links and applying `..` to the real location, so a link inside a
 * root is judged by where it leads.
 */
#include "engine/file_policy.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace pellix::engine {
namespace {

// Device names that address hardware rather than files on some systems, with or without an
// extension ("nul.txt"), in any case.
bool reserved_device_name(const fs::path& p) {
  static const char* const names[] = {"con", "prn", "aux", "nul", "clock$", "conin$", "conout$"};
  // Every component is tested. For "a/NUL .txt/b" the stem "NUL " loses its trailing space and
  // folds to "nul", so the path is refused.
  for (const fs::path& part : p) {
    std::string s = part.string();
    auto dot = s.find('.');
    std::string stem = s.substr(0, dot);
    while (!stem.empty() && (stem.back() == ' ')) stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* n : names)
      if (stem == n) return true;
    // "lpt3" matches, but "com0" and "com10" do not.
    if (stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '1' && stem[3] <= '9')
      return true;
  }
  return false;
}

bool inside(const fs::path& p, const fs::path& root) {
  // Compares whole components, so /data/projects2 is not inside /data/projects, and a path equal
  // to its root counts as inside.
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (r->empty()) continue;  // a trailing separator
    if (q == p.end() || *q != *r) return false;
  }
  return true;
}

// Resolves a path component by component, so that `..` and links are judged where they stand.
Result<fs::path> resolve(const std::string& text) {
  std::error_code ec;
  // A relative text is made absolute against the current working directory.
  fs::path p = fs::absolute(fs::path(text), ec);
  if (ec) return fail("automation path rejected: cannot resolve " + text + ": " + ec.message());
  fs::path out = p.root_path();
  bool missing = false;  // a component that does not exist has been passed
  int links = 0;
  const fs::path rel = p.relative_path();  // one object: its begin() and end() must belong together
  std::vector<fs::path> parts(rel.begin(), rel.end());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const fs::path& part = parts[i];
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Once a missing component has been passed there is no real folder to step out of, so `..`
      // is refused.
      if (missing) return fail("automation path rejected: parent traversal below a folder that doesn't exist: " + text);
      out = out.parent_path();
      continue;
    }
    fs::path next = out / part;
    if (missing) {
      out = next;
      continue;
    }
    // symlink_status does not follow the link, so the link itself is seen here.
    auto st = fs::symlink_status(next, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return fail("automation path rejected: cannot resolve " + text + ": " + ec.message());
    }
    if (!fs::exists(st)) {
      missing = true;
      out = next;
      continue;
    }
    if (fs::is_symlink(st)) {
      // The limit counts every link followed across the whole path, not per chain.
      if (++links > 40) return fail("automation path rejected: cannot resolve " + text + ": too many levels of links");
      fs::path target = fs::read_symlink(next, ec);
      if (ec) return fail("automation path rejected: cannot resolve " + text + ": " + ec.message());
      // exists follows the link, so a dangling link or a loop is rejected.
      if (!fs::exists(next, ec)) return fail("automation path rejected: a link that leads nowhere: " + text);
      // Continue from the link's target, then the remaining parts.
      fs::path base = target.is_absolute() ? target : out / target;
      const fs::path base_rel = base.relative_path();
      std::vector<fs::path> rest(base_rel.begin(), base_rel.end());
      rest.insert(rest.end(), parts.begin() + static_cast<long>(i) + 1, parts.end());
      parts = std::move(rest);
      out = base.root_path();
      i = static_cast<std::size_t>(-1);
      continue;
    }
    out = next;
  }
  // Only components that do not exist remain unresolved; normalising tidies what they left.
  return out.lexically_normal();
}

std::string join_roots(const std::vector<fs::path>& roots) {
  std::string s;
  for (const auto& r : roots) s += (s.empty() ? "" : ", ") + r.string();
  return s;
}

}  // namespace

FilePolicy FilePolicy::unrestricted() {
  FilePolicy p;
  p.unrestricted_ = true;
  return p;
}

Status FilePolicy::add_read_root(const std::string& dir) {
  // A root is stored resolved, so a linked root is compared by its target.
  auto r = resolve(dir);
  if (!r) return r.error();
  read_roots_.push_back(*r);
  return ok();
}

Status FilePolicy::add_write_root(const std::string& dir) {
  auto r = resolve(dir);
  if (!r) return r.error();
  write_roots_.push_back(*r);
  return ok();
}

Result<fs::path> FilePolicy::check(const std::string& path, bool write) const {
  if (path.empty()) return fail("automation path rejected: path is empty");
  // There is no link resolution here, only a lexical normalisation.
  if (unrestricted_) return fs::absolute(fs::path(path)).lexically_normal();
  if (reserved_device_name(fs::path(path)))
    return fail("automation path rejected: reserved device names are not allowed: " + path);
  const auto& roots = write ? write_roots_ : read_roots_;
  // With no root for this kind of access, every path is refused.
  if (roots.empty())
    return fail(std::string("automation filesystem access is not granted: ") + (write ? "write" : "read") +
                " authority is absent: " + path);
  auto resolved = resolve(path);
  if (!resolved) return resolved.error();
  for (const auto& root : roots)
    if (inside(*resolved, root)) return *resolved;
  const char* kind = write ? "write" : "read";
  if (roots.size() == 1)
    return fail(std::string("automation path rejected: outside the ") + kind + " root " + roots[0].string() + ": " + path);
  return fail(std::string("automation path rejected: outside the ") + kind + " roots " + join_roots(roots) + ": " + path);
}

Result<fs::path> FilePolicy::check_read(const std::string& path) const { return check(path, false); }
Result<fs::path> FilePolicy::check_write(const std::string& path) const { return check(path, true); }

}  // namespace pellix::engine
