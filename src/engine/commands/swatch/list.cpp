/*
 * Swatch-list helpers for the swatch commands: name look-ups, refusal texts, unique names, and
 * edits that keep the list, its colour groups and the paints' links consistent. swatches_for_art
 * walks an art tree's paints, collecting in a working copy of the list the swatches those paints
 * stand for and adding any that are missing. remove_swatches and rename_swatch change the list and
 * the groups and then fix the links through the paint walkers. Tint swatches are solid swatches
 * linked to a global base, matched by base name and rounded percentage.
 */
#include "engine/commands/swatch/list.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "doc/unique_name.h"
#include "engine/commands/swatch/paint.h"

namespace pellix::engine {
namespace {

using doc::Color;
using doc::Document;
using doc::Paint;
using doc::Swatch;
using doc::SwatchGroup;

// Only reached for non-solid paints in check_colour, so "none" here means the None swatch.
std::string_view kind_name(const Paint& p) { return p.gradient() ? "gradient" : p.pattern() ? "pattern" : "none"; }

// The tint swatch of `base` at `percent`, found or added at the end of the list.
std::string tint_swatch_for(Swatches& list, const Swatch& base, double percent, std::vector<std::string>& added) {
  // An existing tint of the same base is reused when the percentages round alike: 39.6 and 40.4
  // both round to 40.
  for (const Swatch& s : list)
    if (const doc::SolidPaint* sp = s.paint.solid(); sp && sp->swatch == base.name && sp->tint &&
                                                       std::lround(*sp->tint) == std::lround(percent))
      return s.name;
  Swatch t = doc::tint_swatch(base, percent);
  // The generated tint name is made unique; the unique name is what gets returned and recorded in
  // `added`.
  t.name = unique_swatch_name(list, t.name);
  added.push_back(t.name);
  list.push_back(t);
  return list.back().name;
}

}  // namespace

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }
Error no_swatch(std::string_view name) { return fail("no swatch " + in_quotes(name) + " (see swatch.list)"); }
Error no_group(std::string_view name) { return fail("no colour group " + in_quotes(name) + " (see swatch.list)"); }

std::ptrdiff_t position(const Swatches& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Swatch& s) { return s.name == name; });
  return it == list.end() ? -1 : it - list.begin();
}

SwatchGroup* find_group(Groups& groups, std::string_view name) {
  for (SwatchGroup& g : groups)
    if (g.name == name) return &g;
  return nullptr;
}

const SwatchGroup* group_of(const Groups& groups, std::string_view swatch) {
  for (const SwatchGroup& g : groups)
    if (std::find(g.swatches.begin(), g.swatches.end(), swatch) != g.swatches.end()) return &g;
  return nullptr;
}

void leave_groups(Groups& groups, const std::string& swatch) {
  for (SwatchGroup& g : groups) std::erase(g.swatches, swatch);
}

std::string unique_swatch_name(const Swatches& list, std::string_view name) {
  return doc::unique_name(name, [&](std::string_view n) { return doc::find_swatch(list, n) != nullptr; });
}

std::string unique_group_name(const Groups& groups, std::string_view name) {
  return doc::unique_name(name, [&](std::string_view n) {
    return std::any_of(groups.begin(), groups.end(), [&](const SwatchGroup& g) { return g.name == n; });
  });
}

std::optional<Error> check_names(const Document& d, const std::vector<std::string>& names, std::string_view verb) {
  for (const std::string& n : names) {
    // The check stops at the first offending name; None and [Registration] are refused before any
    // look-up.
    if (builtin_swatch(n)) return fail(in_quotes(n) + " can't be " + std::string(verb));
    if (!doc::find_swatch(*d.swatches, n)) return no_swatch(n);
  }
  return std::nullopt;
}

std::optional<Error> check_colour(const Swatch& s, std::string_view what) {
  if (s.paint.solid()) return std::nullopt;
  return fail(std::string(what) + ": " + in_quotes(s.name) + " is a " + std::string(kind_name(s.paint)) + " swatch");
}

const Swatch* tinted_base(const Document& d, const Paint& p) {
  const doc::SolidPaint* s = p.solid();
  // No link, no tint, or a tint of 100 or more gives null: such a paint is the base itself or a
  // plain colour.
  if (!s || !s->swatch || !s->tint || *s->tint >= 100) return nullptr;
  const Swatch* base = doc::find_swatch(*d.swatches, *s->swatch);
  return base && base->global && base->paint.solid() ? base : nullptr;
}

std::vector<std::string> swatches_for_art(Document& d, const std::vector<doc::NodePtr>& art, bool global,
                                          std::vector<std::string>& added) {
  std::vector<std::string> out;
  auto keep = [&](const std::string& n) {
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  };
  // Works on a copy of the list, so that swatches added earlier in this walk are found again for
  // later paints; the copy is written back once at the end.
  Swatches list = *d.swatches;
  for (const doc::NodePtr& n : art)
    visit_paints(n, [&](const Paint& p) {
      // visit_paints hands out a const paint; the copy only lets edit_links reach its colours and
      // is then discarded.
      Paint copy = p;
      edit_links(copy, [&](Color& c, std::optional<std::string>& link, std::optional<double>& tint) {
        const Swatch* base = link ? doc::find_swatch(list, *link) : nullptr;
        if (base && base->global && base->paint.solid()) {
          if (tint && *tint < 100) {
            // Copied because tint_swatch_for may push onto the list and move `base`.
            const Swatch b = *base;  // the list may grow under it
            keep(tint_swatch_for(list, b, *tint, added));
          } else {
            keep(base->name);
          }
          return;
        }
        // Built-ins are skipped; only a swatch with exactly this colour and no link of its own
        // matches, so tint swatches are never reused for unlinked colours.
        for (std::size_t i = kBuiltIn; i < list.size(); ++i)
          if (const doc::SolidPaint* sp = list[i].paint.solid(); sp && sp->color == c && !sp->swatch)
            return keep(list[i].name);
        Swatch s{unique_swatch_name(list, doc::default_color_name(c)), doc::solid_paint(c), global, false, nullptr};
        added.push_back(s.name);
        list.push_back(s);
        keep(s.name);
      });
    });
  d.swatches.mut() = std::move(list);
  return out;
}

void remove_swatches(Document& d, const std::vector<std::string>& names) {
  std::erase_if(d.swatches.mut(), [&](const Swatch& s) {
    return std::find(names.begin(), names.end(), s.name) != names.end();
  });
  for (const std::string& n : names) leave_groups(d.swatch_groups.mut(), n);
  // Paints linked to the removed names keep their colour but lose the link.
  refresh_links(d, std::set<std::string>(names.begin(), names.end()));
}

void sync_tints(Document& d, const Swatch& base) {
  // Starts past the built-ins; each swatch linked to `base` takes its spot flag.
  for (std::size_t i = kBuiltIn; i < d.swatches->size(); ++i) {
    const doc::SolidPaint* sp = (*d.swatches)[i].paint.solid();
    if (sp && sp->swatch == base.name && (*d.swatches)[i].spot != base.spot) d.swatches.mut()[i].spot = base.spot;
  }
}

void rename_swatch(Document& d, const std::string& from, const std::string& to) {
  auto rename = [&](std::optional<std::string>& s) {
    if (s == from) s = to;
  };
  // Links are renamed first, in the content and in the swatch list (tint swatches name their
  // base), and then the swatch itself and its group entries.
  edit_swatch_refs(
      d, [&](Color&, std::optional<std::string>& s, std::optional<double>&) { rename(s); }, rename);
  d.swatches.mut()[position(*d.swatches, from)].name = to;
  for (SwatchGroup& g : d.swatch_groups.mut()) std::replace(g.swatches.begin(), g.swatches.end(), from, to);
}

}  // namespace pellix::engine
