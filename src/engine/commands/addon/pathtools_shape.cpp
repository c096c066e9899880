// Live corners cut at any path's anchors, and the parametric shapes of the path tools.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/commands/layer/tree.h"
#include "engine/commands/appearance/new_art.h"
#include "engine/commands/object/node_fields.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "geom/live_outline.h"
#include "geom/parametric.h"

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeId;
using doc::NodePtr;
using geom::ParamKind;
using geom::ParamShape;

std::string id_text(NodeId id) { return std::to_string(id); }

// A non-negative integer, whether the JSON value holds it as unsigned or as signed.
bool is_index(const Json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

// Used as the availability check at registration: a message when no document is active, nothing
// otherwise.
std::optional<std::string> document_open(const Session& s) {
  if (!s.active_document()) return "no document open";
  return std::nullopt;
}

// ---- Live corners ----
//
// The Corner tool's commands are Live Shape Properties restricted to radius and kind: they name
// their corners as anchors, which may be given as [subpath, anchor] pairs of the uncut outline.

// The outline whose anchors the corner indexes count.
doc::PathData uncut_of(const Node& n) {
  // A cut live shape is indexed by its outline before the cuts, so corner numbers match the
  // shape's corners; raw and plain paths use the drawn path.
  if (n.live && !n.live->raw) return geom::uncut_outline(*n.live);
  return n.path;
}

// `anchors` for one object as corner indexes: plain indexes stay, pairs are counted through.
Result<Json> corner_indexes(Context& ctx, const doc::Document& d, NodeId id, const Json& anchors) {
  const std::string shape = "`anchors` must be a list of anchor indexes or [subpath, anchor] pairs";
  if (!anchors.is_array()) return ctx.invalid(shape);
  Json out = Json::array();
  for (const Json& v : anchors) {
    // Plain indexes are passed on without a range check here.
    if (is_index(v)) {
      out.push_back(v);
      continue;
    }
    if (!v.is_array() || v.size() != 2 || !is_index(v[0]) || !is_index(v[1])) return ctx.invalid(shape);
    // The object is looked up only when a pair appears, so a list of plain indexes works for any
    // id.
    const Node* n = d.find(id);
    if (!n) return fail("no such object " + id_text(id));
    if (n->type != doc::NodeType::Path)
      return fail("object " + id_text(id) + " is not a path: name its corners by index, not by [subpath, anchor]");
    const doc::PathData base = uncut_of(*n);
    const std::uint64_t s = v[0].get<std::uint64_t>(), a = v[1].get<std::uint64_t>();
    if (s >= base.subpaths.size() || a >= base.subpaths[s].anchors.size())
      return fail("anchor " + v.dump() + " is out of range: object " + id_text(id) + " has no such anchor");
    // The corner index is the anchor plus the anchors of every earlier subpath: with subpaths of 4
    // and 3 anchors, [1, 2] becomes 6.
    std::uint64_t g = a;
    for (std::uint64_t k = 0; k < s; ++k) g += base.subpaths[k].anchors.size();
    out.push_back(g);
  }
  return out;
}

// The corner radii and kinds a node draws, one per corner of its uncut outline (none when plain).
struct Cuts {
  std::vector<double> radii;
  std::vector<doc::CornerKind> kinds;
};
Cuts cuts_of(const Node* n) {
  // A missing node, a plain path or a raw live shape has no cuts.
  if (!n || !n->live || n->live->raw) return {};
  const doc::LiveShape& s = *n->live;
  Cuts c{s.radii, s.kinds};
  // A polygon without its own radii counts as uncut, however its radii list is filled.
  if (s.shape == doc::LiveShape::Shape::Polygon && !s.has_radii) c.radii.clear();
  return c;
}

// How many corners differ between the two versions of a node.
std::size_t changed_corners(const Node* before, const Node* after) {
  const Cuts b = cuts_of(before), a = cuts_of(after);
  std::size_t count = 0;
  // The lists are compared up to the longer one, a missing entry counting as radius 0 and round.
  for (std::size_t i = 0; i < std::max(a.radii.size(), b.radii.size()); ++i) {
    const double rb = i < b.radii.size() ? b.radii[i] : 0, ra = i < a.radii.size() ? a.radii[i] : 0;
    const auto kb = i < b.kinds.size() ? b.kinds[i] : doc::CornerKind::Round;
    const auto ka = i < a.kinds.size() ? a.kinds[i] : doc::CornerKind::Round;
    // A kind change counts only where the new radius is above 0: radius 5 going from round to
    // chamfer counts 1, radius 0 doing so counts nothing.
    if (rb != ra || (ra > 0 && ka != kb)) ++count;
  }
  return count;
}

// `cut` sets a radius and optional kind; without it the corners are removed by setting their
// radius to 0.
Result<Json> corner_edit(Context& ctx, const Json& j, bool cut) {
  Params p(ctx, j);
  Json f = Json::object();
  if (cut) {
    if (!p.has("radius")) p.missing("radius");
    // Required for a cut, and kept within 0 to 1000000.
    f["radius"] = p.number_in("radius", 0, 0, 1000000);
    // An empty result means no kind was given, and the field is then left out.
    const std::string kind = p.choice("kind", {"round", "invertedRound", "chamfer"}, "");
    if (!kind.empty()) f["kind"] = kind;
    // The radius is in points, whatever the shape kept its other corners as.
    f["relativeRadii"] = false;
  } else {
    f["radius"] = 0;
  }
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  // The shared `anchors` list, used by every target that has no corners of its own.
  const Json* anchors = p.get("anchors");

  // Every target as an item with its own corners, so that pairs can be counted per object.
  Json items = Json::array();
  if (const Json* given = p.get("items")) {
    const std::string shape = "`items` must be a list of {id, corners?}";
    if (!given->is_array()) return ctx.invalid(shape);
    for (const Json& item : *given) {
      // Each item must be an object whose `id` is a non-negative integer naming an existing
      // object.
      if (!item.is_object() || !item.contains("id") || !is_index(item["id"])) return ctx.invalid(shape);
      const NodeId id = item["id"].get<NodeId>();
      if (!d.find(id)) return fail("no such object " + id_text(id));
      Json out = Json::object({{"id", id}});
      // An item's own `corners` wins; a null value falls back to the shared list.
      const Json* corners = item.contains("corners") && !item["corners"].is_null() ? &item["corners"] : anchors;
      // With neither list the item goes to object.setLiveShape without a `corners` field.
      if (corners) {
        auto idx = corner_indexes(ctx, d, id, *corners);
        if (!idx) return idx.error();
        out["corners"] = std::move(*idx);
      }
      items.push_back(std::move(out));
    }
  } else {
    std::vector<NodeId> ids;
    if (const Json* v = p.get("ids"))
      for (const Json& id : *v) ids.push_back(id.get<NodeId>());
    // Without `items` or `ids`, the selected objects are the targets.
    if (ids.empty()) ids = rec.selection->objects;
    if (ids.empty()) return fail("nothing selected");
    for (NodeId id : ids) {
      Json out = Json::object({{"id", id}});
      if (anchors) {
        auto idx = corner_indexes(ctx, d, id, *anchors);
        if (!idx) return idx.error();
        out["corners"] = std::move(*idx);
      }
      items.push_back(std::move(out));
    }
  }
  f["items"] = std::move(items);

  // The document before the edit is kept so changed corners can be counted against it.
  const doc::DocumentPtr before = rec.doc;
  // The actual edit is done by object.setLiveShape; its result lists the ids it touched.
  auto r = ctx.run("object.setLiveShape", f);
  if (!r) return r.error();
  std::size_t corners = 0;
  std::shared_ptr<doc::Document> plain_doc;
  for (const Json& id : (*r)["ids"]) {
    const Node* now = ctx.doc().doc->find(id.get<NodeId>());
    // The count is summed over every returned id, comparing each node before and after.
    corners += changed_corners(before->find(id.get<NodeId>()), now);
    // A parametric recipe does not draw cut corners: the shape is a plain path from here on.
    if (now && now->ext_field("parametric")) {
      // One copy is made, on the first parametric node, and shared by the rest.
      if (!plain_doc) plain_doc = std::make_shared<doc::Document>(*ctx.doc().doc);
      auto plain = std::make_shared<Node>(*now);
      // Removing the recipe leaves the node as a plain path with its live corners.
      set_ext(*plain, "parametric", std::nullopt);
      if (auto st = plain_doc->replace(now->id, std::move(plain)); !st) return st.error();
    }
  }
  // A second commit happens only when some recipe was removed.
  if (plain_doc) ctx.commit(std::move(plain_doc));
  return Json::object({{"ids", (*r)["ids"]}, {"corners", corners}});
}

// ---- Parametric shapes ----

// The values a create or set names; absent ones are left to the recipe it starts from.
struct ShapeInput {
  std::optional<ParamKind> kind;
  std::optional<doc::Point> center;
  std::optional<double> width, height, rotation, a, b, radius, count;
  // True when at least one value was named, whatever it is.
  bool any() const { return kind || center || width || height || rotation || a || b || radius || count; }
};

Result<ShapeInput> read_shape_input(Context& ctx, Params& p) {
  ShapeInput in;
  std::vector<std::string> names(geom::kParamKindNames.begin(), geom::kParamKindNames.end());
  // The default is used only if `kind` is present, since the call is guarded by has.
  if (p.has("kind")) in.kind = geom::param_kind_from_name(p.choice("kind", names, "polygon"));
  if (const Json* c = p.get("center")) {
    // `center` must be exactly two finite numbers.
    if (!c->is_array() || c->size() != 2 || !(*c)[0].is_number() || !(*c)[1].is_number() ||
        !std::isfinite((*c)[0].get<double>()) || !std::isfinite((*c)[1].get<double>()))
      return ctx.invalid("`center` must be [x, y], two finite numbers");
    in.center = doc::Point{(*c)[0].get<double>(), (*c)[1].get<double>()};
  }
  // Size-like values are range-checked here; errors gather in Params and are returned below.
  auto sized = [&](const char* key, std::optional<double>& out, double lo, double hi) {
    if (p.has(key)) out = p.number_in(key, 0, lo, hi);
  };
  sized("width", in.width, geom::kParamMinSize, geom::kParamMaxSize);
  sized("height", in.height, geom::kParamMinSize, geom::kParamMaxSize);
  sized("radius", in.radius, 0, geom::kParamMaxRadius);
  // These four are read unchecked here; apply_input checks count and the factors against the kind.
  if (p.has("rotation")) in.rotation = p.number("rotation");
  if (p.has("a")) in.a = p.number("a");
  if (p.has("b")) in.b = p.number("b");
  if (p.has("count")) in.count = p.number("count");
  if (p.error()) return *p.error();
  return in;
}

// Formats a range end for messages: values within 1e-12 of one third print as "1/3", and trailing
// zeros are trimmed, so 0.500000 gives "0.5" and 2.000000 gives "2".
std::string fmt(double v) {
  if (std::abs(v - 1.0 / 3) < 1e-12) return "1/3";
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The recipe with the input applied: a new kind starts from its own count and factors; values the
// kind has no use for are left out.
Result<ParamShape> apply_input(Context& ctx, ParamShape s, const ShapeInput& in) {
  // A change of kind starts from that kind's defaults but carries over the centre, size, rotation
  // and radius.
  if (in.kind && *in.kind != s.kind) {
    ParamShape fresh = geom::default_param_shape(*in.kind);
    fresh.center = s.center;
    fresh.width = s.width;
    fresh.height = s.height;
    fresh.rotation = s.rotation;
    fresh.radius = s.radius;
    s = fresh;
  }
  // The kind's name, used in range messages.
  const std::string kind(geom::param_kind_name(s.kind));
  if (in.center) s.center = *in.center;
  if (in.width) s.width = *in.width;
  if (in.height) s.height = *in.height;
  if (in.rotation) s.rotation = *in.rotation;
  if (in.radius) s.radius = *in.radius;
  // A count is applied only to kinds that have a default count; for other kinds it is ignored.
  if (in.count && geom::default_count(s.kind)) {
    const double c = *in.count;
    // A fraction such as 5.5 or a value outside the count limits is rejected.
    if (c != std::floor(c) || c < geom::kParamMinCount || c > geom::kParamMaxCount)
      return ctx.invalid("`count` must be a whole number from 3 to 1000");
    s.count = static_cast<int>(c);
  }
  auto factor = [&](const char* key, const std::optional<double>& v, std::optional<geom::ParamRange> r,
                    double& out) -> std::optional<Error> {
    // A factor not given, or one the kind has no range for, is left alone.
    if (!v || !r) return std::nullopt;
    if (*v < r->lo || *v > r->hi)
      return ctx.invalid("`" + std::string(key) + "` must be from " + fmt(r->lo) + " to " + fmt(r->hi) + " for a " +
                         kind);
    out = *v;
    return std::nullopt;
  };
  // `a` is checked before `b`, so only the first bad factor is reported.
  if (auto e = factor("a", in.a, geom::a_range(s.kind), s.a)) return *e;
  if (auto e = factor("b", in.b, geom::b_range(s.kind), s.b)) return *e;
  return s;
}

std::shared_ptr<Node> with_recipe(const Node& from, const ParamShape& s) {
  // The node is copied, its path regenerated from the recipe, any live shape dropped and the
  // recipe stored with it.
  auto n = std::make_shared<Node>(from);
  n->path = geom::parametric_outline(s);
  n->live = nullptr;
  set_ext(*n, "parametric", geom::parametric_to_json(s));
  return n;
}

Result<Json> shape_create(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // Only create requires a centre; other values come from the kind's defaults.
  if (!p.has("center")) p.missing("center");
  if (p.error()) return *p.error();
  auto in = read_shape_input(ctx, p);
  if (!in) return in.error();
  // Without `kind`, a polygon is created.
  auto s = apply_input(ctx, geom::default_param_shape(in->kind.value_or(ParamKind::Polygon)), *in);
  if (!s) return s.error();

  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  Node blank;
  // Allocating the id can fail, which is reported before anything is built.
  auto blank_id = d->allocate_id();
  if (!blank_id) return blank_id.error();
  blank.id = *blank_id;
  blank.type = doc::NodeType::Path;
  // The blank node only supplies the id and type; with_recipe gives it its outline.
  auto node = with_recipe(blank, *s);
  node->appearance = take_new_art_appearance(ctx.session);
  // place_new_art puts the node into the copied document and returns its id.
  auto id = place_new_art(ctx.session, rec, *d, std::move(node));
  if (!id) return id.error();
  ctx.commit(std::move(d));
  // After the commit, the new shape becomes the whole selection.
  auto sel = std::make_shared<Selection>();
  sel->objects.push_back(*id);
  rec.selection = std::move(sel);
  return Json::object({{"id", *id}, {"shape", geom::parametric_to_json(*s)}});
}

Result<const Node*> parametric_node(const doc::Document& d, NodeId id, std::optional<ParamShape>& recipe) {
  const Node* n = d.find(id);
  if (!n) return fail("no such object " + id_text(id));
  // Only paths are read for a recipe; any other node is reported as not parametric.
  const Json* j = n->type == doc::NodeType::Path ? n->ext_field("parametric") : nullptr;
  // A recipe that fails to parse leaves `recipe` empty, giving the same error as a missing one.
  if (j) recipe = geom::parametric_from_json(*j);
  if (!recipe) return fail("object " + id_text(id) + " is not a parametric shape");
  // Nodes inside a locked ancestor are refused as well.
  if (locked_within(d, id)) return fail("object " + id_text(id) + " is locked");
  return n;
}

Result<Json> shape_set(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  if (!id && !p.error()) p.missing("id");
  if (p.error()) return *p.error();
  auto in = read_shape_input(ctx, p);
  if (!in) return in.error();
  OpenDocument& rec = ctx.doc();
  std::optional<ParamShape> old;
  auto n = parametric_node(*rec.doc, *id, old);
  if (!n) return n.error();
  auto s = apply_input(ctx, *old, *in);
  if (!s) return s.error();
  const Json shape = geom::parametric_to_json(*s);
  // A recipe that comes out unchanged returns without committing, so no new document version is
  // made.
  if (shape == geom::parametric_to_json(*old)) return Json::object({{"id", *id}, {"shape", shape}});
  auto d = std::make_shared<doc::Document>(*rec.doc);
  if (auto st = d->replace(*id, with_recipe(**n, *s)); !st) return st.error();
  ctx.commit(std::move(d));
  return Json::object({{"id", *id}, {"shape", shape}});
}

Result<Json> shape_convert(Context& ctx, const Json& j) {
  Params p(ctx, j);
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  std::vector<NodeId> ids;
  if (const Json* v = p.get("ids"))
    for (const Json& id : *v) ids.push_back(id.get<NodeId>());
  if (ids.empty()) ids = rec.selection->objects;
  if (ids.empty()) return fail("nothing selected");
  std::vector<const Node*> paths;
  // Collects unlocked plain paths, neither live nor parametric, looking into groups and compound
  // paths.
  std::function<void(const Node&)> gather = [&](const Node& n) {
    if (n.locked) return;
    if (n.type == doc::NodeType::Path && !n.live && !n.ext_field("parametric")) paths.push_back(&n);
    if (n.type == doc::NodeType::Group || n.type == doc::NodeType::Compound)
      for (const NodePtr& c : n.children) gather(*c);
  };
  for (NodeId id : ids)
    if (const Node* n = rec.doc->find(id); n && !locked_within(*rec.doc, id)) gather(*n);

  auto d = std::make_shared<doc::Document>(*rec.doc);
  std::vector<NodeId> changed;
  for (const Node* n : paths) {
    // A path reached twice, such as a group and its child both named, is converted once.
    if (std::find(changed.begin(), changed.end(), n->id) != changed.end()) continue;
    // Paths not recognised as a rectangle, ellipse or equal-sided polygon are left as they are.
    auto s = geom::recognise_parametric(n->path);
    if (!s) continue;
    if (auto st = d->replace(n->id, with_recipe(*n, *s)); !st) return st.error();
    changed.push_back(n->id);
  }
  // Nothing is committed unless at least one path was converted.
  if (changed.empty()) return fail("none of the objects is a rectangle, an ellipse or a polygon with equal sides");
  ctx.commit(std::move(d));
  return Json::object({{"ids", changed}});
}

}  // namespace

void register_addon_pathtools_shape() {
  // Objects named by `items` need no selection, so only a document is checked for before they run.
  register_command("addon.pathtools.cornerSet",
                   {[](Context& ctx, const Json& j) { return corner_edit(ctx, j, true); }, document_open});
  register_command("addon.pathtools.cornerRemove",
                   {[](Context& ctx, const Json& j) { return corner_edit(ctx, j, false); }, document_open});
  register_command("addon.pathtools.shape.create", {shape_create});
  register_command("addon.pathtools.shape.set", {shape_set});
  register_command("addon.pathtools.shape.convert", {shape_convert});
}

}  // namespace pellix::engine
