/*
 * Turns each line of Model Context Protocol JSON-RPC into at most one answer line over one shared
 * engine::Session. mcp_serve reads bounded lines through rpc's read_line, skips blank ones, and
 * writes and flushes whatever mcp_handle_line returns. mcp_handle_line checks the message
 * envelope, then dispatches initialize, ping, tools/list and tools/call. Tools come from the
 * catalogue, and list_tools and tools/call keep the same filter (not an app command, and
 * registered), with names mapped to command ids by swapping dots and underscores. A command's own
 * failure comes back as a normal result with isError set; only malformed messages get JSON-RPC
 * errors.
 */
#include "cli/mcp.h"

#include <algorithm>

#include "cli/rpc.h"
#include "engine/catalogue.h"
#include "engine/executor.h"

namespace pellix::cli {
namespace {

// The standard JSON-RPC 2.0 error codes; there is none for a failed command, because tools report
// that inside the result.
constexpr int kParseError = -32700, kInvalidRequest = -32600, kMethodNotFound = -32601, kInvalidParams = -32602;

// The protocol versions this server speaks, newest first; a client asking for another gets the newest.
constexpr const char* kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// One line with no indentation and non-ASCII left unescaped; invalid UTF-8 is replaced instead of
// throwing, so a command's text can't make the answer fail.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string reply(const Json& id, Json result) {
  return dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

std::string error(const Json& id, int code, const std::string& message) {
  return dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Echoes the client's protocolVersion only when it equals an entry of kProtocolVersions; a
// missing, unknown or non-text version gets kProtocolVersions[0].
Json initialize(const Json& params) {
  std::string version = kProtocolVersions[0];
  if (params.is_object())
    if (auto v = params.find("protocolVersion"); v != params.end() && v->is_string())
      for (const char* known : kProtocolVersions)
        if (*v == known) version = known;
  return {{"protocolVersion", version},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", "figuresmith"}, {"title", "Pellix Vector"}, {"version", PELLIX_VERSION}}},
          {"instructions",
           "Each tool is an editor command. Start with file_new or document_open, then draw, select, transform and "
           "paint; document_inspect shows the document. File paths work only inside the folders this server was "
           "given with --read-root and --write-root."}};
}

// The description is the command's params text, and readOnlyHint is the inverse of c.modifies; the
// skip filter below must match the one in tools/call, or a listed tool would be refused or an
// unlisted one callable.
Json list_tools() {
  Json tools = Json::array();
  for (const engine::CommandRecord& c : engine::Catalogue::get().commands()) {
    // Not built yet, or acting on the editor's window, which this server has none of: nothing for an
    // agent to call.
    if (c.app || !engine::registration(c.id)) continue;
    Json t = Json::object();
    t["name"] = tool_name(c.id);
    t["title"] = c.title;
    t["description"] = c.params;
    t["inputSchema"] = engine::json_schema(c.schema);
    t["annotations"] = {{"title", c.title}, {"readOnlyHint", !c.modifies}};
    tools.push_back(std::move(t));
  }
  return {{"tools", std::move(tools)}};
}

// Null args become an empty object; a failure gives isError true with the message as text, and a
// success gives the dumped result as text, plus structuredContent only when the result is an
// object.
Json call_tool(engine::Session& s, const std::string& command, const Json& args) {
  auto r = engine::execute(s, command, args.is_null() ? Json::object() : args);
  if (!r) return {{"content", Json::array({{{"type", "text"}, {"text", r.error().message}}})}, {"isError", true}};
  Json out = {{"content", Json::array({{{"type", "text"}, {"text", dump(*r)}}})}, {"isError", false}};
  if (r->is_object()) out["structuredContent"] = *r;
  return out;
}

}  // namespace

// The round trip through command_of_tool gives the id back only when the id has no underscore:
// "a_b.c" becomes "a_b_c", then "a.b.c".
std::string tool_name(const std::string& command) {
  std::string n = command;
  std::replace(n.begin(), n.end(), '.', '_');
  return n;
}

std::string command_of_tool(const std::string& tool) {
  std::string n = tool;
  std::replace(n.begin(), n.end(), '_', '.');
  return n;
}

std::optional<std::string> mcp_handle_line(engine::Session& s, const std::string& line) {
  // Depth is checked on the raw text, so a deeply nested line never builds a tree; the column
  // reported is 1-based.
  if (auto at = json_nesting_exceeds(line))
    return error(nullptr, kInvalidRequest,
                 "invalid request: the JSON is nested more than " + std::to_string(kMaxJsonNesting) +
                     " levels deep (at column " + std::to_string(*at + 1) + ")");
  // With exceptions off, bad input yields a discarded value instead of throwing.
  Json msg = Json::parse(line, nullptr, false);
  if (msg.is_discarded()) return error(nullptr, kParseError, "parse error: the line is not JSON");
  if (!msg.is_object()) return error(nullptr, kInvalidRequest, "invalid request: not a JSON-RPC 2.0 message object");
  auto idit = msg.find("id");
  // Only a missing id makes a notification; an explicit "id": null is a request, answered with a
  // null id.
  const bool notification = idit == msg.end();
  Json id = notification ? Json() : *idit;
  // Fractional numbers are refused as ids; the error carries a null id, since the bad one can't be
  // echoed.
  if (!(id.is_null() || id.is_string() || id.is_number_integer() || id.is_number_unsigned()))
    return error(nullptr, kInvalidRequest, "invalid request: `id` must be text or a whole number");
  // A notification with the wrong version gets no answer, as there is no id to answer to.
  if (msg.value("jsonrpc", Json()) != "2.0")
    return notification ? std::nullopt : std::optional(error(id, kInvalidRequest, "invalid request: `jsonrpc` must be \"2.0\""));
  auto m = msg.find("method");
  if (m == msg.end() || !m->is_string()) {
    // Answers to requests this server never sends, and malformed messages without an id, need no reply.
    if (notification || msg.contains("result") || msg.contains("error")) return std::nullopt;
    return error(id, kInvalidRequest, "invalid request: `method` must be text");
  }
  const std::string method = m->get<std::string>();
  // Absent params default to an empty object; params that are not an object are refused only after
  // notifications have been dropped.
  const Json params = msg.value("params", Json::object());
  if (notification) return std::nullopt;  // notifications/initialized, cancellations: nothing to answer
  if (!params.is_object()) return error(id, kInvalidParams, "invalid params: `params` must be an object");

  if (method == "initialize") return reply(id, initialize(params));
  if (method == "ping") return reply(id, Json::object());
  if (method == "tools/list") return reply(id, list_tools());
  if (method == "tools/call") {
    auto name = params.find("name");
    if (name == params.end() || !name->is_string()) return error(id, kInvalidParams, "invalid params: `name` must be text");
    const Json args = params.value("arguments", Json::object());
    if (!args.is_object()) return error(id, kInvalidParams, "invalid params: `arguments` must be an object");
    // Looked up with the same filter as list_tools, so a window command or an unregistered one is
    // an unknown tool, named as the client sent it.
    const std::string command = command_of_tool(name->get<std::string>());
    const engine::CommandRecord* rec = engine::Catalogue::get().find(command);
    if (!rec || rec->app || !engine::registration(command))
      return error(id, kInvalidParams, "unknown tool `" + name->get<std::string>() + "`");
    // A failed command is still a reply, its result marked isError.
    return reply(id, call_tool(s, command, args));
  }
  return error(id, kMethodNotFound, "unknown method `" + method + "`");
}

// Notifications produce no line, so answer lines need not match input lines one to one; each line
// is flushed so the client sees it before sending more.
void mcp_serve(engine::Session& s, std::istream& in, std::ostream& out) {
  std::string line;
  for (LineRead r; (r = read_line(in, line)) != LineRead::end;) {
    // An overlong line gets a null-id error and nothing runs; read_line has already consumed the
    // rest of that line.
    if (r == LineRead::too_long) {
      out << too_long_answer(kMaxLineBytes) << '\n';
      out.flush();
      continue;
    }
    // Lines of only spaces and tabs get no answer at all.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (auto r = mcp_handle_line(s, line)) {
      out << *r << '\n';
      out.flush();
    }
  }
}

}  // namespace pellix::cli
