#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "doc/document.h"
#include "engine/executor.h"

namespace pellix::test {

// Runs a command as the automation connection does and expects success.
inline Json ok(engine::Session& s, const std::string& id, const Json& params = Json::object()) {
  auto r = engine::execute(s, id, params);
  EXPECT_TRUE(r.ok()) << id << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : Json();
}

// Runs a command and returns its error message ("" when it succeeded).
inline std::string err(engine::Session& s, const std::string& id, const Json& params = Json::object()) {
  auto r = engine::execute(s, id, params);
  return r.ok() ? std::string() : r.error().message;
}

inline doc::NodeId rect(engine::Session& s, double x = 0, double y = 0, double w = 10, double h = 10) {
  return ok(s, "shape.rectangle", {{"x", x}, {"y", y}, {"width", w}, {"height", h}})["id"].get<doc::NodeId>();
}

// Puts a path (or an empty node of another kind) on the first layer, outside the undo history.
inline doc::NodeId add_path(engine::Session& s, std::vector<doc::Anchor> anchors, bool closed,
                            doc::NodeType type = doc::NodeType::Path) {
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  auto n = std::make_shared<doc::Node>();
  n->id = d->allocate_id().value();
  n->type = type;
  if (type == doc::NodeType::Path) n->path.subpaths = {{std::move(anchors), closed}};
  auto id = d->insert((*d->layers.begin())->id, SIZE_MAX, n);
  EXPECT_TRUE(id.ok());
  s.active_document()->doc = d;
  return id.ok() ? *id : 0;
}

}  // namespace pellix::test
