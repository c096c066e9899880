/*
 * Converts document nodes, artboards and whole documents to and from their JSON records. Writing
 * emits a node's own fields only when they differ from their defaults, then its extension keys
 * before `kind`, the `kind` object with children written recursively, and the remaining extension
 * keys. Reading checks every field it models and carries all other keys along in `ext`,
 * `kind_fields`, `fields` or `unknown`, so that writing can put them back. One ReadMemo lives
 * through a whole read so that equal appearance records become one shared object; PieceReader
 * keeps one memo across its calls for the same effect. read_document builds the tree first and
 * only then checks that ids are unique and below `next_id`.
 */
#include "doc/wire.h"

#include "doc/record_io.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace pellix::doc {
namespace {

// Node fields kept in the extension record, in wire order, split by where `kind` stands.
constexpr std::array<std::string_view, 8> kExtBeforeKind = {
    "mask", "trace", "wrap", "graph", "series_index", "type_outlines", "pixelated", "shaper"};
// Extension keys written after `kind`, in this order; extension keys in neither list are written
// after all of these.
constexpr std::array<std::string_view, 12> kExtAfterKind = {
    "graphic_style", "attrs", "slice", "bbox_angle", "perspective", "dimension", "intertwine",
    "live_paint_gaps", "objects_on_path", "colorize", "compound_shape", "shape_mode"};
// Keys that read_node stores in Node's own members; every other key except `kind` goes into `ext`.
constexpr std::array<std::string_view, 10> kInline = {
    "id", "name", "visible", "locked", "opacity", "blend", "isolate", "knockout", "knockout_shape",
    "appearance"};

// Linear scan, which is enough for lists of at most 12 names.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& keys, std::string_view k) {
  for (auto x : keys)
    if (x == k) return true;
  return false;
}

// Document fields kept as JSON, in the record's order (after `layers` up to `dimensions`).
constexpr std::array<std::string_view, 35> kDocFieldOrder = {
    "artboard_ruler_origins", "swatches", "swatch_groups", "graphic_styles", "text_threads",
    "symbols", "graph_designs", "guides", "views", "saved_selections", "variables", "grid",
    "raster_effects_ppi", "images", "patterns", "pattern_edit", "next_id", "unknown",
    "page_isolate", "page_knockout", "spot_use_lab", "setup", "paste_remembers_layers",
    "metadata", "raster_effects", "last_view", "transparency_grid", "layers_open",
    "color_profiles", "export_settings", "slices", "slices_clip_to_artboard", "print_setup",
    "assets", "svg_scripts"};

// Decides which document fields are left out of the output: null, false, {} and [] are dropped,
// while 0 and "" are still written.
bool is_false_or_empty(const Json& v) {
  return v.is_null() || (v.is_boolean() && !v.get<bool>()) ||
         ((v.is_object() || v.is_array()) && v.empty());
}

// Accepts unsigned numbers and signed integers of zero or more; -1 fails with a message that
// starts with `what`.
Result<NodeId> read_id(const Json& j, const char* what) {
  if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<std::int64_t>() >= 0))
    return fail(std::string(what) + " must be a non-negative integer");
  return j.get<NodeId>();
}

// Adds the "invalid node: " prefix shared by every node error.
Error bad(const std::string& what) { return fail("invalid node: " + what); }


}  // namespace

Json node_to_json(const Node& n) {
  Json j = Json::object();
  // The id is always written; the inline fields below are written only when not at their defaults,
  // so a default node holds just `id` and `kind`.
  j["id"] = n.id;
  if (n.name) j["name"] = *n.name;
  if (!n.visible) j["visible"] = false;
  if (n.locked) j["locked"] = true;
  if (n.opacity != 1.0f) j["opacity"] = shortest_float(n.opacity);
  if (n.blend != BlendMode::Normal) j["blend"] = std::string(blend_name(n.blend));
  if (n.isolate) j["isolate"] = true;
  if (n.knockout != Knockout::Neutral) j["knockout"] = n.knockout == Knockout::On ? "on" : "off";
  if (n.knockout_shape) j["knockout_shape"] = true;
  // An empty appearance is left out, which matches reading, where an empty record becomes no
  // appearance at all.
  if (n.appearance && !n.appearance->empty()) j["appearance"] = appearance_to_json(*n.appearance);
  if (n.ext)
    for (auto k : kExtBeforeKind)
      if (auto it = n.ext->find(k); it != n.ext->end()) j[std::string(k)] = *it;

  Json kind = Json::object();
  kind["type"] = std::string(node_type_name(n.type));
  // Writes children recursively through node_to_json; there is no depth limit on the way out.
  auto children = [&] {
    Json list = Json::array();
    for (const NodePtr& c : n.children) list.push_back(node_to_json(*c));
    return list;
  };
  switch (n.type) {
    case NodeType::Layer: {
      const LayerKind& l = *n.layer;
      kind["color"] = l.color;
      // Layers always write `color`, `template` and `printable`; `clip`, `preview` and
      // `dim_images` are written only when not at their defaults.
      kind["template"] = l.template_;
      kind["printable"] = l.printable;
      kind["children"] = children();
      if (l.clip) kind["clip"] = true;
      if (!l.preview) kind["preview"] = false;
      if (l.dim_images) kind["dim_images"] = *l.dim_images;
      break;
    }
    case NodeType::Group:
      kind["children"] = children();
      // A group's `clip` is always written, whether true or false.
      kind["clip"] = n.group_clip;
      break;
    case NodeType::Path:
      kind["path"] = path_to_json(n.path);
      if (n.live) kind["live"] = live_shape_to_json(*n.live);
      if (n.clipping) kind["clipping"] = true;
      if (n.guide) kind["guide"] = true;
      break;
    case NodeType::Compound:
      kind["children"] = children();
      break;
    default: {
      // Kinds kept as JSON: their child list goes back where it stood.
      bool placed = false;
      // `kind_fields` holds the kind's keys without `type`, and a null at the child key, so the
      // loop fills that key with the live children instead of the stored placeholder.
      if (n.kind_fields)
        for (auto it = n.kind_fields->begin(); it != n.kind_fields->end(); ++it) {
          if (is_container(n.type) && it.key() == child_key(n.type)) {
            kind[it.key()] = children();
            placed = true;
          } else {
            kind[it.key()] = it.value();
          }
        }
      // Covers records that had no child list, so a container always writes one, even an empty
      // one.
      if (is_container(n.type) && !placed) kind[std::string(child_key(n.type))] = children();
    }
  }
  j["kind"] = std::move(kind);
  // Extension keys follow `kind` in the order of kExtAfterKind.
  if (n.ext) {
    for (auto k : kExtAfterKind)
      if (auto it = n.ext->find(k); it != n.ext->end()) j[std::string(k)] = *it;
    // Then every extension key named in neither list, so keys this code does not model still
    // survive a round trip.
    for (auto it = n.ext->begin(); it != n.ext->end(); ++it)
      if (!listed(kExtBeforeKind, it.key()) && !listed(kExtAfterKind, it.key())) j[it.key()] = it.value();
  }
  return j;
}

namespace {
// Deeper trees than this are refused so that hostile input cannot exhaust the stack.
constexpr int kMaxDepth = 256;

// What one read has made so far that later nodes may share: objects painted alike get one
// appearance record, as they would have had when they were drawn. The records are kept as copies,
// since a reader taking the document piece by piece drops each node's record once it is made.
struct ReadMemo {
  // Maps a JSON hash to the records seen with that hash; records in one bucket are compared in
  // full, so two different records with the same hash are still kept apart.
  std::unordered_map<std::size_t, std::vector<std::pair<Json, AppearancePtr>>> appearances;

  // Returns the shared appearance for a record already seen, such as two nodes holding identical
  // appearance objects. A record that fails to parse is not cached, so each node holding it
  // reports its own error. An empty appearance is cached as nullptr.
  Result<AppearancePtr> appearance(const Json& j) {
    const std::size_t h = std::hash<Json>{}(j);
    auto& bucket = appearances[h];
    for (const auto& [seen, a] : bucket)
      if (seen == j) return a;
    auto a = appearance_from_json(j, "appearance");
    if (!a) return a.error();
    AppearancePtr shared = a->empty() ? nullptr : std::make_shared<const Appearance>(std::move(*a));
    bucket.emplace_back(j, shared);
    return shared;
  }
};

// `given`: the node's children already read, standing for the list in `j`.
Result<NodePtr> read_node(const Json& j, int depth, ReadMemo& memo, const ReadNodes* given = nullptr);
}  // namespace

// Each call starts a fresh memo, so appearances are shared only within one node tree.
Result<NodePtr> node_from_json(const Json& j) {
  ReadMemo memo;
  return read_node(j, 0, memo);
}

namespace {
Result<NodePtr> read_node(const Json& j, int depth, ReadMemo& memo, const ReadNodes* given) {
  // Top-level layers read at depth 0, so depths 0 to 256 are accepted and a record at depth 257 is
  // refused.
  if (depth > kMaxDepth) return bad("objects are nested more than " + std::to_string(kMaxDepth) + " deep");
  if (!j.is_object()) return bad("a node must be an object");
  auto n = std::make_shared<Node>();
  auto idf = j.find("id");
  if (idf == j.end()) return bad("a node has no `id`");
  auto id = read_id(*idf, "`id`");
  // The read_id message, for example "`id` must be a non-negative integer", gets the node prefix.
  if (!id) return bad(id.error().message);
  n->id = *id;
  // An absent key leaves the node's default; any non-boolean value, null included, is an error.
  auto flag = [&](const char* key, bool& out) -> std::optional<Error> {
    auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    if (!it->is_boolean()) return bad(std::string("`") + key + "` must be true or false");
    out = it->get<bool>();
    return std::nullopt;
  };
  // A null name counts as no name.
  if (auto it = j.find("name"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return bad("`name` must be text");
    n->name = it->get<std::string>();
  }
  for (auto [key, field] : {std::pair{"visible", &n->visible}, {"locked", &n->locked},
                            {"isolate", &n->isolate}, {"knockout_shape", &n->knockout_shape}})
    if (auto e = flag(key, *field)) return *e;
  // The range check is written with negated comparisons, so a NaN opacity fails as well: both
  // comparisons are false.
  if (auto it = j.find("opacity"); it != j.end()) {
    if (!it->is_number() || !(it->get<double>() >= 0 && it->get<double>() <= 1))
      return bad("`opacity` must be a number from 0 to 1");
    n->opacity = it->get<float>();
  }
  if (auto it = j.find("blend"); it != j.end()) {
    // A non-string blend yields nullopt and so reports the same "unknown blend mode" message.
    auto m = it->is_string() ? blend_from_name(it->get<std::string>()) : std::nullopt;
    if (!m) return bad("unknown blend mode " + it->dump());
    n->blend = *m;
  }
  // A null knockout leaves the default Neutral; "on" and "off" are the only strings accepted.
  if (auto it = j.find("knockout"); it != j.end()) {
    if (*it == "on") n->knockout = Knockout::On;
    else if (*it == "off") n->knockout = Knockout::Off;
    else if (!it->is_null()) return bad("`knockout` must be \"on\" or \"off\"");
  }
  if (auto it = j.find("appearance"); it != j.end() && !it->is_null()) {
    auto a = memo.appearance(*it);
    if (!a) return bad(a.error().message);
    n->appearance = std::move(*a);
  }
  // Collects every key that is neither inline nor `kind`, both listed extension keys and unknown
  // ones; nothing is stored when none is found.
  Json ext = Json::object();
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!listed(kInline, it.key()) && it.key() != "kind") ext[it.key()] = it.value();
  if (!ext.empty()) n->ext = std::make_shared<const Json>(std::move(ext));

  auto kf = j.find("kind");
  // A missing or non-object `kind` is an error; the message names the id, which has already been
  // read.
  if (kf == j.end() || !kf->is_object()) return bad("node " + std::to_string(n->id) + " has no `kind`");
  const Json& kind = *kf;
  auto tf = kind.find("type");
  auto type = (tf != kind.end() && tf->is_string()) ? node_type_from_name(tf->get<std::string>()) : std::nullopt;
  // The message shows the offending `type` value, or "null" when the key is absent.
  if (!type) return bad("node " + std::to_string(n->id) + " has an unknown kind " + (tf == kind.end() ? "null" : tf->dump()));
  n->type = *type;

  // For containers, `given` replaces the record's child list whatever the record holds at the
  // child key.
  if (is_container(n->type)) {
    auto cf = kind.find(child_key(n->type));
    // With no `given`, an absent or null child key leaves the node without children rather than
    // failing.
    if (given || (cf != kind.end() && !cf->is_null())) {
      if (!given && !cf->is_array()) return bad("`" + std::string(child_key(n->type)) + "` must be a list");
      Children::Builder b;
      auto add = [&](NodePtr c) -> std::optional<Error> {
        // The layer rule applies to children read here and to given ones alike.
        if (c->type == NodeType::Layer && n->type != NodeType::Layer) return bad("a layer can only be inside a layer");
        b.push_back(std::move(c));
        return std::nullopt;
      };
      // The given nodes are checked first, so a layer wrongly placed before the failed node is
      // reported ahead of the given error.
      if (given) {
        for (const NodePtr& c : given->nodes)
          if (auto e = add(c)) return *e;
        if (given->error) return *given->error;
      } else {
        for (const Json& cj : *cf) {
          auto c = read_node(cj, depth + 1, memo);
          if (!c) return c.error();
          if (auto e = add(std::move(*c))) return *e;
        }
      }
      n->children = std::move(b).build();
    }
  }
  // Unlike `flag`, null counts as absent here.
  auto kflag = [&](const char* key, bool& out) -> std::optional<Error> {
    auto it = kind.find(key);
    if (it == kind.end() || it->is_null()) return std::nullopt;
    if (!it->is_boolean()) return bad(std::string("`") + key + "` must be true or false");
    out = it->get<bool>();
    return std::nullopt;
  };
  switch (n->type) {
    case NodeType::Layer: {
      auto l = std::make_shared<LayerKind>();
      // A missing color becomes {"Preset": 0}; a color that is present is kept as raw JSON without
      // any check.
      l->color = kind.contains("color") ? kind["color"] : Json::object({{"Preset", 0}});
      if (auto e = kflag("template", l->template_)) return *e;
      if (auto e = kflag("printable", l->printable)) return *e;
      if (auto e = kflag("clip", l->clip)) return *e;
      if (auto e = kflag("preview", l->preview)) return *e;
      if (auto it = kind.find("dim_images"); it != kind.end() && !it->is_null()) {
        if (!it->is_number()) return bad("`dim_images` must be a number");
        l->dim_images = it->get<double>();
      }
      n->layer = std::move(l);
      break;
    }
    case NodeType::Group:
      if (auto e = kflag("clip", n->group_clip)) return *e;
      break;
    case NodeType::Path: {
      if (auto it = kind.find("path"); it != kind.end()) {
        // A path error message comes back as text and gets the node prefix.
        if (auto err = path_from_json(*it, n->path)) return bad(*err);
      }
      if (auto it = kind.find("live"); it != kind.end() && !it->is_null())
        n->live = live_shape_from_json(*it);
      if (auto e = kflag("clipping", n->clipping)) return *e;
      if (auto e = kflag("guide", n->guide)) return *e;
      break;
    }
    // Children were read before this switch, so every one of them can be checked here.
    case NodeType::Compound:
      for (const NodePtr& c : n->children)
        if (c->type != NodeType::Path) return bad("a compound path holds only paths");
      break;
    // Other kinds keep their fields as JSON without `type`; for containers the child key holds
    // null, so the children are not stored twice and node_to_json knows which key to fill.
    default: {
      Json rest = Json::object();
      for (auto it = kind.begin(); it != kind.end(); ++it)
        if (it.key() != "type")
          rest[it.key()] = (is_container(n->type) && it.key() == child_key(n->type)) ? Json() : it.value();
      n->kind_fields = std::make_shared<const Json>(std::move(rest));
    }
  }
  return NodePtr(std::move(n));
}
}  // namespace

// `options` are written between `name` and the geometry; artboard_from_json keeps the six fixed
// keys out of `options`, so those keys are not overwritten.
Json artboard_to_json(const Artboard& a) {
  Json j = Json::object();
  j["id"] = a.id;
  j["name"] = a.name;
  for (auto it = a.options.begin(); it != a.options.end(); ++it) j[it.key()] = it.value();
  j["x"] = a.x;
  j["y"] = a.y;
  j["width"] = a.width;
  j["height"] = a.height;
  return j;
}

// `id` is optional and defaults to 0; x, y, width and height are required finite numbers, so
// "width": "10" or a missing `y` fails.
Result<Artboard> artboard_from_json(const Json& j) {
  if (!j.is_object()) return fail("invalid artboard: an artboard must be an object");
  Artboard a;
  auto id = j.contains("id") ? read_id(j["id"], "an artboard's `id`") : Result<NodeId>(0);
  if (!id) return fail("invalid artboard: " + id.error().message);
  a.id = *id;
  if (auto it = j.find("name"); it != j.end()) {
    if (!it->is_string()) return fail("invalid artboard: `name` must be text");
    a.name = it->get<std::string>();
  }
  for (auto [key, field] : {std::pair{"x", &a.x}, {"y", &a.y}, {"width", &a.width}, {"height", &a.height}}) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number() || !std::isfinite(it->get<double>()))
      return fail(std::string("invalid artboard: `") + key + "` must be a finite number");
    *field = it->get<double>();
  }
  // Every key other than the six fixed ones is kept in `options`.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (k != "id" && k != "name" && k != "x" && k != "y" && k != "width" && k != "height")
      a.options[k] = it.value();
  }
  return a;
}

Json document_to_json(const Document& d) {
  Json j = Json::object();
  j["version"] = d.version;
  j["title"] = d.title;
  if (d.template_) j["template"] = true;
  j["units"] = d.units;
  j["ruler_origin"] = point_to_json(d.ruler_origin);
  j["rulers"] = d.rulers;
  // Writes a field kept in `fields` only when is_false_or_empty does not drop it.
  auto field = [&](std::string_view key) {
    if (const Json* v = d.fields.find(key); v && !is_false_or_empty(*v)) j[std::string(key)] = *v;
  };
  field("artboard_ruler_origins");
  j["color_mode"] = d.color_mode;
  Json boards = Json::array();
  for (const Artboard& a : d.artboards) boards.push_back(artboard_to_json(a));
  j["artboards"] = std::move(boards);
  Json layers = Json::array();
  for (const NodePtr& l : d.layers) layers.push_back(node_to_json(*l));
  j["layers"] = std::move(layers);
  // Starts at 1 because the first entry, `artboard_ruler_origins`, was written before
  // `color_mode`.
  for (std::size_t i = 1; i < kDocFieldOrder.size(); ++i) {
    std::string_view key = kDocFieldOrder[i];
    // Typed fields are written from their own members: `raster_effects_ppi` and `next_id` always,
    // the lists only when non-empty, and swatches only when they differ from the built-in set.
    if (key == "raster_effects_ppi") j["raster_effects_ppi"] = d.raster_effects_ppi;
    else if (key == "next_id") j["next_id"] = d.next_id;
    else if (key == "unknown") { if (!d.unknown->empty()) j["unknown"] = *d.unknown; }
    else if (key == "swatches") { if (*d.swatches != builtin_swatches()) j["swatches"] = swatches_to_json(*d.swatches); }
    else if (key == "swatch_groups") { if (!d.swatch_groups->empty()) j["swatch_groups"] = swatch_groups_to_json(*d.swatch_groups); }
    else if (key == "graphic_styles") { if (!d.graphic_styles->empty()) j["graphic_styles"] = graphic_styles_to_json(*d.graphic_styles); }
    else if (key == "patterns") { if (!d.patterns->empty()) j["patterns"] = pattern_defs_to_json(*d.patterns); }
    else if (key == "images") { if (!d.images.empty()) j["images"] = d.images.to_json(); }
    else field(key);
  }
  // `dimensions` comes after the ordered list, at the end of the record.
  field("dimensions");
  return j;
}

namespace {

// `take`: j may be moved from (the caller handed it over), so the records kept as they are read,
// images above all, are moved instead of copied.
// `given`: the layers already read, standing for the list in `j`.
Result<std::shared_ptr<Document>> read_document(const Json& j, bool take, ReadMemo& memo,
                                                const ReadNodes* given = nullptr) {
  // Reads the document's fields in record order, then its layers through read_node or `given`,
  // then the typed lists, the images and any leftover keys, and checks ids last.
  if (!j.is_object()) return fail("invalid document: the document must be an object");
  auto d = std::make_shared<Document>();
  // A missing or null key leaves the member's default; any other non-string value is an error.
  auto text = [&](const char* key, std::string& out) -> std::optional<Error> {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return fail(std::string("invalid document: `") + key + "` must be text");
    out = it->get<std::string>();
    return std::nullopt;
  };
  if (auto it = j.find("version"); it != j.end()) {
    auto v = read_id(*it, "`version`");
    if (!v) return fail("invalid document: " + v.error().message);
    d->version = *v;
  }
  for (auto [key, field] : {std::pair{"title", &d->title}, {"units", &d->units},
                            {"rulers", &d->rulers}, {"color_mode", &d->color_mode}})
    if (auto e = text(key, *field)) return *e;
  if (auto it = j.find("template"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) return fail("invalid document: `template` must be true or false");
    d->template_ = it->get<bool>();
  }
  if (auto it = j.find("ruler_origin"); it != j.end() && !it->is_null()) {
    auto p = point_from_json(*it);
    if (!p) return fail("invalid document: `ruler_origin` must be [x, y]");
    d->ruler_origin = *p;
  }
  if (auto it = j.find("artboards"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return fail("invalid document: `artboards` must be a list");
    for (const Json& aj : *it) {
      auto a = artboard_from_json(aj);
      if (!a) return a.error();
      d->artboards.push_back(std::move(*a));
    }
  }
  auto lf = j.find("layers");
  // With `given`, any() also counts an error, so a list whose first node failed reports that
  // node's error rather than "needs at least one layer".
  if (given ? !given->any() : (lf == j.end() || !lf->is_array() || lf->empty()))
    return fail("invalid document: a document needs at least one layer");
  Children::Builder layers;
  auto add = [&](NodePtr l) -> std::optional<Error> {
    if (l->type != NodeType::Layer) return fail("invalid document: only layers can be at the top level");
    layers.push_back(std::move(l));
    return std::nullopt;
  };
  if (given) {
    for (const NodePtr& l : given->nodes)
      if (auto e = add(l)) return *e;
    if (given->error) return *given->error;
  } else {
    for (const Json& lj : *lf) {
      // Top-level layers start at depth 0 and share the document's memo.
      auto l = read_node(lj, 0, memo);
      if (!l) return l.error();
      if (auto e = add(std::move(*l))) return *e;
    }
  }
  d->layers = std::move(layers).build();
  if (auto it = j.find("raster_effects_ppi"); it != j.end() && !it->is_null()) {
    // The value must be greater than zero; NaN fails because the comparison is false.
    if (!it->is_number() || !(it->get<double>() > 0)) return fail("invalid document: `raster_effects_ppi` must be a positive number");
    d->raster_effects_ppi = it->get<double>();
  }
  if (auto it = j.find("next_id"); it != j.end()) {
    auto v = read_id(*it, "`next_id`");
    if (!v) return fail("invalid document: " + v.error().message);
    d->next_id = *v;
  }
  // A stored `unknown` object replaces the default; leftover keys found further down are added
  // into it.
  if (auto it = j.find("unknown"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) return fail("invalid document: `unknown` must be an object");
    d->unknown.mut() = *it;
  }
  // The typed lists; a reader's message names the list and the entry.
  auto list = [&](const char* key, auto& out, auto reader) -> std::optional<Error> {
    // Null counts as absent; the reader's message, which names the list and the entry, gets the
    // document prefix.
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    auto read = reader(*it);
    if (!read) return fail("invalid document: " + read.error().message);
    out.mut() = std::move(*read);
    return std::nullopt;
  };
  // The readers are called from lambdas rather than passed by name: clang 14 for wasm gives a
  // function named as an argument to a generic lambda the wrong signature, and the linker then
  // replaces the call with a trap.
  if (auto e = list("swatches", d->swatches, [](const Json& x) { return swatches_from_json(x); }))
    return *e;
  if (auto e = list("swatch_groups", d->swatch_groups,
                    [](const Json& x) { return swatch_groups_from_json(x); }))
    return *e;
  if (auto e = list("graphic_styles", d->graphic_styles,
                    [](const Json& x) { return graphic_styles_from_json(x); }))
    return *e;
  if (auto e = list("patterns", d->patterns, [](const Json& x) { return pattern_defs_from_json(x); }))
    return *e;
  // Keys read into typed members above; every other key is sorted into `fields` or `unknown`
  // below.
  static const std::unordered_set<std::string_view> typed = {
      "version", "title", "template", "units", "ruler_origin", "rulers", "color_mode",
      "artboards", "layers", "raster_effects_ppi", "next_id", "unknown",
      "swatches", "swatch_groups", "graphic_styles", "patterns", "images"};
  // With `take`, values are moved out of `j`; this is only set by the rvalue overload and by
  // PieceReader::document, whose callers hand `j` over.
  auto value = [&](const Json& v) { return take ? std::move(const_cast<Json&>(v)) : Json(v); };
  // An absent or null `images`, or an empty array, is skipped; anything else must be an object
  // from keys to records.
  if (auto it = j.find("images"); it != j.end() && !it->is_null() && !(it->is_array() && it->empty())) {
    if (!it->is_object()) return fail("invalid document: `images` must be a map from keys to images");
    std::vector<std::pair<std::string, ImageMap::Record>> images;
    images.reserve(it->size());
    for (auto img = it->begin(); img != it->end(); ++img)
      images.emplace_back(img.key(), std::make_shared<const Json>(value(img.value())));
    d->images.assign(std::move(images));
  }
  // Keys that DocRecords knows go into `fields`; the rest are merged into `unknown` on top of any
  // stored `unknown` object.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!typed.count(it.key())) {
      // A key this model does not know is kept in `unknown` so that it survives a save.
      if (DocRecords::known(it.key())) d->fields.set(it.key(), value(it.value()));
      else d->unknown.mut()[it.key()] = value(it.value());
    }

  // Ids must be unique and below `next_id`, so that new nodes never collide with stored ones.
  std::unordered_set<NodeId> seen;
  // Records only the first duplicate; later nodes are skipped once an error is set.
  std::optional<Error> err;
  NodeId top = 0;
  // visit walks every node of every layer, so ids must be unique across the whole tree, not just
  // among siblings.
  d->visit([&](const Node& n, const std::vector<NodeId>&) {
    if (err) return;
    if (!seen.insert(n.id).second) err = fail("invalid document: the id " + std::to_string(n.id) + " is used twice");
    top = std::max(top, n.id);
  });
  if (err) return *err;
  // For example, ids 1 to 5 with `next_id` 5 fail, while `next_id` 6 passes.
  if (top >= d->next_id)
    return fail("invalid document: the node id " + std::to_string(top) + " is not below `next_id` " + std::to_string(d->next_id));
  return d;
}

}  // namespace

// Copies every kept value out of `j`.
Result<std::shared_ptr<Document>> document_from_json(const Json& j) {
  ReadMemo memo;
  return read_document(j, false, memo);
}

// `j` is a named lvalue here, so it binds to the const reference and `take` = true lets
// read_document move from it.
Result<std::shared_ptr<Document>> document_from_json(Json&& j) {
  ReadMemo memo;
  return read_document(j, true, memo);
}

// Derives from ReadMemo so that the header only needs to declare Memo.
struct PieceReader::Memo : ReadMemo {};

PieceReader::PieceReader() : memo_(std::make_unique<Memo>()) {}
PieceReader::~PieceReader() = default;

// Uses the reader's one memo, so appearances are shared across every node read through this
// reader.
Result<NodePtr> PieceReader::node(const Json& j, int depth, const ReadNodes* children) {
  return read_node(j, depth, *memo_, children);
}

// Always moves from `j`, and shares the same memo as the nodes read before it.
Result<std::shared_ptr<Document>> PieceReader::document(Json&& j, const ReadNodes* layers) {
  return read_document(j, true, *memo_, layers);
}

}  // namespace pellix::doc
