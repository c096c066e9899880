// The selection as the Control bar and the panels show it: count, kind, bounds, paint, weight and
// opacity.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "doc/color_convert.h"
#include "engine/inspect.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

using Shown = SelectionSummary::Paint;

// The summary and the values it was worked out from, held so that their addresses can't be
// reused by later documents or selections while it is kept.
struct SummaryCache {
  doc::DocumentPtr doc;
  engine::SelectionPtr sel;
  SelectionSummary summary;
};

// The paint the fill (or stroke) shows so far across the objects seen, one paint at a time.
class PaintAcross {
 public:
  void add(const doc::Paint& p, const std::vector<doc::Swatch>& swatches) {
    if (shown_ == Shown::Mixed) return;
    Shown kind = Shown::None;
    doc::Color color;
    if (const doc::SolidPaint* s = p.solid()) {
      kind = Shown::Color;
      color = doc::resolve_color(s->color, s->swatch, s->tint, swatches);
    } else if (p.gradient()) {
      kind = Shown::Gradient;
    } else if (p.pattern()) {
      kind = Shown::Pattern;
    }
    if (!first_) {
      // Colours compare as drawn; gradients and patterns as the whole paint.
      const bool same = kind == shown_ && (kind == Shown::Color ? color == color_ : kind == Shown::None || p == paint_);
      if (!same) shown_ = Shown::Mixed;
      return;
    }
    first_ = false;
    shown_ = kind;
    color_ = color;
    paint_ = p;
  }
  void add_none() { add(doc::Paint{}, {}); }
  bool mixed() const { return shown_ == Shown::Mixed; }
  void into(Shown& shown, std::optional<doc::Color>& color) const {
    shown = shown_;
    if (shown_ == Shown::Color) color = color_;
  }

 private:
  bool first_ = true;
  Shown shown_ = Shown::None;
  doc::Color color_;
  doc::Paint paint_;
};

// What an object adds to the fill and stroke shown: its own top fill and stroke, or for a container
// painted by nothing of its own, what each of its objects adds.
void add_paints(const doc::Node& n, const std::vector<doc::Swatch>& swatches, PaintAcross& fill, PaintAcross& stroke) {
  const doc::FillLayer* f = n.appearance ? n.appearance->top_fill() : nullptr;
  const doc::StrokeLayer* k = n.appearance ? n.appearance->top_stroke() : nullptr;
  if (doc::is_container(n.type) && !f && !k && !n.children.empty()) {
    for (const auto& child : n.children) {
      if (fill.mixed() && stroke.mixed()) return;
      add_paints(*child, swatches, fill, stroke);
    }
    return;
  }
  if (f) fill.add(f->paint, swatches);
  else fill.add_none();
  if (k) stroke.add(k->paint, swatches);
  else stroke.add_none();
}

}  // namespace

SelectionSummary& summary(AppState& st, engine::OpenDocument& d) {
  SummaryCache& c = panel_state<SummaryCache>(st, "selectionSummary");
  if (c.doc == d.doc && c.sel == d.selection) return c.summary;
  c.doc = d.doc;
  c.sel = d.selection;
  SelectionSummary& s = c.summary;
  s = SelectionSummary{};
  s.doc = d.doc.get();
  s.sel = d.selection.get();
  s.count = d.selection->objects.size();
  const auto& swatches = *d.doc->swatches;
  PaintAcross fill, stroke;
  for (auto id : d.selection->objects) {
    const doc::Node* n = d.doc->find(id);
    if (!n) continue;
    s.bounds = geom::unite(s.bounds, engine::node_bounds(*n));
    add_paints(*n, swatches, fill, stroke);
    if (s.kind.empty()) {
      s.kind = doc::kind_label(*n);
      s.opacity = n->opacity * 100.0;
      if (n->appearance)
        if (const auto* k = n->appearance->top_stroke()) s.stroke_width = k->width;
    }
  }
  fill.into(s.fill_paint, s.fill);
  stroke.into(s.stroke_paint, s.stroke);
  return s;
}

std::string hex_of(const float c[3]) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(std::clamp(c[0], 0.f, 1.f) * 255)),
                static_cast<int>(std::lround(std::clamp(c[1], 0.f, 1.f) * 255)),
                static_cast<int>(std::lround(std::clamp(c[2], 0.f, 1.f) * 255)));
  return buf;
}

void to_floats(const doc::Color& c, float out[3]) {
  const doc::Color r = doc::convert(c, doc::ColorModel::Rgb);
  out[0] = r.v[0];
  out[1] = r.v[1];
  out[2] = r.v[2];
}

}  // namespace pellix::ui::parts
