#pragma once
// What the paint and gradient commands share: the fill or stroke a command paints ("the active
// one" of the Tools panel by default), gradients fitted to objects, and the session's record of
// the paints used (the current fill and stroke for new art, the last colour and gradient, the
// recent colours).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "doc/appearance.h"
#include "doc/node.h"
#include "engine/commands/appearance/edit.h"
#include "engine/executor.h"
#include "engine/params.h"

namespace pellix::engine {

// `target`: "fill" or "stroke", by default the active one of the Tools panel.
ItemKind read_target(Context& ctx, Params& p);
const char* kind_word(ItemKind kind);  // "fill" or "stroke"

// The index of the item a command acts on, without creating one: item `index` when it is of the
// kind, else the Appearance panel's active item `active` when it is of the kind, else the top item
// of the kind; nullopt when there is none.
std::optional<std::size_t> find_item(const doc::Appearance& a, ItemKind kind, std::optional<std::uint64_t> index,
                                     std::optional<std::uint64_t> active);
doc::Paint& item_paint(doc::AppearanceItem& item);
const doc::Paint& item_paint(const doc::AppearanceItem& item);

// Paints the target item of each selected object in one undo step: `fn` gets the item's paint
// and the object. With `create` a missing top item is made first (as target_item does); without,
// objects that have none are left alone. `item` must name an item of the kind in every object. The
// first object's resulting paint is remembered in the session. → {ids}
using PaintFn = std::function<Status(doc::Paint&, const doc::Node&)>;
Result<Json> paint_selected(Context& ctx, ItemKind kind, std::optional<std::uint64_t> item, bool create,
                            const PaintFn& fn);

// The gradient vector fitted to the object's bounds: linear across the middle from left to right,
// radial from the centre to the farther side; the angle 0. Objects without bounds keep the vector.
void fit_gradient(doc::GradientPaint& g, const doc::Node& n);

// Keeps the freeform record in step with the kind: a freeform gradient without one gets one point
// per stop, placed along the vector at the stop's offset; the other kinds keep none.
void settle_freeform(doc::GradientPaint& g);

// Paints `target` with `g` fitted to the object; fails for a freeform gradient on a stroke.
Status apply_gradient(doc::Paint& target, doc::GradientPaint g, const doc::Node& n, ItemKind kind);
Error no_freeform_strokes();

// The paint becomes the current fill or stroke for new art; a colour becomes the last colour and
// the most recent colour, a gradient the last gradient.
void remember_paint(Session& s, ItemKind kind, const doc::Paint& p);

// Object `id`, else the first selected object: "nothing selected" or "no such object {id}".
Result<const doc::Node*> given_or_first_selected(Context& ctx, std::optional<doc::NodeId> id);

// An [x, y] parameter of finite numbers; nullopt (and the error set on `p`) otherwise.
std::optional<doc::Point> read_point(Params& p, const char* key);

}  // namespace pellix::engine
