#pragma once
#include <gtest/gtest.h>

#include "engine/executor.h"

namespace pellix::test {

// Runs a command as the automation connection does and expects success.
inline Json ok(engine::Session& s, const std::string& id, const Json& params = Json::object()) {
  engine::CallOptions o;
  o.check_names = true;
  auto r = engine::execute(s, id, params, o);
  EXPECT_TRUE(r.ok()) << id << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : Json();
}

// Runs a command and returns its error message ("" when it succeeded).
inline std::string err(engine::Session& s, const std::string& id, const Json& params = Json::object()) {
  engine::CallOptions o;
  o.check_names = true;
  auto r = engine::execute(s, id, params, o);
  return r.ok() ? std::string() : r.error().message;
}

inline doc::NodeId rect(engine::Session& s, double x = 0, double y = 0, double w = 10, double h = 10) {
  return ok(s, "shape.rectangle", {{"x", x}, {"y", y}, {"width", w}, {"height", h}})["id"].get<doc::NodeId>();
}

}  // namespace pellix::test
