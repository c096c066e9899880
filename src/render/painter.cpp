/*
 * Walks a document tree in stacking order and paints it into a cairo context. draw_page starts the
 * walk, draw_children and draw_member go through each list, and draw_node dispatches by type to
 * containers, path objects, images or the opacity-mask route. Painter holds walk state that these
 * calls share: the outline and image-dim settings a layer sets, the object drawn without its mask,
 * the isolation line and the pattern tiles awaiting release. Each method that changes this state
 * puts it back before returning. Objects are culled against visible_ by their box before any group
 * is pushed, and masks are drawn by a nested Painter onto scratch surfaces.
 */
#include "render/painter.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "doc/wire.h"
#include "render/image_source.h"
#include "render/render_cache.h"
#include "render/scratch_pool.h"

namespace pellix::render {


using doc::Node;
using doc::NodeType;

namespace {

// Pattern tiles and mask art nest; a pattern whose tile uses itself stops here.
constexpr int kMaxDepth = 6;

// True only when the key exists and holds a JSON boolean true; a missing key, the string "true" or
// the number 1 all give false.
bool flag(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

// A Layer clips only when it has a layer record with clip set, a Group only through group_clip,
// and every other type never clips.
bool clips_children(const Node& n) {
  if (n.type == NodeType::Layer) return n.layer && n.layer->clip;
  return n.type == NodeType::Group && n.group_clip;
}

// Only the exact string "evenOdd" selects even-odd; a missing field, another string or a
// non-string falls back to nonzero winding.
cairo_fill_rule_t fill_rule(const Node& n) {
  const Json* r = n.ext_field("fill_rule");
  return r && r->is_string() && r->get<std::string>() == "evenOdd" ? CAIRO_FILL_RULE_EVEN_ODD
                                                                   : CAIRO_FILL_RULE_WINDING;
}

// The geometry the appearance of a path or compound path paints.
void append_geometry(cairo_t* cr, const Node& n) {
  if (n.type == NodeType::Path) {
    append_path(cr, n.path);
    return;
  }
  // For a compound, only direct Path children contribute; null children and other types are
  // skipped and nothing deeper is visited.
  for (const auto& c : n.children)
    if (c && c->type == NodeType::Path) append_path(cr, c->path);
}

// A path with no subpaths counts as closed because all_of on an empty range is true, and non-path
// children of a compound are ignored; the result decides whether inside or outside stroke
// alignment applies.
bool all_closed(const Node& n) {
  auto closed = [](const doc::PathData& p) {
    return std::all_of(p.subpaths.begin(), p.subpaths.end(), [](const doc::SubPath& s) { return s.closed; });
  };
  if (n.type == NodeType::Path) return closed(n.path);
  return std::all_of(n.children.begin(), n.children.end(),
                     [&](const doc::NodePtr& c) { return !c || c->type != NodeType::Path || closed(c->path); });
}

// Uses anchors and both handles rather than the curve itself, so by the convex-hull property of
// Bézier segments the box is never smaller than the drawn curve; non-finite points are skipped,
// and nullopt means no finite point was found.
std::optional<geom::Rect> control_box(const doc::PathData& p) {
  std::optional<geom::Rect> r;
  auto add = [&](doc::Point q) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    if (!r) r = geom::Rect{q.x, q.y, q.x, q.y};
    else r = geom::Rect{std::min(r->x0, q.x), std::min(r->y0, q.y), std::max(r->x1, q.x), std::max(r->y1, q.y)};
  };
  for (const auto& sp : p.subpaths)
    for (const auto& a : sp.anchors) add(a.p), add(a.in), add(a.out);
  return r;
}

// How far the widest visible stroke reaches beyond the outline.
double stroke_reach(const doc::Appearance* ap) {
  if (!ap) return 0;
  double reach = 0;
  for (const auto& item : ap->items) {
    const auto* s = std::get_if<doc::StrokeLayer>(&item);
    if (!s || !s->visible || !(s->width > 0)) continue;
    // Worked example: a centred stroke of width 4 with a miter join and limit 10 gives half 2 and
    // reach 20; the same stroke aligned Outside reaches 40; a round join gives 2 × 1.5 = 3; Inside
    // always gives 0.
    double half = s->align == doc::StrokeAlign::Outside ? s->width : s->width / 2;
    if (s->align == doc::StrokeAlign::Inside) half = 0;
    const double join = s->join == doc::LineJoin::Miter ? std::max(s->miter_limit, 1.5) : 1.5;
    reach = std::max(reach, half * join);
  }
  return reach;
}

// Grows each side by `by`, so a 10-wide box grown by 2 becomes 14 wide; a negative value shrinks
// it.
geom::Rect grown(geom::Rect r, double by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

// Comparisons are inclusive, so boxes that only share an edge, or zero-area boxes on that edge,
// still count as meeting and are drawn.
bool meets(const geom::Rect& a, const geom::Rect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Opacity masks carry their art as a node record; it is read once per record and kept while the
// record lives.
doc::NodePtr mask_art(const Node& n) {
  struct Entry {
    std::weak_ptr<const Json> owner;
    doc::NodePtr art;
  };
  // Keyed by the address of the node's ext record; the weak_ptr shows when that record has been
  // freed, so a reused address is never served another record's art. Being thread_local, each
  // render thread keeps its own map without locking.
  thread_local std::unordered_map<const Json*, Entry> cache;
  const Json* key = n.ext.get();
  if (auto it = cache.find(key); it != cache.end()) {
    if (!it->second.owner.expired()) return it->second.art;
    cache.erase(it);
  }
  // Past 256 entries, only expired entries are swept out; live ones stay, so the map can still
  // hold more than 256.
  if (cache.size() > 256) {
    for (auto it = cache.begin(); it != cache.end();) it = it->second.owner.expired() ? cache.erase(it) : std::next(it);
  }
  // Precondition: callers reach this only after active_mask has found a "mask" object with an
  // object "art".
  const Json* m = n.ext_field("mask");
  auto art = doc::node_from_json((*m)["art"]);
  // A failed parse is cached as nullptr too, so the same record is not parsed again while it
  // lives.
  doc::NodePtr out = art ? *art : nullptr;
  cache[key] = Entry{n.ext, out};
  return out;
}

// Returns the mask record only when it is an object, is not flagged disabled and holds an object
// "art"; otherwise nullptr.
const Json* active_mask(const Node& n) {
  const Json* m = n.ext_field("mask");
  if (!m || !m->is_object() || flag(*m, "disabled")) return nullptr;
  auto it = m->find("art");
  return it != m->end() && it->is_object() ? m : nullptr;
}

// The device-pixel box of the current clip.
struct PixelBox {
  int x0 = 0, y0 = 0, w = 0, h = 0;
};
// The identity matrix makes the extents device pixels, and floor/ceil round outward so partly
// covered pixels are included: extents 10.2 to 20.7 give x0 10 and w 11. An empty clip gives w or
// h of 0.
PixelBox clip_pixels(cairo_t* cr) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  cairo_restore(cr);
  PixelBox b;
  b.x0 = int(std::floor(x0)), b.y0 = int(std::floor(y0));
  b.w = std::max(0, int(std::ceil(x1)) - b.x0), b.h = std::max(0, int(std::ceil(y1)) - b.y0);
  return b;
}

// The ids from a top-level layer down to `id`, found by walking the tree: the document's id index
// is shared with the editing thread, and a background render must not touch it.
std::vector<doc::NodeId> line_to(const doc::Children& kids, doc::NodeId id) {
  // Depth-first search that returns the ids from root to `id`, or empty when absent; only
  // containers are searched. An object in group G inside layer L yields {L, G, id}.
  for (const auto& c : kids) {
    if (!c) continue;
    if (c->id == id) return {id};
    if (!doc::is_container(c->type)) continue;
    auto below = line_to(c->children, id);
    if (!below.empty()) {
      below.insert(below.begin(), c->id);
      return below;
    }
  }
  return {};
}

}  // namespace

// Paths and compounds use the control box grown by stroke reach, images use image_box, and
// containers unite the boxes of their visible children. Every other type gives nullopt and is
// therefore culled everywhere bounds are checked.
std::optional<geom::Rect> cull_box(const Node& n) {
  switch (n.type) {
    case NodeType::Path: {
      auto r = control_box(n.path);
      if (r) r = grown(*r, stroke_reach(n.appearance.get()));
      return r;
    }
    case NodeType::Compound: {
      std::optional<geom::Rect> r;
      for (const auto& c : n.children)
        if (c && c->type == NodeType::Path) r = geom::unite(r, control_box(c->path));
      if (r) r = grown(*r, stroke_reach(n.appearance.get()));
      return r;
    }
    case NodeType::Image: return image_box(n);
    default: break;
  }
  if (!doc::is_container(n.type)) return std::nullopt;
  std::optional<geom::Rect> r;
  for (const auto& c : n.children)
    if (c && c->visible) r = geom::unite(r, cull_box(*c));
  return r;
}

bool has_active_mask(const Node& n) { return active_mask(n) != nullptr; }

bool clips_members(const Node& n) { return clips_children(n); }

std::optional<geom::Rect> Painter::bounds(const Node& n) { return cache_ ? cache_->bounds(n) : cull_box(n); }

void Painter::draw_page(cairo_t* cr) {
  // The page becomes a group when it knocks out, or when it is isolated and a background is being
  // painted beneath it.
  const bool knockout = doc_.fields.flag("page_knockout"), isolated = doc_.fields.flag("page_isolate");
  // A knockout page removes what lies beneath each layer, so it must not reach the background.
  const bool group = knockout || (isolated && opt_.background);
  if (group) cairo_push_group(cr);
  // Computed once per page; an id that is not found leaves the line empty, and the page then draws
  // normally.
  if (opt_.isolated) isolation_line_ = line_to(doc_.layers, *opt_.isolated);
  // A placeholder parent, since draw_children does not read its parent.
  Node page;
  draw_children(cr, page, doc_.layers, knockout, 0);
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  }
}

void Painter::draw_children(cairo_t* cr, const Node& /*parent*/, const doc::Children& kids, bool knockout,
                            std::size_t first) {
  // The cache route is taken only when isolation is off or already inside the isolated object,
  // because outside it each member needs its own fade-or-follow decision.
  if (cache_ && (isolation_line_.empty() || inside_isolated_)) {
    // Members whose box misses the area draw nothing and count nothing; the cache passes over
    // them, a run at a time where it can.
    cache_->for_each_meeting(kids, first, visible_, [&](const doc::NodePtr& c) { draw_member(cr, *c, knockout); });
    return;
  }
  for (std::size_t i = first; i < kids.size(); ++i) {
    const Node* c = kids[i].get();
    if (!c || !c->visible) continue;
    if (!isolation_line_.empty() && !inside_isolated_) {
      if (opt_.leave_out_templates && c->type == NodeType::Layer && c->layer && c->layer->template_) continue;
      const auto on_line = std::find(isolation_line_.begin(), isolation_line_.end(), c->id);
      // Members off the line are drawn at half strength.
      if (on_line == isolation_line_.end()) {
        draw_faded(cr, *c, knockout);
        continue;
      }
      // The last id on the line is the isolated object itself: its subtree draws normally with the
      // flag set. Ancestors on the line fall through to draw_member so that their children are
      // examined in turn.
      if (on_line + 1 == isolation_line_.end()) {
        inside_isolated_ = true;
        draw_node(cr, *c, knockout);
        inside_isolated_ = false;
        continue;
      }
    }
    draw_member(cr, *c, knockout);
  }
}

void Painter::draw_member(cairo_t* cr, const Node& c, bool knockout) {
  if (opt_.leave_out_templates && c.type == NodeType::Layer && c.layer && c.layer->template_) return;
  if (!knockout) {
    draw_node(cr, c, knockout);
    return;
  }
  // Each member first removes what the group drew beneath it, by its coverage, then is added.
  if (auto box = bounds(c); !box || !meets(*box, visible_)) return;
  cairo_push_group(cr);
  // The member is drawn at full opacity here; its opacity is applied in the ADD step below.
  draw_node(cr, c, knockout, false);
  PatternPtr member(cairo_pop_group(cr));
  cairo_save(cr);
  cairo_set_source(cr, member.get());
  // DEST_OUT clears the backdrop by the member's coverage, then ADD puts the member back scaled by
  // its opacity. For an opaque member pixel at opacity 0.5, the backdrop is removed and only a
  // half-strength member remains, with nothing beneath showing through.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  cairo_paint_with_alpha(cr, c.opacity);
  cairo_restore(cr);
}

// Art outside the object edited in isolation shows at half strength, so that the isolated object
// stands out.
void Painter::draw_faded(cairo_t* cr, const Node& n, bool knockout) {
  // Grouping before painting at 0.5 fades the composited result once, so overlapping parts inside
  // the node do not fade twice.
  auto box = bounds(n);
  if (!box || !meets(*box, visible_)) return;
  cairo_save(cr);
  cairo_rectangle(cr, box->x0, box->y0, box->width(), box->height());
  cairo_clip(cr);
  cairo_push_group(cr);
  draw_node(cr, n, knockout);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0.5);
  cairo_restore(cr);
}

void Painter::draw_node(cairo_t* cr, const Node& n, bool inherited_knockout, bool own_opacity) {
  if (!n.visible) return;
  // unmasked_ stops draw_masked's own call on the same node from finding the mask again. When
  // draw_masked returns false (depth limit or unreadable art), the object is drawn without its
  // mask.
  if (&n != unmasked_ && active_mask(n)) {
    if (draw_masked(cr, n, inherited_knockout, own_opacity)) return;
  }
  switch (n.type) {
    case NodeType::Layer:
    case NodeType::Group: draw_container(cr, n, inherited_knockout, own_opacity); return;
    case NodeType::Path:
      if (n.guide) return;  // guides are the canvas's overlay, not art
      [[fallthrough]];
    case NodeType::Compound: draw_path_object(cr, n, own_opacity); return;
    case NodeType::Image: draw_image(cr, n, own_opacity); return;
    default:
      // Type, symbols and the live kinds draw once their features exist; until then they are
      // counted, not faked.
      stats_.skipped++;
      return;
  }
}

// Only paths and compounds can clip; the fill rule is returned through `rule`, and other types
// leave the path untouched and return false.
bool Painter::append_clip_shape(cairo_t* cr, const Node& n, cairo_fill_rule_t& rule) {
  if (n.type != NodeType::Path && n.type != NodeType::Compound) return false;
  append_geometry(cr, n);
  rule = fill_rule(n);
  return true;
}

void Painter::draw_container(cairo_t* cr, const Node& n, bool inherited_knockout, bool own_opacity) {
  // On forces knockout, Neutral inherits it, and any other setting turns it off for this subtree.
  const bool knockout =
      n.knockout == doc::Knockout::On || (n.knockout == doc::Knockout::Neutral && inherited_knockout);
  const double alpha = own_opacity ? n.opacity : 1;
  const doc::BlendMode blend = own_opacity ? n.blend : doc::BlendMode::Normal;
  // A group is pushed only when some group-level effect applies; otherwise members draw straight
  // into cr. With own_opacity false, the caller applies alpha and blend itself, so they are
  // dropped here.
  const bool layer = alpha < 1 || blend != doc::BlendMode::Normal || n.isolate || knockout;
  const bool outline_before = outline_;
  const double dim_before = dim_;
  // outline_ and dim_ are saved so a layer's preview and dim settings reach only its own subtree;
  // they are restored on every return, including the early cull.
  if (n.type == NodeType::Layer && n.layer) {
    if (!n.layer->preview) outline_ = true;
    // Percent to fraction, clamped: 50 gives 0.5 and 150 gives 1.
    if (n.layer->dim_images) dim_ = std::clamp(*n.layer->dim_images / 100.0, 0.0, 1.0);
  }
  if (layer) {
    // The layer only needs to cover what its members may draw.
    auto box = bounds(n);
    if (!box || !meets(*box, visible_)) {
      outline_ = outline_before, dim_ = dim_before;
      return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, box->x0, box->y0, box->width(), box->height());
    cairo_clip(cr);
    cairo_push_group(cr);
  }
  // This save scopes the clipping path's clip to the members and the clipper's fills; the restore
  // at 337 lets the clipper's strokes paint over the clipped art unclipped.
  cairo_save(cr);
  std::size_t first = 0;
  const Node* clipper = nullptr;
  if (clips_children(n) && !n.children.empty()) {
    // The bottom member is the clipping path: it is not painted, the others are drawn inside it.
    first = 1;
    cairo_new_path(cr);
    cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
    if (n.children[0] && append_clip_shape(cr, *n.children[0], rule)) {
      cairo_set_fill_rule(cr, rule);
      cairo_clip(cr);
      // The clipper's own paint shows only when it is visible, has an appearance and neither
      // outline mode is on.
      if (n.children[0]->visible && n.children[0]->appearance && !outline_ && !opt_.outline) clipper = n.children[0].get();
    } else {
      // The path is cleared and no clip is applied, so the other members draw unclipped, while
      // `first` stays 1 and the bottom member is still not drawn.
      cairo_new_path(cr);
      stats_.skipped++;  // a clipping object that can't clip yet (type)
    }
  }
  // Paint given to a clipping path shows: its fills behind the clipped art, its strokes over it.
  std::optional<geom::Rect> clipper_box = clipper ? cull_box(*clipper) : std::nullopt;
  if (clipper_box) paint_appearance(cr, *clipper, *clipper_box, clipper->opacity, CAIRO_OPERATOR_OVER, Items::Fills);
  draw_children(cr, n, n.children, knockout, first);
  cairo_restore(cr);
  if (clipper_box) paint_appearance(cr, *clipper, *clipper_box, clipper->opacity, CAIRO_OPERATOR_OVER, Items::Strokes);
  if (layer) {
    // The group is composited with the container's blend operator and opacity, still inside the
    // box clip from 313.
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, blend_operator(blend));
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  }
  outline_ = outline_before, dim_ = dim_before;
}

bool Painter::draw_masked(cairo_t* cr, const Node& n, bool knockout, bool own_opacity) {
  // At the depth limit, false makes draw_node draw the object without its mask.
  if (depth_ >= kMaxDepth) return false;
  const Json& m = *active_mask(n);
  doc::NodePtr art = mask_art(n);
  if (!art) {
    stats_.skipped++;
    return false;
  }
  auto box = bounds(n);
  // Culled or empty counts as handled: true, with nothing drawn.
  if (!box || !meets(*box, visible_)) return true;
  const bool clip = flag(m, "clip"), invert = flag(m, "invert");
  const double alpha = own_opacity ? n.opacity : 1;
  const doc::BlendMode blend = own_opacity ? n.blend : doc::BlendMode::Normal;

  cairo_save(cr);
  cairo_rectangle(cr, box->x0, box->y0, box->width(), box->height());
  cairo_clip(cr);
  // Both scratch surfaces are sized to this device-pixel box.
  const PixelBox px = clip_pixels(cr);
  if (px.w == 0 || px.h == 0) {
    cairo_restore(cr);
    return true;
  }
  // The object itself, without its mask and at full opacity.
  cairo_push_group(cr);
  const Node* unmasked_before = unmasked_;
  // The previous value is restored afterwards, so a masked object drawn inside another mask's
  // content keeps the outer guard.
  unmasked_ = &n;
  draw_node(cr, n, knockout, false);
  unmasked_ = unmasked_before;
  PatternPtr content(cairo_pop_group(cr));

  // The mask art, drawn alone over the same pixels.
  SurfacePtr art_surface = acquire_scratch(Scratch::MaskArt, px.w, px.h);
  {
    ContextPtr ac(cairo_create(art_surface.get()));
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // Translating first and then applying the current matrix maps document points so that scratch
    // pixel (0,0) matches device pixel (px.x0, px.y0).
    cairo_translate(ac.get(), -px.x0, -px.y0);
    cairo_transform(ac.get(), &ctm);
    cairo_set_antialias(ac.get(), cairo_get_antialias(cr));
    // The nested painter shares document, options, stats, visible area and cache but starts with
    // fresh walk state (no outline, dim 1, no isolation); depth + 1 bounds masks within mask art.
    Painter nested(doc_, opt_, stats_, visible_, cache_);
    nested.depth_ = depth_ + 1;
    nested.device_factor_ = device_factor_;
    nested.draw_node(ac.get(), *art, false);
  }
  // Flushed before its raw bytes are read.
  cairo_surface_flush(art_surface.get());

  // Its luminance is the mask: white shows, black hides. Outside the art the object shows unless
  // the mask clips; `invert` inverts the art's colours, not that rule.
  SurfacePtr mask = acquire_scratch(Scratch::MaskAlpha, px.w, px.h);
  cairo_surface_flush(mask.get());
  // Where the art is transparent, the mask is 255 (shows) unless the mask clips, in which case it
  // is 0.
  const double backdrop = clip ? 0 : 255;
  const unsigned char* src = cairo_image_surface_get_data(art_surface.get());
  const int src_stride = cairo_image_surface_get_stride(art_surface.get());
  unsigned char* dst = cairo_image_surface_get_data(mask.get());
  const int dst_stride = cairo_image_surface_get_stride(mask.get());
  for (int y = 0; y < px.h; ++y) {
    // Each pixel is read as a 32-bit word with alpha in the top byte and red, green and blue below
    // it.
    const auto* s = reinterpret_cast<const std::uint32_t*>(src + std::size_t(y) * src_stride);
    unsigned char* d = dst + std::size_t(y) * dst_stride;
    for (int x = 0; x < px.w; ++x) {
      const std::uint32_t p = s[x];
      const double a = p >> 24;
      // Luminance of premultiplied channels, already scaled by coverage. Opaque white gives 255,
      // opaque black gives 0, and a transparent pixel without clip gives 0 + 255 = 255. A
      // half-covered white pixel gives 128 + 127 = 255, and inverted opaque white gives 0.
      const double lum = 0.30 * ((p >> 16) & 255) + 0.59 * ((p >> 8) & 255) + 0.11 * (p & 255);
      const double shown = (invert ? a - lum : lum) + (255 - a) * backdrop / 255;
      // The object's opacity is folded into the mask here and rounded into 0..255.
      d[x] = static_cast<unsigned char>(std::clamp(std::lround(shown * alpha), 0L, 255L));
    }
  }
  // mark_dirty tells cairo the bytes were written directly.
  cairo_surface_mark_dirty(mask.get());
  release_scratch(Scratch::MaskArt, std::move(art_surface));

  cairo_set_source(cr, content.get());
  cairo_set_operator(cr, blend_operator(blend));
  // Identity matrix so the mask offset is in device pixels, matching px.
  cairo_identity_matrix(cr);
  cairo_mask_surface(cr, mask.get(), px.x0, px.y0);
  cairo_restore(cr);
  content.reset();
  release_scratch(Scratch::MaskAlpha, std::move(mask));
  return true;
}

// The matrix is reset after the path is built, so a line width of device_factor_ is one target
// pixel wide at any zoom; dashes are cleared.
void Painter::outline_path(cairo_t* cr, const Node& n) {
  cairo_save(cr);
  cairo_new_path(cr);
  append_geometry(cr, n);
  cairo_identity_matrix(cr);
  cairo_set_line_width(cr, device_factor_);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Painter::draw_path_object(cairo_t* cr, const Node& n, bool own_opacity) {
  // Uses the object's own cull_box, not the cache.
  auto box = cull_box(n);
  if (!box || !meets(*box, visible_)) return;
  if (outline_ || opt_.outline) {
    stats_.drawn++;
    outline_path(cr, n);
    return;
  }
  const doc::Appearance* ap = n.appearance.get();
  if (!ap) return;
  int shown = 0;
  doc::BlendMode item_blend = doc::BlendMode::Normal;
  // Counts the visible items and remembers the blend of the last visible one, which with a single
  // item is that item's blend.
  for (const auto& item : ap->items) {
    std::visit([&](const auto& it) {
      if (it.visible) ++shown, item_blend = it.blend;
    }, item);
  }
  if (shown == 0) return;
  stats_.drawn++;
  const double alpha = own_opacity ? n.opacity : 1;
  const doc::BlendMode blend = own_opacity ? n.blend : doc::BlendMode::Normal;
  // One visible item at opacity 0.5 paints directly. Two items at 0.5 go through a group so the
  // fill does not show through the stroke. Multiply with one normal item uses the multiply
  // operator directly, and one multiplying item under a blended object takes the group.
  if (blend == doc::BlendMode::Normal && (alpha >= 1 || shown == 1)) {
    paint_appearance(cr, n, *box, alpha, CAIRO_OPERATOR_OVER);
  } else if (shown == 1 && item_blend == doc::BlendMode::Normal) {
    // One item: the object's opacity and blend mode apply to it directly.
    paint_appearance(cr, n, *box, alpha, blend_operator(blend));
  } else {
    // Several items blend among themselves first; the result is one layer.
    cairo_save(cr);
    cairo_rectangle(cr, box->x0, box->y0, box->width(), box->height());
    cairo_clip(cr);
    cairo_push_group(cr);
    paint_appearance(cr, n, *box, 1, CAIRO_OPERATOR_OVER);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, blend_operator(blend));
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  }
}

namespace {

// Unknown caps become butt and unknown joins miter; a miter limit below 1 is raised to 1, and a
// non-finite one becomes 10.
void apply_stroke_style(cairo_t* cr, const doc::StrokeLayer& s, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, s.cap == doc::LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : s.cap == doc::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, s.join == doc::LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : s.join == doc::LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, std::isfinite(s.miter_limit) ? std::max(1.0, s.miter_limit) : 10.0);
  bool dashed = false;
  if (s.dash && !s.dash->pattern.empty()) {
    double sum = 0;
    bool ok = std::isfinite(s.dash->offset);
    // Valid only with a finite offset and every entry finite and non-negative.
    for (double v : s.dash->pattern) ok = ok && std::isfinite(v) && v >= 0, sum += v;
    // A pattern of zero length would put cairo in an error state; it draws the plain line.
    dashed = ok && sum > 0;
  }
  if (dashed) cairo_set_dash(cr, s.dash->pattern.data(), int(s.dash->pattern.size()), s.dash->offset);
  else cairo_set_dash(cr, nullptr, 0, 0);
}

}  // namespace

// Items paint in stacking order, each with its own operator and alpha; `which` limits the run to
// fills or strokes for clipping paths.
void Painter::paint_appearance(cairo_t* cr, const Node& n, const geom::Rect& box, double alpha, cairo_operator_t op,
                               Items which) {
  const cairo_fill_rule_t rule = fill_rule(n);
  const bool closed = all_closed(n);
  for (const auto& item : n.appearance->items) {
    const doc::Paint* paint = nullptr;
    double item_alpha = alpha;
    cairo_operator_t item_op = op;
    const doc::StrokeLayer* stroke = nullptr;
    bool dithered = false;
    if (const auto* f = std::get_if<doc::FillLayer>(&item)) {
      if (!f->visible || which == Items::Strokes) continue;
      paint = &f->paint, item_alpha *= f->opacity;
      if (f->blend != doc::BlendMode::Normal) item_op = blend_operator(f->blend);
    } else {
      stroke = &std::get<doc::StrokeLayer>(item);
      if (which == Items::Fills) continue;
      if (!stroke->visible || !(stroke->width > 0) || !std::isfinite(stroke->width)) continue;
      paint = &stroke->paint, item_alpha *= stroke->opacity;
      if (stroke->blend != doc::BlendMode::Normal) item_op = blend_operator(stroke->blend);
    }
    // An item whose combined alpha is zero or less draws nothing.
    if (paint->none() || item_alpha <= 0) continue;
    // Dithered gradients draw into a group so the noise is added to the finished item.
    if (const auto* g = paint->gradient()) dithered = g->gradient.dither && g->gradient.kind != doc::GradientKind::Freeform;

    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_operator(cr, item_op);
    if (dithered) cairo_push_group(cr);
    bool baked = true;
    // On failure, the dither group is popped and destroyed so the group stack stays balanced.
    if (!set_paint(cr, *paint, item_alpha, box, baked)) {
      if (dithered) cairo_pattern_destroy(cairo_pop_group(cr));
      cairo_restore(cr);
      continue;
    }
    // Inside the dither group the item draws with OVER; its real operator applies when the group
    // is composited at 582.
    if (dithered) cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    append_geometry(cr, n);
    if (!stroke) {
      cairo_set_fill_rule(cr, rule);
      // An unbaked paint fills by clipping to the shape and then painting with the alpha.
      if (baked) cairo_fill(cr);
      else cairo_clip(cr), cairo_paint_with_alpha(cr, item_alpha);
    } else {
      // Alignment applies only when every subpath is closed; open paths keep a centred stroke.
      const bool inside = closed && stroke->align == doc::StrokeAlign::Inside;
      const bool outside = closed && stroke->align == doc::StrokeAlign::Outside;
      // Doubled because half is clipped away: an inside stroke of width 2 is drawn 4 wide, and
      // clipping to the fill keeps the inner 2.
      apply_stroke_style(cr, *stroke, inside || outside ? stroke->width * 2 : stroke->width);
      if (inside || outside) {
        // A stroke on one side of the outline is a doubled stroke cut by the fill area (or by
        // everything outside it).
        cairo_path_t* outline = cairo_copy_path(cr);
        cairo_new_path(cr);
        if (outside) {
          // A large rectangle plus the outline under even-odd clips to everything outside the
          // shape; width 3 grows the box by 13.
          const geom::Rect far = grown(box, stroke->width * 4 + 1);
          cairo_rectangle(cr, far.x0, far.y0, far.width(), far.height());
          cairo_append_path(cr, outline);
          cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        } else {
          cairo_append_path(cr, outline);
          cairo_set_fill_rule(cr, rule);
        }
        cairo_clip(cr);
        // cairo_clip consumes the path, so the outline is appended again for the stroke.
        cairo_append_path(cr, outline);
        cairo_path_destroy(outline);
      }
      if (baked) cairo_stroke(cr);
      else {
        // A pattern stroke at reduced opacity: the stroke's area as a clip, then the paint.
        cairo_push_group(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_stroke(cr);
        cairo_pop_group_to_source(cr);
        cairo_set_operator(cr, item_op);
        cairo_paint_with_alpha(cr, item_alpha);
      }
    }
    if (dithered) {
      PatternPtr group(cairo_pop_group(cr));
      add_dither(group.get());
      cairo_set_source(cr, group.get());
      cairo_set_operator(cr, item_op);
      cairo_paint(cr);
    }
    cairo_restore(cr);
    // Tiles gathered in pending_tiles_ during this item return to the scratch pool once its state
    // is restored.
    for (auto& t : pending_tiles_) release_scratch(Scratch::PatternTile, std::move(t));
    pending_tiles_.clear();
  }
}

void Painter::draw_image(cairo_t* cr, const Node& n, bool own_opacity) {
  auto box = image_box(n);
  if (!box || !meets(*box, visible_)) return;
  if (outline_ || opt_.outline) {
    // The image's frame.
    stats_.drawn++;
    cairo_save(cr);
    auto frame = image_frame(n);
    cairo_new_path(cr);
    cairo_move_to(cr, frame[0].x, frame[0].y);
    // The outline joins the four frame corners into one closed shape.
    for (int i = 1; i < 4; ++i) cairo_line_to(cr, frame[i].x, frame[i].y);
    cairo_close_path(cr);
    cairo_identity_matrix(cr);
    cairo_set_line_width(cr, device_factor_);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    cairo_restore(cr);
    return;
  }
  auto pixels = image_pixels(doc_, n);
  if (!pixels) {
    stats_.skipped++;  // missing or undecodable data: nothing is drawn in its place
    return;
  }
  const auto& fields = *n.kind_fields;
  const double w = fields.value("width", 0.0), h = fields.value("height", 0.0);
  // Non-positive or NaN sizes draw nothing and are not counted.
  if (!(w > 0) || !(h > 0)) return;
  cairo_matrix_t xf = to_cairo(image_transform(n));
  // A non-invertible matrix would put the cairo context in an error state, so such images are left
  // out.
  if (!invertible(xf)) return;
  stats_.drawn++;
  const Image& img = *pixels;
  // The surface wraps the image bytes without copying them; they are only read.
  SurfacePtr surface(cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(img.data.data()),
                                                         CAIRO_FORMAT_ARGB32, img.width, img.height, img.stride));
  cairo_save(cr);
  cairo_transform(cr, &xf);
  // Maps image pixels onto the image's width and height: 200 pixels at width 100 scale by 0.5.
  cairo_scale(cr, w / img.width, h / img.height);
  PatternPtr pattern(cairo_pattern_create_for_surface(surface.get()));
  // Nearest-neighbour filtering is used when anti-aliasing is off, or for pixel preview without
  // smooth images.
  const bool hard = opt_.anti_alias == AntiAlias::None || (opt_.pixel_preview && !opt_.smooth_images);
  cairo_pattern_set_filter(pattern.get(), hard ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // PAD keeps the edge pixels from blending with transparency at the border, and the clip at 633
  // limits painting to the image.
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern.get());
  cairo_rectangle(cr, 0, 0, img.width, img.height);
  cairo_clip(cr);
  cairo_set_operator(cr, blend_operator(own_opacity ? n.blend : doc::BlendMode::Normal));
  // dim_ multiplies the image's opacity, so a layer dimming to 50 paints an opaque image at 0.5.
  cairo_paint_with_alpha(cr, (own_opacity ? n.opacity : 1) * dim_);
  cairo_restore(cr);
}

}  // namespace pellix::render
