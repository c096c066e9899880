#pragma once
// The JSON type used across the engine: objects keep the order their keys were written in,
// because wire records and results have a fixed field order.
#include <nlohmann/json.hpp>

namespace pellix {
using Json = nlohmann::ordered_json;
}
