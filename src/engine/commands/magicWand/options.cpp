// magicWand.set and magicWand.options: what the Magic Wand compares and how far it reaches;
// select.magicWand reads them.
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

Json magic_wand_report(const MagicWandSettings& m) {
  return Json::object({{"fillColor", m.fill_color},
                       {"fillTolerance", m.fill_tolerance},
                       {"strokeColor", m.stroke_color},
                       {"strokeTolerance", m.stroke_tolerance},
                       {"strokeWeight", m.stroke_weight},
                       {"weightTolerance", m.weight_tolerance},
                       {"opacity", m.opacity},
                       {"opacityTolerance", m.opacity_tolerance},
                       {"blendingMode", m.blending_mode}});
}

Result<Json> magic_wand_set(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // Changes go to a copy, and the session is updated only after every key passes, so one bad value
  // leaves all settings unchanged.
  MagicWandSettings m = ctx.session.magic_wand;
  // A key that is not given keeps its current value.
  auto flag = [&](const char* key, bool& out) {
    if (p.has(key)) out = p.flag(key, out);
  };
  auto tolerance = [&](const char* key, double& out, double max) {
    if (!p.has(key)) return;
    const double v = p.number(key);
    // The range is checked only while no earlier error is recorded, so the first failure is the
    // one reported. For example, fillTolerance 300 gives "`fillTolerance` must be from 0 to 255".
    if (!p.error() && !(v >= 0 && v <= max))
      p.set("`" + std::string(key) + "` must be from 0 to " + std::to_string(static_cast<int>(max)));
    // An out-of-range value is still written here, but only into the copy, which is thrown away on
    // error.
    out = v;
  };
  flag("fillColor", m.fill_color);
  tolerance("fillTolerance", m.fill_tolerance, 255);
  flag("strokeColor", m.stroke_color);
  tolerance("strokeTolerance", m.stroke_tolerance, 255);
  flag("strokeWeight", m.stroke_weight);
  if (p.has("weightTolerance")) {
    // This value is read with `p.length` rather than `p.number` and has its own bound of 1000 pt.
    const double v = p.length("weightTolerance");
    if (!p.error() && !(v >= 0 && v <= 1000)) p.set("`weightTolerance` must be from 0 to 1000 pt");
    m.weight_tolerance = v;
  }
  flag("opacity", m.opacity);
  tolerance("opacityTolerance", m.opacity_tolerance, 100);
  flag("blendingMode", m.blending_mode);
  if (p.error()) return *p.error();
  ctx.session.magic_wand = m;
  // The reply gives the full settings now stored, the same shape that magicWand.options returns.
  return magic_wand_report(m);
}

}  // namespace

void register_magicWand_options() {
  register_command("magicWand.set", {magic_wand_set});
  // Reports the stored settings without changing them.
  register_command("magicWand.options", {[](Context& ctx, const Json&) -> Result<Json> {
                     return magic_wand_report(ctx.session.magic_wand);
                   }});
}

}  // namespace pellix::engine
