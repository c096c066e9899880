// The drawing mode: where new art goes (normal, behind the selection, or inside the selected path
// as its clipped content).
#include "doc/node.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

// Draw Inside needs exactly one path, compound path or type object selected.
bool can_draw_inside(const Session& s) {
  const OpenDocument* rec = s.active_document();
  if (!rec || rec->selection->objects.size() != 1) return false;
  const doc::Node* n = rec->doc->find(rec->selection->objects.front());
  return n && (n->type == doc::NodeType::Path || n->type == doc::NodeType::Compound || n->type == doc::NodeType::Text);
}

Result<Json> draw_mode(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::string mode = p.choice("mode", {"normal", "behind", "inside"}, "");
  if (p.error()) return *p.error();
  Session& s = ctx.session;
  if (mode.empty()) {
    // Cycles normal → behind → inside → normal, skipping inside when it can't draw there.
    const std::string& now = s.draw_mode;
    mode = now == "normal" ? "behind" : now == "behind" ? (can_draw_inside(s) ? "inside" : "normal") : "normal";
  }
  if (mode == "inside" && !can_draw_inside(s))
    return fail("Draw Inside needs exactly one path, compound path or type object selected");
  s.draw_mode = mode;
  return Json::object({{"mode", mode}});
}

}  // namespace

void register_view_draw_mode() { register_command("view.drawMode", {draw_mode}); }

}  // namespace pellix::engine
