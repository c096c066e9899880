/*
 * Applies swatches to paints and walks every paint a document holds, so that swatch changes reach
 * the colours linked to them. Walker visits layers, graphic styles, pattern art and JSON field
 * records, copying only nodes, appearances and JSON that actually change, and answering repeated
 * appearances from a pointer-keyed memo so that shared ones stay shared. edit_links exposes each
 * linkable colour (solid or gradient stop); edit_swatch_refs and refresh_links build on it to
 * rename or re-resolve links, and used_swatches reads it to decide which swatches are in use. The
 * visitors reuse the same walk with a callback that changes nothing.
 */
#include "engine/commands/swatch/paint.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <variant>

#include "doc/swatch.h"
#include "engine/commands/swatch/list.h"

namespace pellix::engine {
namespace {

using doc::Paint;

// Only used in the tint refusal, which None never reaches.
std::string_view kind_of(const Paint& p) {
  return p.gradient() ? "a gradient" : p.pattern() ? "a pattern" : "not a colour";
}

// Walks once over a document, remembering each shared appearance's result so that nodes sharing
// an appearance keep sharing it.
class Walker {
 public:
  explicit Walker(const PaintEdit& fn) : fn_(fn) {}

  bool paint(Paint& p) {
    Paint before = p;
    fn_(p);
    // A change is detected by comparing values, not by what the callback claims.
    return !(p == before);
  }

  doc::AppearancePtr appearance(const doc::AppearancePtr& a) {
    if (!a) return a;
    // A second node sharing this appearance gets the same result pointer, so sharing survives the
    // edit.
    if (auto it = seen_.find(a.get()); it != seen_.end()) return it->second;
    doc::Appearance copy = *a;
    bool changed = false;
    for (auto& item : copy.items)
      std::visit([&](auto& layer) { changed = paint(layer.paint) || changed; }, item);
    // Unchanged appearances keep their original pointer, which the callers compare to detect a
    // change.
    auto out = changed ? std::make_shared<const doc::Appearance>(std::move(copy)) : a;
    seen_.emplace(a.get(), out);
    return out;
  }

  // A copy of `j` with its paints edited, or nothing when none changed. Paints kept as JSON are
  // found by their `type`; anything that does not read as a paint is searched further.
  std::optional<Json> json(const Json& j) {
    if (j.is_object()) {
      auto t = j.find("type");
      // Only objects whose `type` names a paint are tried; one that does not parse as a paint
      // falls through to the member search below.
      if (t != j.end() && (*t == "solid" || *t == "gradient" || *t == "pattern")) {
        if (auto p = doc::paint_from_json(j, "paint")) {
          if (!paint(*p)) return std::nullopt;
          return doc::paint_to_json(*p);
        }
      }
      std::optional<Json> out;
      for (auto it = j.begin(); it != j.end(); ++it)
        if (auto v = json(it.value())) {
          // The object is copied only at its first changed member; untouched JSON returns nothing.
          if (!out) out = j;
          (*out)[it.key()] = std::move(*v);
        }
      return out;
    }
    if (!j.is_array()) return std::nullopt;
    std::optional<Json> out;
    for (std::size_t i = 0; i < j.size(); ++i)
      if (auto v = json(j[i])) {
        if (!out) out = j;
        (*out)[i] = std::move(*v);
      }
    return out;
  }

  std::shared_ptr<const Json> json(const std::shared_ptr<const Json>& j) {
    if (!j) return j;
    auto v = json(*j);
    return v ? std::make_shared<const Json>(std::move(*v)) : j;
  }

  doc::NodePtr node(const doc::NodePtr& n) {
    auto app = appearance(n->appearance);
    auto ext = json(n->ext);
    auto kind = json(n->kind_fields);
    doc::Children kids = n->children;
    // Changes are detected by pointer: each helper returns its input pointer when nothing changed.
    bool changed = app != n->appearance || ext != n->ext || kind != n->kind_fields;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      auto k = node(kids[i]);
      if (k != kids[i]) {
        // Each changed child is set into `kids`, which then holds the new sequence.
        kids = kids.set(i, std::move(k));
        changed = true;
      }
    }
    if (!changed) return n;
    auto m = std::make_shared<doc::Node>(*n);
    m->appearance = std::move(app);
    m->ext = std::move(ext);
    m->kind_fields = std::move(kind);
    m->children = std::move(kids);
    return m;
  }

  // The swatch list is not walked here; edit_swatch_refs handles it separately.
  void document(doc::Document& d) {
    for (std::size_t i = 0; i < d.layers.size(); ++i) {
      auto n = node(d.layers[i]);
      if (n != d.layers[i]) d.layers = d.layers.set(i, std::move(n));
    }
    for (std::size_t i = 0; i < d.graphic_styles->size(); ++i) {
      auto a = appearance((*d.graphic_styles)[i].appearance);
      if (a != (*d.graphic_styles)[i].appearance) d.graphic_styles.mut()[i].appearance = std::move(a);
    }
    for (std::size_t i = 0; i < d.patterns->size(); ++i)
      for (std::size_t k = 0; k < (*d.patterns)[i].art.size(); ++k) {
        auto n = node((*d.patterns)[i].art[k]);
        if (n != (*d.patterns)[i].art[k]) d.patterns.mut()[i].art[k] = std::move(n);
      }
    // Changes are collected first and set after for_each, so the records are not changed while
    // they are being iterated.
    std::vector<std::pair<std::string, Json>> changed;
    d.fields.for_each([&](std::string_view key, const Json& record) {
      if (auto f = json(record)) changed.emplace_back(key, std::move(*f));
    });
    for (auto& [key, record] : changed) d.fields.set(key, std::move(record));
  }

 private:
  const PaintEdit& fn_;
  std::unordered_map<const doc::Appearance*, doc::AppearancePtr> seen_;
};

}  // namespace

Result<Paint> swatch_paint(const doc::Document& d, std::string_view name, std::optional<double> tint) {
  const doc::Swatch* s = doc::find_swatch(*d.swatches, name);
  if (!s) return fail("no swatch \"" + std::string(name) + "\" (see swatch.list)");
  const doc::SolidPaint* solid = s->paint.solid();
  // None passes even with a tint and yields its own paint; a tint on a gradient or pattern is
  // refused.
  if (!solid) {
    if (tint && !s->paint.none())
      return fail("a tint needs a colour swatch; \"" + s->name + "\" is " + std::string(kind_of(s->paint)));
    Paint p = s->paint;
    // A gradient paint remembers the swatch it came from, which refresh_links and used_swatches
    // follow.
    if (auto* g = std::get_if<doc::GradientPaint>(&p.v)) g->swatch = s->name;
    return p;
  }
  double pct = std::clamp(tint.value_or(100.0), 0.0, 100.0);
  // A process colour is baked at the tint with no link, so later edits to the swatch do not reach
  // it.
  if (!s->global) return doc::solid_paint(doc::tint(solid->color, pct));
  // A tint swatch stands for its base at its percentage.
  std::string link = s->name;
  if (solid->swatch && doc::find_swatch(*d.swatches, *solid->swatch)) {
    link = *solid->swatch;
    // A tint swatch at 40 applied at 50 links to its base at 50 × 40 / 100 = 20. A base missing
    // from the list leaves the link on the tint swatch itself.
    pct = pct * solid->tint.value_or(100.0) / 100.0;
  }
  // 100 % is stored as no tint at all.
  std::optional<double> kept = pct < 100 ? std::optional<double>(pct) : std::nullopt;
  doc::Color c = doc::resolve_color(solid->color, link, kept, *d.swatches);
  return Paint{doc::SolidPaint{c, link, kept}, nullptr};
}

void edit_links(Paint& p, const LinkEdit& fn) {
  if (auto* s = std::get_if<doc::SolidPaint>(&p.v)) fn(s->color, s->swatch, s->tint);
  if (auto* g = std::get_if<doc::GradientPaint>(&p.v))
    for (auto& stop : g->gradient.stops) fn(stop.color, stop.swatch, stop.tint);
}

void edit_paints(doc::Document& d, const PaintEdit& fn) { Walker(fn).document(d); }

doc::NodePtr edit_paints(const doc::NodePtr& n, const PaintEdit& fn) { return Walker(fn).node(n); }

void visit_paints(const doc::Document& d, const std::function<void(const Paint&)>& fn) {
  // The document is copied because the walk needs a mutable document; the callback only reads.
  doc::Document copy = d;
  edit_paints(copy, [&](Paint& p) { fn(p); });
}

void visit_paints(const doc::NodePtr& n, const std::function<void(const Paint&)>& fn) {
  edit_paints(n, [&](Paint& p) { fn(p); });
}

void edit_swatch_refs(doc::Document& d, const LinkEdit& link, const SwatchRef& from) {
  auto fn = [&](Paint& p) {
    edit_links(p, link);
    // A gradient's own swatch reference is passed to `from` after its stops are passed to `link`.
    if (auto* g = std::get_if<doc::GradientPaint>(&p.v)) from(g->swatch);
  };
  edit_paints(d, fn);
  // The swatch list is edited too, so tint swatches follow their base.
  for (std::size_t i = 0; i < d.swatches->size(); ++i) {
    Paint p = (*d.swatches)[i].paint;
    fn(p);
    if (!(p == (*d.swatches)[i].paint)) d.swatches.mut()[i].paint = std::move(p);
  }
}

void refresh_links(doc::Document& d, const std::set<std::string>& touched) {
  edit_swatch_refs(
      d,
      [&](doc::Color& c, std::optional<std::string>& swatch, std::optional<double>& tint) {
        if (!swatch) return;
        const doc::Swatch* s = doc::find_swatch(*d.swatches, *swatch);
        if (s && s->global && s->paint.solid()) {
          // A link to a global colour swatch takes that swatch's current colour at the link's
          // tint.
          c = doc::resolve_color(c, swatch, tint, *d.swatches);
        } else if (touched.count(*swatch)) {
          // A touched name that is gone or no longer a global colour loses its link and tint; the
          // colour stays.
          swatch.reset();
          tint.reset();
        }
      },
      [&](std::optional<std::string>& swatch) {
        if (!swatch || !touched.count(*swatch)) return;
        const doc::Swatch* s = doc::find_swatch(*d.swatches, *swatch);
        // A gradient keeps its reference only while the touched name is still a gradient swatch.
        if (!s || !s->paint.gradient()) swatch.reset();
      });
}

std::set<std::string> used_swatches(const doc::Document& d) {
  std::set<std::string> linked, patterns;
  std::set<std::pair<std::string, long>> tinted;  // a base and a percentage below 100, rounded
  std::vector<doc::Color> plain;                  // unlinked colours
  visit_paints(d, [&](const Paint& p) {
    Paint copy = p;
    edit_links(copy, [&](doc::Color& c, std::optional<std::string>& swatch, std::optional<double>& tint) {
      if (!swatch) return plain.push_back(c);
      linked.insert(*swatch);
      // A paint linked to Ink at 40 records (Ink, 40), which marks a tint swatch of Ink at 40 as
      // used.
      if (tint && *tint < 100) tinted.emplace(*swatch, std::lround(*tint));
    });
    if (auto* g = p.gradient(); g && g->swatch) linked.insert(*g->swatch);
    if (auto* pt = p.pattern()) patterns.insert(pt->pattern);
  });
  std::set<std::string> used;
  for (const doc::Swatch& s : *d.swatches) {
    bool in_use = linked.count(s.name) > 0;
    if (const doc::SolidPaint* solid = s.paint.solid()) {
      // A process colour swatch counts as used when an unlinked paint has exactly its colour.
      if (!s.global) in_use = in_use || std::find(plain.begin(), plain.end(), solid->color) != plain.end();
      else if (solid->swatch && solid->tint) in_use = in_use || tinted.count({*solid->swatch, std::lround(*solid->tint)});
    }
    if (const doc::PatternPaint* pt = s.paint.pattern()) in_use = in_use || patterns.count(pt->pattern);
    if (in_use) used.insert(s.name);
  }
  // A second pass adds the base of each used tint swatch, even when no paint links to the base
  // itself.
  for (const doc::Swatch& s : *d.swatches)
    if (const doc::SolidPaint* solid = s.paint.solid(); solid && solid->swatch && used.count(s.name))
      used.insert(*solid->swatch);
  std::erase_if(used, [](const std::string& n) { return builtin_swatch(n); });
  return used;
}

}  // namespace pellix::engine
