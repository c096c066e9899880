// The legacy conversion. Each older version differs from the next newer one by one rule, so a
// file of version v goes through the rules from 4 down to v, and back up in the opposite order:
//
//   4 → 3  Anchors write both handles: a handle that sits on its anchor, which version 4 leaves
//          out, is written as a copy of the anchor's `p`. Back: a handle equal to `p` is dropped.
//   3 → 2  Points are objects {"x": x, "y": y} instead of [x, y]: the `p`, `in` and `out` of every
//          anchor (the path's own and a live path's `base`), a live line's `a` and `b`, the
//          document's `ruler_origin` and the values of `artboard_ruler_origins`. Back: an object
//          with exactly the keys x and y becomes [x, y].
//   2 → 1  A node's `kind` is tagged from outside: {"path": {…}} instead of {"type": "path", …}.
//          Back: a `kind` with one key whose value is an object without `type` becomes
//          {"type": key, …}.
//
// The rules touch the node tree under `layers` and the document's own points; the records that
// later features keep as JSON (symbols, patterns, styles …) are carried unchanged. Every rule maps
// the form the document writer produces one to one, so a document converted down and back is the
// document it was.
//
// Reading applies every rule back up, whatever the file's version: a record the reader keeps as
// it found it (an unknown live shape, say) may already hold an older shape in a newer file, and
// it must read the same as it will after being saved in an older version and opened again.
#include "format/legacy.h"

#include <string>

#include "doc/node.h"

namespace pellix::format {
namespace {

enum class Dir { Down, Up };

bool is_coord(const Json& v) { return v.is_number() || v.is_null(); }

void convert_point(Json& p, Dir dir) {
  if (dir == Dir::Down) {
    if (p.is_array() && p.size() == 2 && is_coord(p[0]) && is_coord(p[1]))
      p = Json::object({{"x", p[0]}, {"y", p[1]}});
  } else if (p.is_object() && p.size() == 2 && p.contains("x") && p.contains("y") && is_coord(p["x"]) &&
             is_coord(p["y"])) {
    p = Json::array({p["x"], p["y"]});
  }
}

struct Rules {
  bool explicit_handles = false;  // version 3 and older
  bool point_objects = false;     // version 2 and older
  bool outer_kind_tags = false;   // version 1
};

Rules rules_for(int version) { return {version <= 3, version <= 2, version <= 1}; }

void convert_anchor(Json& a, const Rules& r, Dir dir) {
  if (!a.is_object() || !a.contains("p")) return;
  if (dir == Dir::Up && r.point_objects)
    for (const char* k : {"p", "in", "out"})
      if (a.contains(k)) convert_point(a[k], dir);
  if (r.explicit_handles) {
    if (dir == Dir::Down && !(a.contains("in") && a.contains("out"))) {
      Json out = Json::object();
      out["p"] = a["p"];
      out["in"] = a.contains("in") ? a["in"] : a["p"];
      out["out"] = a.contains("out") ? a["out"] : a["p"];
      for (auto it = a.begin(); it != a.end(); ++it)
        if (it.key() != "p" && it.key() != "in" && it.key() != "out") out[it.key()] = it.value();
      a = std::move(out);
    } else if (dir == Dir::Up) {
      for (const char* k : {"in", "out"})
        if (a.contains(k) && a[k] == a["p"]) a.erase(k);
    }
  }
  if (dir == Dir::Down && r.point_objects)
    for (const char* k : {"p", "in", "out"})
      if (a.contains(k)) convert_point(a[k], dir);
}

void convert_path(Json& path, const Rules& r, Dir dir) {
  if (!path.is_object() || !path.contains("subpaths") || !path["subpaths"].is_array()) return;
  for (Json& sp : path["subpaths"])
    if (sp.is_object() && sp.contains("anchors") && sp["anchors"].is_array())
      for (Json& a : sp["anchors"]) convert_anchor(a, r, dir);
}

void convert_kind_body(Json& kind, const std::string& type, const Rules& r, Dir dir);

void convert_node(Json& node, const Rules& r, Dir dir) {
  if (!node.is_object() || !node.contains("kind") || !node["kind"].is_object()) return;
  Json& kind = node["kind"];
  if (r.outer_kind_tags && dir == Dir::Up) {
    if (kind.size() == 1 && kind.begin().value().is_object() && !kind.begin().value().contains("type")) {
      Json inner = Json::object();
      inner["type"] = kind.begin().key();
      for (auto it = kind.begin().value().begin(); it != kind.begin().value().end(); ++it) inner[it.key()] = it.value();
      kind = std::move(inner);
    }
  }
  auto t = kind.find("type");
  if (t == kind.end() || !t->is_string()) return;
  const std::string type = t->get<std::string>();
  convert_kind_body(kind, type, r, dir);
  if (r.outer_kind_tags && dir == Dir::Down) {
    Json body = Json::object();
    for (auto it = kind.begin(); it != kind.end(); ++it)
      if (it.key() != "type") body[it.key()] = it.value();
    kind = Json::object({{type, std::move(body)}});
  }
}

void convert_kind_body(Json& kind, const std::string& type, const Rules& r, Dir dir) {
  auto nt = doc::node_type_from_name(type);
  if (!nt) return;
  if (*nt == doc::NodeType::Path) {
    if (kind.contains("path")) convert_path(kind["path"], r, dir);
    if (kind.contains("live") && kind["live"].is_object()) {
      Json& live = kind["live"];
      if (r.point_objects)
        for (const char* k : {"a", "b"})
          if (live.contains(k)) convert_point(live[k], dir);
      if (live.contains("base")) convert_path(live["base"], r, dir);
    }
  }
  if (doc::is_container(*nt)) {
    auto c = kind.find(std::string(doc::child_key(*nt)));
    if (c != kind.end() && c->is_array())
      for (Json& child : *c) convert_node(child, r, dir);
  }
}

void convert(Json& d, int version, Dir dir) {
  if (!d.is_object() || (dir == Dir::Down && version >= kCurrentVersion)) return;
  const Rules r = rules_for(version);
  if (r.point_objects) {
    if (d.contains("ruler_origin")) convert_point(d["ruler_origin"], dir);
    if (d.contains("artboard_ruler_origins") && d["artboard_ruler_origins"].is_object())
      for (auto& [k, v] : d["artboard_ruler_origins"].items()) convert_point(v, dir);
  }
  if (d.contains("layers") && d["layers"].is_array())
    for (Json& layer : d["layers"]) convert_node(layer, r, dir);
}

}  // namespace

void to_version(Json& document, int version) { convert(document, version, Dir::Down); }
void from_version(Json& document) { convert(document, 1, Dir::Up); }

}  // namespace pellix::format
