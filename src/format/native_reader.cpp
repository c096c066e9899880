#include "format/native_reader.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "doc/node.h"
#include "format/legacy.h"

namespace pellix::format {

std::string json_error_text(const char* what) {
  std::string s = what;
  if (s.rfind("[json.exception.", 0) == 0) {
    auto close = s.find("] ");
    if (close != std::string::npos) s.erase(0, close + 2);
  }
  return s;
}

namespace {

// Deeper JSON is refused before it is parsed: the readers and copies of JSON values recurse.
// Node trees stop at 256 levels, about 800 levels of JSON.
constexpr int kMaxNesting = 1000;


std::pair<std::uint64_t, std::uint64_t> line_column(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i)
    if (text[i] == '\n') ++line, line_start = i + 1;
  return {line, at - line_start + 1};
}

Error positioned(const std::string& what, std::uint64_t line, std::uint64_t column) {
  return fail(what + " at line " + std::to_string(line) + " column " + std::to_string(column));
}

// The parser's message without its own position prefix ("parse error at line 1, column 2: ").
Error parse_failure(std::string_view text, const Json::parse_error& e) {
  std::string s = json_error_text(e.what());
  unsigned long long line = 0, column = 0;
  int used = 0;
  if (std::sscanf(s.c_str(), "parse error at line %llu, column %llu: %n", &line, &column, &used) == 2 && used > 0)
    return positioned(s.substr(static_cast<std::size_t>(used)), line, column);
  auto [l, c] = line_column(text, e.byte > 0 ? e.byte - 1 : 0);
  const std::string prefix = "parse error: ";
  if (s.rfind(prefix, 0) == 0) s.erase(0, prefix.size());
  return positioned(s, l, c);
}

// A number too large for a double ("number overflow parsing '1E400'"): the message names the
// number but not where it stands.
Error overflow_failure(std::string_view text, const std::string& what) {
  std::string s = json_error_text(what.c_str());
  auto open = s.find('\''), close = s.rfind('\'');
  std::size_t at = open < close ? text.find(s.substr(open + 1, close - open - 1)) : std::string_view::npos;
  auto [line, column] = line_column(text, at == std::string_view::npos ? text.size() : at);
  return positioned(s, line, column);
}

// What the parser can't be trusted with, looked for in the whole text before anything parsed
// counts: a NUL byte, which it would take for the end of the text, and nesting deep enough to
// exhaust the stack of whatever recurses over the values. Takes the text piece by piece.
class Precheck {
 public:
  const std::optional<Error>& error() const { return error_; }

  // False once the text is refused.
  bool feed(std::string_view piece) {
    if (error_) return false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const char c = piece[i];
      if (c == '\n') {
        ++line_;
        line_start_ = base_ + i + 1;
      } else if (c == '\0') {
        return refuse("a NUL byte can't be in JSON text", base_ + i);
      } else if (in_string_) {
        if (escaped_) escaped_ = false;
        else if (c == '\\') escaped_ = true;
        else if (c == '"') in_string_ = false;
      } else if (c == '"') {
        in_string_ = true;
      } else if (c == '[' || c == '{') {
        if (++depth_ > kMaxNesting)
          return refuse("the JSON is nested more than " + std::to_string(kMaxNesting) + " levels deep", base_ + i);
      } else if (c == ']' || c == '}') {
        --depth_;
      }
    }
    base_ += piece.size();
    return true;
  }

 private:
  bool refuse(const std::string& what, std::uint64_t at) {
    error_ = positioned(what, line_, at - line_start_ + 1);
    return false;
  }

  int depth_ = 0;
  bool in_string_ = false, escaped_ = false;
  std::uint64_t base_ = 0, line_ = 1, line_start_ = 0;
  std::optional<Error> error_;
};

std::optional<Error> precheck(std::string_view text) {
  Precheck p;
  p.feed(text);
  return p.error();
}

// Builds one JSON value from parser events, as the parser's own tree builder would (a repeated
// key keeps its first place and takes its last value).
class ValueBuilder {
 public:
  bool active() const { return !stack_.empty(); }

  // A scalar at the top is complete at once; a container once it closes.
  void start(Json v) {
    value_ = std::move(v);
    if (value_.is_structured()) stack_.push_back(&value_);
  }
  void key(const std::string& k) { key_ = k; }
  // A value inside the open container.
  void add(Json v) {
    Json* top = stack_.back();
    Json* slot;
    if (top->is_array()) {
      top->push_back(std::move(v));
      slot = &top->back();
    } else {
      slot = &(*top)[key_];
      *slot = std::move(v);
    }
    if (slot->is_structured()) stack_.push_back(slot);
  }
  // Closes the innermost container; true when that completes the value.
  bool close() {
    stack_.pop_back();
    return stack_.empty();
  }
  Json take() { return std::move(value_); }

 private:
  Json value_;
  std::vector<Json*> stack_;
  std::string key_;
};

enum class FrameKind { Top, Document, Nodes, Node, Kind, Skip };

struct Frame {
  FrameKind kind;
  int depth = 0;  // Nodes, Node, Kind: the level of the nodes in the tree (0: top-level layers)
  Json record;    // Document, Node, Kind: the record's fields as JSON
  std::string key;
  doc::ReadNodes nodes;  // Nodes: read so far; Kind and Node: the child list read
  bool has_children = false;  // Kind, Node: `nodes` is the child list
  std::string child_key;      // Kind, Node: where the child list stands
  // Kind, Node: the key of the body of a kind tagged from outside ({"group": {"children": …}})
  // that holds the child list; empty when the list stands in the kind itself.
  std::string outer;
  std::optional<doc::NodeType> type;  // Kind: its `type` so far
  int skip = 0;               // Skip: open containers
  bool body = false;          // Kind: the body of a kind tagged from outside
};

// The handler of nlohmann's SAX parser.
class Handler {
 public:
  explicit Handler(ParsedFile& out) : out_(out) {}

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool b) { return scalar(Json(b)); }
  bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return scalar(Json(v)); }
  bool string(Json::string_t& s) { return scalar(Json(s)); }
  bool binary(Json::binary_t&) { return scalar(Json(nullptr)); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }

  bool key(Json::string_t& k) {
    if (raw_.active()) raw_.key(k);
    else if (!frames_.empty() && frames_.back().kind != FrameKind::Skip) frames_.back().key = k;
    return true;
  }

  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    if (auto* p = dynamic_cast<const Json::parse_error*>(&e)) error_ = std::make_unique<Json::parse_error>(*p);
    else overflow_what_ = e.what();
    return false;
  }

  const Json::parse_error* syntax_error() const { return error_.get(); }
  const std::string& overflow_what() const { return overflow_what_; }

 private:
  // Where a value goes, decided by the frame it stands in and whether it is an object or a list.
  enum class Route { Raw, Skip, Document, Nodes, Node, Kind, Body, Root };

  Route route(bool is_object, bool is_array) {
    if (frames_.empty()) return started_ ? Route::Skip : Route::Root;
    Frame& f = frames_.back();
    switch (f.kind) {
      case FrameKind::Skip:
        return Route::Skip;
      case FrameKind::Top:
        if (f.key == "document") return is_object ? Route::Document : Route::Skip;
        return (f.key == "format" || f.key == "version" || f.key == "profiles") ? Route::Raw : Route::Skip;
      case FrameKind::Document:
        if (f.key == "layers") return is_array ? Route::Nodes : Route::Skip;
        return Route::Raw;
      case FrameKind::Nodes:
        return is_object && !f.nodes.error ? Route::Node : Route::Skip;
      case FrameKind::Node:
        if (f.key == "kind") return is_object ? Route::Kind : Route::Skip;
        return Route::Raw;
      case FrameKind::Kind:
        // The child list is known by the type written before it; a list whose type comes later is
        // read as JSON with its node, as the tree reader reads it.
        if (is_array && f.type && doc::is_container(*f.type) && f.key == doc::child_key(*f.type)) return Route::Nodes;
        // An older file's kind tagged from outside: its body holds the child list.
        if (is_object && !f.body && !f.type && doc::node_type_from_name(f.key)) return Route::Body;
        return Route::Raw;
    }
    return Route::Raw;
  }

  bool open(bool is_object) {
    if (raw_.active()) {
      raw_.add(is_object ? Json::object() : Json::array());
      return true;
    }
    const Route r = route(is_object, !is_object);
    Frame* parent = frames_.empty() ? nullptr : &frames_.back();
    switch (r) {
      case Route::Root:
        started_ = true;
        out_.object = is_object;
        frames_.push_back({is_object ? FrameKind::Top : FrameKind::Skip});
        frames_.back().skip = 1;
        break;
      case Route::Skip:
        // Lists standing where an object must be, and the reverse: what they hold can't change the
        // outcome, so they are parsed without being kept and a stand-in of their type is.
        if (parent && parent->kind == FrameKind::Nodes && !parent->nodes.error) node_fault(*parent);
        if (parent && ((parent->kind == FrameKind::Top && parent->key == "document") ||
                       (parent->kind == FrameKind::Document && parent->key == "layers") ||
                       (parent->kind == FrameKind::Node && parent->key == "kind")))
          deliver(is_object ? Json::object() : Json::array());
        if (parent && parent->kind == FrameKind::Skip) ++parent->skip;
        else frames_.push_back(skip_frame());
        break;
      case Route::Raw:
        raw_.start(is_object ? Json::object() : Json::array());
        break;
      case Route::Document:
        out_.document = Json();
        out_.streamed = true;
        out_.layers = {};
        frames_.push_back({FrameKind::Document});
        frames_.back().record = Json::object();
        break;
      case Route::Nodes: {
        const int depth = parent->kind == FrameKind::Document ? 0 : parent->depth + 1;
        parent->record[parent->key] = Json::array();
        if (parent->kind == FrameKind::Kind) forget_children(*parent);
        frames_.push_back({FrameKind::Nodes, depth});
        break;
      }
      case Route::Node: {
        const int depth = parent->depth;
        if (depth > kMaxTreeDepth) {
          // Too deep whatever it holds: the reader's message, and the record is not read.
          node_fault(*parent);
          frames_.push_back(skip_frame());
          break;
        }
        frames_.push_back({FrameKind::Node, depth});
        frames_.back().record = Json::object();
        break;
      }
      case Route::Kind:
        frames_.push_back({FrameKind::Kind, parent->depth});
        frames_.back().record = Json::object();
        break;
      case Route::Body: {
        auto type = doc::node_type_from_name(parent->key);
        if (parent->outer == parent->key) forget_children(*parent);
        frames_.push_back({FrameKind::Kind, parent->depth});
        frames_.back().record = Json::object();
        frames_.back().type = type;
        frames_.back().body = true;
        break;
      }
    }
    return true;
  }

  bool scalar(Json v) {
    if (raw_.active()) {
      raw_.add(std::move(v));
      return true;
    }
    if (frames_.empty()) {  // a scalar as the whole text
      started_ = true;
      return true;
    }
    Frame& f = frames_.back();
    switch (f.kind) {
      case FrameKind::Skip:
        break;
      case FrameKind::Nodes:
        if (!f.nodes.error) node_fault(f, std::move(v));
        break;
      case FrameKind::Top:
        if (f.key == "format" || f.key == "version" || f.key == "profiles" || f.key == "document") deliver(std::move(v));
        break;
      default:
        deliver(std::move(v));
    }
    return true;
  }

  bool close() {
    if (raw_.active()) {
      if (raw_.close()) deliver(raw_.take());
      return true;
    }
    Frame& f = frames_.back();
    if (f.kind == FrameKind::Skip) {
      if (--f.skip == 0) frames_.pop_back();
      return true;
    }
    Frame done = std::move(f);
    frames_.pop_back();
    switch (done.kind) {
      case FrameKind::Top:
      case FrameKind::Skip:
        break;
      case FrameKind::Document:
        out_.document = std::move(done.record);
        break;
      case FrameKind::Nodes: {
        Frame& parent = frames_.back();
        if (parent.kind == FrameKind::Document) {
          out_.layers = std::move(done.nodes);
        } else {
          parent.nodes = std::move(done.nodes);
          parent.has_children = true;
          parent.child_key = parent.key;
        }
        break;
      }
      case FrameKind::Kind: {
        Frame& up = frames_.back();
        up.record[up.key] = std::move(done.record);
        if (done.body) {
          if (done.has_children) {
            up.has_children = true;
            up.nodes = std::move(done.nodes);
            up.child_key = std::move(done.child_key);
            up.outer = up.key;
          }
          break;
        }
        up.has_children = done.has_children;
        up.nodes = std::move(done.nodes);
        up.child_key = std::move(done.child_key);
        up.outer = std::move(done.outer);
        break;
      }
      case FrameKind::Node:
        finish_node(done);
        break;
    }
    return true;
  }

  // A complete value for the key or list of the innermost frame.
  void deliver(Json v) {
    Frame& f = frames_.back();
    switch (f.kind) {
      case FrameKind::Top:
        if (f.key == "document") {
          out_.streamed = false;
          out_.layers = {};
          out_.document = std::move(v);
        } else {
          out_.top[f.key] = std::move(v);
        }
        break;
      case FrameKind::Kind:
        if (f.key == "type") f.type = v.is_string() ? doc::node_type_from_name(v.get_ref<const std::string&>()) : std::nullopt;
        if (f.key == (f.outer.empty() ? f.child_key : f.outer)) forget_children(f);
        f.record[f.key] = std::move(v);
        break;
      case FrameKind::Node:
        if (f.key == "kind") forget_children(f);
        f.record[f.key] = std::move(v);
        break;
      case FrameKind::Document:
        if (f.key == "layers") out_.layers = {};
        f.record[f.key] = std::move(v);
        break;
      default:
        break;
    }
  }

  // An entry of a node list that is not a node record, or one too deep: the reader's message for it.
  void node_fault(Frame& list, Json v = Json()) {
    auto r = reader().node(v, list.depth, nullptr);
    list.nodes.error = r ? fail("invalid node: a node must be an object") : r.error();
  }

  static Frame skip_frame() {
    Frame f{FrameKind::Skip};
    f.skip = 1;
    return f;
  }

  static void forget_children(Frame& f) {
    f.has_children = false;
    f.nodes = {};
    f.outer.clear();
  }

  void finish_node(Frame& done) {
    Frame& list = frames_.back();
    // Whether the older shape's rule will turn an outside tag into `type`: a kind of that one key.
    bool untagged = false;
    if (done.has_children && !done.outer.empty()) {
      const Json& kind = done.record["kind"];
      untagged = kind.size() == 1 && kind.begin().key() == done.outer && kind.begin().value().is_object() &&
                 !kind.begin().value().contains("type");
    }
    // The older shapes, node by node: the child list is converted as its own nodes are made.
    Json wrap = Json::object();
    wrap["layers"] = Json::array({std::move(done.record)});
    from_version(wrap);
    Json& record = wrap["layers"][0];
    if (done.has_children) {
      // The list was taken for the child list by the type known when it began. A repeated `type`,
      // or an outside tag the rule leaves as it is, makes it a plain field after all: it is
      // handed over as JSON where the record has it.
      Json& kind = record["kind"];
      auto t = kind.find("type");
      auto type = t != kind.end() && t->is_string() ? doc::node_type_from_name(t->get_ref<const std::string&>())
                                                    : std::nullopt;
      const bool direct = done.outer.empty() || untagged;
      if (!direct || !type || !doc::is_container(*type) || doc::child_key(*type) != done.child_key) {
        Json list_json = Json::array();
        for (const doc::NodePtr& c : done.nodes.nodes) list_json.push_back(doc::node_to_json(*c));
        (direct ? kind : kind[done.outer])[done.child_key] = std::move(list_json);
        done.has_children = false;
      }
    }
    auto r = reader().node(record, done.depth, done.has_children ? &done.nodes : nullptr);
    if (r) list.nodes.nodes.push_back(std::move(*r));
    else list.nodes.error = r.error();
  }

  doc::PieceReader& reader() {
    if (!out_.reader) out_.reader = std::make_unique<doc::PieceReader>();
    return *out_.reader;
  }

  static constexpr int kMaxTreeDepth = 256;

  ParsedFile& out_;
  std::vector<Frame> frames_;
  ValueBuilder raw_;
  bool started_ = false;
  std::unique_ptr<Json::parse_error> error_;
  std::string overflow_what_;
};

// The parser's input: the pieces in turn, each checked before the parser sees it.
class PieceInput {
 public:
  PieceInput(TextPieces& text, Precheck& check) : text_(text), check_(check) {}

  bool ready() {
    if (cur_ != end_) return true;
    if (stopped_) return false;
    std::string_view piece = text_.next();
    if (piece.empty() || !check_.feed(piece)) {
      stopped_ = true;
      return false;
    }
    cur_ = piece.data();
    end_ = piece.data() + piece.size();
    return true;
  }
  char get() { return *cur_++; }
  // The rest of the text, checked only; read to its end even once refused, since a failure of the
  // source (a damaged stream, a text past the limit) comes before anything found in the text.
  void drain() {
    cur_ = end_;
    while (ready()) cur_ = end_;
    while (!text_.next().empty()) {
    }
  }

 private:
  TextPieces& text_;
  Precheck& check_;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  bool stopped_ = false;
};

class PieceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  PieceIterator() = default;
  explicit PieceIterator(PieceInput* in) : in_(in) {}
  char operator*() const { return in_->get(); }
  // get() has already stepped on.
  PieceIterator& operator++() { return *this; }
  bool operator==(const PieceIterator& o) const { return at_end() == o.at_end(); }
  bool operator!=(const PieceIterator& o) const { return !(*this == o); }

 private:
  bool at_end() const { return !in_ || !in_->ready(); }
  PieceInput* in_ = nullptr;
};

// Where `token` first stands in the text, as the whole-text reader reports it (the text's end when
// it is not found).
Error overflow_failure(TextPieces& text, const std::string& what) {
  std::string s = json_error_text(what.c_str());
  auto open = s.find('\''), close = s.rfind('\'');
  const std::string token = open < close ? s.substr(open + 1, close - open - 1) : std::string();
  text.restart();
  std::string window;  // the end of the text so far, long enough to hold the token across pieces
  std::uint64_t base = 0, line = 1, line_start = 0;
  for (std::string_view piece; !(piece = text.next()).empty();) {
    const std::uint64_t window_base = base - window.size();
    window.append(piece);
    const std::size_t at = token.empty() ? std::string::npos : window.find(token);
    const std::size_t counted = at == std::string::npos ? window.size() : at;
    for (std::size_t i = window.size() - piece.size(); i < counted; ++i)
      if (window[i] == '\n') ++line, line_start = window_base + i + 1;
    if (at != std::string::npos) return positioned(s, line, window_base + at - line_start + 1);
    base += piece.size();
    if (window.size() >= token.size()) window.erase(0, window.size() - (token.size() ? token.size() - 1 : 0));
  }
  return positioned(s, line, base - line_start + 1);
}

}  // namespace

Result<ParsedFile> parse_file(TextPieces& text) {
  Precheck check;
  PieceInput input(text, check);
  ParsedFile out;
  Handler h(out);
  const bool parsed =
      Json::sax_parse(PieceIterator(&input), PieceIterator(), &h, Json::input_format_t::json, true);
  input.drain();
  if (check.error()) return *check.error();
  if (!parsed) {
    // The parser's messages carry their own position.
    if (auto* e = h.syntax_error()) return parse_failure(std::string_view(), *e);
    return overflow_failure(text, h.overflow_what());
  }
  if (!out.reader) out.reader = std::make_unique<doc::PieceReader>();
  return out;
}

Result<ParsedFile> parse_file(std::string_view text) {
  if (auto e = precheck(text)) return *e;
  ParsedFile out;
  Handler h(out);
  if (!Json::sax_parse(text.begin(), text.end(), &h, Json::input_format_t::json, true)) {
    if (auto* e = h.syntax_error()) return parse_failure(text, *e);
    return overflow_failure(text, h.overflow_what());
  }
  if (!out.reader) out.reader = std::make_unique<doc::PieceReader>();
  return out;
}

}  // namespace pellix::format
