// Compound paths, clipping masks, Expand Shape and Live Shape Properties.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "doc/direct_pick.h"
#include "engine/commands/layer/tree.h"
#include "engine/commands/object/node_fields.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "engine/selectable.h"
#include "geom/live_outline.h"

namespace pellix::engine {
namespace {

using doc::CornerKind;
using doc::LiveShape;
using doc::Node;
using doc::NodeId;
using doc::NodePtr;
using doc::NodeType;

// Decimal text of a node id, used to name objects in error messages.
std::string id_text(NodeId id) { return std::to_string(id); }


// The layer test also needs the layer record to be present before it reads its clip flag; any
// other node type never clips.
bool clips_children(const Node& n) {
  return (n.type == NodeType::Group && n.group_clip) || (n.type == NodeType::Layer && n.layer && n.layer->clip);
}

// Whether the node is what its clip group or clipping layer clips with (its first child).
bool clips_parent(const doc::Document& d, NodeId id) {
  auto parent = d.parent_of(id);
  if (!parent) return false;
  const Node& p = *d.find(*parent);
  // The emptiness test comes before children[0] is read, so an empty clip group clips with nothing
  // and no id matches it.
  return clips_children(p) && !p.children.empty() && p.children[0]->id == id;
}

// The one error every command here returns when a selected object is the first child of a clip
// group or clipping layer; compound_make, compound_release and clip_make all check for it before
// changing anything.
Error clipping_path_error(NodeId id) {
  return fail("object " + id_text(id) + " is a clipping path: release its clipping mask first");
}

// The paint a compound path and its paths share: the appearance, opacity, blending and the
// graphic style it came from.
void take_look(Node& to, const Node& from) {
  to.appearance = from.appearance;
  to.opacity = from.opacity;
  to.blend = from.blend;
  const Json* style = from.ext_field("graphic_style");
  // A missing graphic_style on the source clears the target's field rather than leaving it, so the
  // target ends with exactly the source's style or none.
  set_ext(to, "graphic_style", style ? std::optional<Json>(*style) : std::nullopt);
}

// Resets the paint to its defaults (no appearance, opacity 1, normal blending, no graphic style);
// compound members get this because the compound path carries the paint for them.
void drop_look(Node& n) {
  n.appearance = nullptr;
  n.opacity = 1.0f;
  n.blend = doc::BlendMode::Normal;
  set_ext(n, "graphic_style", std::nullopt);
}

// ---- Compound paths ----

// Gathers the paths of a selected object, bottom first: groups and compound paths give up their
// paths; anything else can't go into a compound path.
std::optional<Error> gather_paths(const Node& n, std::vector<NodeId>& out) {
  // A guide path is not taken here: it falls through to the last error, reported by its kind
  // label.
  if (n.type == NodeType::Path && !n.guide) {
    out.push_back(n.id);
    return std::nullopt;
  }
  if (n.type == NodeType::Layer) return fail("layers can't go into a compound path: select the art on them");
  if (n.type == NodeType::Text) return fail("can't use this on Type (yet)");
  const std::string label = doc::kind_label(n);
  // A Group node is looked into only when its kind label is exactly "Group"; any other label falls
  // to the error below.
  if (n.type == NodeType::Compound || (n.type == NodeType::Group && label == "Group")) {
    // Children are visited in order, so `out` stays bottom first across nested groups; the first
    // refused descendant stops the whole gathering.
    for (const NodePtr& c : n.children)
      if (auto e = gather_paths(*c, out)) return e;
    return std::nullopt;
  }
  return fail("only paths can make a compound path (object " + id_text(n.id) + " is a " + label + ")");
}

// The compound path takes the paint of the backmost path (a compound path's for its members) and
// the place of the frontmost object; groups and compound paths that gave up their paths go.
Result<Json> compound_make(Context& ctx, const Json&) {
  OpenDocument& rec = ctx.doc();
  // All edits go to a copy of the document; nothing reaches the open document until commit, so
  // every early error return leaves it as it was.
  auto d = std::make_shared<doc::Document>(*rec.doc);
  const std::vector<NodeId> rows = selected_objects(*d, rec.selection->objects);
  std::vector<NodeId> paths;
  for (NodeId id : rows) {
    // Each selected object is checked before its paths are gathered, so a clipping path anywhere
    // in the selection refuses the whole command.
    if (clips_parent(*d, id)) return clipping_path_error(id);
    if (auto e = gather_paths(*d->find(id), paths)) return *e;
  }
  // For example, a selection holding only empty groups gathers nothing and ends here.
  if (paths.empty()) return fail("there are no paths to make a compound path of");

  auto compound = std::make_shared<Node>();
  auto compound_id = d->allocate_id();
  if (!compound_id) return compound_id.error();
  compound->id = *compound_id;
  compound->type = NodeType::Compound;
  const auto back_parent = d->parent_of(paths.front());
  const Node* back = d->find(paths.front());
  // When the backmost path sits inside a compound path, its own paint was dropped, so the
  // compound's paint is taken instead.
  if (back_parent && d->find(*back_parent)->type == NodeType::Compound) back = d->find(*back_parent);
  take_look(*compound, *back);
  const NodeId front = rows.back();
  // The compound goes just above the frontmost selected object in that object's parent, inserted
  // before any path moves so the index is counted among unchanged siblings.
  if (auto st = d->insert(d->parent_of(front), index_of(*d, front) + 1, compound); !st) return st.error();
  for (NodeId id : paths) {
    // SIZE_MAX appends, and the paths arrive bottom first, so they keep their stacking order
    // inside the compound.
    if (auto moved = d->move(id, compound->id, SIZE_MAX); !moved) return moved.error();
    auto member = std::make_shared<Node>(*d->find(id));
    drop_look(*member);
    // Members never carry the clipping flag, even one that had it before.
    member->clipping = false;
    if (auto st = d->replace(id, std::move(member)); !st) return st.error();
  }
  // Selected groups and compound paths have been emptied of paths and are removed; selected paths
  // are in `paths` and stay, already moved.
  for (NodeId id : rows)
    if (std::find(paths.begin(), paths.end(), id) == paths.end())
      if (auto st = d->remove(id); !st) return st.error();
  ctx.commit(std::move(d));
  // The new compound path becomes the only selected object, and its id is the result.
  select_only(rec, {compound->id});
  return Json::object({{"id", compound->id}});
}

// One path per subpath, each with the paint of `look`; the first keeps the path's id. A path of
// one subpath stays as it is (a live shape stays live).
Result<std::vector<NodePtr>> split_path(doc::Document& d, const Node& path, const Node& look) {
  std::vector<NodePtr> out;
  const std::size_t n = path.path.subpaths.size();
  // max(n, 1) makes a path with no subpaths still yield one piece, a copy of itself.
  for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
    auto piece = std::make_shared<Node>(path);
    // Piece 0 keeps the path's id so it can take the path's identity; every other piece gets a
    // fresh id, and a failed allocation aborts the split.
    if (i > 0) {
      auto id = d.allocate_id();
      if (!id) return id.error();
      piece->id = *id;
    }
    // The live recipe is dropped only when splitting, because a single subpath can no longer match
    // it; a one-subpath path stays live.
    if (n > 1) {
      piece->path.subpaths = {path.path.subpaths[i]};
      piece->live = nullptr;
    }
    piece->clipping = false;
    // Comparing addresses tells the two calls apart: when the path is its own look it keeps its
    // paint; when a compound path is passed, each piece takes the compound's paint.
    if (&look != &path) take_look(*piece, look);
    out.push_back(std::move(piece));
  }
  return out;
}

// Compound paths release into their paths, and paths of several subpaths split, in their place.
Result<Json> compound_release(Context& ctx, const Json&) {
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  // Holds the selected objects left untouched as well as the new pieces, so the final selection
  // keeps what the command did not release.
  std::vector<NodeId> released;
  bool any = false;
  for (NodeId id : selected_objects(*d, rec.selection->objects)) {
    const NodePtr n = d->find_ptr(id);
    const bool compound = n->type == NodeType::Compound;
    // Anything that is neither a compound path nor a path of two or more subpaths passes through
    // unchanged but stays selected.
    if (!compound && !(n->type == NodeType::Path && n->path.subpaths.size() > 1)) {
      released.push_back(id);
      continue;
    }
    if (clips_parent(*d, id)) return clipping_path_error(id);
    any = true;
    std::vector<NodePtr> pieces;
    if (compound) {
      for (const NodePtr& m : n->children) {
        // Non-path members move out as they are, neither split nor repainted.
        if (m->type != NodeType::Path) {
          pieces.push_back(m);
          continue;
        }
        // For example, a compound path holding paths of 3 and 1 subpaths releases into 4 pieces,
        // all with the compound's paint.
        auto split = split_path(*d, *m, *n);
        if (!split) return split.error();
        for (NodePtr& p : *split) pieces.push_back(std::move(p));
      }
    } else {
      auto split = split_path(*d, *n, *n);
      if (!split) return split.error();
      pieces = std::move(*split);
    }
    const auto parent = d->parent_of(id);
    // The place is read before removal; inserting at at++ then puts the pieces, in order, where
    // the object stood.
    std::size_t at = index_of(*d, id);
    if (auto st = d->remove(id); !st) return st.error();
    for (NodePtr& p : pieces) {
      released.push_back(p->id);
      if (auto st = d->insert(parent, at++, std::move(p)); !st) return st.error();
    }
  }
  // Only a selection with no candidate at all fails; objects that don't qualify are otherwise
  // skipped without error.
  if (!any) return fail("the selection holds no compound path and no path of several subpaths");
  ctx.commit(std::move(d));
  select_only(rec, released);
  return Json::object({{"ids", released}});
}

// ---- Clipping masks ----

// The topmost object clips the others in a new clip group in its place; it loses its paint.
Result<Json> clip_make(Context& ctx, const Json&) {
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  const std::vector<NodeId> rows = selected_objects(*d, rec.selection->objects);
  // Every selected object is checked before the document changes.
  for (NodeId id : rows) {
    if (is_layer(*d, id)) return fail("layers can't be clipped: select the art on them");
    if (clips_parent(*d, id)) return clipping_path_error(id);
  }
  const NodeId top = rows.back();
  const Node& mask = *d->find(top);
  // The mask is the last row, the topmost object, so a type object on top fails here before the
  // count is checked.
  if (mask.type == NodeType::Text) return fail("can't use this on Type (yet)");
  if ((mask.type != NodeType::Path || mask.guide) && mask.type != NodeType::Compound)
    return fail("the top object can't clip: it is a " + doc::kind_label(mask) +
                ", not a path, compound path or type");
  // The count is checked after the mask's kind, so a single unsuitable object reports its kind
  // first.
  if (rows.size() < 2) return fail("select the objects to clip as well as the clipping path above them");

  auto group = std::make_shared<Node>();
  auto group_id = d->allocate_id();
  if (!group_id) return group_id.error();
  group->id = *group_id;
  group->type = NodeType::Group;
  group->group_clip = true;
  // The new clip group goes just above the mask in the mask's parent.
  if (auto st = d->insert(d->parent_of(top), index_of(*d, top) + 1, group); !st) return st.error();
  // The mask moves to index 0, the position clips_parent and clip_select treat as the clipping
  // path.
  if (auto moved = d->move(top, group->id, 0); !moved) return moved.error();
  for (NodeId id : rows)
    if (id != top)
      if (auto moved = d->move(id, group->id, SIZE_MAX); !moved) return moved.error();
  // Appearance and graphic style are cleared through a copy, but opacity and blending stay, unlike
  // drop_look.
  auto clipping = std::make_shared<Node>(*d->find(top));
  clipping->appearance = nullptr;
  set_ext(*clipping, "graphic_style", std::nullopt);
  // Only a plain path gets the clipping flag; a compound mask keeps it false.
  clipping->clipping = clipping->type == NodeType::Path;
  if (auto st = d->replace(top, std::move(clipping)); !st) return st.error();
  ctx.commit(std::move(d));
  select_only(rec, {group->id});
  return Json::object({{"id", group->id}});
}

// The clip groups the selection names: selected ones, and the innermost one around each selected
// object, in the order they are first met.
std::vector<NodeId> selected_clip_groups(const doc::Document& d, const std::vector<NodeId>& rows) {
  std::vector<NodeId> out;
  auto add = [&](NodeId id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  for (NodeId id : rows) {
    const Node* n = d.find(id);
    if (!n) continue;
    // A selected clip group counts itself and is not looked above.
    if (n->type == NodeType::Group && n->group_clip) {
      add(id);
      continue;
    }
    // Objects without an ancestry are skipped; otherwise the ancestors are walked in reverse until
    // the first clip group, and a layer ends the search, so clipping layers are never returned.
    auto anc = d.ancestry(id);
    if (!anc) continue;
    for (auto it = anc->rbegin(); it != anc->rend(); ++it) {
      const Node& a = *d.find(*it);
      if (a.type == NodeType::Layer) break;
      if (a.type == NodeType::Group && a.group_clip) {
        add(*it);
        break;
      }
    }
  }
  return out;
}

// Each clip group stays in place as a plain group with the same children; only its clip flag and
// its first child's clipping flag are cleared.
Result<Json> clip_release(Context& ctx, const Json&) {
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  const std::vector<NodeId> groups = selected_clip_groups(*d, rec.selection->objects);
  if (groups.empty()) return fail("the selection holds no clip group");
  for (NodeId id : groups) {
    auto g = std::make_shared<Node>(*d->find(id));
    g->group_clip = false;
    std::vector<NodePtr> kids = g->children.to_vector();
    // Only the first child is unflagged, through a copy, and only when it carries the flag.
    if (!kids.empty() && kids.front()->clipping) {
      auto plain = std::make_shared<Node>(*kids.front());
      plain->clipping = false;
      kids.front() = std::move(plain);
    }
    // The children are rebuilt from the vector because its front may have been replaced.
    g->children = doc::Children(std::move(kids));
    if (auto st = d->replace(id, std::move(g)); !st) return st.error();
  }
  ctx.commit(std::move(d));
  return Json::object();
}

// Selects the clipped art (or the clipping paths) of the selected clip groups.
Result<Json> clip_select(Context& ctx, bool mask) {
  OpenDocument& rec = ctx.doc();
  // Reads the committed document without copying, since only the selection changes.
  const doc::Document& d = *rec.doc;
  const std::vector<NodeId> groups = selected_clip_groups(d, rec.selection->objects);
  if (groups.empty()) return fail("the selection holds no clip group");
  const SelectScope scope = select_scope(rec);
  std::vector<NodeId> picked;
  for (NodeId id : groups) {
    const Node& g = *d.find(id);
    // The clipping path is the first child; the clipped art the others.
    const std::size_t from = mask ? 0 : 1, to = mask ? std::min<std::size_t>(1, g.children.size()) : g.children.size();
    for (std::size_t i = from; i < to; ++i)
      if (is_selectable(d, g.children[i]->id, scope)) picked.push_back(g.children[i]->id);
  }
  // The count is taken before the vector is moved into the selection.
  const std::size_t count = picked.size();
  select_only(rec, std::move(picked));
  return Json::object({{"count", count}});
}

// ---- Expand Shape ----

Result<Json> expand_shape(Context& ctx, const Json&) {
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  std::vector<NodeId> live;
  // The whole subtree of each outermost selected row is searched, so live shapes inside groups are
  // expanded too; locked paths are skipped.
  for (NodeId id : outermost_rows(*d, rec.selection->objects))
    d->visit_subtree(d->find_ptr(id), [&](const Node& n, const std::vector<NodeId>&) {
      if (n.type == NodeType::Path && n.live && !n.locked) live.push_back(n.id);
    });
  if (live.empty()) return fail("the selection holds no live shape");
  for (NodeId id : live) {
    auto plain = std::make_shared<Node>(*d->find(id));
    // Dropping the recipe leaves the outline last drawn from it as a plain path.
    plain->live = nullptr;
    if (auto st = d->replace(id, std::move(plain)); !st) return st.error();
  }
  ctx.commit(std::move(d));
  return Json::object({{"ids", live}});
}

// ---- Live Shape Properties ----

constexpr double kPi = std::numbers::pi;

// A parsed Live Shape Properties request: each optional or true flag is one property to set, and
// an absent one leaves the shape's value as it is.
struct ShapeEdit {
  std::optional<double> radius;
  std::optional<CornerKind> kind;
  // Absent keeps the shape's current mode of absolute or relative radii.
  std::optional<bool> relative;
  std::optional<std::vector<std::uint64_t>> corners;
  std::optional<std::uint32_t> sides;
  bool equal_sides = false;
  std::optional<double> polygon_angle, polygon_radius, side_length;
  std::optional<double> pie_start, pie_end;
  bool invert_pie = false;

  // These three tests decide which edits run and which "none of the objects" errors set_live_shape
  // can report; `corners` alone counts as no property.
  bool corner_part() const { return radius || kind || relative; }
  bool polygon_part() const { return sides || equal_sides || polygon_angle || polygon_radius || side_length; }
  bool pie_part() const { return pie_start || pie_end || invert_pie; }
};

// One path to edit; `corners` names its corner indexes, and nullopt falls back to the
// direct-selected anchors, else every corner.
struct Target {
  NodeId id;
  std::optional<std::vector<std::uint64_t>> corners;
};

// How much lengths grow on average under the map (the square root of its area scale).
double length_scale(const doc::Affine& m) { return std::sqrt(std::abs(m.a * m.d - m.b * m.c)); }

// The linear part of `m` after `r`, keeping m's translation.
doc::Affine linear_after(const doc::Affine& r, const doc::Affine& m) {
  // The result's linear part is r applied after m's, and the translation stays m's; with r the
  // identity, m comes back unchanged.
  return {r.a * m.a + r.c * m.b, r.b * m.a + r.d * m.b, r.a * m.c + r.c * m.d, r.b * m.c + r.d * m.d, m.e, m.f};
}

// A turn counter-clockwise on screen (y down) by `a` radians.
doc::Affine turn_by(double a) { return {std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 0, 0}; }

// Only the 2×2 part is applied, so this maps offsets and directions, not positions.
doc::Point linear(const doc::Affine& m, doc::Point p) { return {m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y}; }

// A polygon's unit vertex k of n: clockwise on screen from straight up.
doc::Point unit_vertex(std::uint32_t k, std::uint32_t n) {
  const double a = 2 * kPi * k / n;
  // k = 0 gives (0, −1), straight up with y down; with n = 4, k = 1 gives (1, 0), to the right.
  return {std::sin(a), -std::cos(a)};
}

// The mean distance from the centre to the vertices, and the mean side length, on the page of a
// polygon of radius 1.
double mean_unit_radius(const doc::Affine& m, std::uint32_t n) {
  // With m the identity every vertex lies at distance 1; with x scaled by 2 and n = 4 the
  // distances are 1, 2, 1, 2, a mean of 1.5.
  double sum = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    const doc::Point v = linear(m, unit_vertex(k, n));
    sum += std::hypot(v.x, v.y);
  }
  return sum / n;
}
double mean_unit_side(const doc::Affine& m, std::uint32_t n) {
  double sum = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    // (k + 1) % n closes the polygon from the last vertex back to the first; with the identity and
    // n = 4 each side is √2 ≈ 1.414.
    const doc::Point a = unit_vertex(k, n), b = unit_vertex((k + 1) % n, n);
    const doc::Point v = linear(m, {b.x - a.x, b.y - a.y});
    sum += std::hypot(v.x, v.y);
  }
  return sum / n;
}

// The angle of the first vertex, counter-clockwise on screen from straight up.
double first_vertex_angle(const doc::Affine& m) {
  const doc::Point v = linear(m, {0, -1});
  // For m = turn_by(a), the first vertex maps to (−sin a, −cos a), so this returns a; the identity
  // gives 0.
  return std::atan2(-v.x, -v.y);
}

// The total anchor count, the size of the flat index space direct_corners maps picks through.
std::size_t anchor_count(const doc::PathData& p) {
  std::size_t n = 0;
  for (const auto& sp : p.subpaths) n += sp.anchors.size();
  return n;
}

// Equal subpath counts and equal anchor counts per subpath, so flat anchor indexes mean the same
// anchor in both paths.
bool same_layout(const doc::PathData& a, const doc::PathData& b) {
  if (a.subpaths.size() != b.subpaths.size()) return false;
  for (std::size_t i = 0; i < a.subpaths.size(); ++i)
    if (a.subpaths[i].anchors.size() != b.subpaths[i].anchors.size()) return false;
  return true;
}

// The corners that have a direct-selected anchor; nullopt when the path is not picked anchor by
// anchor.
std::optional<std::set<std::uint64_t>> direct_corners(const Selection& sel, const Node& n, const LiveShape& shape,
                                                      bool was_live) {
  // The first pick naming this node with anchors decides; picks of other nodes, or with only
  // segments, are skipped.
  for (const doc::DirectPick& pick : doc::read_direct(sel.direct)) {
    if (pick.id != n.id || pick.anchors.empty()) continue;
    // Which corner each anchor of the drawn outline stands for.
    std::vector<int> corner_of;
    // A plain path has one corner per anchor; a live shape uses the drawn outline's corner map
    // when it still matches the path; failing that, an uncut outline of equal size maps anchors
    // one to one; otherwise corner_of stays empty.
    if (!was_live) {
      for (std::size_t i = 0; i < anchor_count(n.path); ++i) corner_of.push_back(static_cast<int>(i));
    } else if (auto drawn = geom::live_outline(shape); drawn && same_layout(drawn->path, n.path)) {
      corner_of = drawn->corner;
    } else if (anchor_count(geom::uncut_outline(shape)) == anchor_count(n.path)) {
      for (std::size_t i = 0; i < anchor_count(n.path); ++i) corner_of.push_back(static_cast<int>(i));
    }
    std::set<std::uint64_t> out;
    for (const doc::PathPoint& pp : pick.anchors) {
      // pp[0] is a subpath and pp[1] an anchor in it, flattened across subpaths: with subpaths of
      // 4 and 3 anchors, (1, 2) becomes index 6.
      if (pp[0] >= n.path.subpaths.size()) continue;
      std::size_t g = pp[1];
      for (std::size_t s = 0; s < pp[0]; ++s) g += n.path.subpaths[s].anchors.size();
      // Anchors that stand for no corner (a negative entry) or fall outside the map are dropped,
      // so an empty set, not nullopt, can come back, and then no corner is edited.
      if (g < corner_of.size() && corner_of[g] >= 0) out.insert(static_cast<std::uint64_t>(corner_of[g]));
    }
    return out;
  }
  return std::nullopt;
}

// Whether any target accepted each group of properties, so set_live_shape can tell a wrong kind of
// object from an edit that changed nothing.
struct Took {
  bool corners = false, polygon = false, pie = false;
};

// Applies radius, kind and relative radii to a rectangle, a polygon or a live-cornered path. The
// radius is in points on the page (a percentage of each corner's largest radius when relative);
// the recipe keeps it in the shape's own units.
std::optional<Error> edit_corners(const ShapeEdit& e, const Target& t, const Selection& sel, const Node& n,
                                  LiveShape& s, bool was_live, Took& took) {
  // One limit per corner of the uncut outline; a limit of 0 or less marks an anchor that is not a
  // corner.
  const std::vector<double> limits = geom::corner_limits(geom::uncut_outline(s));
  const std::size_t count = limits.size();
  // Set when the shape has any real corner, even if none of them is chosen.
  if (std::any_of(limits.begin(), limits.end(), [](double l) { return l > 0; })) took.corners = true;
  std::set<std::uint64_t> chosen;
  if (t.corners) {
    for (std::uint64_t i : *t.corners) {
      // One out-of-range index fails the whole command.
      if (i >= count)
        return fail("corner " + std::to_string(i) + " is out of range: object " + id_text(n.id) + " has " +
                    std::to_string(count) + " corners");
      chosen.insert(i);
    }
  } else if (auto picked = direct_corners(sel, n, s, was_live)) {
    chosen = std::move(*picked);
  } else {
    for (std::size_t i = 0; i < count; ++i) chosen.insert(i);
  }
  // A polygon without radii starts them over from 0 rather than reusing stale values.
  if (s.shape == LiveShape::Shape::Polygon && !s.has_radii) s.radii.clear();
  // Resizing pads with radius 0 and round kinds, and trims any entries past the corner count.
  s.radii.resize(count, 0.0);
  s.kinds.resize(count, CornerKind::Round);
  // The own-to-page scale turns page points into the shape's units: on a shape drawn at 2×, a 10
  // pt radius is stored as 5.
  const double scale = length_scale(geom::own_to_page(s));
  const bool relative = e.relative.value_or(s.radii_relative);
  // Switching modes converts every stored radius: with a limit of 20, an absolute 5 becomes 0.25
  // and back again 5; relative values are capped at 1.
  if (relative != s.radii_relative)
    for (std::size_t i = 0; i < count; ++i) {
      double& r = s.radii[i];
      if (limits[i] <= 0) r = 0;
      else r = relative ? std::min(r / limits[i], 1.0) : std::min(r, 1.0) * limits[i];
    }
  s.radii_relative = relative;
  for (std::uint64_t i : chosen) {
    if (limits[i] <= 0) continue;  // not a corner: nothing to cut
    // A relative radius is a percentage capped at 1 (50 becomes 0.5); an absolute one is divided
    // by the scale, or set to 0 when the scale is 0.
    if (e.radius) s.radii[i] = relative ? std::min(*e.radius / 100, 1.0) : (scale > 0 ? *e.radius / scale : 0.0);
    if (e.kind) s.kinds[i] = *e.kind;
  }
  // Polygons and paths write their kinds only when a corner is not round.
  if (s.shape != LiveShape::Shape::Rectangle &&
      std::all_of(s.kinds.begin(), s.kinds.end(), [](CornerKind k) { return k == CornerKind::Round; }))
    s.kinds.clear();
  if (s.shape == LiveShape::Shape::Polygon) {
    // has_radii turns on once any radius is positive and is never turned off here.
    s.has_radii = s.has_radii || std::any_of(s.radii.begin(), s.radii.end(), [](double r) { return r > 0; });
    if (!s.has_radii) s.radii.clear();
  }
  return std::nullopt;
}

// Sides, then making the sides equal, then the angle, then the size.
void edit_polygon(const ShapeEdit& e, LiveShape& s) {
  if (e.sides) {
    s.sides = *e.sides;
    // Corners added by more sides take the first corner's radius, or 0; kinds are padded only when
    // stored, and fewer sides trims both.
    if (s.has_radii) s.radii.resize(s.sides, s.radii.empty() ? 0.0 : s.radii.front());
    if (!s.kinds.empty()) s.kinds.resize(s.sides, CornerKind::Round);
  }
  if (e.equal_sides) {
    const doc::Affine& m = s.xf;
    const double mean = mean_unit_radius(m, s.sides), scale = length_scale(m);
    if (mean > 0) {
      // A plain turn keeping the first vertex's direction (and a mirror image when it was one).
      doc::Affine r = turn_by(first_vertex_angle(m));
      // A mirrored map keeps its mirror by negating the first column; the image of (0, −1) uses
      // only c and d, so the first vertex still points the same way.
      if (m.a * m.d - m.b * m.c < 0) r.a = -r.a, r.b = -r.b;
      // The transform becomes a plain turn, keeping its translation.
      s.xf = {r.a, r.b, r.c, r.d, m.e, m.f};
      // The radius grows by the mean vertex distance: the 1.5 of the x-scaled-by-2 square keeps
      // its vertices 1.5 out on average.
      s.radius *= mean;
      // Absolute radii are in the shape's units, so they take the old length scale to keep their
      // page size; relative radii need nothing.
      if (s.has_radii && !s.radii_relative)
        for (double& x : s.radii) x *= scale;
    }
  }
  if (e.polygon_angle)
    s.xf = linear_after(turn_by(*e.polygon_angle * kPi / 180 - first_vertex_angle(s.xf)), s.xf);
  if (e.side_length) {
    // The side length wins when both sizes are given; for the identity square, a side of 10 gives
    // a radius of 10 / 1.414 ≈ 7.07.
    if (double unit = mean_unit_side(s.xf, s.sides); unit > 0) s.radius = *e.side_length / unit;
  } else if (e.polygon_radius) {
    if (double unit = mean_unit_radius(s.xf, s.sides); unit > 0) s.radius = *e.polygon_radius / unit;
  }
}

// Pie angles are kept in 0..360.
double pie_angle(double a) {
  // 360 is kept so a full sweep's end stays apart from 0; otherwise −90 becomes 270 and 450
  // becomes 90.
  if (a == 360) return a;
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360 : a;
}

void edit_pie(const ShapeEdit& e, LiveShape& s) {
  if (e.pie_start) s.pie[0] = pie_angle(*e.pie_start);
  if (e.pie_end) s.pie[1] = pie_angle(*e.pie_end);
  // The swap happens after the new angles are set, so it inverts the edited pie.
  if (e.invert_pie) std::swap(s.pie[0], s.pie[1]);
}

// No shape gives null JSON, so a shape and no shape compare unequal.
Json live_json(const std::shared_ptr<const LiveShape>& s) { return s ? doc::live_shape_to_json(*s) : Json(); }

// The edited node, or null when nothing changes.
Result<NodePtr> edit_shape(const ShapeEdit& e, const Target& t, const Selection& sel, const Node& n, Took& took) {
  // A shape kept raw can't be edited, and the whole command fails.
  if (n.live && n.live->raw)
    return fail("the live shape of object " + id_text(n.id) +
                " was written by another version and can't be edited here (Expand Shape makes it a plain path)");
  // The recipe is copied so the node passed in is not altered.
  auto s = n.live ? std::make_shared<LiveShape>(*n.live) : nullptr;
  if (e.corner_part()) {
    if (!s) {
      // A plain path keeps its uncut outline so that its corners stay editable.
      s = std::make_shared<LiveShape>();
      s->shape = LiveShape::Shape::Path;
      s->base = n.path;
    }
    const auto shape = s->shape;
    if (shape == LiveShape::Shape::Rectangle || shape == LiveShape::Shape::Polygon || shape == LiveShape::Shape::Path)
      if (auto err = edit_corners(e, t, sel, n, *s, n.live != nullptr, took)) return *err;
  }
  // Polygon and pie properties only touch live polygons and ellipses; other shapes are skipped,
  // and Took records whether any target took them.
  if (e.polygon_part() && s && s->shape == LiveShape::Shape::Polygon) {
    took.polygon = true;
    edit_polygon(e, *s);
  }
  if (e.pie_part() && s && s->shape == LiveShape::Shape::Ellipse) {
    took.pie = true;
    edit_pie(e, *s);
  }
  // A path with no corner cut is plain again.
  if (s && s->shape == LiveShape::Shape::Path &&
      std::none_of(s->radii.begin(), s->radii.end(), [](double r) { return r > 0; })) {
    // A plain path that stays uncut is unchanged; a live path with no cuts gets its uncut base
    // back and loses the recipe.
    if (!n.live) return NodePtr();
    auto out = std::make_shared<Node>(n);
    out->path = s->base;
    out->live = nullptr;
    return NodePtr(out);
  }
  // An unchanged recipe, compared through its JSON, or no recipe at all (only polygon properties
  // on a plain path) means no edit.
  if (!s || live_json(s) == live_json(n.live)) return NodePtr();
  auto out = std::make_shared<Node>(n);
  // The stored outline is redrawn from the edited recipe.
  out->path = geom::live_outline(*s)->path;
  out->live = std::move(s);
  return NodePtr(out);
}

// A list of corner indexes.
std::optional<std::vector<std::uint64_t>> read_corners(const Json& v) {
  // Anything but an array, or any entry that is not a non-negative integer, rejects the list; an
  // empty list chooses no corner, unlike an absent one.
  if (!v.is_array()) return std::nullopt;
  std::vector<std::uint64_t> out;
  for (const Json& i : v) {
    if (!(i.is_number_unsigned() || (i.is_number_integer() && i.get<std::int64_t>() >= 0))) return std::nullopt;
    out.push_back(i.get<std::uint64_t>());
  }
  return out;
}

Result<Json> set_live_shape(Context& ctx, const Json& j) {
  OpenDocument& rec = ctx.doc();
  Params p(ctx, j);
  ShapeEdit e;
  if (p.has("radius")) e.radius = p.number("radius");
  // An empty default means no kind was asked for.
  const std::string kind = p.choice("kind", {"round", "invertedRound", "chamfer"}, "");
  if (p.has("relativeRadii")) e.relative = p.flag("relativeRadii", false);
  if (auto sides = p.index("sides")) {
    // The error is left on p and returned with the other parameter errors below, so the clamped
    // value is never used.
    if (*sides < 3 || *sides > 1000) p.set("`sides` must be from 3 to 1000");
    e.sides = static_cast<std::uint32_t>(std::min<std::uint64_t>(*sides, 1000));
  }
  e.equal_sides = p.flag("makeSidesEqual", false);
  if (p.has("polygonAngle")) e.polygon_angle = p.number("polygonAngle");
  if (p.has("polygonRadius")) e.polygon_radius = p.number("polygonRadius");
  if (p.has("sideLength")) e.side_length = p.number("sideLength");
  if (p.has("pieStart")) e.pie_start = p.number("pieStart");
  if (p.has("pieEnd")) e.pie_end = p.number("pieEnd");
  e.invert_pie = p.flag("invertPie", false);
  if (p.error()) return *p.error();
  if (!kind.empty())
    e.kind = kind == "chamfer"         ? CornerKind::Chamfer
             : kind == "invertedRound" ? CornerKind::InvertedRound
                                       : CornerKind::Round;
  if (e.radius && *e.radius < 0) return ctx.invalid("`radius` must not be negative");
  // The percentage limit applies only when relativeRadii is given true in this call; otherwise
  // edit_corners' cap of 1 still bounds a relative radius.
  if (e.radius && e.relative.value_or(false) && *e.radius > 100)
    return ctx.invalid("`radius` must be from 0 to 100 (% of each corner's largest radius) with `relativeRadii`");
  if (e.polygon_radius && *e.polygon_radius <= 0) return ctx.invalid("`polygonRadius` must be greater than 0");
  if (e.side_length && *e.side_length <= 0) return ctx.invalid("`sideLength` must be greater than 0");
  // The top-level `corners` is the default for every target.
  if (const Json* c = p.get("corners")) {
    e.corners = read_corners(*c);
    if (!e.corners) return ctx.invalid("`corners` must be a list of corner indexes");
  }
  if (!e.corner_part() && !e.polygon_part() && !e.pie_part())
    return ctx.invalid("give at least one property to set (radius, kind, relativeRadii, sides, …)");

  auto d = std::make_shared<doc::Document>(*rec.doc);
  // The objects named (each item with its own corners), else the selection.
  std::vector<Target> named;
  // Each item's own `corners` overrides the default, and a null keeps it; any bad item or unknown
  // id fails the whole command before anything is edited.
  if (const Json* items = p.get("items")) {
    if (!items->is_array()) return ctx.invalid("`items` must be a list of {id, corners?}");
    for (const Json& item : *items) {
      auto id = item.is_object() ? item.find("id") : item.end();
      if (!item.is_object() || id == item.end() ||
          !(id->is_number_unsigned() || (id->is_number_integer() && id->get<std::int64_t>() >= 0)))
        return ctx.invalid("`items` must be a list of {id, corners?}");
      Target t{id->get<NodeId>(), e.corners};
      if (auto c = item.find("corners"); c != item.end() && !c->is_null()) {
        t.corners = read_corners(*c);
        if (!t.corners) return ctx.invalid("`corners` must be a list of corner indexes");
      }
      if (!d->find(t.id)) return fail("no such object " + id_text(t.id));
      named.push_back(std::move(t));
    }
  } else {
    std::vector<NodeId> ids;
    // `ids` and `id` add up; only when both are absent does the selection serve.
    if (const Json* v = p.get("ids"))
      for (const Json& id : *v) ids.push_back(id.get<NodeId>());
    if (const Json* v = p.get("id")) ids.push_back(v->get<NodeId>());
    if (ids.empty()) ids = rec.selection->objects;
    if (ids.empty()) return fail("nothing selected");
    for (NodeId id : ids) named.push_back({id, e.corners});
  }
  // Paths are edited; groups and compound paths are looked into.
  std::vector<Target> paths;
  // Locked nodes and everything under them are skipped, and other kinds such as layers and type
  // yield nothing; a path named twice keeps its first target's corners.
  std::function<void(const Node&, const Target&)> gather = [&](const Node& n, const Target& t) {
    if (n.locked) return;
    if (n.type == NodeType::Path) {
      if (std::none_of(paths.begin(), paths.end(), [&](const Target& x) { return x.id == n.id; }))
        paths.push_back({n.id, t.corners});
    } else if (n.type == NodeType::Group || n.type == NodeType::Compound) {
      for (const NodePtr& c : n.children) gather(*c, t);
    }
  };
  for (const Target& t : named) {
    // A locked named object fails the command, while a locked descendant is only skipped.
    if (locked_within(*d, t.id)) return fail("object " + id_text(t.id) + " is locked");
    gather(*d->find(t.id), t);
  }

  Took took;
  std::vector<NodeId> changed;
  for (const Target& t : paths) {
    // Each edit reads the working copy, and the first error returns before commit, leaving the
    // document as it was.
    auto edited = edit_shape(e, t, *rec.selection, *d->find(t.id), took);
    if (!edited) return edited.error();
    if (!*edited) continue;
    if (auto st = d->replace(t.id, *edited); !st) return st.error();
    changed.push_back(t.id);
  }
  // Checked after the loop, so a mix of shapes succeeds when at least one target takes each group
  // of properties.
  if (e.corner_part() && !took.corners) return fail("none of the objects has corners");
  if (e.polygon_part() && !took.polygon) return fail("none of the objects is a live polygon");
  if (e.pie_part() && !took.pie) return fail("none of the objects is a live ellipse");
  // Nothing is committed when no path changed, and `ids` is then empty.
  if (!changed.empty()) ctx.commit(std::move(d));
  return Json::object({{"ids", changed}});
}

}  // namespace

void register_object_structure() {
  register_command("object.compoundPath.make", {compound_make});
  register_command("object.compoundPath.release", {compound_release});
  register_command("object.clippingMask.make", {clip_make});
  register_command("object.clippingMask.release", {clip_release});
  register_command("object.clippingMask.editContents",
                   {[](Context& ctx, const Json&) { return clip_select(ctx, false); }});
  register_command("object.clippingMask.editMask", {[](Context& ctx, const Json&) { return clip_select(ctx, true); }});
  register_command("object.expandShape", {expand_shape});
  // Objects named by `items` need no selection, so only a document is checked for before it runs.
  register_command("object.setLiveShape", {set_live_shape, [](const Session& s) -> std::optional<std::string> {
                     // With a document open, the command runs even with nothing selected.
                     if (!s.active_document()) return "no document open";
                     return std::nullopt;
                   }});
}

}  // namespace pellix::engine
