// file.info: the document's title and its File Info metadata, read and written.
#include <algorithm>

#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

// The File Info fields in the record's order, with the value each holds by default.
const std::vector<std::pair<std::string, Json>>& metadata_fields() {
  // These defaults decide what is stored: a field equal to its default is left out of the record.
  static const std::vector<std::pair<std::string, Json>> f = {
      {"author", ""},          {"authorTitle", ""},   {"description", ""},  {"keywords", Json::array()},
      {"rating", 0},           {"copyrightStatus", "unknown"}, {"copyrightNotice", ""}, {"copyrightUrl", ""},
      {"created", nullptr},    {"modified", nullptr}};
  return f;
}

Result<Json> file_info(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& cur = *ctx.doc().doc;
  const Json* found = cur.fields.find("metadata");
  // Missing metadata, or metadata that is not an object, is treated as empty.
  Json meta = found && found->is_object() ? *found : Json::object();
  std::string title = cur.title;
  if (p.has("title")) title = p.text("title");
  for (const char* key : {"author", "authorTitle", "description", "copyrightNotice", "copyrightUrl"})
    if (p.has(key)) meta[key] = p.text(key);
  // Problems are collected with set and checked once below, so nothing is written to the document
  // before every parameter has been read.
  if (const Json* k = p.get("keywords")) {
    if (!k->is_array() || !std::all_of(k->begin(), k->end(), [](const Json& v) { return v.is_string(); }))
      p.set("`keywords` must be a list of texts");
    else meta["keywords"] = *k;
  }
  if (p.has("rating")) {
    auto r = p.index("rating");
    // A rating that is too high is flagged but still written into meta. The error check below
    // returns before meta is used.
    if (r && *r > 5) p.set("`rating` must be from 0 to 5");
    if (r) meta["rating"] = *r;
  }
  if (p.has("copyrightStatus"))
    meta["copyrightStatus"] = p.choice("copyrightStatus", {"unknown", "copyrighted", "publicDomain"}, "unknown");
  if (p.error()) return *p.error();

  // Stored in the record's order with defaults left out; fields of a newer version stay.
  Json stored = Json::object(), report = Json::object();
  report["title"] = title;
  // Example: rating 3 is stored, while rating 0 and an empty author are dropped. The report still
  // shows every field with its value or its default.
  for (const auto& [key, def] : metadata_fields()) {
    Json v = meta.contains(key) ? meta[key] : def;
    report[key] = v;
    if (v != def) stored[key] = v;
  }
  for (auto it = meta.begin(); it != meta.end(); ++it)
    if (!stored.contains(it.key()) && std::none_of(metadata_fields().begin(), metadata_fields().end(),
                                                   [&](const auto& f) { return f.first == it.key(); }))
      stored[it.key()] = it.value();
  // Compared with what the document already held, so setting values to what they were commits
  // nothing. The report is returned either way.
  const bool changed = title != cur.title || stored != (found ? *found : Json::object());
  if (changed) {
    auto d = std::make_shared<doc::Document>(cur);
    d->title = title;
    // When every field is at its default, the metadata field is removed instead of being stored
    // empty.
    if (stored.empty()) d->fields.erase("metadata");
    else d->fields.set("metadata", std::move(stored));
    ctx.commit(std::move(d));
  }
  return report;
}

}  // namespace

void register_file_info() { register_command("file.info", {file_info}); }

}  // namespace pellix::engine
