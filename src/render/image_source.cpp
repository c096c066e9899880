/*
 * Places image nodes on the page and supplies their decoded pixels. Placement comes from the
 * node's "xf" affine applied to the box [0, width] × [0, height]. Pixels come from the document's
 * image record named by the node's "key", base64-decoded and passed to decode_image. Decoded
 * results, failures included, are kept in a small most-recently-used list guarded by a mutex.
 * Entries match on both the key and a hash of the encoded text, so a record whose data changes is
 * decoded afresh.
 */
#include "render/image_source.h"

#include <list>
#include <mutex>
#include <string>

#include "format/base64.h"
#include "render/image_decode.h"

namespace pellix::render {



doc::Affine image_transform(const doc::Node& n) {
  if (!n.kind_fields) return {};
  auto it = n.kind_fields->find("xf");
  if (it == n.kind_fields->end()) return {};
  // A missing or unparsable xf yields a default-constructed Affine.
  return doc::affine_from_json(*it).value_or(doc::Affine{});
}

std::array<doc::Point, 4> image_frame(const doc::Node& n) {
  double w = 0, h = 0;
  if (n.kind_fields) {
    auto num = [&](const char* k) {
      auto it = n.kind_fields->find(k);
      // An absent or non-numeric width or height counts as 0, collapsing the frame onto a line or
      // a point.
      return it != n.kind_fields->end() && it->is_number() ? it->get<double>() : 0.0;
    };
    w = num("width"), h = num("height");
  }
  const doc::Affine m = image_transform(n);
  return {m.apply({0, 0}), m.apply({w, 0}), m.apply({w, h}), m.apply({0, h})};
}

std::optional<geom::Rect> image_box(const doc::Node& n) {
  auto f = image_frame(n);
  // Starts as the first corner rather than an empty rect and grows to cover all four; any
  // non-finite corner gives no box.
  geom::Rect r{f[0].x, f[0].y, f[0].x, f[0].y};
  for (const auto& p : f) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    r = r.united({p.x, p.y, p.x, p.y});
  }
  return r;
}

namespace {

// FNV-1a over the encoded data: a changed image under the same key is decoded again.
std::uint64_t fnv(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

struct Decoded {
  std::string key;
  std::uint64_t hash;
  std::shared_ptr<const Image> image;  // null: undecodable
};

// A handful of recent images, shared by every render (the background render thread too).
std::mutex cache_mutex;
std::list<Decoded> cache;
// Holds at most 16 entries; inserting a 17th drops the least recently used one at the back.
constexpr std::size_t kCached = 16;

}  // namespace

std::shared_ptr<const Image> image_pixels(const doc::Document& d, const doc::Node& n) {
  if (!n.kind_fields) return nullptr;
  auto k = n.kind_fields->find("key");
  if (k == n.kind_fields->end() || !k->is_string()) return nullptr;
  const std::string key = k->get<std::string>();
  const Json* rec = d.images.find(key);
  if (!rec || !rec->is_object()) return nullptr;
  auto data = rec->find("data");
  if (data == rec->end() || !data->is_string()) return nullptr;
  const std::string& text = data->get_ref<const std::string&>();
  // Hashed outside the lock; each lookup costs one pass over the encoded text.
  const std::uint64_t hash = fnv(text);
  {
    std::lock_guard lock(cache_mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->key == key && it->hash == hash) {
        // A hit moves to the front, which keeps the back least recently used.
        cache.splice(cache.begin(), cache, it);
        // A cached null is a hit too, so undecodable data isn't retried until its text changes.
        return cache.front().image;
      }
    }
  }
  std::shared_ptr<const Image> image;
  // Decoding runs without the lock, so two threads that miss together may both decode and both
  // insert an entry.
  if (auto bytes = format::base64::decode(text)) {
    std::string mime;
    if (auto m = rec->find("mime"); m != rec->end() && m->is_string()) mime = m->get<std::string>();
    if (auto decoded = decode_image(*bytes, mime)) image = std::make_shared<const Image>(std::move(*decoded));
  }
  std::lock_guard lock(cache_mutex);
  // Stored even when image is null, recording the failure.
  cache.push_front({key, hash, image});
  if (cache.size() > kCached) cache.pop_back();
  return image;
}

}  // namespace pellix::render
