/*
 * Converts between the document's `guides` JSON list and Guide records, and keeps guide indexes in
 * step when guides or artboards go or move. read_guides parses each entry with guide_from_json,
 * keeping an unreadable entry whole in `opaque` and unknown keys in `rest`; write_guides rebuilds
 * the list through guide_to_json, so entries this code doesn't understand survive a round trip.
 * keep_guides and follow_artboards compact the list and return an IndexMap, which
 * renumber_selected_guides applies to the selection.
 */
#include "engine/commands/guide/record.h"

#include <cmath>

namespace pellix::engine {
namespace {

bool is_index(const Json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

Guide guide_from_json(const Json& j) {
  Guide g;
  auto pos = j.is_object() ? j.find("pos") : j.end();
  // An entry without a finite numeric `pos` is not a guide; it is kept whole, and a null one
  // becomes an empty object so opaque is non-null and still marks the entry.
  if (!j.is_object() || pos == j.end() || !pos->is_number() || !std::isfinite(pos->get<double>())) {
    g.opaque = j.is_null() ? Json::object() : j;
    return g;
  }
  g.pos = pos->get<double>();
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (k == "pos") continue;
    if (k == "vertical" && it->is_boolean()) g.vertical = it->get<bool>();
    else if (k == "artboard" && is_index(*it)) g.artboard = it->get<std::uint64_t>();
    else if (k == "layer" && is_index(*it)) g.layer = it->get<doc::NodeId>();
    else if (!(k == "artboard" || k == "layer") || !it->is_null()) g.rest[k] = it.value();
  }
  return g;
}

}  // namespace

Json guide_to_json(const Guide& g) {
  if (!g.opaque.is_null()) return g.opaque;
  Json j = Json::object();
  // vertical is written only when true, as false is what a missing key reads back as.
  if (g.vertical) j["vertical"] = true;
  j["pos"] = g.pos;
  if (g.artboard) j["artboard"] = *g.artboard;
  if (g.layer) j["layer"] = *g.layer;
  for (auto it = g.rest.begin(); it != g.rest.end(); ++it) j[it.key()] = it.value();
  return j;
}

std::vector<Guide> read_guides(const doc::Document& d) {
  std::vector<Guide> out;
  const Json* it = d.fields.find("guides");
  if (!it || !it->is_array()) return out;
  for (const Json& g : *it) out.push_back(guide_from_json(g));
  return out;
}

void write_guides(doc::Document& d, const std::vector<Guide>& guides) {
  Json list = Json::array();
  for (const Guide& g : guides) list.push_back(guide_to_json(g));
  // An empty list removes the field instead of writing an empty array.
  if (list.empty()) d.fields.erase("guides");
  else d.fields.set("guides", std::move(list));
}

IndexMap follow_artboards(std::vector<Guide>& guides, const IndexMap& artboards) {
  std::vector<bool> keep(guides.size(), true);
  for (std::size_t i = 0; i < guides.size(); ++i) {
    Guide& g = guides[i];
    // Opaque guides, guides without an artboard, and guides whose artboard index the map doesn't
    // cover are kept unchanged.
    if (!g.opaque.is_null() || !g.artboard || *g.artboard >= artboards.size()) continue;
    if (auto to = artboards[*g.artboard]) g.artboard = *to;
    else keep[i] = false;
  }
  return keep_guides(guides, keep);
}

IndexMap keep_guides(std::vector<Guide>& guides, const std::vector<bool>& keep) {
  IndexMap map(guides.size());
  std::vector<Guide> kept;
  for (std::size_t i = 0; i < guides.size(); ++i)
    if (keep[i]) {
      map[i] = kept.size();
      kept.push_back(std::move(guides[i]));
    }
  guides = std::move(kept);
  return map;
}

SelectionPtr renumber_selected_guides(const SelectionPtr& sel, const IndexMap& guides) {
  // With no selected guides and no key guide, the same pointer is returned without copying.
  if (sel->guides.empty() && !sel->key_guide) return sel;
  auto out = std::make_shared<Selection>(*sel);
  out->guides.clear();
  for (std::uint64_t g : sel->guides)
    if (g < guides.size() && guides[g]) out->guides.push_back(*guides[g]);
  out->key_guide.reset();
  if (sel->key_guide && *sel->key_guide < guides.size() && guides[*sel->key_guide])
    out->key_guide = *guides[*sel->key_guide];
  return out;
}

void shift_guide(Guide& g, double dx, double dy) {
  if (g.opaque.is_null()) g.pos += g.vertical ? dx : dy;
}

}  // namespace pellix::engine
