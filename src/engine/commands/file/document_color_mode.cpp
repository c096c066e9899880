// file.documentColorMode
#include <variant>

#include "doc/color_convert.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Color;
using doc::ColorModel;

// Converts every colour of the other device model. Lab colours are device independent and stay;
// grays stay unless `grays` is off. Nodes and appearances are copied only where a colour changed,
// so unchanged art stays shared with the undo history.
struct Converter {
  // The target model. Colours already in it are left as they are.
  ColorModel to;
  bool keep_grays;
  // A running count of converted colours. Callers compare it before and after a pass to tell
  // whether that pass changed anything.
  std::size_t count = 0;

  void color(Color& c) {
    if (c.model == to || c.model == ColorModel::Lab || (c.model == ColorModel::Gray && keep_grays)) return;
    c = doc::convert(c, to);
    ++count;
  }

  // Only solid and gradient paints are looked at here. Each gradient stop and each freeform point
  // is converted on its own.
  void paint(doc::Paint& p) {
    if (auto* s = std::get_if<doc::SolidPaint>(&p.v)) color(s->color);
    if (auto* g = std::get_if<doc::GradientPaint>(&p.v)) {
      for (auto& stop : g->gradient.stops) color(stop.color);
      if (g->freeform)
        for (auto& pt : g->freeform->points) color(pt.color);
    }
  }

  // Converts a copy, but hands back the original pointer when no colour in it changed, so the
  // stored appearance stays the same object.
  doc::AppearancePtr appearance(const doc::AppearancePtr& a) {
    if (!a) return a;
    const std::size_t before = count;
    auto out = std::make_shared<doc::Appearance>(*a);
    for (auto& item : out->items) {
      if (auto* f = std::get_if<doc::FillLayer>(&item)) paint(f->paint);
      if (auto* s = std::get_if<doc::StrokeLayer>(&item)) paint(s->paint);
    }
    return count == before ? a : out;
  }

  // Recurses through the children and replaces a node only when it or something below it changed.
  // Example: the target is CMYK and a layer holds two paths, only one with an RGB fill. The count
  // goes 0 to 1, the layer and that path become new nodes, and the other path keeps its old
  // pointer.
  doc::NodePtr node(const doc::NodePtr& n) {
    const std::size_t before = count;
    auto out = std::make_shared<doc::Node>(*n);
    out->appearance = appearance(n->appearance);
    if (!n->children.empty()) {
      doc::Children::Builder kids;
      for (const doc::NodePtr& c : n->children) kids.push_back(node(c));
      out->children = std::move(kids).build();
    }
    return count == before ? n : out;
  }
};

Result<Json> document_color_mode(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // A missing mode is reported as an error instead of quietly taking choice's "rgb" fallback.
  if (!p.has("mode")) p.missing("mode");
  const std::string mode = p.choice("mode", {"rgb", "cmyk"}, "rgb");
  const bool grays = p.flag("grays", true);
  if (p.error()) return *p.error();
  const doc::Document& cur = *ctx.doc().doc;
  Converter conv{mode == "cmyk" ? ColorModel::Cmyk : ColorModel::Rgb, grays};
  auto d = std::make_shared<doc::Document>(cur);
  // The mode is stored capitalised, unlike the lowercase parameter.
  d->color_mode = mode == "cmyk" ? "Cmyk" : "Rgb";
  doc::Children::Builder layers;
  for (const doc::NodePtr& l : cur.layers) layers.push_back(conv.node(l));
  d->layers = std::move(layers).build();
  // Each shared collection is copied and converted. It is stored into d only if count rose during
  // its own pass, so an untouched collection keeps its existing data.
  std::size_t before = conv.count;
  auto swatches = *cur.swatches;
  for (auto& s : swatches) conv.paint(s.paint);
  if (conv.count != before) d->swatches.mut() = std::move(swatches);
  before = conv.count;
  auto styles = *cur.graphic_styles;
  for (auto& s : styles) s.appearance = conv.appearance(s.appearance);
  if (conv.count != before) d->graphic_styles.mut() = std::move(styles);
  before = conv.count;
  auto patterns = *cur.patterns;
  for (auto& pat : patterns)
    for (auto& art : pat.art) art = conv.node(art);
  if (conv.count != before) d->patterns.mut() = std::move(patterns);
  // Nothing is committed when the mode text is the same and no colour was converted. The converted
  // count is reported either way.
  if (d->color_mode != cur.color_mode || conv.count > 0) ctx.commit(std::move(d));
  return Json::object({{"mode", mode}, {"converted", conv.count}});
}

}  // namespace

void register_file_document_color_mode() { register_command("file.documentColorMode", {document_color_mode}); }

}  // namespace pellix::engine
