#pragma once
// What the paint, stroke, appearance, gradient and transparency commands share: editing the
// selected objects in one undo step, private copies of shared appearances, and finding the fill
// or stroke item a command acts on.
#include <functional>
#include <optional>
#include <type_traits>

#include "doc/appearance.h"
#include "doc/node.h"
#include "engine/executor.h"
#include "engine/params.h"

namespace pellix::engine {

enum class ItemKind { Fill, Stroke };

// Applies `edit` to a copy of each selected object and commits once, so the whole selection
// changes in one undo step. An appearance left empty is dropped, as nodes omit it. → {ids}
Result<Json> edit_selected(Context& ctx, const std::function<void(doc::Node&)>& edit);

// Edits the node's appearance through a private copy (appearances are shared between nodes).
void edit_appearance(doc::Node& n, const std::function<void(doc::Appearance&)>& edit);

doc::StrokeLayer default_stroke();  // black, 1 pt

template <class Layer>
Layer* top_item(doc::Appearance& a) {
  for (auto it = a.items.rbegin(); it != a.items.rend(); ++it)
    if (auto* l = std::get_if<Layer>(&*it)) return l;
  return nullptr;
}

// The item a paint goes to: item `index` when given (it must be of the right kind), else the
// Appearance panel's active item `active` when it is of the right kind, else the top one of the
// kind; a missing top item is created, a fill below everything and a stroke on top.
template <class Layer>
Layer* target_item(doc::Appearance& a, std::optional<std::uint64_t> index,
                   std::optional<std::uint64_t> active = std::nullopt) {
  if (index) return *index < a.items.size() ? std::get_if<Layer>(&a.items[*index]) : nullptr;
  if (active && *active < a.items.size())
    if (Layer* l = std::get_if<Layer>(&a.items[*active])) return l;
  if (Layer* l = top_item<Layer>(a)) return l;
  if constexpr (std::is_same_v<Layer, doc::FillLayer>) {
    a.items.insert(a.items.begin(), doc::FillLayer{});
    return &std::get<doc::FillLayer>(a.items.front());
  } else {
    a.items.emplace_back(default_stroke());
    return &std::get<doc::StrokeLayer>(a.items.back());
  }
}

// With `item` every selected object must have a fill or stroke item of that index.
std::optional<Error> check_item(Context& ctx, std::optional<std::uint64_t> index, ItemKind kind);

// A colour parameter (any of the input forms) as the document stores it: RGB input becomes CMYK
// in a CMYK document unless `keepModel` is true.
Result<doc::Color> read_color(Context& ctx, Params& p, const char* key);

// A paint record ({type, …}) given as parameter `key`, read in the strict mode (every field known,
// present where it has no default and in its range) and checked against the document: a linked
// colour must name a global colour swatch, whose current colour at the tint it takes; a gradient's
// `swatch` must name a gradient swatch; a pattern must name a pattern definition. A freeform
// gradient gets its points from its stops when it has none.
Result<doc::Paint> read_paint_record(Context& ctx, const Json& v, const std::string& key);

}  // namespace pellix::engine
