#include "doc/finite.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/appearance.h"
#include "doc/graphic_style.h"
#include "doc/paint.h"
#include "doc/pattern_def.h"
#include "doc/swatch.h"

namespace pellix::doc {
namespace {

// TooDeep: data nested deeper than the file's text may be; NodesTooDeep: objects nested deeper
// than the reader builds.
enum class Fault { None, NotFinite, TooDeep, NodesTooDeep };

bool finite(double v) { return std::isfinite(v); }
bool finite(Point p) { return finite(p.x) && finite(p.y); }
bool finite(const Affine& m) { return finite(m.a) && finite(m.b) && finite(m.c) && finite(m.d) && finite(m.e) && finite(m.f); }
bool finite(const Color& c) {
  for (float v : c.v)
    if (!std::isfinite(v)) return false;
  return true;
}

bool finite(const PathData& path) {
  for (const SubPath& sp : path.subpaths)
    for (const Anchor& a : sp.anchors)
      if (!finite(a.p) || !finite(a.in) || !finite(a.out)) return false;
  return true;
}

// The numbers of a JSON tree that sits inside `level` brackets of the file, and the file's
// nesting there. Counted without recursion, since the tree may be deep.
Fault scan(const Json& j, int level) {
  std::vector<std::pair<const Json*, int>> todo{{&j, level}};
  while (!todo.empty()) {
    auto [v, outer] = todo.back();
    todo.pop_back();
    if (v->is_number_float() && !finite(v->get<double>())) return Fault::NotFinite;
    if (!v->is_structured()) continue;
    if (outer + 1 > kMaxJsonNesting) return Fault::TooDeep;
    for (const Json& child : *v) todo.emplace_back(&child, outer + 1);
  }
  return Fault::None;
}

// A record's members written into an enclosing object of the file rather than as an object of
// their own (a node's extension fields, the kind's other fields, the document's fields).
Fault scan_members(const Json& j, int level) { return j.is_object() ? scan(j, level - 1) : scan(j, level); }

// Records hold points and transforms whose wire form writes what isn't finite as null, so those
// are checked in memory; every other number is checked in the wire form, with its nesting.

Fault paint_points(const Paint& p) {
  if (const GradientPaint* g = p.gradient()) {
    if (!finite(g->geom.start) || !finite(g->geom.end) || (g->geom.focal && !finite(*g->geom.focal)))
      return Fault::NotFinite;
    if (g->freeform)
      for (const FreeformPoint& f : g->freeform->points)
        if (!finite(f.at) || !finite(f.color)) return Fault::NotFinite;
    for (const GradientStop& s : g->gradient.stops)
      if (!finite(s.color)) return Fault::NotFinite;
  } else if (const PatternPaint* pp = p.pattern()) {
    if (!finite(pp->xf)) return Fault::NotFinite;
  } else if (const SolidPaint* s = p.solid()) {
    if (!finite(s->color)) return Fault::NotFinite;
  }
  return Fault::None;
}

Fault appearance_fault(const Appearance& a, int level) {
  for (const AppearanceItem& item : a.items) {
    const Paint& paint = std::holds_alternative<FillLayer>(item) ? std::get<FillLayer>(item).paint
                                                                  : std::get<StrokeLayer>(item).paint;
    if (paint_points(paint) != Fault::None) return Fault::NotFinite;
  }
  return scan(appearance_to_json(a), level);
}

Fault live_fault(const LiveShape& s, int level) {
  bool ok = finite(s.w) && finite(s.h) && finite(s.pie[0]) && finite(s.pie[1]) && finite(s.radius) && finite(s.xf) &&
            finite(s.a) && finite(s.b) && finite(s.base);
  for (double r : s.radii) ok = ok && finite(r);
  if (!ok) return Fault::NotFinite;
  return s.raw ? scan(*s.raw, level) : Fault::None;
}

// The parts of a node record, each checked when it isn't the one the earlier version held.
enum class Part { Opacity, Path, Live, Appearance, Extension, KindFields, Layer, Count };

const char* part_text(Part p) {
  switch (p) {
    case Part::Opacity: return "the opacity";
    case Part::Path: case Part::Live: return "a coordinate";
    case Part::Appearance: return "a number in the appearance";
    case Part::Layer: return "a number in the layer options";
    default: return "a number";
  }
}

// The file nests a node at depth d inside 4 + 3·d brackets: the file, the document, the layer
// list, then for each level a node, its kind and its child list.
int node_level(int depth) { return 4 + 3 * depth; }

Fault part_fault(const Node& n, Part part, int level) {
  switch (part) {
    case Part::Opacity: return std::isfinite(n.opacity) ? Fault::None : Fault::NotFinite;
    case Part::Path: return n.type == NodeType::Path && !finite(n.path) ? Fault::NotFinite : Fault::None;
    case Part::Live: return n.live ? live_fault(*n.live, level + 1) : Fault::None;
    case Part::Appearance: return n.appearance ? appearance_fault(*n.appearance, level) : Fault::None;
    case Part::Extension: return n.ext ? scan_members(*n.ext, level) : Fault::None;
    case Part::KindFields: return n.kind_fields ? scan_members(*n.kind_fields, level + 1) : Fault::None;
    case Part::Layer:
      if (!n.layer) return Fault::None;
      if (n.layer->dim_images && !finite(*n.layer->dim_images)) return Fault::NotFinite;
      return scan(n.layer->color, level + 1);
    case Part::Count: break;
  }
  return Fault::None;
}

// Whether the part can differ from the earlier version's (parts held by handle are compared by
// handle; the path is held by value).
bool part_changed(const Node& n, const Node& was, Part part) {
  switch (part) {
    case Part::Opacity: return n.opacity != was.opacity;
    case Part::Path: return n.type == NodeType::Path;
    case Part::Live: return n.live != was.live;
    case Part::Appearance: return n.appearance != was.appearance;
    case Part::Extension: return n.ext != was.ext;
    case Part::KindFields: return n.kind_fields != was.kind_fields;
    case Part::Layer: return n.layer != was.layer;
    case Part::Count: break;
  }
  return true;
}

std::string object_text(const Node& n) { return "object " + std::to_string(n.id) + " (" + kind_label(n) + ")"; }

std::string fault_text(Fault f, const std::string& what, const std::string& where) {
  if (f == Fault::NodesTooDeep)
    return "nest objects of " + where + " more than " + std::to_string(kMaxNodeDepth) +
           " levels deep, deeper than a document file can hold";
  if (f == Fault::TooDeep)
    return "nest the data of " + where + " more than " + std::to_string(kMaxJsonNesting) +
           " levels deep in the file, which can't be opened again";
  return "make " + what + " of " + where + " infinite or not a number";
}

class Walk {
 public:
  explicit Walk(const Document& before) : before_(before) {}
  std::optional<std::string> problem;

  // Two versions of one list at the same depth.
  void list(const Children& now, const Children& was, int depth) {
    if (now.same_root(was)) return;
    std::vector<const Node*> mine, theirs;
    now.for_each_unshared(
        was, [&](const NodePtr& x) { mine.push_back(x.get()); }, [&](const NodePtr& y) { theirs.push_back(y.get()); });
    // The entries both versions hold are the same values at the same depth; an entry of this
    // version that isn't among the other's is an edit of the entry with its id, or new here.
    const std::less<const Node*> order;
    std::sort(theirs.begin(), theirs.end(), order);
    std::vector<const Node*> changed;
    for (const Node* x : mine)
      if (!std::binary_search(theirs.begin(), theirs.end(), x, order)) changed.push_back(x);
    // An edit of one object leaves a leaf or two of each version to compare: a search of a few
    // dozen entries beats building a table, which lists rebuilt whole get instead.
    std::unordered_map<NodeId, const Node*> by_id;
    if (changed.size() > 8)
      for (const Node* y : theirs) by_id.emplace(y->id, y);
    auto same_id = [&](NodeId id) -> const Node* {
      if (changed.size() > 8) {
        auto it = by_id.find(id);
        return it == by_id.end() ? nullptr : it->second;
      }
      for (const Node* y : theirs)
        if (y->id == id) return y;
      return nullptr;
    };
    for (const Node* x : changed) {
      if (problem) return;
      if (const Node* was_node = same_id(x->id)) edited(*x, *was_node, depth);
      else fresh(*x, depth);
    }
  }

 private:
  // A node that replaced its earlier version at the same place.
  void edited(const Node& n, const Node& was, int depth) {
    check_parts(n, &was, depth);
    if (!problem && is_container(n.type)) list(n.children, was.children, depth + 1);
  }

  // A node new at this place (made, pasted, or moved here from elsewhere): all of it is looked at.
  void fresh(const Node& n, int depth) {
    if (depth > kMaxNodeDepth) {
      problem = "nest " + object_text(n) + " more than " + std::to_string(kMaxNodeDepth) +
                " levels deep, deeper than a document file can hold";
      return;
    }
    check_parts(n, nullptr, depth);
    if (is_container(n.type))
      for (const NodePtr& c : n.children) {
        if (problem) return;
        fresh(*c, depth + 1);
      }
  }

  void check_parts(const Node& n, const Node* was, int depth) {
    const int level = node_level(depth);
    for (int i = 0; i < static_cast<int>(Part::Count) && !problem; ++i) {
      const Part part = static_cast<Part>(i);
      if (was && !part_changed(n, *was, part)) continue;
      const Fault f = part_fault(n, part, level);
      if (f == Fault::None) continue;
      // What the earlier version of the node already held is not this edit's doing.
      const Node* prior = was ? was : before_.find(n.id);
      if (f == Fault::NotFinite && prior && part_fault(*prior, part, level) == Fault::NotFinite) continue;
      problem = fault_text(f, part_text(part), object_text(n));
    }
  }

  const Document& before_;
};

// A document-level record held by handle: checked when the handle changed, unless the earlier
// record already held a number that isn't finite.
template <class T, class Check>
std::optional<std::string> record(const T& now, const T& was, const char* what, Check check) {
  if (&now == &was) return std::nullopt;
  const Fault f = check(now);
  if (f == Fault::None || (f == Fault::NotFinite && check(was) == Fault::NotFinite)) return std::nullopt;
  return fault_text(f, "a number", what);
}

// Document records sit inside the file object and the document object.
constexpr int kDocumentLevel = 2;

Fault swatches_fault(const std::vector<Swatch>& list) {
  for (const Swatch& s : list)
    if (paint_points(s.paint) != Fault::None) return Fault::NotFinite;
  return scan(swatches_to_json(list), kDocumentLevel);
}

Fault styles_fault(const std::vector<GraphicStyle>& list) {
  for (const GraphicStyle& s : list) {
    if (!std::isfinite(s.opacity)) return Fault::NotFinite;
    if (s.appearance)
      for (const AppearanceItem& item : s.appearance->items) {
        const Paint& paint = std::holds_alternative<FillLayer>(item) ? std::get<FillLayer>(item).paint
                                                                      : std::get<StrokeLayer>(item).paint;
        if (paint_points(paint) != Fault::None) return Fault::NotFinite;
      }
  }
  return scan(graphic_styles_to_json(list), kDocumentLevel);
}

Fault patterns_fault(const std::vector<PatternDef>& list) {
  for (const PatternDef& p : list) {
    std::vector<std::pair<const Node*, int>> todo;
    for (const NodePtr& n : p.art) todo.emplace_back(n.get(), 0);
    while (!todo.empty()) {
      auto [n, depth] = todo.back();
      todo.pop_back();
      if (depth > kMaxNodeDepth) return Fault::NodesTooDeep;
      if (n->type == NodeType::Path && !finite(n->path)) return Fault::NotFinite;
      if (n->live && live_fault(*n->live, 0) == Fault::NotFinite) return Fault::NotFinite;
      for (const NodePtr& c : n->children) todo.emplace_back(c.get(), depth + 1);
    }
  }
  return scan(pattern_defs_to_json(list), kDocumentLevel);
}

}  // namespace

std::optional<std::string> unsavable_change(const Document& before, const Document& after) {
  if (&before == &after) return std::nullopt;
  if (!finite(after.ruler_origin) && finite(before.ruler_origin)) return "make the ruler origin infinite or not a number";
  if (!finite(after.raster_effects_ppi) && finite(before.raster_effects_ppi))
    return "make the raster effect resolution infinite or not a number";
  for (std::size_t i = 0; i < after.artboards.size(); ++i) {
    const Artboard& a = after.artboards[i];
    if (i < before.artboards.size() && a == before.artboards[i]) continue;
    const Artboard* was = i < before.artboards.size() ? &before.artboards[i] : nullptr;
    auto fault = [](const Artboard& b) {
      if (!finite(b.x) || !finite(b.y) || !finite(b.width) || !finite(b.height)) return Fault::NotFinite;
      return scan_members(b.options, kDocumentLevel + 2);
    };
    const Fault f = fault(a);
    if (f == Fault::None || (f == Fault::NotFinite && was && fault(*was) == Fault::NotFinite)) continue;
    return fault_text(f, "a number", "artboard " + std::to_string(i + 1));
  }
  // Each document-level record is a member of the document object; images are members of its
  // `images` object.
  auto json_record = [](int level) { return [level](const Json& j) { return scan(j, level); }; };
  if (!(after.fields == before.fields))
    for (std::string_view name : DocRecords::names()) {
      const auto now = after.fields.handle(name), was = before.fields.handle(name);
      if (now == was || !now) continue;
      const std::string what = "the document's `" + std::string(name) + "`";
      if (auto p = was ? record(*now, *was, what.c_str(), json_record(kDocumentLevel))
                       : record(*now, Json(), what.c_str(), json_record(kDocumentLevel)))
        return p;
    }
  if (!(after.images == before.images)) {
    std::optional<std::string> found;
    after.images.for_each([&](const std::string& key, const Json& image) {
      if (found) return;
      const Json* was = before.images.find(key);
      if (was == &image) return;
      if (auto p = record(image, was ? *was : Json(), ("the image `" + key + "`").c_str(), json_record(kDocumentLevel + 1)))
        found = p;
    });
    if (found) return found;
  }
  if (auto p = record(*after.unknown, *before.unknown, "the document's unread data", json_record(kDocumentLevel)))
    return p;
  if (auto p = record(*after.swatches, *before.swatches, "the swatches", swatches_fault)) return p;
  if (auto p = record(*after.swatch_groups, *before.swatch_groups, "the colour groups",
                      [](const std::vector<SwatchGroup>& list) {
                        return scan(swatch_groups_to_json(list), kDocumentLevel);
                      }))
    return p;
  if (auto p = record(*after.graphic_styles, *before.graphic_styles, "the graphic styles", styles_fault)) return p;
  if (auto p = record(*after.patterns, *before.patterns, "the patterns", patterns_fault)) return p;
  Walk walk(before);
  walk.list(after.layers, before.layers, 0);
  return walk.problem;
}

}  // namespace pellix::doc
