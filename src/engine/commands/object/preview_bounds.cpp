/*
 * Chooses preview or geometric bounds: an explicit `bounds` parameter wins, else the
 * usePreviewBounds preference decides.
 */
#include "engine/commands/object/preview_bounds.h"

namespace pellix::engine {

bool read_preview_bounds(Context& ctx, Params& p) {
  if (p.has("bounds")) return p.choice("bounds", {"preview", "geometric"}, "geometric") == "preview";
  const bool on = ctx.session.preferences.flag("usePreviewBounds");
  // The preference's value is stored in ctx.env only when the preference decides.
  ctx.env["usePreviewBounds"] = on;
  return on;
}

}  // namespace pellix::engine
