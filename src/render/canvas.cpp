#include "render/canvas.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geom/bounds.h"
#include "render/painter.h"

namespace pellix::render {

namespace {

using doc::Node;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What a document edit changed on the page, in document points.
struct ChangedArea {
  explicit ChangedArea(RenderCache& c) : cache(c) {}
  RenderCache& cache;
  bool unbounded = false;         // something changed whose extent can't be told
  std::optional<geom::Rect> box;  // none: nothing that is drawn changed

  void add(const Node& n) {
    if (unbounded) return;
    if (auto b = cache.bounds(n)) {
      box = geom::unite(box, b);
    } else {
      unbounded = true;
    }
  }
};

template <class T>
bool same_value(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  return a == b || (a && b && *a == *b);
}

bool same_layer_kind(const doc::LayerKind* a, const doc::LayerKind* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->color == b->color && a->template_ == b->template_ && a->printable == b->printable &&
         a->clip == b->clip && a->preview == b->preview && a->dim_images == b->dim_images;
}

// Everything about a container that affects how its members are drawn; when it is unchanged, only
// the members that changed need drawing again.
bool same_container_look(const Node& a, const Node& b) {
  return doc::is_container(a.type) && a.type == b.type && a.id == b.id && a.visible == b.visible &&
         a.opacity == b.opacity && a.blend == b.blend && a.isolate == b.isolate && a.knockout == b.knockout &&
         a.knockout_shape == b.knockout_shape && a.group_clip == b.group_clip &&
         same_value(a.appearance, b.appearance) && same_value(a.ext, b.ext) &&
         same_layer_kind(a.layer.get(), b.layer.get()) && same_value(a.kind_fields, b.kind_fields);
}

// The painter's rule: the bottom member of a clip group or a clipping layer clips the others.
bool clips_children(const Node& n) {
  if (n.type == doc::NodeType::Layer) return n.layer && n.layer->clip;
  return n.type == doc::NodeType::Group && n.group_clip;
}

// For each new member with an old partner, whether it is among the largest set of members that
// kept their stacking order; the others moved past some member and are drawn again.
std::vector<bool> kept_order(const std::vector<std::ptrdiff_t>& partner) {
  std::vector<std::size_t> tails;  // indices into partner: the smallest tail of each run length
  std::vector<std::ptrdiff_t> before(partner.size(), -1);
  for (std::size_t j = 0; j < partner.size(); ++j) {
    if (partner[j] < 0) continue;
    auto pos = std::lower_bound(tails.begin(), tails.end(), partner[j],
                                [&](std::size_t t, std::ptrdiff_t v) { return partner[t] < v; });
    if (pos != tails.begin()) before[j] = std::ptrdiff_t(*std::prev(pos));
    if (pos == tails.end()) {
      tails.push_back(j);
    } else {
      *pos = j;
    }
  }
  std::vector<bool> kept(partner.size(), false);
  for (std::ptrdiff_t j = tails.empty() ? -1 : std::ptrdiff_t(tails.back()); j >= 0; j = before[j]) kept[j] = true;
  return kept;
}

// A member of a list with its index.
struct Placed {
  const doc::NodePtr* node;
  std::size_t index;
};

// The members of `now` outside the list tree nodes it shares with `old` (`mine`), and those of
// `old` outside the ones it shares with `now` (`theirs`), each in index order. An edit copies only
// the tree nodes on its way down, so this costs what changed, not the length of the lists; lists
// built apart share nothing and give every member.
void unshared(const doc::Children& now, const doc::Children& old, std::vector<Placed>& mine,
              std::vector<Placed>& theirs) {
  using View = doc::Children::NodeView;
  struct At {
    View v;
    std::size_t base;
  };
  const auto ra = now.root_view(), rb = old.root_view();
  if (!ra || !rb) {
    now.for_each([&](const doc::NodePtr& x, std::size_t i) { mine.push_back({&x, i}); });
    old.for_each([&](const doc::NodePtr& y, std::size_t i) { theirs.push_back({&y, i}); });
    return;
  }
  auto down = [](std::vector<At>& level) {
    std::vector<At> next;
    for (const At& at : level) {
      std::size_t base = at.base;
      for (std::size_t k = 0; k < at.v.kid_count(); ++k) {
        const View kid = at.v.kid(k);
        next.push_back({kid, base});
        base += kid.size();
      }
    }
    level = std::move(next);
  };
  auto emit = [](const std::vector<At>& leaves, std::vector<Placed>& out) {
    for (const At& at : leaves) {
      const auto& items = at.v.items();
      for (std::size_t i = 0; i < items.size(); ++i) out.push_back({&items[i], at.base + i});
    }
    std::sort(out.begin(), out.end(), [](const Placed& x, const Placed& y) { return x.index < y.index; });
  };
  // Every leaf lies at the same depth, and a tree node sits at the same height in every version
  // that holds it, so shared nodes are found level by level.
  std::vector<At> a{{*ra, 0}}, b{{*rb, 0}};
  std::size_t ha = now.depth(), hb = old.depth();
  for (; ha > hb; --ha) down(a);
  for (; hb > ha; --hb) down(b);
  const auto before = [](const At& x, const At& y) { return std::less<const void*>()(x.v.identity(), y.v.identity()); };
  for (;; --ha) {
    std::sort(a.begin(), a.end(), before);
    std::sort(b.begin(), b.end(), before);
    std::vector<At> only_a, only_b;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a), before);
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b), before);
    if (ha == 1) {
      emit(only_a, mine);
      emit(only_b, theirs);
      return;
    }
    a = std::move(only_a);
    b = std::move(only_b);
    down(a);
    down(b);
  }
}

void compare_lists(const doc::Children& old, const doc::Children& now, bool clipping, ChangedArea& area);

void compare_nodes(const Node& old, const Node& now, ChangedArea& area) {
  if (same_container_look(old, now)) {
    compare_lists(old.children, now.children, clips_children(now), area);
  } else {
    area.add(old);
    area.add(now);
  }
}

// Members kept by handle are unchanged; members edited in place keep their id and are compared
// in turn; the rest were removed or added. Only the members outside the shared parts of the two
// lists are looked at: the shared parts hold the same members in the same order in both.
void compare_lists(const doc::Children& old, const doc::Children& now, bool clipping, ChangedArea& area) {
  if (old.same_root(now)) return;
  std::vector<Placed> mine, theirs;
  unshared(now, old, mine, theirs);
  const std::size_t n_old = theirs.size(), n_new = mine.size();
  std::vector<std::ptrdiff_t> partner(n_new, -1);
  std::vector<bool> edited(n_new, false), taken(n_old, false);
  std::unordered_map<const Node*, std::size_t> by_handle;
  by_handle.reserve(n_old);
  for (std::size_t i = 0; i < n_old; ++i)
    if (*theirs[i].node) by_handle.emplace(theirs[i].node->get(), i);
  for (std::size_t j = 0; j < n_new; ++j) {
    if (!*mine[j].node) continue;
    if (auto it = by_handle.find(mine[j].node->get()); it != by_handle.end() && !taken[it->second]) {
      partner[j] = std::ptrdiff_t(it->second);
      taken[it->second] = true;
    }
  }
  std::unordered_map<doc::NodeId, std::size_t> by_id;
  for (std::size_t i = 0; i < n_old; ++i)
    if (*theirs[i].node && !taken[i]) by_id.emplace((*theirs[i].node)->id, i);
  for (std::size_t j = 0; j < n_new; ++j) {
    if (!*mine[j].node || partner[j] >= 0) continue;
    if (auto it = by_id.find((*mine[j].node)->id); it != by_id.end() && !taken[it->second]) {
      partner[j] = std::ptrdiff_t(it->second);
      taken[it->second] = true;
      edited[j] = true;
    }
  }
  // A member kept its place when as many shared members lie beneath it in both lists (it stayed
  // between the same two shared runs) and it is among the largest set of such members that kept
  // their order among themselves; the others moved past some member and are drawn again.
  std::vector<std::ptrdiff_t> in_gap(partner);
  for (std::size_t j = 0; j < n_new; ++j) {
    if (partner[j] < 0) continue;
    const std::size_t i = std::size_t(partner[j]);
    if (mine[j].index - j != theirs[i].index - i) in_gap[j] = -1;
  }
  const std::vector<bool> kept = kept_order(in_gap);
  for (std::size_t j = 0; j < n_new && !area.unbounded; ++j) {
    const doc::NodePtr& c = *mine[j].node;
    if (!c) continue;
    if (partner[j] < 0) {
      area.add(*c);
    } else if (!kept[j]) {
      area.add(**theirs[partner[j]].node);
      area.add(*c);
    } else if (edited[j]) {
      compare_nodes(**theirs[partner[j]].node, *c, area);
    }
  }
  for (std::size_t i = 0; i < n_old && !area.unbounded; ++i)
    if (*theirs[i].node && !taken[i]) area.add(**theirs[i].node);
  // A new clipping path changes what the others show wherever either path reached, even where
  // the members themselves stayed put.
  const Node* old_clip = old.empty() ? nullptr : old[0].get();
  const Node* new_clip = now.empty() ? nullptr : now[0].get();
  if (clipping && old_clip != new_clip) {
    if (old_clip) area.add(*old_clip);
    if (new_clip) area.add(*new_clip);
  }
}

ChangedArea changed_area(const doc::Document& old, const doc::Document& now, const RenderOptions& o,
                         RenderCache& cache) {
  ChangedArea area(cache);
  // Swatches and patterns reach any object that names them, fields hold the page settings and the
  // images, and trim view clips everything to the artboards.
  area.unbounded = !(old.swatches == now.swatches) || !(old.patterns == now.patterns) ||
                   !(old.fields == now.fields) || !(old.images == now.images) ||
                   (o.trim_view && old.artboards != now.artboards) ||
                   (o.isolated && old.ancestry(*o.isolated) != now.ancestry(*o.isolated));
  if (!area.unbounded) compare_lists(old.layers, now.layers, false, area);
  return area;
}

bool pixel_preview_magnifies(const RenderOptions& o, const doc::Affine& t) {
  return o.pixel_preview && t.b == 0 && t.c == 0 && t.a > 1 && t.d > 1;
}

// The box in image pixels, grown for anti-aliasing and clipped to the image; nullopt when the
// numbers are unusable.
std::optional<PixelRect> to_pixels(geom::Rect box, const RenderRequest& frame) {
  if (pixel_preview_magnifies(frame.options, frame.transform)) {
    // Pixel Preview rasterises on the document's pixel grid, so a change reaches the whole
    // document pixels it touches and their anti-aliased neighbours.
    box = {std::floor(box.x0) - 1, std::floor(box.y0) - 1, std::ceil(box.x1) + 1, std::ceil(box.y1) + 1};
  }
  geom::Rect px{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (doc::Point p : {doc::Point{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}}) {
    const doc::Point q = frame.transform.apply(p);
    px = {std::min(px.x0, q.x), std::min(px.y0, q.y), std::max(px.x1, q.x), std::max(px.y1, q.y)};
  }
  if (!std::isfinite(px.x0) || !std::isfinite(px.y0) || !std::isfinite(px.x1) || !std::isfinite(px.y1)) return std::nullopt;
  constexpr double kAntiAlias = 2;
  const double w = frame.width, h = frame.height;
  const PixelRect r{int(std::clamp(std::floor(px.x0 - kAntiAlias), 0.0, w)), int(std::clamp(std::floor(px.y0 - kAntiAlias), 0.0, h)),
              int(std::clamp(std::ceil(px.x1 + kAntiAlias), 0.0, w)), int(std::clamp(std::ceil(px.y1 + kAntiAlias), 0.0, h))};
  return r;
}

// How far, in whole pixels, `now` moves the picture `before` made, when it only moves it; none
// when it scales, rotates or moves by a fraction of a pixel. Options whose pattern is tied to the
// image's own pixels (the transparency grid, Pixel Preview, supersampling) never shift.
std::optional<std::pair<int, int>> whole_pixel_shift(const RenderRequest& before, const RenderRequest& now) {
  const doc::Affine &a = before.transform, &b = now.transform;
  if (a.a != b.a || a.b != b.b || a.c != b.c || a.d != b.d) return std::nullopt;
  const RenderOptions& o = now.options;
  if (o.transparency_grid || o.pixel_preview || o.supersample) return std::nullopt;
  const double dx = b.e - a.e, dy = b.f - a.f;
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx - std::round(dx)) > 1e-6 || std::abs(dy - std::round(dy)) > 1e-6)
    return std::nullopt;
  const int ix = static_cast<int>(std::round(dx)), iy = static_cast<int>(std::round(dy));
  // Beyond half the image the strips cost as much as the whole.
  if (std::abs(ix) * 2 >= now.width || std::abs(iy) * 2 >= now.height) return std::nullopt;
  return std::pair(ix, iy);
}

}  // namespace

PixelRect PixelRect::united(const PixelRect& o) const {
  if (o.empty()) return *this;
  if (empty()) return o;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

CanvasRenderer::CanvasRenderer(std::unique_ptr<BackgroundJobs> jobs, double defer_after_ms)
    : jobs_(jobs ? std::move(jobs) : make_background_jobs()), defer_after_ms_(defer_after_ms) {}

CanvasUpdate CanvasRenderer::update(const RenderRequest& shown) {
  RenderRequest frame = shown;
  frame.width = clamp_size(shown.width), frame.height = clamp_size(shown.height);
  CanvasUpdate u;
  cache_.sweep(key_.document.get());
  if (in_flight_) {
    std::optional<Image> done;
    try {
      done = jobs_->take_finished();
    } catch (...) {
      // The failed redraw is over; the next frame may ask for another.
      in_flight_ = in_flight_stale_ = false;
      throw;
    }
    if (done) {
      in_flight_ = false;
      if (!std::exchange(in_flight_stale_, false)) {
        last_full_ms_ = *in_flight_ms_;
        install(std::move(*done), in_flight_key_);
        cache_.adopt(std::move(*in_flight_cache_));
        u.action = CanvasAction::arrived;
        u.background_ms = last_full_ms_;
        u.dirty = {0, 0, image_->width, image_->height};
      }
    }
  }
  if (image_ && !in_flight_ && key_.document == frame.document && key_.options == frame.options &&
      key_.width == frame.width && key_.height == frame.height && !(key_.transform == frame.transform))
    if (auto shift = whole_pixel_shift(key_, frame)) return render_scrolled(frame, shift->first, shift->second, u);
  if (!image_ || !(key_.options == frame.options) || !(key_.transform == frame.transform) ||
      key_.width != frame.width || key_.height != frame.height)
    return render_full(frame, u);
  if (key_.document == frame.document) return report(u);
  if (!key_.document || !frame.document) return render_full(frame, u);
  const ChangedArea area = changed_area(*key_.document, *frame.document, frame.options, cache_);
  if (area.unbounded) return render_full(frame, u);
  const std::optional<PixelRect> r = area.box ? to_pixels(*area.box, frame) : PixelRect{};
  if (!r) return render_full(frame, u);
  if (r->empty()) {
    key_.document = frame.document;
    return report(u);
  }
  return render_partial(frame, *r, u);
}

CanvasUpdate CanvasRenderer::render_full(const RenderRequest& frame, CanvasUpdate u) {
  if (image_ && in_flight_) {
    // One redraw at a time; when it arrives the comparison runs again against what it shows.
    u.action = CanvasAction::deferred;
    return report(u);
  }
  if (image_ && last_full_ms_ > defer_after_ms_) {
    in_flight_ = true;
    in_flight_key_ = frame;
    in_flight_ms_ = std::make_shared<double>(0);
    in_flight_cache_ = std::make_shared<RenderCache>();
    jobs_->post([frame, ms = in_flight_ms_, cache = in_flight_cache_] {
      const auto start = Clock::now();
      Image image = render_document(frame, nullptr, cache.get());
      *ms = ms_since(start);
      return image;
    });
    u.action = CanvasAction::deferred;
    return report(u);
  }
  const auto start = Clock::now();
  Image image = render_document(frame, nullptr, &cache_);
  last_full_ms_ = u.render_ms = ms_since(start);
  install(std::move(image), frame);
  u.action = CanvasAction::full;
  u.dirty = {0, 0, image_->width, image_->height};
  return report(u);
}

CanvasUpdate CanvasRenderer::render_partial(const RenderRequest& frame, const PixelRect& r, CanvasUpdate u) {
  const auto start = Clock::now();
  const Image part = render_region(frame, r.x0, r.y0, r.x1, r.y1, nullptr, &cache_);
  u.render_ms = ms_since(start);
  const std::size_t bytes = std::size_t(r.x1 - r.x0) * sizeof(std::uint32_t);
  for (int y = r.y0; y < r.y1; ++y) std::memcpy(image_->row(y) + r.x0, part.row(y - r.y0), bytes);
  key_.document = frame.document;
  dirty_ = dirty_.united(r);
  u.action = CanvasAction::partial;
  u.dirty = u.dirty.united(r);
  return report(u);
}

CanvasUpdate CanvasRenderer::render_scrolled(const RenderRequest& frame, int dx, int dy, CanvasUpdate u) {
  const auto start = Clock::now();
  const int w = image_->width, h = image_->height;
  // What stays in view moves by (dx, dy)…
  Image moved(w, h);
  const std::size_t bytes = std::size_t(w - std::abs(dx)) * sizeof(std::uint32_t);
  for (int y = std::max(0, dy); y < std::min(h, h + dy); ++y)
    std::memcpy(moved.row(y) + std::max(0, dx), image_->row(y - dy) + std::max(0, -dx), bytes);
  // …and the strips it uncovers are rendered.
  auto fill = [&](int x0, int y0, int x1, int y1) {
    if (x0 >= x1 || y0 >= y1) return;
    const Image part = render_region(frame, x0, y0, x1, y1, nullptr, &cache_);
    for (int y = y0; y < y1; ++y)
      std::memcpy(moved.row(y) + x0, part.row(y - y0), std::size_t(x1 - x0) * sizeof(std::uint32_t));
  };
  if (dy > 0) fill(0, 0, w, dy);
  if (dy < 0) fill(0, h + dy, w, h);
  const int y0 = std::max(0, dy), y1 = std::min(h, h + dy);
  if (dx > 0) fill(0, y0, dx, y1);
  if (dx < 0) fill(w + dx, y0, w, y1);
  image_ = std::move(moved);
  key_.transform = frame.transform;
  u.render_ms = ms_since(start);
  u.action = CanvasAction::scrolled;
  dirty_ = {0, 0, w, h};
  u.dirty = dirty_;
  return report(u);
}

void CanvasRenderer::install(Image image, const RenderRequest& key) {
  image_ = std::move(image);
  key_ = key;
  dirty_ = {0, 0, image_->width, image_->height};
}

CanvasUpdate CanvasRenderer::report(CanvasUpdate u) const {
  u.waiting = in_flight_ && !in_flight_stale_;
  if (image_) {
    u.image_transform = key_.transform;
    u.image_width = image_->width, u.image_height = image_->height;
  }
  return u;
}

PixelRect CanvasRenderer::take_dirty() { return std::exchange(dirty_, PixelRect{}); }

void CanvasRenderer::discard() {
  image_.reset();
  cache_ = RenderCache{};
  key_ = RenderRequest{};
  dirty_ = {};
  if (in_flight_) in_flight_stale_ = true;
}

}  // namespace pellix::render
