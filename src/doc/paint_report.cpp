/*
 * Turns a paint, or an appearance's top fill and stroke, into the compact JSON that results
 * report. Solid colours become hex strings, gradients keep only their kind and stop colours, and
 * patterns keep only their name.
 */
#include "doc/paint_report.h"

#include "doc/color_convert.h"

namespace pellix::doc {

Json paint_report(const Paint& p) {
  if (const SolidPaint* s = p.solid()) return color_hex(s->color);
  if (const GradientPaint* g = p.gradient()) {
    Json stops = Json::array();
    for (const GradientStop& s : g->gradient.stops) stops.push_back(color_hex(s.color));
    // The kind is used as an index into kGradientKindNames, whose order matches the GradientKind
    // enumerators.
    return Json{{"gradient", std::string(kGradientKindNames[static_cast<int>(g->gradient.kind)])},
                {"stops", std::move(stops)}};
  }
  if (const PatternPaint* pt = p.pattern()) return Json{{"pattern", pt->pattern}};
  // NoPaint is the only alternative left at this point.
  return "none";
}

Json appearance_paint_report(const Appearance& a) {
  const FillLayer* fill = a.top_fill();
  const StrokeLayer* stroke = a.top_stroke();
  Json j = Json::object();
  j["fill"] = fill ? paint_report(fill->paint) : Json(nullptr);
  j["stroke"] = stroke ? paint_report(stroke->paint) : Json(nullptr);
  return j;
}

}  // namespace pellix::doc
