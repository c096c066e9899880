// The real program answering JSON-RPC lines on standard input (`exec`) or from a file (`run`).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/rpc.h"
#include "doc/json.h"
#include "engine/session.h"

namespace fs = std::filesystem;
using pellix::Json;

namespace {

// One run's exit status and its answers: the raw lines and, line for line, the parsed values.
struct Output {
  int status = -1;
  std::vector<std::string> lines;  // the raw response lines
  std::vector<Json> responses;
  std::string err;
};

// A missing file reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `figuresmith MODE ARGS` on the request lines: `exec` reads them on standard input, `run`
// from the file it is given.
Output figuresmith(const std::vector<std::string>& requests, const std::string& args = "", const std::string& mode = "exec") {
  // The counter together with the process id gives each call its own folder, both within one test
  // process and across processes.
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() / ("pellix-rpc-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  fs::create_directories(dir);
  {
    std::ofstream in(dir / "in");
    for (const auto& r : requests) in << r << "\n";
  }
  // `run` gets the input path as an argument and /dev/null on stdin; `exec` reads the input
  // through stdin.
  const std::string in = (dir / "in").string(), out = (dir / "out").string(), err = (dir / "err").string();
  // A program that stops answering fails the test (status 124) instead of holding it up.
  std::string cmd = std::string("timeout 60 '") + FIGURESMITH_BIN + "' " + mode + (mode == "run" ? " '" + in + "'" : "") + " " +
                    args + (mode == "run" ? " </dev/null" : " <'" + in + "'") + " >'" + out + "' 2>'" + err + "'";
  // A death by signal maps to 128 + the signal number.
  int raw = std::system(cmd.c_str());
  Output r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  std::istringstream lines(slurp(out));
  for (std::string line; std::getline(lines, line);) {
    r.lines.push_back(line);
    // The third argument turns parse exceptions off, so a line that isn't JSON doesn't abort the
    // test. field() finds no members in such a value.
    r.responses.push_back(Json::parse(line, nullptr, false));
  }
  r.err = slurp(err);
  // The folder is removed only after stdout and stderr have been read.
  fs::remove_all(dir);
  return r;
}

// Null params are left out, so requests with no params object can be built.
std::string request(const Json& id, const std::string& method, const Json& params = Json()) {
  Json r = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) r["params"] = params;
  return r.dump();
}

// key lets a test name the command under "id" instead of "command"; engine.execute accepts both.
std::string execute(const Json& id, const std::string& command, const Json& params = Json(), const char* key = "command") {
  Json p = {{key, command}};
  if (!params.is_null()) p["params"] = params;
  return request(id, "engine.execute", p);
}

// A member of a response, or null when it is missing.
Json field(const Json& response, const char* key) {
  return response.is_object() && response.contains(key) ? response[key] : Json();
}
// The error code and message, or 0 and "" for a result.
int code(const Json& response) {
  Json e = field(response, "error");
  // A missing code or message becomes 1 or "?". Neither matches any expected value, so the failure
  // shows.
  return e.is_object() ? e.value("code", 1) : 0;
}
std::string message(const Json& response) {
  Json e = field(response, "error");
  return e.is_object() ? e.value("message", "?") : std::string();
}

}  // namespace

TEST(Rpc, AnswersEveryLineInOrderAndGoesOn) {
  struct Case {
    std::string line;
    Json id;
    int code;  // 0: a result
    std::string message;
  };
  // Requests that can't be read are answered with a null id. Only a parse error's message has a
  // variable tail.
  const Case cases[] = {
      {"this is not json", nullptr, -32700, ""},
      {"[1, 2]", nullptr, -32600, "invalid request: not a JSON-RPC 2.0 request object"},
      {"42", nullptr, -32600, "invalid request: not a JSON-RPC 2.0 request object"},
      {R"({"jsonrpc":"2.0","id":"a","method":"foo"})", "a", -32601, "unknown method `foo`"},
      {R"({"jsonrpc":"2.0","id":3,"method":"engine.execute","params":{}})", 3, -32602, "missing `command`"},
      {R"({"jsonrpc":"2.0","id":4,"method":"engine.execute","params":{"command":7}})", 4, -32602, "missing `command`"},
      {R"({"jsonrpc":"2.0","id":5,"method":"engine.execute","params":{"command":"file.new"}})", 5, 0, ""},
      {R"({"jsonrpc":"2.0","id":6,"method":"engine.execute","params":{"id":"shape.rectangle","params":{"x":1,"y":2,"width":3,"height":4}}})",
       6, 0, ""},
      {R"({"jsonrpc":"2.0","id":7,"method":"engine.execute","params":{"command":"object.envelope.makeWithWarp"}})", 7, -32000,
       "command `object.envelope.makeWithWarp` is not available right now: not built yet"},
      {R"({"jsonrpc":"2.0","id":8,"method":"document.inspect"})", 8, 0, ""},
  };
  // A blank line follows every case, so getting exactly one answer per case shows that blank lines
  // are skipped.
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    lines.push_back(c.line);
    lines.push_back("   ");  // blank lines are skipped without an answer
  }
  Output r = figuresmith(lines);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.responses.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Json& resp = r.responses[i];
    SCOPED_TRACE(c.line);
    EXPECT_EQ(field(resp, "jsonrpc"), "2.0");
    EXPECT_EQ(field(resp, "id"), c.id);
    EXPECT_EQ(code(resp), c.code) << r.lines[i];
    // A response carries a result exactly when it carries no error.
    EXPECT_EQ(field(resp, "result").is_null(), c.code != 0) << r.lines[i];
    if (c.code == 0) continue;
    if (c.code == -32700) EXPECT_EQ(message(resp).rfind("parse error: ", 0), 0u) << message(resp);
    else EXPECT_EQ(message(resp), c.message);
  }
  // The new rectangle's id is the one the document shows in its layer.
  EXPECT_EQ(field(r.responses[7], "result"),
            Json({{"id", r.responses[9].value(Json::json_pointer("/result/layers/0/children/0/id"), Json())}}));

  // `run FILE` reads the same lines and answers the same way.
  Output from_file = figuresmith(lines, "", "run");
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.lines.size(), r.lines.size());
  // Reading from a file must produce the same bytes, line for line.
  EXPECT_EQ(from_file.lines, r.lines);
}

TEST(Rpc, CommandListShowsAvailability) {
  // The command list is fetched twice, before and after a document exists.
  Output r = figuresmith({request(1, "engine.commands"), execute(2, "file.new"), request(3, "engine.commands")});
  ASSERT_EQ(r.responses.size(), 3u);
  const Json before = field(r.responses[0], "result"), after = field(r.responses[2], "result");
  ASSERT_TRUE(before.is_array());
  // The full command list has 877 entries whether or not a document is open.
  EXPECT_EQ(before.size(), 877u);
  std::map<std::string, Json> by_id;
  for (const Json& row : after) {
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    // Every row has exactly these six keys, no more and no fewer.
    ASSERT_EQ(keys, (std::vector<std::string>{"disabled_reason", "enabled", "id", "label", "parameters", "params"}))
        << row.dump();
    EXPECT_EQ(row["parameters"]["type"], "object") << row.dump();
    EXPECT_TRUE(row["id"].is_string() && row["label"].is_string() && row["params"].is_string()) << row.dump();
    ASSERT_TRUE(row["enabled"].is_boolean()) << row.dump();
    // Disabled exactly when a reason is given.
    EXPECT_EQ(row["enabled"].get<bool>(), row["disabled_reason"].is_null()) << row.dump();
    EXPECT_TRUE(row["disabled_reason"].is_null() || row["disabled_reason"].is_string()) << row.dump();
    by_id[row["id"].get<std::string>()] = row;
  }
  // A map as large as the list means no id is repeated.
  EXPECT_EQ(by_id.size(), 877u);  // ids are unique
  EXPECT_EQ(by_id["object.envelope.makeWithWarp"],
            Json({{"id", "object.envelope.makeWithWarp"}, {"label", "Make with Warp…"}, {"params", by_id["object.envelope.makeWithWarp"]["params"]},
                  {"parameters", by_id["object.envelope.makeWithWarp"]["parameters"]}, {"enabled", false},
                  {"disabled_reason", "not built yet"}}));
  EXPECT_EQ(by_id["shape.rectangle"]["enabled"], true);
  // Availability follows the session: before any document, document commands are off.
  const auto rect_before = std::find_if(before.begin(), before.end(), [](const Json& row) { return row["id"] == "shape.rectangle"; });
  ASSERT_NE(rect_before, before.end());
  EXPECT_EQ((*rect_before)["enabled"], false);
  EXPECT_EQ((*rect_before)["disabled_reason"], "no document open");
}

TEST(Rpc, BadInputsAreRefusedExactlyAndChangeNothing) {
  // Inspect runs before the refused requests (answer 2) and after them (the last answer), so the
  // two can be compared.
  const std::string inspect = request("inspect", "document.inspect");
  struct Bad {
    std::string line;
    std::string message;  // exact, or a prefix when it ends in "…"
  };
  // The rejected value appears as written in JSON, so a string shows with its quotes: "2".
  const std::string ids = "node ids must be non-negative integers, not ";
  const Bad bad[] = {
      {execute(1, "document.inspect", {{"ids", {-1}}}), "invalid parameters for `document.inspect`: " + ids + "-1"},
      {execute(1, "document.inspect", {{"ids", {1.5}}}), "invalid parameters for `document.inspect`: " + ids + "1.5"},
      {execute(1, "document.inspect", {{"ids", {"2"}}}), "invalid parameters for `document.inspect`: " + ids + "\"2\""},
      {execute(1, "document.inspect", {{"ids", 2}}), "invalid parameters for `document.inspect`: `ids` must be a list of node ids"},
      {execute(1, "document.inspect", {{"ids", {999}}}), "no such object 999"},
      {execute(1, "node.move", {{"id", -2}}, "id"), "invalid parameters for `node.move`: " + ids + "-2"},
      {execute(1, "node.move", {{"id", 2.5}}), "invalid parameters for `node.move`: " + ids + "2.5"},
      {execute(1, "node.move", {{"id", "2"}}), "invalid parameters for `node.move`: " + ids + "\"2\""},
      {execute(1, "node.move", {{"id", 999}}), "no such object 999"},
      {execute(1, "node.move", {{"id", 2}, {"parent", -1}}), "invalid parameters for `node.move`: `parent` must be a non-negative integer"},
      {execute(1, "file.new", {1}), "invalid parameters for `file.new`: the parameters must be a JSON object, not array"},
      {execute(1, "file.new", {{"width", -5}}), "invalid parameters for `file.new`: `width` and `height` must be greater than 0"},
      {execute(1, "shape.rectangle", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 4}}),
       "invalid parameters for `shape.rectangle`: `width` and `height` must not be 0"},
      {execute(1, "select.all", {{"x", 1}}),
       "invalid parameters for `select.all`: unknown parameter `x`; the command takes no parameters"},
      {execute(1, "object.mve"), "unknown command `object.mve`; did you mean `object.move`?"},
      {execute(1, "object.envelope.makeWithWarp", {{"ids", {2}}}), "command `object.envelope.makeWithWarp` is not available right now: not built yet"},
      {R"({"jsonrpc":"2.0","id":1,"method":"engine.execute","params":{"command":"shape.rectangle","params":{"x":1e999,"y":0,"width":1,"height":1}}})",
       "invalid parameters for `shape.rectangle`: …"},
      {R"({"jsonrpc":"2.0","id":1,"method":"engine.execute","params":{"command":"node.move","params":{"id":2,"index":-1e999}}})",
       "invalid parameters for `node.move`: …"},
  };
  // Setup: a document, then a rectangle that gets id 2 (checked below), then the first inspect.
  std::vector<std::string> lines = {execute(0, "file.new", {{"created", "2024-01-01T00:00:00Z"}}),
                                    execute(0, "shape.rectangle", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}),
                                    inspect};
  for (const Bad& b : bad) lines.push_back(b.line);
  lines.push_back(inspect);

  Output r = figuresmith(lines);
  EXPECT_EQ(r.status, 0) << r.err;
  // Every line is answered even when a request is refused (the program does not stop).
  EXPECT_EQ(r.responses.size(), lines.size());
  // Resizing keeps the indexing below in range even if the count check just failed.
  r.responses.resize(lines.size());
  r.lines.resize(lines.size());
  ASSERT_EQ(field(r.responses[1], "result"), Json({{"id", 2}}));
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    // Answers to the bad lines start at 3, after the three setup lines.
    const Json& resp = r.responses[3 + i];
    const std::string& want = bad[i].message;
    SCOPED_TRACE(bad[i].line);
    EXPECT_EQ(field(resp, "id"), 1);
    // Every refusal here, whether of parameters, unknown ids or unavailable commands, carries the
    // same code.
    EXPECT_EQ(code(resp), -32000) << r.lines[3 + i];
    // "…" is three bytes in UTF-8, so the last three bytes mark a prefix-only match.
    if (want.size() > 3 && want.compare(want.size() - 3, 3, "…") == 0)
      EXPECT_EQ(message(resp).rfind(want.substr(0, want.size() - 3), 0), 0u) << message(resp);
    else
      EXPECT_EQ(message(resp), want);
  }
  // The document, its selection and its history are as they were before the refused requests.
  const Json before = field(r.responses[2], "result"), after = field(r.responses.back(), "result");
  // Only the rectangle is in undo; file.new doesn't appear in the history.
  EXPECT_EQ(before["history"], Json({{"undo", {"Rectangle"}}, {"redo", Json::array()}}));
  // An identical inspect shows that the refused requests changed neither the document, nor the
  // selection, nor the history.
  EXPECT_EQ(after, before);
}

TEST(Rpc, FilePathsNeedARoot) {
  // The same listing of /tmp runs under each set of roots.
  const std::string list_tmp = execute(1, "file.list", {{"path", "/tmp"}});
  struct Case {
    std::string args;
    std::string message;  // "" when the listing succeeds
  };
  // Reading needs a read root, and a write root alone doesn't grant it. A trailing slash on the
  // root is accepted.
  const Case cases[] = {
      {"", "automation filesystem access is not granted: read authority is absent: /tmp"},
      {"--write-root /tmp", "automation filesystem access is not granted: read authority is absent: /tmp"},
      {"--read-root /tmp", ""},
      {"--read-root /tmp/ --write-root /tmp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Output r = figuresmith({list_tmp}, c.args);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.responses.size(), 1u);
    EXPECT_EQ(message(r.responses[0]), c.message);
    if (c.message.empty()) {
      const Json result = field(r.responses[0], "result");
      EXPECT_EQ(field(result, "path"), "/tmp");
      EXPECT_TRUE(field(result, "entries").is_array());
    }
  }
  // A root that cannot be resolved stops the program before it reads anything.
  Output r = figuresmith({list_tmp}, "--read-root /tmp/pellix-no-such-folder/../x");
  // Status 2 with no answers: the root is rejected before any input is read.
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.responses.empty());
  EXPECT_EQ(r.err,
            "figuresmith: automation path rejected: parent traversal below a folder that doesn't exist: "
            "/tmp/pellix-no-such-folder/../x\n");
}

// Requests built to break the reader: nesting past any use, ids that can't be answered. Each is
// refused on its own line, nothing runs, and the program answers the next line.
TEST(Rpc, HostileRequestsAreRefusedAndTheProgramGoesOn) {
  // Wraps inner in `levels` brackets on each side.
  auto nested = [](int levels, const std::string& inner) {
    return std::string(static_cast<std::size_t>(levels), '[') + inner + std::string(static_cast<std::size_t>(levels), ']');
  };
  // command.batch inside command.batch, `levels` deep, around one rectangle.
  auto batches = [](int levels) {
    // The innermost command. Each pass of the loop wraps the line in one more command.batch.
    std::string line = R"({"command":"shape.rectangle","params":{"x":0,"y":0,"width":5,"height":5}})";
    for (int i = 0; i < levels; ++i) line = R"({"command":"command.batch","params":{"commands":[)" + line + "]}}";
    return R"({"jsonrpc":"2.0","id":9,"method":"engine.execute","params":)" + line + "}";
  };
  // Nesting past 1000 levels is refused, and the column of the first bracket too deep is reported:
  // for brackets alone that is column 1001.
  const std::string too_deep = "invalid request: the JSON is nested more than 1000 levels deep (at column ";
  // An array, object or boolean id can't be echoed back, so these answers carry a null id.
  const std::string bad_id = "invalid request: `id` must be a number, text or null";
  struct Case {
    std::string line;
    Json id;
    int code;
    std::string message;  // exact, or a prefix when it ends in "…"
  };
  // Each batch adds three JSON levels (object, params, array). batches(3000), at about 9000
  // levels, fails the JSON bound. batches(40), at about 120 levels, reads fine but passes the
  // 32-batch limit. batches(31) runs. The case with brackets inside text keeps its string open
  // across the escaped quote.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":[1],"method":"engine.execute","params":{"command":"file.new"}})", nullptr, -32600, bad_id},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"engine.execute","params":{"command":"file.new"}})", nullptr, -32600, bad_id},
      {R"({"jsonrpc":"2.0","id":true,"method":"engine.execute","params":{"command":"file.new"}})", nullptr, -32600, bad_id},
      // None of them ran: there is still no document.
      {R"({"jsonrpc":"2.0","id":1,"method":"document.inspect"})", 1, -32000,
       "command `document.inspect` is not available right now: no document open"},
      {R"({"jsonrpc":"2.0","id":2,"method":"engine.execute","params":{"command":"file.new"}})", 2, 0, ""},
      {R"({"jsonrpc":"2.0","id":3,"method":"engine.execute","params":{"command":"shape.ellipse","params":{"radius":)" +
           nested(100'000, "1") + "}}}",
       nullptr, -32600, too_deep + "…"},
      {nested(100'000, ""), nullptr, -32600, too_deep + "1001)"},
      {std::string(100'000, '{'), nullptr, -32600, too_deep + "1001)"},
      // Brackets inside text don't count.
      {R"({"jsonrpc":"2.0","id":4,"method":"engine.execute","params":{"command":"document.inspect","params":{"kind":")" +
           std::string(5000, '[') + "\\\"" + std::string(5000, '{') + "\"}}}",
       4, 0, ""},
      {batches(3000), nullptr, -32600, too_deep + "…"},
      {batches(40), 9, -32000, "batches are nested more than 32 deep; nothing was changed"},
      {batches(31), 9, 0, ""},
      {R"({"jsonrpc":"2.0","id":5,"method":"document.inspect"})", 5, 0, ""},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  Output r = figuresmith(lines);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.responses.size(), std::size(cases)) << r.err;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Json& resp = r.responses[i];
    SCOPED_TRACE(c.line.substr(0, 200));
    EXPECT_EQ(field(resp, "id"), c.id) << r.lines[i].substr(0, 300);
    EXPECT_EQ(code(resp), c.code) << r.lines[i].substr(0, 300);
    const std::string& want = c.message;
    // The prefix check here also accepts a message that is exactly "…".
    if (want.size() >= 3 && want.compare(want.size() - 3, 3, "…") == 0)
      EXPECT_EQ(message(resp).rfind(want.substr(0, want.size() - 3), 0), 0u) << message(resp);
    else
      EXPECT_EQ(message(resp), want);
  }
  // Only the file.new and the batch that was shallow enough changed the document.
  const Json last = field(r.responses.back(), "result");
  // One undo entry: the 31-deep batch counts as a single step, and file.new isn't in the history.
  EXPECT_EQ(last["history"]["undo"].size(), 1u) << last["history"].dump();
  EXPECT_EQ(last["layers"][0]["children"].size(), 1u);
}

namespace {

// A line past the bound is answered as an invalid request without being held whole; the lines
// around it are answered as usual, a carriage return before the newline is dropped, and the last
// line needs no newline.
TEST(Rpc, LinesPastTheBoundAreRefusedAndTheNextIsAnswered) {
  using pellix::cli::LineRead;
  // With a bound of 8, a line of exactly 8 bytes is read and a line of 9 is too long. The rest of
  // a too-long line is skipped up to its newline, so the next line reads as usual.
  struct Case {
    std::string text;
    std::vector<std::pair<LineRead, std::string>> reads;
  };
  const Case cases[] = {
      {"abc\r\nde", {{LineRead::line, "abc"}, {LineRead::line, "de"}, {LineRead::end, ""}}},
      {"12345678\nok\n", {{LineRead::line, "12345678"}, {LineRead::line, "ok"}, {LineRead::end, ""}}},
      {"123456789\nok", {{LineRead::too_long, ""}, {LineRead::line, "ok"}, {LineRead::end, ""}}},
      {std::string(100'000, 'x'), {{LineRead::too_long, ""}, {LineRead::end, ""}}},
      {"\n", {{LineRead::line, ""}, {LineRead::end, ""}}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    std::string line;
    for (const auto& [kind, text] : c.reads) {
      EXPECT_EQ(pellix::cli::read_line(in, line, 8), kind) << c.text.substr(0, 20);
      if (kind == LineRead::line) EXPECT_EQ(line, text);
    }
  }

  pellix::engine::Session s;
  // Padding the second line with 5000 spaces puts it past the 1000-byte bound, although its JSON
  // is valid.
  std::istringstream in(R"({"jsonrpc":"2.0","id":1,"method":"engine.commands"})" "\n" +
                        std::string(5000, ' ') + R"({"jsonrpc":"2.0","id":2,"method":"engine.execute","params":{"command":"file.new"}})" "\n" +
                        R"({"jsonrpc":"2.0","id":3,"method":"document.inspect"})");
  std::ostringstream out;
  pellix::cli::serve(s, in, out, 1000);
  std::vector<Json> answers;
  std::istringstream lines(out.str());
  for (std::string l; std::getline(lines, l);) answers.push_back(Json::parse(l));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[0]["result"].is_array());
  EXPECT_EQ(answers[1]["error"]["code"], -32600);
  EXPECT_EQ(answers[1]["error"]["message"], "invalid request: the line is longer than 1000 bytes; nothing was run");
  // The refused line's file.new didn't run, so the session still holds no document.
  EXPECT_TRUE(s.documents.empty());  // the refused line ran nothing
  // The last line has no newline and is still answered.
  EXPECT_EQ(answers[2]["error"]["message"], "command `document.inspect` is not available right now: no document open");
}

}  // namespace
