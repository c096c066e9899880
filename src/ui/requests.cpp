// Script requests: one handler per method, run by the frame in the order they were made. Input
// requests settle only once their events were consumed and the frames they caused have run.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/executor.h"
#include "format/base64.h"
#include "render/encode_png.h"
#include "tools/tool.h"
#include "ui/app_state.h"
#include "ui/keys.h"

namespace pellix::ui {

namespace keys {
// Lowercases the name first, so "Enter", "ENTER" and "enter" all match. It then tries the named
// table, then F1 to F12, then a single letter or digit; anything else gives nullopt. For example
// "F10" becomes "f10", its tail "10" is all digits, and the result is F1 + 9.
std::optional<int> by_name(std::string_view name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, int> named[] = {
      {"enter", Enter},   {"return", Enter},     {"escape", Escape},     {"esc", Escape},     {"delete", Delete},
      {"backspace", Backspace}, {"space", Space}, {"tab", Tab},           {"left", Left},      {"right", Right},
      {"up", Up},         {"down", Down},        {"home", Home},         {"end", End},        {"pageup", PageUp},
      {"pagedown", PageDown}, {"insert", Insert}, {"-", Minus},          {"=", Equal},        {";", Semicolon},
      {"'", Apostrophe},  {"/", Slash},
  };
  for (const auto& [k, v] : named)
    if (n == k) return v;
  // The size check keeps a lone "f" out of this branch, so it reaches the single-character case
  // below as the letter F. "f13" passes the digit test but fails the 1 to 12 range, and being
  // longer than one character it ends as nullopt.
  if (n.size() >= 2 && n[0] == 'f' && std::all_of(n.begin() + 1, n.end(), ::isdigit)) {
    const int f = std::stoi(n.substr(1));
    if (f >= 1 && f <= 12) return F1 + f - 1;
  }
  // Punctuation outside the table, such as "+" or ",", has no code and fails here.
  if (n.size() == 1 && (std::isalnum(static_cast<unsigned char>(n[0])))) return of_char(n[0]);
  return std::nullopt;
}
}  // namespace keys

namespace {

// The first limit counts all events pending in st.input across requests. The second only bounds
// the `events` array of one ui.pointer request.
constexpr std::size_t kInputQueueLimit = 256;
constexpr std::size_t kEventsPerRequest = 128;

// Binary results go back as an object whose "$bytes" member holds the base64 text.
Json bytes_result(const std::string& bytes) { return Json{{"$bytes", format::base64::encode(bytes)}}; }

// A missing or null button means 0, the left button. Integers 0 to 2 are taken as they are.
// "right" and "secondary" both give 1. Any other value fails the request.
Result<int> button_of(const Json& p) {
  auto it = p.find("button");
  if (it == p.end() || it->is_null()) return 0;
  if (it->is_number_integer() && it->get<int>() >= 0 && it->get<int>() <= 2) return it->get<int>();
  if (it->is_string()) {
    const std::string b = it->get<std::string>();
    if (b == "left") return 0;
    if (b == "right" || b == "secondary") return 1;
    if (b == "middle") return 2;
  }
  return fail("button must be left, right or secondary");
}

// Both keys must be present and hold finite numbers. NaN or infinity fails like a missing key, so
// no event ever carries a non-finite position.
Result<std::pair<double, double>> point_of(const Json& p, const char* xk, const char* yk) {
  auto x = p.find(xk), y = p.find(yk);
  if (x == p.end() || y == p.end() || !x->is_number() || !y->is_number() || !std::isfinite(x->get<double>()) ||
      !std::isfinite(y->get<double>()))
    return fail(std::string("`") + xk + "` and `" + yk + "` must be numbers (window points)");
  return std::pair(x->get<double>(), y->get<double>());
}

struct Modifiers {
  bool ctrl = false, shift = false, alt = false, super = false;
};

// "cmd" folds into ctrl, so a script can write either name. "meta" sets super. Absent keys read as
// false.
Modifiers modifiers_of(const Json& p) {
  Modifiers m;
  m.ctrl = p.value("ctrl", false) || p.value("cmd", false);
  m.shift = p.value("shift", false);
  m.alt = p.value("alt", false);
  m.super = p.value("meta", false);
  return m;
}

InputEvent pointer_event(InputEvent::Kind k, double x, double y, int button, const Modifiers& m) {
  InputEvent e;
  e.kind = k;
  e.x = x;
  e.y = y;
  e.button = button;
  e.ctrl = m.ctrl;
  e.shift = m.shift;
  e.alt = m.alt;
  e.super = m.super;
  return e;
}

// The events of an input request, or its error.
Result<std::vector<InputEvent>> events_of(AppState& st, const std::string& method, const Json& p) {
  // handle_request only calls this for the seven input methods, so a method that matches none of
  // the branches below is ui.text. Every successful path returns at least one event.
  std::vector<InputEvent> out;
  const Modifiers mods = modifiers_of(p);
  using K = InputEvent::Kind;
  if (method == "ui.pointer") {
    auto it = p.find("events");
    if (it == p.end() || !it->is_array()) return fail("missing `events`");
    // Fails on an empty array as well as one over kEventsPerRequest, so a ui.pointer request
    // always queues at least one event.
    if (it->empty() || it->size() > kEventsPerRequest) return fail("synthetic input event count is out of range");
    for (const auto& e : *it) {
      if (!e.is_object()) return fail("missing `events`");
      // A missing type means a move. The button is parsed before the type is known, so a bad
      // `button` fails even a wheel entry.
      const std::string type = e.value("type", std::string("move"));
      auto b = button_of(e);
      if (!b) return b.error();
      const Modifiers m = modifiers_of(e);
      if (type == "wheel") {
        InputEvent w;
        w.kind = K::wheel;
        w.dx = e.value("dx", 0.0);
        w.dy = e.value("dy", 0.0);
        w.ctrl = m.ctrl;
        w.shift = m.shift;
        w.alt = m.alt;
        // With a position, a move to it goes first so that the wheel lands under the pointer. That
        // move uses button 0 whatever `button` says.
        if (e.contains("x")) {
          auto pt = point_of(e, "x", "y");
          if (!pt) return pt.error();
          out.push_back(pointer_event(K::move, pt->first, pt->second, 0, m));
        }
        out.push_back(w);
        continue;
      }
      auto pt = point_of(e, "x", "y");
      if (!pt) return pt.error();
      // K::wait only marks an unknown type here and is never queued.
      K k = type == "down" ? K::down : type == "up" ? K::up : type == "move" ? K::move : K::wait;
      if (k == K::wait) return fail("unknown pointer event `" + type + "` (move, down, up or wheel)");
      out.push_back(pointer_event(k, pt->first, pt->second, *b, m));
    }
    return out;
  }
  if (method == "ui.click" || method == "ui.move") {
    auto pt = point_of(p, "x", "y");
    if (!pt) return pt.error();
    auto b = button_of(p);
    if (!b) return b.error();
    // Both methods first move to the point. ui.click then adds down/up pairs: `double` forces 2,
    // otherwise `clicks` is clamped to 1..3. For example clicks 5 becomes 3, so 1 + 6 = 7 events.
    out.push_back(pointer_event(K::move, pt->first, pt->second, *b, mods));
    if (method == "ui.click") {
      const int clicks = p.value("double", false) ? 2 : std::clamp(p.value("clicks", 1), 1, 3);
      for (int i = 0; i < clicks; ++i) {
        out.push_back(pointer_event(K::down, pt->first, pt->second, *b, mods));
        out.push_back(pointer_event(K::up, pt->first, pt->second, *b, mods));
      }
    }
    return out;
  }
  if (method == "ui.drag") {
    auto from = point_of(p, "x", "y");
    if (!from) return from.error();
    auto to = point_of(p, "toX", "toY");
    if (!to) return to.error();
    auto b = button_of(p);
    if (!b) return b.error();
    // Steps are clamped to 1..100 (default 8), giving steps + 3 events. From (0,0) to (100,40)
    // with 4 steps, the moves fall at t = .25, .5, .75 and 1: (25,10), (50,20), (75,30), (100,40).
    // Because the last move lands on the target, the up does not jump.
    const int steps = std::clamp(p.value("steps", 8), 1, 100);
    out.push_back(pointer_event(K::move, from->first, from->second, *b, mods));
    out.push_back(pointer_event(K::down, from->first, from->second, *b, mods));
    for (int i = 1; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      out.push_back(pointer_event(K::move, from->first + (to->first - from->first) * t,
                                  from->second + (to->second - from->second) * t, *b, mods));
    }
    out.push_back(pointer_event(K::up, to->first, to->second, *b, mods));
    return out;
  }
  if (method == "ui.wheel") {
    if (p.contains("x")) {
      auto pt = point_of(p, "x", "y");
      if (!pt) return pt.error();
      out.push_back(pointer_event(K::move, pt->first, pt->second, 0, mods));
    }
    InputEvent w;
    w.kind = K::wheel;
    w.dx = p.value("dx", 0.0);
    w.dy = p.value("dy", 0.0);
    // ui.wheel checks dx and dy for finiteness, so infinity and NaN are refused here.
    if (!std::isfinite(w.dx) || !std::isfinite(w.dy)) return fail("`dx` and `dy` must be numbers");
    w.ctrl = mods.ctrl;
    w.shift = mods.shift;
    w.alt = mods.alt;
    out.push_back(w);
    return out;
  }
  if (method == "ui.key") {
    auto it = p.find("key");
    if (it == p.end() || !it->is_string()) return fail("unknown or missing `key`");
    // A chord such as "Cmd+Shift+Z" or a plain key name.
    std::string chord = it->get<std::string>();
    Modifiers m = mods;
    std::string key = chord;
    // Splits on '+' only while a character follows it. "Cmd+Shift+Z" sets ctrl and shift and
    // leaves "Z", which by_name lowercases. "Ctrl+-" leaves "-", that is Minus. Modifier names are
    // case-sensitive, unlike the key, so "cmd+z" fails.
    if (chord.size() > 1) {
      std::size_t start = 0;
      // The `plus + 1 < chord.size()` test keeps a trailing '+' in the key. With "Ctrl++" the key
      // becomes "+", which by_name then rejects.
      for (std::size_t plus; (plus = chord.find('+', start)) != std::string::npos && plus + 1 < chord.size();) {
        const std::string mod = chord.substr(start, plus - start);
        if (mod == "Cmd" || mod == "Ctrl") m.ctrl = true;
        else if (mod == "Shift") m.shift = true;
        else if (mod == "Alt") m.alt = true;
        else if (mod == "Meta") m.super = true;
        else return fail("unknown or missing `key`");
        start = plus + 1;
      }
      key = chord.substr(start);
    }
    auto code = keys::by_name(key);
    if (!code) return fail("unknown or missing `key`");
    InputEvent down;
    down.kind = K::key_down;
    down.key = *code;
    down.ctrl = m.ctrl;
    down.shift = m.shift;
    down.alt = m.alt;
    down.super = m.super;
    // The release copies the press, modifiers included, so the key goes down and up under the same
    // chord.
    InputEvent up = down;
    up.kind = K::key_up;
    out.push_back(down);
    out.push_back(up);
    return out;
  }
  // ui.text
  auto it = p.find("text");
  // Every method not handled above arrives here as ui.text. An empty string is accepted and queues
  // one text event.
  if (it == p.end() || !it->is_string()) return fail("missing `text`");
  InputEvent t;
  t.kind = K::text;
  t.text = it->get<std::string>();
  out.push_back(t);
  return out;
}

// Each event takes the next input_serial, so after the loop input_serial is that of this request's
// last event. The Settling entry keys on that serial and waits 2 + wait_frames frames. The reply
// moves into it, which is why handle_request returns without answering.
void queue_input(AppState& st, std::vector<InputEvent> events, int wait_frames, Reply reply, Json result) {
  for (auto& e : events) st.input.emplace_back(++st.input_serial, std::move(e));
  st.settling.push_back(Settling{st.input_serial, 2 + wait_frames, std::move(reply), std::move(result)});
  st.synthetic_active = true;
}

// Workspace fields come first, then flags are copied on top, so a flag replaces a workspace key of
// the same name. "rulers" is true if either source has it on.
Result<Json> inspect_ui(AppState& st) {
  Json j = workspace_inspect(st.workspace);
  const Json flags = st.flags.json();
  for (const auto& [k, v] : flags.items()) j[k] = v;
  j["rulers"] = st.flags.rulers || st.workspace.rulers;
  Json view = nullptr;
  if (auto* d = st.active()) {
    const View& v = st.view_of(*d);
    view = Json::object();
    view["zoom"] = v.zoom;
    view["center"] = Json::array({v.center.x, v.center.y});
    view["fitted"] = v.fitted;
    view["rotation"] = v.rotation;
    view["artboard"] = v.artboard;
  }
  // The five view keys are always present: they are null when no document is active, so readers
  // need not test for their absence.
  for (const char* k : {"zoom", "center", "fitted", "rotation", "artboard"}) j[k] = view.is_null() ? Json(nullptr) : view[k];
  if (st.dialog) {
    j["dialog"] = Json{{"kind", st.dialog->kind}, {"title", st.dialog->title}, {"fields", st.dialog->fields},
                       {"buttons", st.dialog->buttons}, {"command", st.dialog->action.value("command", Json())}};
  } else {
    j["dialog"] = nullptr;
  }
  j["palette_open"] = false;
  j["palette_query"] = "";
  j["shortcut_set"] = "Pellix Vector Defaults";
  j["workspace"] = st.workspace_name;
  j["recent_files"] = Json::array();
  j["fonts"] = Json::array();
  j["home"] = st.home;
  j["brightness"] = st.brightness;
  j["tool"] = st.tool;
  j["status"] = st.status;
  j["notice"] = st.notice;
  Json tabs = Json::array();
  for (std::size_t i = 0; i < st.session.documents.size(); ++i) {
    const auto& d = *st.session.documents[i];
    tabs.push_back(Json{{"index", i}, {"uid", d.uid}, {"title", d.title}, {"dirty", d.dirty},
                        {"active", st.session.active == i}});
  }
  j["documents"] = std::move(tabs);
  Json perf = Json::object();
  perf["frameMs"] = st.frame_ms;
  perf["frames"] = st.frame_no;
  // Indexed by the action's integer value, so this list must follow the order of the action
  // values.
  static const char* actions[] = {"reused", "full", "partial", "deferred", "arrived", "scrolled"};
  perf["canvas"] = actions[static_cast<int>(st.last_update.action)];
  perf["canvasWaiting"] = st.last_update.waiting;
  perf["canvasSize"] = Json::array({st.texture_w, st.texture_h});
  j["perf"] = std::move(perf);
  j["renderMs"] = st.render_ms;
  j["window"] = Json{{"width", st.size.width}, {"height", st.size.height}, {"pixelRatio", st.size.pixel_ratio}};
  j["canvas"] = st.canvas_rect.json();
  // Document points → window points as the canvas was drawn last, so that scripts can point at art.
  j["canvasTransform"] = doc::affine_to_json(st.canvas_to_window);
  j["drawMode"] = st.session.draw_mode;
  j["toolBusy"] = st.active_tool && st.active_tool->busy();
  return j;
}

Result<Json> render_artboard(AppState& st, const Json& p) {
  auto* d = st.active();
  if (!d) return fail("no document");
  const auto& abs = d->doc->artboards;
  // The default is the view's current artboard. The second bounds check below also covers that
  // default, which nothing else tests against the document's artboards.
  std::size_t i = st.view_of(*d).artboard;
  if (p.contains("artboard")) {
    if (!p["artboard"].is_number_integer() || p["artboard"].get<std::int64_t>() < 0 ||
        static_cast<std::size_t>(p["artboard"].get<std::int64_t>()) >= abs.size())
      return fail("no such artboard");
    i = static_cast<std::size_t>(p["artboard"].get<std::int64_t>());
  }
  if (i >= abs.size()) return fail("no such artboard");
  // Scale is clamped to 0.01..8. For a 612 × 792 artboard at scale 0.5 the image is 306 × 396;
  // ceil keeps a fractional edge from being cut off.
  const double scale = std::clamp(p.value("scale", 1.0), 0.01, 8.0);
  const auto& a = abs[i];
  render::RenderRequest req;
  req.document = d->doc;
  req.width = render::clamp_size(static_cast<int>(std::ceil(a.width * scale)));
  req.height = render::clamp_size(static_cast<int>(std::ceil(a.height * scale)));
  // Maps x to scale·(x − a.x) and y to scale·(y − a.y), so the artboard's corner lands on pixel
  // (0,0).
  req.transform = doc::Affine{scale, 0, 0, scale, -a.x * scale, -a.y * scale};
  req.options.background = 0xFFFFFF;
  req.options.leave_out_templates = true;
  auto png = render::encode_png(render::render_document(req));
  if (!png) return fail(png.error().message);
  return bytes_result(*png);
}

// Takes either a `fields` object or a single `field` with its `value`; a missing value becomes
// null.
Result<Json> dialog_set(AppState& st, const Json& p) {
  if (!st.dialog) return fail("no dialog open");
  Json fields = Json::object();
  if (p.contains("fields")) {
    if (!p["fields"].is_object()) return fail("`fields` must be an object");
    fields = p["fields"];
  } else {
    if (!p.value("field", Json()).is_string()) return fail("missing `field`");
    fields[p["field"].get<std::string>()] = p.value("value", Json());
  }
  // Every name is checked before any is written, so one unknown field leaves the dialog unchanged.
  // An empty `fields` object succeeds and returns the fields as they are.
  for (const auto& [k, v] : fields.items())
    if (!st.dialog->fields.contains(k)) return fail("the dialog has no field `" + k + "`");
  for (const auto& [k, v] : fields.items()) st.dialog->fields[k] = v;
  return st.dialog->fields;
}

// ui.set: one on/off value of the interface, named as ui.inspect names it: a view flag or a part of
// the window the workspace shows or hides.
Result<Json> set_ui_value(AppState& st, const Json& p) {
  const Json name = p.value("name", Json());
  if (!name.is_string()) return fail("give the value's `name`, as ui.inspect names it, and its `value`");
  const std::string n = name.get<std::string>();
  Workspace& w = st.workspace;
  const std::pair<const char*, bool*> parts[] = {{"control_bar", &w.control_bar}, {"toolbar", &w.toolbar},
                                                 {"toolbar_double", &w.toolbar_double}, {"toolbar_advanced", &w.toolbar_advanced},
                                                 {"task_bar", &w.task_bar},       {"status_bar", &w.status_bar},
                                                 {"dock", &w.dock}};
  // Flags are looked up first. A workspace part with the same name wins, because the loop below
  // replaces the pointer.
  bool* target = st.flags.by_name(n);
  for (const auto& [k, ptr] : parts)
    if (n == k) target = ptr;
  if (!target) {
    std::string names;
    const Json flags = st.flags.json();
    for (const auto& [k, v] : flags.items()) names += (names.empty() ? "" : ", ") + k;
    for (const auto& [k, ptr] : parts) names += std::string(", ") + k;
    return fail("no interface value `" + n + "` (one of " + names + ")");
  }
  const Json value = p.value("value", Json());
  if (!value.is_boolean()) return fail("`value` must be true or false");
  *target = value.get<bool>();
  // Asks for frames so the shown or hidden part appears without waiting for other input.
  st.request_frames();
  return Json{{n, *target}};
}

}  // namespace

// Answers a dialog with one of its buttons; the result of what the button did.
Result<Json> answer_dialog(AppState& st, const std::string& button);

// Each branch either replies through done or moves r.reply into a queue (input settling,
// screenshots) and returns. The reply is therefore handed off once, either now or when the queue
// is served.
void handle_request(AppState& st, AppState::Request r) {
  const std::string& m = r.method;
  // Null params become an empty object so that p.value works. Other non-object params pass through
  // unchanged, hence the is_object checks below.
  Json p = r.params.is_null() ? Json::object() : r.params;
  auto done = [&](Result<Json> res) { r.reply(std::move(res)); };
  if (m == "engine.execute") {
    // engine.execute prefers `command` over `id` and calls the engine directly. The "command"
    // method prefers `id` and goes through st.run instead.
    const Json cmd = p.is_object() ? p.value("command", p.value("id", Json())) : Json();
    if (!cmd.is_string()) return done(fail("missing `command`"));
    const std::string id = cmd.get<std::string>();
    auto res = engine::execute(st.session, id, p.value("params", Json::object()));
    // Only on success do these commands leave the home screen. A failed open keeps it.
    if (res && (id == "file.new" || id == "document.open" || id == "file.newFromTemplate" || id == "document.activate"))
      st.home = false;
    return done(std::move(res));
  }
  if (m == "engine.commands") return done(engine::list_commands(st.session));
  if (m == "command") {
    const Json cmd = p.is_object() ? p.value("id", p.value("command", Json())) : Json();
    if (!cmd.is_string()) return done(fail("missing `command`"));
    return done(st.run(cmd.get<std::string>(), p.value("params", Json::object())));
  }
  if (m == "document.inspect") {
    if (!st.active()) return done(fail("no document"));
    return done(engine::execute(st.session, "document.inspect", p));
  }
  if (m == "ui.inspect") return done(inspect_ui(st));
  if (m == "ui.docking") {
    Json j = Json::object();
    j["layout"] = layout_json(st.workspace.docking);
    j["rects"] = st.docking_rects;
    Json regions = Json::object();
    for (const auto& [k, v] : st.regions) regions[k] = v.json();
    j["regions"] = std::move(regions);
    return done(std::move(j));
  }
  if (m == "ui.menu.list") return done(menu_tree(st));
  if (m == "ui.menu.invoke") return done(invoke_menu(st, p));
  // The canvas has no context menus yet, so none is ever open.
  if (m == "ui.contextMenu.list") return done(Json::array());
  if (m == "ui.tool.list") {
    Json tools = Json::array();
    for (const auto& t : tools::tool_list())
      tools.push_back(Json{{"id", t.id},
                           {"title", t.title},
                           {"group", t.group},
                           {"shortcut", t.shortcut},
                           {"built", tools::make_tool(t.id) != nullptr},
                           {"current", st.tool == t.id}});
    return done(tools);
  }
  if (m == "ui.tool.select") return done(st.run("tool.select", p));
  if (m == "ui.pointer" || m == "ui.click" || m == "ui.move" || m == "ui.drag" || m == "ui.wheel" || m == "ui.key" ||
      m == "ui.text") {
    if (!p.is_object()) return done(fail("params must be an object"));
    // A canvas width of 0 or less means none has been laid out yet, and points could not be placed
    // on it.
    if (st.canvas_rect.w <= 0) return done(fail("no canvas yet"));
    auto events = events_of(st, m, p);
    if (!events) return done(events.error());
    // This is checked before any tool is selected, so a refused request changes nothing. For
    // example 200 pending events plus a 100-step drag (103 events) gives 303 > 256 and fails.
    if (st.input.size() + events->size() > kInputQueueLimit)
      return done(fail("synthetic input queue limit (" + std::to_string(kInputQueueLimit) +
                       " events); retry after pending input drains"));
    // The tool is selected at once, before the events queue, so they are consumed with that tool
    // current.
    if (p.value("tool", Json()).is_string()) {
      auto t = st.run("tool.select", Json{{"tool", p["tool"]}});
      if (!t) return done(t.error());
    }
    // Extra frames to wait before settling, clamped to 0..600.
    const int wait = std::clamp(p.value("wait", 0), 0, 600);
    Json result = Json{{"events", events->size()}};
    queue_input(st, std::move(*events), wait, std::move(r.reply), std::move(result));
    return;
  }
  if (m == "ui.dialog.set") return done(dialog_set(st, p));
  if (m == "ui.set") return done(set_ui_value(st, p));
  if (m == "ui.dialog.confirm" || m == "ui.dialog.cancel") {
    if (!st.dialog) return done(fail("no dialog open"));
    // Cancel always answers with the literal "Cancel". Confirm uses the dialog's first button
    // unless `button` names another.
    std::string button = m == "ui.dialog.cancel" ? "Cancel" : st.dialog->buttons.front();
    if (m == "ui.dialog.confirm" && p.value("button", Json()).is_string()) button = p["button"].get<std::string>();
    return done(answer_dialog(st, button));
  }
  if (m == "ui.resize") {
    // Missing sizes default to 0 and so fail the range check rather than resizing to 0.
    const int w = p.value("width", 0), h = p.value("height", 0);
    if (w < 64 || h < 64 || w > 16384 || h > 16384) return done(fail("width and height must be whole numbers from 64 to 16384"));
    auto res = st.host->resize(w, h);
    if (!res) return done(res.error());
    return done(Json{{"width", w}, {"height", h}});
  }
  if (m == "ui.focus") {
    auto res = st.host->focus_canvas();
    if (!res) return done(res.error());
    return done(Json{{"focused", true}});
  }
  if (m == "ui.screenshot") {
    const auto* d = st.active();
    // The reply waits for a drawn frame. It stores the active document's address as an integer (0
    // when none) along with the window size at the time of the request.
    st.screenshots.push_back(PendingScreenshot{std::move(r.reply), d ? reinterpret_cast<std::uintptr_t>(d->doc.get()) : 0,
                                               st.size.width, st.size.height});
    return;
  }
  if (m == "ui.render") return done(render_artboard(st, p));
  if (m == "app.open") {
    // A `path` opens through document.open. Otherwise both `name` and `dataBase64` are required,
    // and a decode error is reported with its message.
    if (p.contains("path")) return done(st.run("document.open", p));
    const Json name = p.value("name", Json()), data = p.value("dataBase64", Json());
    if (!name.is_string() || !data.is_string()) return done(fail("give `name` and `dataBase64`"));
    auto bytes = format::base64::decode(data.get<std::string>());
    if (!bytes) return done(fail("dataBase64: " + bytes.error().message));
    return done(st.open_bytes(name.get<std::string>(), std::vector<std::uint8_t>(bytes->begin(), bytes->end())));
  }
  if (m == "app.save") {
    std::optional<std::uint64_t> uid;
    // An index must be a whole number within the open documents and is turned into that document's
    // uid. Without one, uid stays empty and an active document is required.
    if (p.contains("index")) {
      if (!p["index"].is_number_integer() || p["index"].get<std::int64_t>() < 0 ||
          static_cast<std::size_t>(p["index"].get<std::int64_t>()) >= st.session.documents.size())
        return done(fail("no document"));
      uid = st.session.documents[static_cast<std::size_t>(p["index"].get<std::int64_t>())]->uid;
    }
    if (!uid && !st.active()) return done(fail("no document"));
    return done(st.save_download(uid));
  }
  if (m == "app.export") return done(st.export_download("document.export", p));
  if (m == "app.quit") return done(st.run("app.quit", p));
  // Reached only when no branch above matched the method.
  done(fail("unknown method `" + m + "`"));
}

}  // namespace pellix::ui
