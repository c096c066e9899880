#pragma once
// The preferences the engine reads so far, kept with the session. Each key has a default that a
// fresh session starts from; values are set by the commands that own them.
#include <string_view>

#include "doc/json.h"

namespace pellix::engine {

class Preferences {
 public:
  Preferences();

  bool flag(std::string_view key) const;
  void set_flag(std::string_view key, bool on);
  double number(std::string_view key) const;  // 0 when the key holds no number
  void set_number(std::string_view key, double v);
  const Json& values() const { return values_; }
  // Each tool's options by tool id ({tool: {key: value}}), kept for when the tool is chosen.
  Json tool_options = Json::object();

 private:
  Json values_;
};

}  // namespace pellix::engine
