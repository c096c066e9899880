// The selection as the Control bar and the panels show it: count, kind, bounds, paint, weight and
// opacity.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "doc/color_convert.h"
#include "engine/inspect.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

SelectionSummary& summary(AppState& st, engine::OpenDocument& d) {
  static SelectionSummary s;
  if (s.doc == d.doc.get() && s.sel == d.selection.get()) return s;
  s = SelectionSummary{};
  s.doc = d.doc.get();
  s.sel = d.selection.get();
  s.count = d.selection->objects.size();
  for (auto id : d.selection->objects) {
    const doc::Node* n = d.doc->find(id);
    if (!n) continue;
    s.bounds = geom::unite(s.bounds, engine::node_bounds(*n));
    if (s.kind.empty()) {
      s.kind = doc::kind_label(*n);
      s.opacity = n->opacity * 100.0;
      if (n->appearance) {
        if (const auto* f = n->appearance->top_fill(); f && f->paint.solid()) s.fill = f->paint.solid()->color;
        if (const auto* k = n->appearance->top_stroke()) {
          if (k->paint.solid()) s.stroke = k->paint.solid()->color;
          s.stroke_width = k->width;
        }
      }
    }
  }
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
