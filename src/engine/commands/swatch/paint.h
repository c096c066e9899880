#pragma once
// Swatches in paints: the paint a swatch applies, and walking every paint of a document so that
// swatch edits, renames, merges and deletions reach the colours linked to them.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "doc/document.h"
#include "doc/paint.h"
#include "doc/result.h"

namespace pellix::engine {

// The paint of applying swatch `name` at `tint` percent (0..100, clamped; absent: 100):
// - a global or spot colour: its colour linked by name (`swatch`), a tint below 100 % kept in
//   `tint`; a tint swatch ("Ink 40%") links to its base with the two percentages multiplied;
// - a process colour: its colour at the tint, unlinked;
// - a gradient swatch: its gradient, remembering the swatch; a pattern swatch: its pattern;
// - None: no paint.
// Fails with `no swatch "{}" (see swatch.list)`, or when a tint is given for a gradient or pattern.
Result<doc::Paint> swatch_paint(const doc::Document& d, std::string_view name, std::optional<double> tint = std::nullopt);

// A colour that may be linked to a swatch: a solid paint's or a gradient stop's.
using LinkEdit = std::function<void(doc::Color& color, std::optional<std::string>& swatch, std::optional<double>& tint)>;
void edit_links(doc::Paint& p, const LinkEdit& fn);

// Applies `fn` to every paint the document's content uses: the art (with opacity masks and type),
// graphic styles, pattern tiles and the records kept as JSON (symbols …), but not the swatch list.
// Only what changes is copied; shared appearances stay shared.
using PaintEdit = std::function<void(doc::Paint&)>;
void edit_paints(doc::Document& d, const PaintEdit& fn);
doc::NodePtr edit_paints(const doc::NodePtr& n, const PaintEdit& fn);

// Reads every paint as `edit_paints` reaches them.
void visit_paints(const doc::Document& d, const std::function<void(const doc::Paint&)>& fn);
void visit_paints(const doc::NodePtr& n, const std::function<void(const doc::Paint&)>& fn);

// Applies `link` to every linked colour and `from` to the gradient swatch each gradient paint came
// from, in the content and in the swatch list (where tint swatches link to their base).
using SwatchRef = std::function<void(std::optional<std::string>& swatch)>;
void edit_swatch_refs(doc::Document& d, const LinkEdit& link, const SwatchRef& from);

// After swatches changed, were renamed or went: every link to a global colour swatch takes its
// current colour at its tint, and links to the `touched` names that no longer name a global colour
// (gradients: a gradient swatch) are dropped, the paint keeping its colour.
void refresh_links(doc::Document& d, const std::set<std::string>& touched);

// The names of the swatches the content uses (None and [Registration] are never listed): a colour,
// gradient or tint linked to them, an unlinked colour equal to a process colour swatch, a pattern
// paint of a pattern swatch's tile; the base of a used tint swatch is used too.
std::set<std::string> used_swatches(const doc::Document& d);

}  // namespace pellix::engine
