/*
 * Turns fuzzer bytes into JSON-RPC request lines for engine.execute, and builds the document every
 * input starts from. request_lines splits the input at newlines, keeps at most four lines, and
 * passes a line beginning with "{" through unchanged. Any other line has its first two bytes
 * mapped to a catalogue entry, and the rest go to a Choices reader. parameters, typed_value,
 * edge_number and value then take those bytes one at a time, each byte choosing among a fixed
 * number of options, so the same bytes always give the same request. command_line builds the
 * two-byte prefix that request_lines reads back.
 */
#include "rpc_input.h"

#include <array>
#include <cmath>

#include "engine/executor.h"

namespace pellix::fuzz {
namespace {

// Choices taken from the input's bytes; once the bytes run out every choice is the first.
class Choices {
 public:
  explicit Choices(std::string_view bytes) : bytes_(bytes) {}
  // Each pick takes one byte and returns it modulo count; for example byte 17 with count 6 gives
  // 5. With no bytes left, or a count of 0, it returns 0 and consumes nothing.
  std::size_t pick(std::size_t count) {
    if (at_ >= bytes_.size() || count == 0) return 0;
    return static_cast<unsigned char>(bytes_[at_++]) % count;
  }
  bool more() const { return at_ < bytes_.size(); }
  // The length is picked first, from 0 to most, and then that many raw bytes are copied, stopping
  // early at the end of the input; with most 12, byte 40 gives length 40 % 13 = 1.
  std::string text(std::size_t most) {
    std::string out;
    for (std::size_t n = pick(most + 1); n > 0 && more(); --n) out += bytes_[at_++];
    return out;
  }

 private:
  std::string_view bytes_;
  // The cursor only moves forward and every caller shares it, so the order of pick calls fixes
  // what each byte means.
  std::size_t at_ = 0;
};

// Numbers at the edges: zero, signs, fractions, the ends of doubles and of the integer types,
// angles and percentages.
const std::array<double, 18> kNumbers = {0, 1, -1, 0.5, 2, 3, 10, 100, 360, -90, 1e6, 1e9, 1e308, -1e308, 1e-308,
                                          4.9e-324, 9007199254740993.0, 1.8446744073709552e19};
// These serve both as values and as record keys and unknown parameter names, and they include unit
// strings, enum-like words and relative paths.
const std::array<const char*, 20> kTexts = {"", "a", "Layer 1", "10 mm", "1 in", "none", "rgb", "cmyk", "center",
                                            "left", "vertical", "horizontal", "png", "svg", "figuresmith",
                                            "Black", "White", "#ff0000", "x.png", "../../etc/passwd"};

Json value(Choices& in, const std::vector<std::string>& names, int depth) {
  // At depth 3 and below, pick(7) reaches only cases 0 to 6, so lists, colours and records stop
  // nesting there; above that, 9 falls to the record case.
  switch (in.pick(depth >= 3 ? 7 : 10)) {
    case 0: return in.pick(2) == 1;
    // Gives integers from -3 to 252.
    case 1: return static_cast<std::int64_t>(in.pick(256)) - 3;  // small integers, node ids among them
    case 2: return kNumbers[in.pick(kNumbers.size())] * (in.pick(4) == 0 ? -1 : 1);
    case 3: return kTexts[in.pick(kTexts.size())];
    case 4: return in.text(12);
    case 5: return nullptr;
    case 6: return Json::array({kNumbers[in.pick(kNumbers.size())], static_cast<std::int64_t>(in.pick(200))});
    case 7: {
      Json list = Json::array();
      for (std::size_t n = in.pick(5); n > 0; --n) list.push_back(value(in, names, depth + 1));
      return list;
    }
    case 8: {
      // Each channel is 0, 0.5 or 1; one time in three the colour is wrapped as solid paint.
      Json color = {{"model", "rgb"}, {"r", in.pick(3) / 2.0}, {"g", in.pick(3) / 2.0}, {"b", in.pick(3) / 2.0}};
      return in.pick(3) == 0 ? Json{{"type", "solid"}, {"color", color}} : color;
    }
    default: {
      Json record = Json::object();
      for (std::size_t n = in.pick(4); n > 0; --n) {
        // Keys come from the command's own parameter names three times in four when it has any;
        // otherwise they come from kTexts.
        const std::string key = names.empty() || in.pick(4) == 0 ? std::string(kTexts[in.pick(kTexts.size())])
                                                               : names[in.pick(names.size())];
        record[key] = value(in, names, depth + 1);
      }
      return record;
    }
  }
}

double edge_number(Choices& in, const engine::ParamSpec& spec) {
  // Picks the lower bound, the upper bound, one past either bound, a kNumbers entry, or a point
  // inside; a missing bound counts as 0 or 100 for the edges and -1000 or 1000 for the inside.
  switch (in.pick(6)) {
    case 0: return spec.min.value_or(0);
    case 1: return spec.max.value_or(100);
    case 2: return spec.min.value_or(0) - 1;
    case 3: return spec.max.value_or(100) + 1;
    case 4: return kNumbers[in.pick(kNumbers.size())] * (in.pick(4) == 0 ? -1 : 1);
    default: {  // somewhere inside the range
      const double lo = spec.min.value_or(-1000), hi = spec.max.value_or(1000);
      // With no bounds, byte 51 gives -1000 + 2000 × 51 / 255 = -600.
      return lo + (hi - lo) * static_cast<double>(in.pick(256)) / 255.0;
    }
  }
}

// A value of the declared type most of the time, anything now and then.
Json typed_value(Choices& in, const engine::ParamSpec& spec, const std::vector<std::string>& names, int depth) {
  using engine::ParamType;
  // One value in eight ignores the declared type, and past depth 3 every value does, which ends
  // recursion through nested Array specs.
  if (in.pick(8) == 0 || depth > 3) return value(in, names, depth);
  auto number = [&] { return edge_number(in, spec); };
  auto id = [&]() -> Json { return static_cast<std::int64_t>(in.pick(10)); };  // the fixture's ids and a few more
  switch (spec.type) {
    case ParamType::Bool: return in.pick(2) == 1;
    case ParamType::Number: return number();
    // One time in four a Length becomes a string such as "37 mm", with N from 0 to 49.
    case ParamType::Length: return in.pick(4) == 0 ? Json(std::to_string(static_cast<int>(in.pick(50))) + " mm") : Json(number());
    case ParamType::Integer:
    // The floor of an edge number may still be negative or far beyond any integer range.
    case ParamType::Index: return std::floor(number());
    case ParamType::Id: return id();
    case ParamType::Ids: {
      Json list = Json::array();
      for (std::size_t n = in.pick(4); n > 0; --n) list.push_back(id());
      return list;
    }
    case ParamType::Enum:
      // Declared values are used five times in six when the spec lists any; otherwise a kTexts
      // entry is sent.
      if (!spec.values.empty() && in.pick(6) != 0) return spec.values[in.pick(spec.values.size())];
      return kTexts[in.pick(kTexts.size())];
    case ParamType::Colour:
      switch (in.pick(3)) {
        case 0: return "#ff8000";
        case 1: return Json::array({in.pick(256), in.pick(256), in.pick(256)});
        default: return {{"model", "cmyk"}, {"c", in.pick(3) / 2.0}, {"m", 0}, {"y", 1}, {"k", in.pick(2)}};
      }
    case ParamType::Paint:
      switch (in.pick(4)) {
        case 0: return {{"type", "none"}};
        case 1: return {{"type", "solid"}, {"color", {{"model", "rgb"}, {"r", in.pick(3) / 2.0}, {"g", 0}, {"b", 1}}}};
        case 2: return {{"type", "gradient"},
                        {"gradient", {{"kind", in.pick(2) ? "Radial" : "Linear"},
                                      {"stops", {{{"color", {{"model", "gray"}, {"k", 0}}}, {"offset", 0}},
                                                 {{"color", {{"model", "gray"}, {"k", 1}}}, {"offset", edge_number(in, spec)}}}}}}};
        default: return "#00ff00";
      }
    case ParamType::Point: return Json::array({number(), number()});
    case ParamType::Rect: return Json::array({number(), number(), number(), number()});
    case ParamType::Matrix: {
      Json m = Json::array({1, 0, 0, 1, 0, 0});
      // Starts from the identity and overwrites up to three entries; a repeated slot is simply
      // overwritten again.
      for (std::size_t n = in.pick(4); n > 0; --n) m[in.pick(6)] = number();
      return m;
    }
    case ParamType::Array: {
      Json list = Json::array();
      for (std::size_t n = in.pick(5); n > 0; --n)
        list.push_back(spec.items ? typed_value(in, *spec.items, names, depth + 1) : value(in, names, depth + 1));
      return list;
    }
    case ParamType::Text: return in.pick(3) == 0 ? Json(in.text(12)) : Json(kTexts[in.pick(kTexts.size())]);
    default: return value(in, names, depth);
  }
}

// Parameters of a command: its required ones and some of the others, of their declared types,
// and now and then one it doesn't take.
Json parameters(Choices& in, const engine::CommandRecord& cmd) {
  Json params = Json::object();
  const auto& specs = cmd.schema.accepted;
  for (const engine::ParamSpec* spec : specs)
    if (spec->required && in.pick(16) != 0) params[spec->name] = typed_value(in, *spec, cmd.param_names, 0);
  // Adds up to four more entries: seven in eight name an accepted parameter and may overwrite a
  // required one, and the rest use a kTexts key with an untyped value.
  for (std::size_t n = in.pick(5); n > 0; --n) {
    if (!specs.empty() && in.pick(8) != 0) {
      const engine::ParamSpec& spec = *specs[in.pick(specs.size())];
      params[spec.name] = typed_value(in, spec, cmd.param_names, 0);
    } else {
      params[kTexts[in.pick(kTexts.size())]] = value(in, cmd.param_names, 0);
    }
  }
  return params;
}

}  // namespace

std::string open_fixture(engine::Session& s) {
  std::string failed;
  // Every step runs even after a failure, but only the first failure is reported.
  auto run = [&](const char* id, const Json& params) {
    auto r = engine::execute(s, id, params);
    if (!r && failed.empty()) failed = std::string(id) + ": " + r.error().message;
  };
  run("file.new", Json::object());
  run("shape.rectangle", {{"x", 10}, {"y", 10}, {"width", 100}, {"height", 50}});          // 2
  run("shape.ellipse", {{"x", 150}, {"y", 20}, {"width", 60}, {"height", 80}});            // 3
  run("shape.star", {{"cx", 300}, {"cy", 100}, {"radius1", 40}, {"radius2", 20}});        // 4
  // The ids given here and in later steps are those the numbered comments say earlier steps
  // produce, so the order of steps must stay as it is.
  run("object.group", {{"ids", {3, 4}}});                                                 // 5
  run("layer.new", Json::object());                                                       // 6
  run("shape.polygon", {{"cx", 50}, {"cy", 300}, {"radius", 30}, {"sides", 6}});          // 7
  run("guide.add", {{"vertical", true}, {"pos", 72}});
  run("gradient.presets.apply", {{"name", "White to Black"}, {"ids", {2}}});
  run("select.set", {{"ids", {2, 7}}});
  return failed;
}

std::vector<std::string> request_lines(std::string_view input, const std::vector<engine::CommandRecord>& commands) {
  std::vector<std::string> out;
  // Only lines that produce a request count toward the four; skipped short lines don't.
  while (!input.empty() && out.size() < 4) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    // A final line without a newline takes the rest of the input.
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (!line.empty() && line.front() == '{') {
      out.emplace_back(line);
      continue;
    }
    if (line.size() < 2 || commands.empty()) continue;
    // For example, bytes 0x01 0x05 give 261, which is entry 61 in a catalogue of 200 commands.
    const std::size_t index = (static_cast<unsigned char>(line[0]) << 8 | static_cast<unsigned char>(line[1])) % commands.size();
    Choices in(line.substr(2));
    const engine::CommandRecord& cmd = commands[index];
    // The request id is the line's place among the requests produced so far.
    const Json request = {{"jsonrpc", "2.0"}, {"id", out.size()}, {"method", "engine.execute"},
                          {"params", {{"command", cmd.id}, {"params", parameters(in, cmd)}}}};
    // The error handler replaces invalid UTF-8 from raw text bytes instead of throwing, and indent
    // -1 keeps the request on one line.
    out.push_back(request.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  return out;
}

std::string command_line(std::size_t index, std::string_view rest) {
  // This is the inverse of the two-byte index in request_lines for indexes below 65536: index 261
  // becomes bytes 0x01 0x05, and higher bits are dropped.
  std::string line{static_cast<char>((index >> 8) & 0xff), static_cast<char>(index & 0xff)};
  line += rest;
  return line;
}

}  // namespace pellix::fuzz
