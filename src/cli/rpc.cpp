/*
 * Answers the automation connection's JSON-RPC 2.0 requests over one engine::Session, one response
 * line for each non-blank request line. serve pulls lines through read_line, which caps each at
 * max_line bytes, and hands each to handle_line, whose catch-all turns any escaping exception into
 * an internal-error reply. answer checks nesting depth, parses (retrying with huge numbers
 * quoted), checks the envelope and dispatches engine.execute, engine.commands and document.inspect
 * to the executor. Every reply and error is a one-line JSON string.
 */
#include "cli/rpc.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/executor.h"

namespace pellix::cli {
namespace {

// -32000 marks a command the executor ran and refused; the others are the standard JSON-RPC codes.
constexpr int kParseError = -32700, kInvalidRequest = -32600, kMethodNotFound = -32601,
              kInvalidParams = -32602, kInternalError = -32603, kCommandFailed = -32000;

std::string reply(const Json& id, const Json& result) {
  Json r = Json::object();
  r["jsonrpc"] = "2.0";
  r["id"] = id;
  r["result"] = result;
  // Invalid UTF-8 in a result is replaced instead of throwing while the reply is written.
  return r.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string error(const Json& id, int code, const std::string& message) {
  Json r = Json::object();
  r["jsonrpc"] = "2.0";
  r["id"] = id;
  r["error"] = Json::object({{"code", code}, {"message", message}});
  return r.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The line with every number too large for a double (1e999) written as its text instead, so that
// the request still reads and the command refuses the value as an invalid parameter.
std::string quote_huge_numbers(const std::string& line) {
  std::string out;
  bool in_text = false;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    // Inside a string, a backslash copies the following byte too, so an escaped quote doesn't end
    // the string.
    if (in_text || c == '"') {
      out += c;
      ++i;
      if (in_text && c == '\\' && i < line.size()) out += line[i++];
      else if (c == '"') in_text = !in_text;
      continue;
    }
    if (c != '-' && !std::isdigit(static_cast<unsigned char>(c))) {
      out += c;
      ++i;
      continue;
    }
    // Takes every character a JSON number may contain; e.g. [1e999,2] becomes ["1e999",2], since
    // strtod gives infinity for the first and 2 stays as it is.
    std::size_t j = i + 1;
    while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || (line[j] && std::strchr(".eE+-", line[j])))) ++j;
    const std::string number = line.substr(i, j - i);
    // Only overflow to infinity is quoted; finite numbers, underflow included, are copied
    // unchanged.
    out += std::isfinite(std::strtod(number.c_str(), nullptr)) ? number : '"' + number + '"';
    i = j;
  }
  return out;
}

// The throwing parse runs first; only an out-of-range number leads to the quoted retry, and if
// that retry fails too the first exception is rethrown and becomes a parse error.
Json parse_request(const std::string& line) {
  try {
    return Json::parse(line);
  } catch (const Json::out_of_range& e) {  // a number too large for a double
    Json req = Json::parse(quote_huge_numbers(line), nullptr, false);
    if (req.is_discarded()) throw;
    return req;
  }
}

std::string answer(engine::Session& s, const std::string& line) {
  // Refused before a tree is built: the program copies and writes trees by recursion.
  if (auto at = json_nesting_exceeds(line))
    return error(nullptr, kInvalidRequest,
                 "invalid request: the JSON is nested more than " + std::to_string(kMaxJsonNesting) +
                     " levels deep (at column " + std::to_string(*at + 1) + ")");
  Json req;
  try {
    req = parse_request(line);
  } catch (const Json::exception& e) {
    // The parser's own message is passed on, with a null id, since the id was never read.
    return error(nullptr, kParseError, std::string("parse error: ") + e.what());
  }
  if (!req.is_object()) return error(nullptr, kInvalidRequest, "invalid request: not a JSON-RPC 2.0 request object");
  // A missing id reads as null, so the request still runs and is answered with a null id; no
  // request here is treated as a notification.
  Json id = req.value("id", Json());
  // An id that can't be echoed back can't be answered: the request is not run.
  if (!(id.is_null() || id.is_string() || id.is_number()))
    return error(nullptr, kInvalidRequest, "invalid request: `id` must be a number, text or null");
  // A wrong version is answered even when no id was given.
  if (req.value("jsonrpc", Json()) != "2.0") return error(id, kInvalidRequest, "invalid request: `jsonrpc` must be \"2.0\"");
  auto m = req.find("method");
  if (m == req.end() || !m->is_string()) return error(id, kInvalidRequest, "invalid request: `method` must be text");
  const std::string method = m->get<std::string>();
  // params may be absent or null; anything else that is not an object is refused.
  Json params = req.value("params", Json());
  if (!params.is_null() && !params.is_object()) return error(id, kInvalidParams, "invalid params: `params` must be an object");

  if (method == "engine.execute") {
    Json cmd = params.is_object() ? params.value("command", Json()) : Json();
    // The command name falls back to `id` inside params: {"id":"object.move"} works like
    // {"command":"object.move"}.
    if (cmd.is_null() && params.is_object()) cmd = params.value("id", Json());
    if (!cmd.is_string()) return error(id, kInvalidParams, "missing `command`");
    // Missing inner params reach the executor as null.
    Json cmd_params = params.value("params", Json());
    auto r = engine::execute(s, cmd.get<std::string>(), cmd_params);
    return r ? reply(id, *r) : error(id, kCommandFailed, r.error().message);
  }
  // engine.commands takes no params; any that are sent are ignored.
  if (method == "engine.commands") return reply(id, engine::list_commands(s));
  if (method == "document.inspect") {
    // The request's own params, possibly null, go to the command as they are.
    auto r = engine::execute(s, "document.inspect", params);
    return r ? reply(id, *r) : error(id, kCommandFailed, r.error().message);
  }
  return error(id, kMethodNotFound, "unknown method `" + method + "`");
}

}  // namespace

std::string handle_line(engine::Session& s, const std::string& line) {
  // The executor already turns a handler's exception into a failed command; this catches what
  // escapes around it (memory running out while building an answer), so that one request can't
  // end the connection.
  try {
    return answer(s, line);
  } catch (const std::exception& e) {
    return error(nullptr, kInternalError, std::string("internal error: ") + e.what());
  }
}

// Reads bytes straight from the stream buffer; a stream with no buffer counts as ended. End of
// input before any byte gives end, but a last line without a newline is still returned.
LineRead read_line(std::istream& in, std::string& line, std::size_t max) {
  line.clear();
  std::streambuf* sb = in.rdbuf();
  bool any = false, over = false;
  for (;;) {
    const int c = sb ? sb->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      if (!any) return LineRead::end;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (over) continue;
    // Once the line reaches max, its memory is released by the swap and the rest up to the newline
    // is read and dropped: with max 4, "abcdef\n" gives too_long and an empty line.
    if (line.size() >= max) {
      over = true;
      std::string().swap(line);
      continue;
    }
    line.push_back(static_cast<char>(c));
  }
  if (over) return LineRead::too_long;
  // Removes one trailing carriage return, and only from a line within the limit.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return LineRead::line;
}

std::string too_long_answer(std::size_t max) {
  return error(nullptr, kInvalidRequest,
               "invalid request: the line is longer than " + std::to_string(max) + " bytes; nothing was run");
}

// Every non-blank line gets exactly one response, overlong ones included, so answers stay in
// request order; each is flushed before the next line is read.
void serve(engine::Session& s, std::istream& in, std::ostream& out, std::size_t max_line) {
  std::string line;
  for (LineRead r; (r = read_line(in, line, max_line)) != LineRead::end;) {
    if (r == LineRead::too_long) {
      out << too_long_answer(max_line) << '\n';
    } else {
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      out << handle_line(s, line) << '\n';
    }
    out.flush();
  }
}

}  // namespace pellix::cli
