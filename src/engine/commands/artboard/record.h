#pragma once
// The artboard record as commands read and change it: its optional fields (kept in
// `Artboard::options` in wire order, defaults left out), ids, default names, indices and the
// parameters artboard.new and artboard.setProps share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "engine/params.h"
#include "geom/bounds.h"

namespace pellix::engine {

inline constexpr std::size_t kMaxArtboards = 1000;

bool artboard_locked(const doc::Artboard& a);
// Sets an optional field (`locked`, `show_center_mark`, … `color`), keeping the wire order and
// leaving the field out when `value` is its default (false, a ratio of 1, a null colour).
void set_artboard_option(doc::Artboard& a, std::string_view key, Json value);

geom::Rect artboard_rect(const doc::Artboard& a);
void set_artboard_rect(doc::Artboard& a, const geom::Rect& r);

std::uint64_t next_artboard_id(const doc::Document& d);
// "Artboard N": N counts on from the number of artboards until the name is free.
std::string default_artboard_name(const doc::Document& d);

// "the document has 1000 artboards, the most it can have" when `adding` more would pass it.
std::optional<Error> artboard_limit(const doc::Document& d, std::size_t adding);

// The artboard index in `key`, checked against the list.
std::optional<std::size_t> read_artboard_index(Params& p, const doc::Document& d, const char* key);
// `index` or `indices` (several), in the order given without repeats; `def` when neither is
// given (nullopt: one of them is required).
std::vector<std::size_t> read_artboard_indices(Params& p, const doc::Document& d, std::optional<std::size_t> def);

// "the artboard at index 1 (\"Artboard 2\") is locked"
Error artboard_locked_error(const doc::Document& d, std::size_t index);

// The display options shared by artboard.new and artboard.setProps (`name`, `color`,
// `showCenterMark`, `showCrossHairs`, `showVideoSafeAreas`, `videoRulerPixelAspectRatio`),
// applied to `a` where given.
void read_artboard_display(Params& p, const doc::Document& d, doc::Artboard& a);

// Width and height must be finite and greater than 0.
std::optional<Error> check_artboard_size(const Context& ctx, double width, double height);

// The artboard's own ruler zero point, kept in the document's `artboard_ruler_origins` by artboard
// id as an offset from the artboard's top-left corner, so that it moves with the artboard;
// nullopt when it is the corner itself.
std::optional<doc::Point> artboard_origin_offset(const doc::Document& d, const doc::Artboard& a);
void set_artboard_origin_offset(doc::Document& d, std::uint64_t artboard_id, std::optional<doc::Point> offset);

}  // namespace pellix::engine
