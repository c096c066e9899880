// The graphicStyle family: the document's graphic styles and the objects linked to them.
#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "doc/graphic_style.h"
#include "doc/unique_name.h"
#include "engine/commands/appearance/edit.h"
#include "engine/commands/object/node_fields.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Document;
using doc::GraphicStyle;
using doc::Node;
using doc::NodePtr;
using Styles = std::vector<GraphicStyle>;

// The ext field on a node that holds the name of its linked graphic style. Links are stored by
// name, so every rename or delete of a style must rewrite the linked nodes through `relink`.
constexpr const char* kLink = "graphic_style";

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }
Error no_style(std::string_view name) { return fail("no graphic style " + in_quotes(name) + " (see graphicStyle.list)"); }

// A missing field or a non-string value both count as no link.
std::optional<std::string> link_of(const Node& n) {
  const Json* j = n.ext_field(kLink);
  if (!j || !j->is_string()) return std::nullopt;
  return j->get<std::string>();
}

// Returns the first match. The commands here that add or rename styles pass names through
// `unique_name` or `numbered_name` against the current list.
std::optional<std::size_t> index_of(const Styles& list, std::string_view name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return i;
  return std::nullopt;
}

bool taken_in(const Styles& list, std::string_view name) { return index_of(list, name).has_value(); }

// What a style keeps of an object: its appearance (shared, not copied) and its transparency.
void take_look(GraphicStyle& s, const Node& n) {
  s.appearance = n.appearance;
  s.opacity = n.opacity;
  s.blend = n.blend;
  s.isolate = n.isolate;
  s.knockout = n.knockout;
}

// The reverse of `take_look`, plus the link. Any field `take_look` copies must also be set here,
// or applying a style would not restore the look it stored.
void apply_style(Node& n, const GraphicStyle& s) {
  n.appearance = s.appearance;
  n.opacity = s.opacity;
  n.blend = s.blend;
  n.isolate = s.isolate;
  n.knockout = s.knockout;
  set_ext(n, kLink, Json(s.name));
}

// Rewrites the art tree: `fn` returns a node's replacement, or null to keep it. Only the paths to
// changed nodes are copied.
using Rewrite = std::function<NodePtr(const Node&)>;

// Works children first, then calls `fn` on the original node, not the rebuilt one. A replacement's
// own children are overwritten with the rewritten ones. Unchanged subtrees come back as the same
// pointer, which is how `k != kids[i]` detects a change. For example, if one linked path inside a
// group changes, the path, the group and the layer are copied, and every sibling stays shared.
NodePtr rewrite(const NodePtr& n, const Rewrite& fn) {
  doc::Children kids = n->children;
  bool kids_changed = false;
  for (std::size_t i = 0; i < kids.size(); ++i)
    if (NodePtr k = rewrite(kids[i], fn); k != kids[i]) {
      // `set` returns the updated list, which is assigned back to `kids`.
      kids = kids.set(i, std::move(k));
      kids_changed = true;
    }
  NodePtr self = fn(*n);
  if (!self && !kids_changed) return n;
  auto m = std::make_shared<Node>(self ? *self : *n);
  m->children = std::move(kids);
  return m;
}

// The same walk over the document's top-level layers. A layer that comes back unchanged stays
// shared.
void rewrite(Document& d, const Rewrite& fn) {
  for (std::size_t i = 0; i < d.layers.size(); ++i)
    if (NodePtr l = rewrite(d.layers[i], fn); l != d.layers[i]) d.layers = d.layers.set(i, std::move(l));
}

// Links to the styles of `from` are renamed by `to`; a name `to` leaves empty drops the link.
void relink(Document& d, const std::function<std::optional<std::string>(const std::string&)>& to) {
  // Returns null for unlinked nodes and unchanged names, so those subtrees are not copied. For
  // example, when renaming "A" to "B", nodes linked to "A" get "B" and nodes linked to "C" are
  // left alone.
  rewrite(d, [&](const Node& n) -> NodePtr {
    auto name = link_of(n);
    if (!name) return nullptr;
    auto next = to(*name);
    if (next == name) return nullptr;
    auto m = std::make_shared<Node>(n);
    // An empty result removes the ext field, the same way `graphicStyle.breakLink` does.
    set_ext(*m, kLink, next ? std::optional<Json>(*next) : std::nullopt);
    return m;
  });
}

// The ids of the art linked to each style, in stacking order.
std::vector<NodeId> linked(const Document& d, std::string_view name) {
  std::vector<NodeId> ids;
  d.visit([&](const Node& n, const std::vector<NodeId>&) {
    if (link_of(n) == name) ids.push_back(n.id);
  });
  return ids;
}

std::set<std::string> used_styles(const Document& d) {
  std::set<std::string> used;
  d.visit([&](const Node& n, const std::vector<NodeId>&) {
    if (auto name = link_of(n)) used.insert(*name);
  });
  return used;
}

// The parameter is required, and an empty string is rejected as invalid.
Result<std::string> read_name(Context& ctx, Params& p, const char* key) {
  std::string name = p.required_text(key);
  if (p.error()) return *p.error();
  if (name.empty()) return ctx.invalid("`" + std::string(key) + "` must not be empty");
  return name;
}

// An optional name: absent when the parameter is not given.
Result<std::optional<std::string>> optional_name(Context& ctx, Params& p, const char* key) {
  // An absent key gives an empty optional. A key that is present but empty is still an error.
  if (!p.has(key)) return std::optional<std::string>();
  auto name = read_name(ctx, p, key);
  if (!name) return name.error();
  return std::optional<std::string>(std::move(*name));
}

// Maps the named style to its index in the active document's list, or fails with `no_style`.
Result<std::size_t> existing(Context& ctx, Params& p, const char* key = "name") {
  auto name = read_name(ctx, p, key);
  if (!name) return name.error();
  auto i = index_of(*ctx.doc().doc->graphic_styles, *name);
  if (!i) return no_style(*name);
  return *i;
}

// The object a style is made from: `id`, else the first selected object.
Result<const Node*> source_object(Context& ctx, Params& p) {
  // With no `id`, takes the first selected id still found in the document. Stale selection ids are
  // skipped.
  auto id = p.node_id("id");
  if (p.error()) return *p.error();
  const Document& d = *ctx.doc().doc;
  if (id) return d.find(*id);
  for (NodeId s : ctx.doc().selection->objects)
    if (const Node* n = d.find(s)) return n;
  return fail("nothing selected: select an object or give `id`");
}

// A style renamed to `wanted` (made unique among the others), with the links to it.
std::string rename(Document& d, std::size_t i, const std::string& wanted) {
  // Renaming to the current name changes nothing. The uniqueness check ignores the style's own
  // slot, so only another style's name forces a variant.
  const std::string old = (*d.graphic_styles)[i].name;
  if (wanted == old) return old;
  const std::string name = doc::unique_name(wanted, [&](std::string_view n) {
    auto at = index_of(*d.graphic_styles, n);
    return at && *at != i;
  });
  d.graphic_styles.mut()[i].name = name;
  relink(d, [&](const std::string& n) { return n == old ? name : n; });
  return name;
}

// Lower-cases each byte. The cast to unsigned char keeps `tolower` defined for bytes above 127.
std::string fold(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

Json names_of(const Styles& list) {
  Json names = Json::array();
  for (const GraphicStyle& s : list) names.push_back(s.name);
  return names;
}

// Without `add`, the style replaces the object's look and transparency and links the object. With
// `add`, the style's items and effects are appended after the object's own, and any link is
// removed.
Result<Json> style_apply(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool add = p.flag("add", false);
  auto i = existing(ctx, p);
  if (!i) return i.error();
  const GraphicStyle style = (*ctx.doc().doc->graphic_styles)[*i];
  return edit_selected(ctx, [&](Node& n) {
    if (!add) return apply_style(n, style);
    // The object keeps its transparency and its own look below the style's, so it is no longer
    // an instance of any one style.
    if (style.appearance)
      edit_appearance(n, [&](doc::Appearance& a) {
        a.items.insert(a.items.end(), style.appearance->items.begin(), style.appearance->items.end());
        a.effects.insert(a.effects.end(), style.appearance->effects.begin(), style.appearance->effects.end());
      });
    set_ext(n, kLink, std::nullopt);
  });
}

// Works on a copy of the document. The new style goes at the end of the list, and the source
// object keeps its look but gains the link. If `replace` fails, the copy is dropped and nothing is
// committed.
Result<Json> style_new(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto named = optional_name(ctx, p, "name");
  if (!named) return named.error();
  const std::optional<std::string> wanted = *named;
  auto src = source_object(ctx, p);
  if (!src) return src.error();
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  auto taken = [&](std::string_view n) { return taken_in(*d->graphic_styles, n); };
  GraphicStyle s;
  s.name = wanted ? doc::unique_name(*wanted, taken) : doc::numbered_name("Graphic Style", taken);
  take_look(s, **src);
  d->graphic_styles.mut().push_back(s);
  auto n = std::make_shared<Node>(**src);
  set_ext(*n, kLink, Json(s.name));
  if (auto st = d->replace((*src)->id, std::move(n)); !st) return st.error();
  ctx.commit(std::move(d));
  return Json::object({{"name", s.name}});
}

// Takes exactly one of `name` or `names`. Every name is checked before anything is removed, so one
// unknown name deletes nothing. Links to the removed styles are dropped from the art. The reply
// lists each name once, in first-seen order: ["A","B","A"] gives ["A","B"].
Result<Json> style_delete(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const Json* one = p.get("name");
  const Json* many = p.get("names");
  if (one && many) return ctx.invalid("give either `name` or `names`, not both");
  if (!one && !many) return ctx.invalid("`name` or `names` is required");
  const Json list = one ? Json::array({*one}) : *many;
  if (!list.is_array() || !std::all_of(list.begin(), list.end(), [](const Json& v) { return v.is_string(); }))
    return ctx.invalid(one ? "`name` must be text" : "`names` must be a list of graphic style names");
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  std::set<std::string> gone;
  for (const Json& v : list) {
    const std::string name = v.get<std::string>();
    if (!taken_in(*d->graphic_styles, name)) return no_style(name);
    gone.insert(name);
  }
  Styles& styles = d->graphic_styles.mut();
  std::erase_if(styles, [&](const GraphicStyle& s) { return gone.count(s.name) > 0; });
  relink(*d, [&](const std::string& n) { return gone.count(n) ? std::nullopt : std::optional<std::string>(n); });
  ctx.commit(std::move(d));
  Json deleted = Json::array();
  for (const Json& v : list)
    if (std::find(deleted.begin(), deleted.end(), v) == deleted.end()) deleted.push_back(v);
  return Json::object({{"deleted", std::move(deleted)}});
}

// The copy is placed right after its original. Its name is made unique against a list that still
// holds the original, so it always differs from it.
Result<Json> style_duplicate(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto i = existing(ctx, p);
  if (!i) return i.error();
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  Styles& styles = d->graphic_styles.mut();
  GraphicStyle copy = styles[*i];
  copy.name = doc::unique_name(copy.name, [&](std::string_view n) { return taken_in(styles, n); });
  styles.insert(styles.begin() + static_cast<std::ptrdiff_t>(*i) + 1, copy);
  ctx.commit(std::move(d));
  return Json::object({{"name", copy.name}});
}

// Counts effects on the whole appearance plus those on each fill and stroke. For example, 1
// appearance effect and a fill with 2 effects make 3.
std::size_t count_effects(const doc::Appearance& a) {
  std::size_t n = a.effects.size();
  for (const auto& item : a.items) std::visit([&](const auto& l) { n += l.effects.size(); }, item);
  return n;
}

Result<Json> style_list(Context& ctx, const Json&) {
  const Document& d = *ctx.doc().doc;
  const std::set<std::string> used = used_styles(d);
  Json rows = Json::array();
  for (const GraphicStyle& s : *d.graphic_styles) {
    std::size_t fills = 0, strokes = 0;
    if (s.appearance)
      for (const auto& item : s.appearance->items)
        (std::holds_alternative<doc::FillLayer>(item) ? fills : strokes)++;
    Json row = Json::object();
    row["name"] = s.name;
    row["fills"] = fills;
    row["strokes"] = strokes;
    row["effects"] = s.appearance ? count_effects(*s.appearance) : 0;
    row["opacity"] = opacity_percent(s.opacity);
    row["blend"] = std::string(doc::blend_name(s.blend));
    row["unitBox"] = s.unit_box;
    row["used"] = used.count(s.name) > 0;
    rows.push_back(std::move(row));
  }
  return Json::object({{"styles", std::move(rows)}});
}

// Copies the source object's look into the style. It then reapplies the style to every node linked
// to it and to the source itself, so the source becomes linked too. The `ids` are gathered after
// the rewrite, so they include the source.
Result<Json> style_redefine(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto i = existing(ctx, p);
  if (!i) return i.error();
  auto src = source_object(ctx, p);
  if (!src) return src.error();
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  GraphicStyle& s = d->graphic_styles.mut()[*i];
  take_look(s, **src);
  const GraphicStyle style = s;
  const NodeId from = (*src)->id;
  rewrite(*d, [&](const Node& n) -> NodePtr {
    if (n.id != from && link_of(n) != style.name) return nullptr;
    auto m = std::make_shared<Node>(n);
    apply_style(*m, style);
    return m;
  });
  Json ids = linked(*d, style.name);
  ctx.commit(std::move(d));
  return Json::object({{"name", style.name}, {"ids", std::move(ids)}});
}

// Skips selected ids that are missing or unlinked. It commits only when at least one link was
// removed, and returns how many were.
Result<Json> style_break_link(Context& ctx, const Json&) {
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  std::size_t count = 0;
  for (NodeId id : ctx.doc().selection->objects) {
    const Node* n = d->find(id);
    if (!n || !link_of(*n)) continue;
    auto m = std::make_shared<Node>(*n);
    set_ext(*m, kLink, std::nullopt);
    if (auto st = d->replace(id, std::move(m)); !st) return st.error();
    ++count;
  }
  if (count) ctx.commit(std::move(d));
  return Json::object({{"count", count}});
}

Result<Json> style_rename(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto i = existing(ctx, p);
  if (!i) return i.error();
  auto wanted = read_name(ctx, p, "newName");
  if (!wanted) return wanted.error();
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  const std::string name = rename(*d, *i, *wanted);
  // Commits only when the name actually changed.
  if (name != (*ctx.doc().doc->graphic_styles)[*i].name) ctx.commit(std::move(d));
  return Json::object({{"name", name}});
}

// Names the styles that no node links to, in list order.
Result<Json> style_unused(Context& ctx, const Json&) {
  const Document& d = *ctx.doc().doc;
  const std::set<std::string> used = used_styles(d);
  Json names = Json::array();
  for (const GraphicStyle& s : *d.graphic_styles)
    if (!used.count(s.name)) names.push_back(s.name);
  return Json::object({{"names", std::move(names)}});
}

// Sorts case-insensitively, with ties broken by exact byte order. For example, "Apple" sorts
// before "apple" because 'A' < 'a'. The sort is stable, and the document is committed only if the
// order changed.
Result<Json> style_sort(Context& ctx, const Json&) {
  Styles sorted = *ctx.doc().doc->graphic_styles;
  std::stable_sort(sorted.begin(), sorted.end(), [](const GraphicStyle& a, const GraphicStyle& b) {
    const std::string fa = fold(a.name), fb = fold(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
  });
  if (sorted != *ctx.doc().doc->graphic_styles) {
    auto d = std::make_shared<Document>(*ctx.doc().doc);
    d->graphic_styles.mut() = sorted;
    ctx.commit(std::move(d));
  }
  return Json::object({{"names", names_of(sorted)}});
}

// Needs two or more distinct existing names. The new style's items and effects are those of each
// style in turn, in the order given. An empty result leaves it with no appearance. The default
// name joins the names given, e.g. "A + B", made unique. The merged style is appended to the list,
// and the originals and their links stay as they were.
Result<Json> style_merge(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto named = optional_name(ctx, p, "name");
  if (!named) return named.error();
  const std::optional<std::string> wanted = *named;
  const Json* list = p.get("names");
  if (!list) return ctx.invalid("`names` is required");
  if (!list->is_array() || !std::all_of(list->begin(), list->end(), [](const Json& v) { return v.is_string(); }))
    return ctx.invalid("`names` must be a list of graphic style names");
  std::set<std::string> distinct;
  for (const Json& v : *list) distinct.insert(v.get<std::string>());
  if (distinct.size() != list->size() || list->size() < 2)
    return ctx.invalid("`names` must name two or more different graphic styles");
  const Styles& styles = *ctx.doc().doc->graphic_styles;
  GraphicStyle merged;
  doc::Appearance a;
  std::string joined;
  for (const Json& v : *list) {
    const std::string name = v.get<std::string>();
    auto i = index_of(styles, name);
    if (!i) return no_style(name);
    const GraphicStyle& s = styles[*i];
    if (joined.empty()) {
      // The first style gives the transparency and where the Contents row sits.
      merged = s;
      merged.appearance.reset();
      if (s.appearance) a.contents_index = s.appearance->contents_index;
    }
    joined += (joined.empty() ? "" : " + ") + name;
    if (s.appearance) {
      a.items.insert(a.items.end(), s.appearance->items.begin(), s.appearance->items.end());
      a.effects.insert(a.effects.end(), s.appearance->effects.begin(), s.appearance->effects.end());
    }
  }
  if (!a.empty()) merged.appearance = std::make_shared<const doc::Appearance>(std::move(a));
  merged.name = doc::unique_name(wanted.value_or(joined), [&](std::string_view n) { return taken_in(styles, n); });
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  d->graphic_styles.mut().push_back(merged);
  ctx.commit(std::move(d));
  return Json::object({{"name", merged.name}});
}

// Removes the style, then inserts it at `to`, so it ends exactly at `to`. For example, [A,B,C]
// with A moved to 2 becomes [B,C] and then [B,C,A]. `to` must index an existing slot.
Result<Json> style_move(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto to = p.index("to");
  if (!to && !p.error()) p.missing("to");
  if (p.error()) return *p.error();
  auto i = existing(ctx, p);
  if (!i) return i.error();
  const std::size_t count = ctx.doc().doc->graphic_styles->size();
  if (*to >= count) return ctx.invalid("`to` must be from 0 to " + std::to_string(count - 1));
  if (*to != *i) {
    auto d = std::make_shared<Document>(*ctx.doc().doc);
    Styles& styles = d->graphic_styles.mut();
    GraphicStyle s = std::move(styles[*i]);
    styles.erase(styles.begin() + static_cast<std::ptrdiff_t>(*i));
    styles.insert(styles.begin() + static_cast<std::ptrdiff_t>(*to), std::move(s));
    ctx.commit(std::move(d));
  }
  return Json::object({{"index", *to}});
}

// `unitBox` and `newName` are both optional. Renaming also relinks the art. The copy is committed
// only if the style list differs from before, and the reply reports the resulting name and
// `unitBox`.
Result<Json> style_set_options(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::optional<bool> unit_box;
  if (p.has("unitBox")) unit_box = p.flag("unitBox", false);
  auto named = optional_name(ctx, p, "newName");
  if (!named) return named.error();
  const std::optional<std::string> wanted = *named;
  if (p.error()) return *p.error();
  auto i = existing(ctx, p);
  if (!i) return i.error();
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  const std::string name = wanted ? rename(*d, *i, *wanted) : (*d->graphic_styles)[*i].name;
  if (unit_box && *unit_box != (*d->graphic_styles)[*i].unit_box) d->graphic_styles.mut()[*i].unit_box = *unit_box;
  const bool now = (*d->graphic_styles)[*i].unit_box;
  if (*d->graphic_styles != *ctx.doc().doc->graphic_styles) ctx.commit(std::move(d));
  return Json::object({{"name", name}, {"unitBox", now}});
}

}  // namespace

void register_graphicStyle_styles() {
  register_command("graphicStyle.apply", {style_apply});
  register_command("graphicStyle.new", {style_new});
  register_command("graphicStyle.delete", {style_delete});
  register_command("graphicStyle.duplicate", {style_duplicate});
  register_command("graphicStyle.list", {style_list});
  register_command("graphicStyle.redefine", {style_redefine});
  register_command("graphicStyle.breakLink", {style_break_link});
  register_command("graphicStyle.rename", {style_rename});
  register_command("graphicStyle.unused", {style_unused});
  register_command("graphicStyle.sortByName", {style_sort});
  register_command("graphicStyle.merge", {style_merge});
  register_command("graphicStyle.move", {style_move});
  register_command("graphicStyle.setOptions", {style_set_options});
}

}  // namespace pellix::engine
