// The swatch family: the document's swatch list and colour groups, and the paints linked to them.
#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "doc/color_convert.h"
#include "doc/color_input.h"
#include "doc/paint_report.h"
#include "doc/unique_name.h"
#include "engine/commands/appearance/edit.h"
#include "engine/commands/swatch/list.h"
#include "engine/commands/swatch/paint.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Color;
using doc::Document;
using doc::Paint;
using doc::Swatch;
using doc::SwatchGroup;

// A fresh copy of the active document to edit.
std::shared_ptr<Document> edit_copy(Context& ctx) { return std::make_shared<Document>(*ctx.doc().doc); }

// A list of swatch names, each kept once.
Result<std::vector<std::string>> name_list(Context& ctx, const Json& v, const char* key) {
  // Rejects anything but a non-empty array of strings and keeps each name once, at its first
  // position; for example ["Red","Blue","Red"] becomes ["Red","Blue"]. The error names `key`, so
  // callers get messages about the parameter they were given.
  const Error bad = ctx.invalid("`" + std::string(key) + "` must be a list of swatch names");
  if (!v.is_array() || v.empty()) return bad;
  std::vector<std::string> out;
  for (const Json& n : v) {
    if (!n.is_string()) return bad;
    if (std::find(out.begin(), out.end(), n.get<std::string>()) == out.end()) out.push_back(n.get<std::string>());
  }
  return out;
}

// `name` or `names`.
Result<std::vector<std::string>> read_names(Context& ctx, const Params& p) {
  const Json* one = p.get("name");
  const Json* many = p.get("names");
  // `name` and `names` exclude each other, and one of them is required.
  if (one && many) return ctx.invalid("give either `name` or `names`, not both");
  if (!one && !many) return ctx.invalid("`name` or `names` is required");
  if (one && !one->is_string()) return ctx.invalid("`name` must be text");
  // A single `name` is wrapped in a one-element array so both forms go through the same checks in
  // name_list.
  return one ? name_list(ctx, Json::array({*one}), "name") : name_list(ctx, *many, "names");
}

// A non-empty text parameter, when given.
Result<std::optional<std::string>> read_new_name(Context& ctx, Params& p, const char* key) {
  // An absent key is not an error and gives an empty optional; a key that is present but empty is
  // rejected.
  if (!p.has(key)) return std::optional<std::string>();
  std::string n = p.text(key);
  // Any error the parameter reader recorded while reading the text, such as a wrong type, is
  // returned first.
  if (p.error()) return *p.error();
  if (n.empty()) return ctx.invalid("`" + std::string(key) + "` must not be empty");
  return std::optional<std::string>(n);
}

// `color` (any input form) or `paint` (a paint record), at most one; absent when neither is given.
Result<std::optional<Paint>> read_swatch_paint(Context& ctx, Params& p) {
  const Json* c = p.get("color");
  const Json* pj = p.get("paint");
  // Both given is an error. Neither given yields an empty optional, so callers can fall back to
  // another paint source.
  if (c && pj) return ctx.invalid("give either `color` or `paint`, not both");
  if (c) {
    auto col = read_color(ctx, p, "color");
    if (!col) return col.error();
    // A colour in any input form becomes a solid paint.
    return std::optional<Paint>(doc::solid_paint(*col));
  }
  if (!pj) return std::optional<Paint>();
  auto paint = read_paint_record(ctx, *pj, "paint");
  if (!paint) return paint.error();
  // A paint record that reads as none cannot make or replace a swatch.
  if (paint->none()) return ctx.invalid("`paint` must be a colour, gradient or pattern");
  return std::optional<Paint>(*paint);
}

// The paint of the Color panel: the first selected object's top fill (its stroke while the stroke
// is active), else what new art is painted with.
Paint current_paint(Context& ctx) {
  // Walks the selection in order and returns the first object that has a top paint of the active
  // kind. An object without an appearance, or without a fill or stroke of that kind, is skipped
  // rather than ending the search. With no such object, the session's fill or stroke is used.
  const bool stroke = ctx.session.paint.stroke_active;
  const Document& d = *ctx.doc().doc;
  for (doc::NodeId id : ctx.doc().selection->objects) {
    const doc::Node* n = d.find(id);
    if (!n || !n->appearance) continue;
    if (stroke) {
      if (const auto* s = n->appearance->top_stroke()) return s->paint;
    } else if (const auto* f = n->appearance->top_fill()) {
      return f->paint;
    }
  }
  return stroke ? ctx.session.paint.stroke : ctx.session.paint.fill;
}

// The selected objects, or every layer.
std::vector<doc::NodePtr> art_in_scope(Context& ctx, bool selected) {
  const Document& d = *ctx.doc().doc;
  std::vector<doc::NodePtr> art;
  // Selected ids that no longer resolve are dropped. Without a selection scope, only the top-level
  // layers are listed; their contents are reached through them.
  if (selected) {
    for (doc::NodeId id : ctx.doc().selection->objects)
      if (auto n = d.find_ptr(id)) art.push_back(n);
  } else {
    for (std::size_t i = 0; i < d.layers.size(); ++i) art.push_back(d.layers[i]);
  }
  return art;
}

// Replaces `art` (as `art_in_scope` gave it) by its edited version.
Status edit_art(Context& ctx, Document& d, bool selected, const PaintEdit& fn) {
  // Must mirror art_in_scope: every layer is edited, and `set` returns the updated layer list,
  // which is assigned back.
  if (!selected) {
    for (std::size_t i = 0; i < d.layers.size(); ++i) d.layers = d.layers.set(i, edit_paints(d.layers[i], fn));
    return ok();
  }
  // Reads the ids from the live selection while editing the copy `d`. The ids are the same in
  // both, because the copy has not been restructured.
  for (doc::NodeId id : ctx.doc().selection->objects) {
    auto n = d.find_ptr(id);
    if (!n) continue;
    auto m = edit_paints(n, fn);
    // An object is replaced only when edit_paints returns a different node, so untouched objects
    // keep their identity. The first failing replace is returned; the uncommitted copy is then
    // left to the caller to drop.
    if (m != n)
      if (auto st = d.replace(id, m); !st) return st;
  }
  return ok();
}

// One row of swatch.list. `type` comes from the paint variant's index, and solid swatches report
// hex and colour model. Other non-none paints get a full paint report. A solid paint linked to a
// base swatch also reports `base`, with `tint` defaulting to 100. The group is given when the
// swatch belongs to one.
Json swatch_row(const Swatch& s, const Groups& groups) {
  Json j = Json::object();
  j["name"] = s.name;
  j["type"] = std::string(doc::kPaintTypeNames[s.paint.v.index()]);
  if (const doc::SolidPaint* sp = s.paint.solid()) {
    j["color"] = doc::color_hex(sp->color);
    j["model"] = std::string(doc::kColorModelNames[static_cast<int>(sp->color.model)]);
  } else if (!s.paint.none()) {
    j["paint"] = doc::paint_report(s.paint);
  }
  j["global"] = s.global;
  j["spot"] = s.spot;
  if (const doc::SolidPaint* sp = s.paint.solid(); sp && sp->swatch) {
    j["base"] = *sp->swatch;
    j["tint"] = sp->tint.value_or(100.0);
  }
  if (const SwatchGroup* g = group_of(groups, s.name)) j["group"] = g->name;
  return j;
}

// ---- commands ----

Result<Json> swatch_list(Context& ctx, const Json&) {
  const Document& d = *ctx.doc().doc;
  Json rows = Json::array();
  // Rows follow list order, built-in swatches included; groups report their member names in group
  // order.
  for (const Swatch& s : *d.swatches) rows.push_back(swatch_row(s, *d.swatch_groups));
  Json groups = Json::array();
  for (const SwatchGroup& g : *d.swatch_groups) groups.push_back({{"name", g.name}, {"swatches", g.swatches}});
  return Json{{"swatches", std::move(rows)}, {"groups", std::move(groups)}};
}

Result<Json> swatch_new(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto name = read_new_name(ctx, p, "name");
  if (!name) return name.error();
  // `global` and `spot` default to off; an empty `group` or `from` means none.
  const bool global = p.flag("global", false), spot = p.flag("spot", false);
  const std::string group = p.text("group");
  auto index = p.index("index");
  const std::string from = p.text("from");
  std::optional<double> tint;
  // `tint` is read only when present and must lie in 0 to 100, with 100 as the reader's default.
  if (p.has("tint")) tint = p.number_in("tint", 100, 0, 100);
  if (p.error()) return *p.error();
  // Indices below kBuiltIn would push new swatches ahead of the built-in entries, so they are
  // rejected.
  if (index && *index < kBuiltIn) return ctx.invalid("`index` must be 2 or more: None and [Registration] stay first");
  if (tint && from.empty()) return ctx.invalid("`tint` needs `from`");
  auto given = read_swatch_paint(ctx, p);
  if (!given) return given.error();
  // `from` excludes `color` and `paint`. The paint source is then, in order: the named swatch (at
  // `tint`), the given paint, and otherwise the Color panel's current paint.
  if (*given && !from.empty()) return ctx.invalid("give either `from` or `color`/`paint`, not both");

  const Document& cur = *ctx.doc().doc;
  Paint paint;
  if (!from.empty()) {
    auto sp = swatch_paint(cur, from, tint);
    if (!sp) return sp.error();
    paint = *sp;
  } else {
    paint = *given ? **given : current_paint(ctx);
  }
  // A none paint can only come from the current paint here, because read_swatch_paint already
  // rejects a none record.
  if (paint.none()) return fail("nothing to make a swatch of: the current paint is none; give `color` or `paint`");
  if (const doc::PatternPaint* pt = paint.pattern(); pt && !doc::find_pattern(*cur.patterns, pt->pattern))
    return fail("no pattern " + in_quotes(pt->pattern));
  // Spot and global swatches are only allowed when the paint is solid; this is checked before the
  // document is copied.
  if ((global || spot) && !paint.solid()) return fail("only colours can be global or spot swatches");

  auto d = edit_copy(ctx);
  Swatch s;
  // A paint that is a tint of a base swatch in the list becomes a tint swatch of that base, at the
  // paint's tint.
  if (const Swatch* base = tinted_base(*d, paint)) {
    s = doc::tint_swatch(*base, *paint.solid()->tint);
  } else if (const doc::SolidPaint* sp = paint.solid()) {
    // A plain colour is stored without any link or tint and named after its colour. Spot forces
    // global, so {spot:true} alone gives a global spot swatch.
    s = Swatch{doc::default_color_name(sp->color), doc::solid_paint(sp->color), global || spot, spot, nullptr};
  } else if (const doc::PatternPaint* pt = paint.pattern()) {
    s = Swatch{pt->pattern, paint, false, false, nullptr};
  } else {
    // The only variant left here is a gradient. Its swatch link is cleared so the new swatch
    // stands on its own, and it gets the next free "New Gradient Swatch" number.
    std::get<doc::GradientPaint>(paint.v).swatch.reset();
    s = Swatch{doc::numbered_name("New Gradient Swatch",
                                  [&](std::string_view n) { return doc::find_swatch(*d->swatches, n) != nullptr; }),
               paint, false, false, nullptr};
  }
  // An explicit `name` replaces the default name; either one is made unique against the current
  // list.
  s.name = unique_swatch_name(*d->swatches, name->value_or(s.name));
  if (!group.empty()) {
    // The group must exist and accept only colours. The swatch is appended at the group's end, and
    // an error here leaves the copy uncommitted.
    SwatchGroup* g = find_group(d->swatch_groups.mut(), group);
    if (!g) return no_group(group);
    if (auto e = check_colour(s, "colour groups hold colours only")) return *e;
    g->swatches.push_back(s.name);
  }
  Swatches& list = d->swatches.mut();
  // The insert position defaults to the end, and an index past the end is clamped. For example,
  // index 50 on a list of 10 inserts at 10.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(index.value_or(list.size()), list.size())),
              s);
  ctx.commit(std::move(d));
  return Json{{"name", s.name}};
}

Result<Json> swatch_delete(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto names = read_names(ctx, p);
  if (!names) return names.error();
  // Names are validated against the live document before anything is copied. The reply echoes the
  // de-duplicated list.
  if (auto e = check_names(*ctx.doc().doc, *names, "deleted")) return *e;
  auto d = edit_copy(ctx);
  remove_swatches(*d, *names);
  ctx.commit(std::move(d));
  return Json{{"deleted", *names}};
}

Result<Json> swatch_duplicate(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  if (p.error()) return *p.error();
  if (auto e = check_names(*ctx.doc().doc, {name}, "duplicated")) return *e;
  auto d = edit_copy(ctx);
  Swatches& list = d->swatches.mut();
  // The copy takes a unique name derived from the original's name. It is placed right after the
  // original in the list and in every group that holds the original.
  const std::ptrdiff_t at = position(list, name);
  Swatch copy = list[at];
  copy.name = unique_swatch_name(list, name);
  list.insert(list.begin() + at + 1, copy);
  for (SwatchGroup& g : d->swatch_groups.mut())
    if (auto it = std::find(g.swatches.begin(), g.swatches.end(), name); it != g.swatches.end())
      g.swatches.insert(it + 1, copy.name);
  ctx.commit(std::move(d));
  return Json{{"name", copy.name}};
}

// Orders names case-insensitively and breaks ties with the case-sensitive byte order, so the order
// stays strict. For example, "Apple" sorts before "apple", and both sort before "Banana".
bool name_less(const std::string& a, const std::string& b) {
  auto lower = [](const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string la = lower(a), lb = lower(b);
  return la != lb ? la < lb : a < b;
}

// Sorts the list after the built-in swatches, keeping equal keys in their order, and with
// `groups_by_name` the members of each colour group by name; commits only a changed order.
template <class Less>
Result<Json> sort_swatches(Context& ctx, Less less, bool groups_by_name) {
  const Document& cur = *ctx.doc().doc;
  Swatches list = *cur.swatches;
  // The first kBuiltIn entries keep their places; stable_sort keeps equal keys in their previous
  // order.
  std::stable_sort(list.begin() + kBuiltIn, list.end(), less);
  Groups groups = *cur.swatch_groups;
  if (groups_by_name)
    for (SwatchGroup& g : groups) std::stable_sort(g.swatches.begin(), g.swatches.end(), name_less);
  // When neither the list nor the groups changed, nothing is committed and the reply is still an
  // empty object.
  if (list == *cur.swatches && groups == *cur.swatch_groups) return Json::object();
  auto d = edit_copy(ctx);
  d->swatches.mut() = std::move(list);
  d->swatch_groups.mut() = std::move(groups);
  ctx.commit(std::move(d));
  return Json::object();
}

Result<Json> swatch_sort_by_name(Context& ctx, const Json&) {
  return sort_swatches(ctx, [](const Swatch& a, const Swatch& b) { return name_less(a.name, b.name); }, true);
}

Result<Json> swatch_sort_by_kind(Context& ctx, const Json&) {
  // Colours, gradients, patterns; the variant index is none, solid, gradient, pattern.
  auto rank = [](const Swatch& s) { return s.paint.none() ? 4u : static_cast<unsigned>(s.paint.v.index()); };
  // Group member order is left alone for this sort; swatches of the same kind keep their relative
  // order.
  return sort_swatches(ctx, [&](const Swatch& a, const Swatch& b) { return rank(a) < rank(b); }, false);
}

Result<Json> swatch_edit(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  auto renamed = read_new_name(ctx, p, "newName");
  if (!renamed) return renamed.error();
  const std::optional<std::string> new_name = *renamed;
  std::optional<bool> global, spot;
  // Each flag is read only when present, so an absent flag leaves the swatch's current setting.
  if (p.has("global")) global = p.flag("global", false);
  if (p.has("spot")) spot = p.flag("spot", false);
  if (p.error()) return *p.error();
  // The name is checked before the paint is read, so an unknown swatch is reported ahead of paint
  // errors.
  if (auto e = check_names(*ctx.doc().doc, {name}, "edited")) return *e;
  auto paint = read_swatch_paint(ctx, p);
  if (!paint) return paint.error();

  const Document& cur = *ctx.doc().doc;
  // The swatch is edited as a local copy `s` and written back only after every rule below passes.
  Swatch s = *doc::find_swatch(*cur.swatches, name);
  if (*paint) {
    if (const doc::PatternPaint* pt = (*paint)->pattern(); pt && !doc::find_pattern(*cur.patterns, pt->pattern))
      return fail("no pattern " + in_quotes(pt->pattern));
    // A tint swatch given a colour of its own leaves its base; a gradient or pattern is no global colour.
    s.paint = **paint;
    if (auto* sp = std::get_if<doc::SolidPaint>(&s.paint.v)) {
      sp->swatch.reset();
      sp->tint.reset();
    }
    if (auto* g = std::get_if<doc::GradientPaint>(&s.paint.v)) g->swatch.reset();
    if (!s.paint.solid()) s.global = s.spot = false;
  }
  // Spot given as true with `global` absent also turns global on. Spot true with an explicit
  // global false fails at the next check.
  if (spot) s.spot = *spot;
  if (global) s.global = *global;
  if (spot == true && !global) s.global = true;
  if (s.spot && !s.global) return fail("a spot colour is always global");
  if (s.global && !s.paint.solid()) return fail("only colours can be global or spot swatches");
  if (!s.paint.solid())
    if (const SwatchGroup* g = group_of(*cur.swatch_groups, name))
      return fail("colour groups hold colours only: " + in_quotes(name) + " is in " + in_quotes(g->name));
  // A colour that is not global keeps no base link or tint, so turning global off also cuts a tint
  // swatch loose from its base.
  if (!s.global)
    if (auto* sp = std::get_if<doc::SolidPaint>(&s.paint.v)) {
      sp->swatch.reset();
      sp->tint.reset();
    }

  auto d = edit_copy(ctx);
  std::string final_name = name;
  // The edited swatch is written at its old position under its old name before any rename, so
  // rename_swatch works on the new content.
  d->swatches.mut()[position(*d->swatches, name)] = s;
  if (new_name && *new_name != name) {
    final_name = unique_swatch_name(*d->swatches, *new_name);
    rename_swatch(*d, name, final_name);
  }
  // Both calls run on the swatch under its final name, after any rename has happened.
  sync_tints(*d, (*d->swatches)[position(*d->swatches, final_name)]);
  refresh_links(*d, {final_name});
  ctx.commit(std::move(d));
  return Json{{"name", final_name}};
}

Result<Json> swatch_move(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto names = read_names(ctx, p);
  if (!names) return names.error();
  auto to = p.index("to");
  // `to` is required; the missing-parameter error is recorded and returned together with any other
  // parameter error.
  if (!p.has("to")) p.missing("to");
  std::optional<std::string> group;
  if (p.has("group")) group = p.text("group");
  if (p.error()) return *p.error();
  if (auto e = check_names(*ctx.doc().doc, *names, "moved")) return *e;

  auto d = edit_copy(ctx);
  // With a non-empty `group`, only the membership changes and the list order stays. Each name
  // first leaves every group, so moving within the same group also works. The group is then looked
  // up again, because leave_groups has edited the groups.
  if (group && !group->empty()) {
    SwatchGroup* g = find_group(d->swatch_groups.mut(), *group);
    if (!g) return no_group(*group);
    for (const std::string& n : *names)
      if (auto e = check_colour(*doc::find_swatch(*d->swatches, n), "colour groups hold colours only")) return *e;
    for (const std::string& n : *names) leave_groups(d->swatch_groups.mut(), n);
    g = find_group(d->swatch_groups.mut(), *group);
    // `to` is an index into the group's members after the moving names have left it, clamped to
    // the group's end. The names go in in the given order.
    const std::size_t at = std::min<std::size_t>(*to, g->swatches.size());
    g->swatches.insert(g->swatches.begin() + static_cast<std::ptrdiff_t>(at), names->begin(), names->end());
  } else {
    // Here `to` indexes the whole list, so the built-in positions are refused.
    if (*to < kBuiltIn) return ctx.invalid("`to` must be 2 or more: None and [Registration] stay first");
    // An empty `group` string also takes the moving names out of every group; an absent `group`
    // leaves membership unchanged.
    if (group)
      for (const std::string& n : *names) leave_groups(d->swatch_groups.mut(), n);
    Swatches& list = d->swatches.mut();
    Swatches moving;
    for (const std::string& n : *names) moving.push_back(list[position(list, n)]);
    // The moved swatches are collected in the given order, removed, and reinserted, so `to` counts
    // positions after removal. For example, moving A to 3 in [None,Reg,A,B,C] gives
    // [None,Reg,B,A,C].
    std::erase_if(list, [&](const Swatch& s) { return std::find(names->begin(), names->end(), s.name) != names->end(); });
    const std::size_t at = std::min<std::size_t>(*to, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), moving.begin(), moving.end());
  }
  ctx.commit(std::move(d));
  return Json::object();
}

Result<Json> swatch_add_used_colors(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool selected = p.flag("selected", false);
  if (p.error()) return *p.error();
  auto d = edit_copy(ctx);
  std::vector<std::string> added;
  // New swatches are created on the copy for the paints used in scope; when `added` stays empty,
  // nothing is committed.
  swatches_for_art(*d, art_in_scope(ctx, selected), true, added);
  if (added.empty()) return Json{{"added", Json::array()}};
  // The art takes the new global colours as links, so that editing them recolours it.
  auto link = [&](Color& c, std::optional<std::string>& swatch, std::optional<double>&) {
    // Paints already linked to a swatch are left alone. Unlinked colours equal to an added
    // swatch's unlinked colour are linked to that swatch.
    if (swatch) return;
    for (const std::string& n : added)
      if (const doc::SolidPaint* sp = doc::find_swatch(*d->swatches, n)->paint.solid(); !sp->swatch && sp->color == c)
        swatch = n;
  };
  if (auto st = edit_art(ctx, *d, selected, [&](Paint& pt) { edit_links(pt, link); }); !st) return st.error();
  ctx.commit(std::move(d));
  return Json{{"added", added}};
}

Result<Json> swatch_unused(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool del = p.flag("delete", false);
  if (p.error()) return *p.error();
  const Document& cur = *ctx.doc().doc;
  // Built-in swatches are never reported. With `delete`, the listed names are removed in one
  // commit; without it, they are only reported.
  const std::set<std::string> used = used_swatches(cur);
  std::vector<std::string> names;
  for (std::size_t i = kBuiltIn; i < cur.swatches->size(); ++i)
    if (!used.count((*cur.swatches)[i].name)) names.push_back((*cur.swatches)[i].name);
  if (del && !names.empty()) {
    auto d = edit_copy(ctx);
    remove_swatches(*d, names);
    ctx.commit(std::move(d));
  }
  return Json{{"names", names}};
}

Result<Json> swatch_merge(Context& ctx, const Json& j) {
  Params p(ctx, j);
  if (!p.has("names")) return ctx.invalid("`names` is required");
  auto listed = name_list(ctx, *p.get("names"), "names");
  if (!listed) return listed.error();
  const std::vector<std::string>& names = *listed;
  // The count is taken after de-duplication, so ["A","A"] is rejected like a single name.
  if (names.size() < 2) return ctx.invalid("`names` must name two or more different swatches");
  const Document& cur = *ctx.doc().doc;
  if (auto e = check_names(cur, names, "merged")) return *e;
  for (const std::string& n : names)
    if (auto e = check_colour(*doc::find_swatch(*cur.swatches, n), "only colour swatches can be merged")) return *e;

  auto d = edit_copy(ctx);
  // The first named swatch survives. It is copied before any edits, so the callback below sees its
  // original name, colour and global flag.
  const Swatch first = *doc::find_swatch(*d->swatches, names[0]);
  const std::vector<std::string> others(names.begin() + 1, names.end());
  std::vector<Color> process;  // the colours of the merged process swatches: paints of them follow
  for (const std::string& n : others)
    if (const Swatch* s = doc::find_swatch(*d->swatches, n); !s->global) process.push_back(s->paint.solid()->color);
  const Color first_color = first.paint.solid()->color;
  edit_swatch_refs(
      *d,
      [&](Color& c, std::optional<std::string>& swatch, std::optional<double>& tint) {
        const bool merged = swatch ? std::find(others.begin(), others.end(), *swatch) != others.end()
                                   : std::find(process.begin(), process.end(), c) != process.end();
        if (!merged) return;
        // A global survivor takes over the links and keeps each paint's tint. A process survivor
        // writes its colour, tinted by the paint's tint, and drops the link. For example, a paint
        // at tint 50 of merged B becomes the survivor's colour at 50, unlinked.
        if (first.global) {
          swatch = first.name;
        } else {
          c = doc::tint(first_color, tint.value_or(100.0));
          swatch.reset();
          tint.reset();
        }
      },
      [](std::optional<std::string>&) {});
  // The merged swatches are removed only after every reference has been redirected.
  remove_swatches(*d, others);
  ctx.commit(std::move(d));
  return Json{{"name", first.name}};
}

Result<Json> swatch_new_group(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto name = read_new_name(ctx, p, "name");
  if (!name) return name.error();
  const bool from_selection = p.flag("fromSelection", false);
  std::vector<std::string> members;
  if (p.has("swatches")) {
    auto listed = name_list(ctx, *p.get("swatches"), "swatches");
    if (!listed) return listed.error();
    members = *listed;
  }
  if (p.error()) return *p.error();
  const Document& cur = *ctx.doc().doc;
  if (auto e = check_names(cur, members, "grouped")) return *e;
  for (const std::string& n : members)
    if (auto e = check_colour(*doc::find_swatch(*cur.swatches, n), "colour groups hold colours only")) return *e;
  // fromSelection with an empty selection fails before anything is copied.
  if (from_selection && ctx.doc().selection->objects.empty()) return fail("nothing selected");

  auto d = edit_copy(ctx);
  if (from_selection) {
    std::vector<std::string> added;
    // Swatches found for the selected art are appended after the listed members, skipping names
    // already present.
    for (const std::string& n : swatches_for_art(*d, art_in_scope(ctx, true), false, added))
      if (std::find(members.begin(), members.end(), n) == members.end()) members.push_back(n);
  }
  Groups& groups = d->swatch_groups.mut();
  // Every member leaves its previous group first. Without `swatches` or `fromSelection`, the new
  // group starts empty.
  for (const std::string& n : members) leave_groups(groups, n);
  SwatchGroup g;
  // A given name is made unique among the groups; otherwise the next free "Color Group" number is
  // used.
  g.name = name->has_value()
               ? unique_group_name(groups, **name)
               : doc::numbered_name("Color Group", [&](std::string_view n) {
                   return std::any_of(groups.begin(), groups.end(), [&](const SwatchGroup& x) { return x.name == n; });
                 });
  g.swatches = members;
  groups.push_back(g);
  ctx.commit(std::move(d));
  return Json{{"name", g.name}};
}

Result<Json> swatch_ungroup(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  if (p.error()) return *p.error();
  auto d = edit_copy(ctx);
  Groups& groups = d->swatch_groups.mut();
  // Only the group is removed; its member swatches stay in the swatch list.
  auto it = std::find_if(groups.begin(), groups.end(), [&](const SwatchGroup& g) { return g.name == name; });
  if (it == groups.end()) return no_group(name);
  groups.erase(it);
  ctx.commit(std::move(d));
  return Json::object();
}

Result<Json> swatch_edit_group(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  auto renamed = read_new_name(ctx, p, "newName");
  if (!renamed) return renamed.error();
  const std::optional<std::string> new_name = *renamed;
  const bool keep = p.flag("keepModel", false);
  if (p.error()) return *p.error();
  const Document& cur = *ctx.doc().doc;
  // The group must exist before any parameters are acted on.
  if (!std::any_of(cur.swatch_groups->begin(), cur.swatch_groups->end(),
                   [&](const SwatchGroup& g) { return g.name == name; }))
    return no_group(name);
  std::optional<std::vector<std::string>> members;
  if (p.has("swatches")) {
    auto listed = name_list(ctx, *p.get("swatches"), "swatches");
    if (!listed) return listed.error();
    // A given `swatches` list replaces the membership wholesale, after the same existence and
    // colour checks as a new group.
    if (auto e = check_names(cur, *listed, "grouped")) return *e;
    for (const std::string& n : *listed)
      if (auto e = check_colour(*doc::find_swatch(*cur.swatches, n), "colour groups hold colours only")) return *e;
    members = *listed;
  }

  auto d = edit_copy(ctx);
  Groups& groups = d->swatch_groups.mut();
  if (members) {
    // Members leave every group, including this one, before the new list is set, so no swatch ends
    // up in two groups.
    for (const std::string& n : *members) leave_groups(groups, n);
    find_group(groups, name)->swatches = *members;
  }
  std::string final_name = name;
  if (new_name && *new_name != name) {
    // The rename is made unique while the group still carries its old name.
    final_name = unique_group_name(groups, *new_name);
    find_group(groups, name)->name = final_name;
  }
  if (const Json* colors = p.get("colors")) {
    // The colours count against the membership as it is after any `swatches` change. A wrong count
    // or a bad colour returns before commit, discarding the copy.
    const std::vector<std::string> m = find_group(groups, final_name)->swatches;
    if (!colors->is_array() || colors->size() != m.size())
      return ctx.invalid("`colors` must be a list of one colour per member (" + std::to_string(m.size()) + ")");
    for (std::size_t i = 0; i < m.size(); ++i) {
      const std::string key = "colors[" + std::to_string(i) + "]";
      // Colours are read as CMYK when the document's colour mode is "Cmyk", passing `keepModel`
      // through.
      auto c = doc::color_from_input((*colors)[i], key, d->color_mode == "Cmyk", keep);
      if (!c) return ctx.invalid(c.error().message);
      // A member given a colour of its own leaves the base it was a tint of.
      d->swatches.mut()[position(*d->swatches, m[i])].paint = doc::solid_paint(*c);
    }
    // Linked paints are refreshed for every member whose colour was set.
    refresh_links(*d, std::set<std::string>(m.begin(), m.end()));
  }
  ctx.commit(std::move(d));
  return Json{{"name", final_name}};
}

Result<Json> swatch_set_spot(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto names = read_names(ctx, p);
  if (!names) return names.error();
  // `spot` defaults to true. Turning spot on also makes the swatch global, while turning it off
  // leaves global as it was.
  const bool spot = p.flag("spot", true);
  if (p.error()) return *p.error();
  const Document& cur = *ctx.doc().doc;
  if (auto e = check_names(cur, *names, "edited")) return *e;
  for (const std::string& n : *names)
    if (auto e = check_colour(*doc::find_swatch(*cur.swatches, n), "only colours can be spot colours")) return *e;
  auto d = edit_copy(ctx);
  for (const std::string& n : *names) {
    Swatch& s = d->swatches.mut()[position(*d->swatches, n)];
    s.spot = spot;
    s.global = s.global || spot;
    sync_tints(*d, s);
  }
  ctx.commit(std::move(d));
  return Json::object();
}

Result<Json> swatch_spot_options(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::optional<bool> use_lab;
  if (p.has("useLab")) use_lab = p.flag("useLab", false);
  if (p.error()) return *p.error();
  const Json* stored = ctx.doc().doc->fields.find("spot_use_lab");
  // The option is stored only as true; an absent field reads as off.
  const bool now = stored && *stored == true;
  // Without `useLab`, or with the current value, this only reports the setting and commits
  // nothing.
  if (!use_lab || *use_lab == now) return Json{{"useLab", now}};
  auto d = edit_copy(ctx);
  if (*use_lab)
    d->fields.set("spot_use_lab", true);
  else
    d->fields.erase("spot_use_lab");
  ctx.commit(std::move(d));
  return Json{{"useLab", *use_lab}};
}

Result<Json> swatch_reset_defaults(Context& ctx, const Json&) {
  const Document& cur = *ctx.doc().doc;
  const std::set<std::string> used = used_swatches(cur);
  // The list is rebuilt from the built-in swatches plus every non-built-in swatch still in use, in
  // its old order. Unused swatches are dropped and all groups are cleared. `count` includes the
  // built-in swatches.
  Swatches list = doc::builtin_swatches();
  for (std::size_t i = kBuiltIn; i < cur.swatches->size(); ++i)
    if (used.count((*cur.swatches)[i].name)) list.push_back((*cur.swatches)[i]);
  auto d = edit_copy(ctx);
  d->swatches.mut() = std::move(list);
  d->swatch_groups.mut().clear();
  const std::size_t count = d->swatches->size();
  ctx.commit(std::move(d));
  return Json{{"count", count}};
}

}  // namespace

// Binds each swatch command name to its handler.
void register_swatch_swatches() {
  register_command("swatch.new", {swatch_new});
  register_command("swatch.delete", {swatch_delete});
  register_command("swatch.newGroup", {swatch_new_group});
  register_command("swatch.duplicate", {swatch_duplicate});
  register_command("swatch.sortByName", {swatch_sort_by_name});
  register_command("swatch.edit", {swatch_edit});
  register_command("swatch.list", {swatch_list});
  register_command("swatch.move", {swatch_move});
  register_command("swatch.addUsedColors", {swatch_add_used_colors});
  register_command("swatch.unused", {swatch_unused});
  register_command("swatch.merge", {swatch_merge});
  register_command("swatch.ungroup", {swatch_ungroup});
  register_command("swatch.sortByKind", {swatch_sort_by_kind});
  register_command("swatch.spotOptions", {swatch_spot_options});
  register_command("swatch.editGroup", {swatch_edit_group});
  register_command("swatch.setSpot", {swatch_set_spot});
  register_command("swatch.resetDefaults", {swatch_reset_defaults});
}

}  // namespace pellix::engine
