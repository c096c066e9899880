// `figuresmith mcp`: the editor's commands as Model Context Protocol tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/mcp.h"
#include "engine/executor.h"

namespace fs = std::filesystem;
using pellix::Json;
using pellix::cli::mcp_handle_line;

namespace {

// Sends one JSON-RPC 2.0 request line and parses the reply. If there is no reply, the expectation
// fails and null is returned so the test can go on.
Json call(pellix::engine::Session& s, const Json& id, const std::string& method, const Json& params = Json::object()) {
  auto line = mcp_handle_line(s, Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
  EXPECT_TRUE(line.has_value()) << method;
  return line ? Json::parse(*line) : Json();
}

}  // namespace

TEST(Mcp, InitializesListsToolsAndCallsThem) {
  pellix::engine::Session s;
  // The reply must echo the client's protocol version and offer tools.
  Json init = call(s, 1, "initialize", {{"protocolVersion", "2025-03-26"}, {"capabilities", Json::object()},
                                        {"clientInfo", {{"name", "test"}, {"version", "1"}}}});
  EXPECT_EQ(init["id"], 1);
  EXPECT_EQ(init["result"]["protocolVersion"], "2025-03-26");
  EXPECT_TRUE(init["result"]["capabilities"].contains("tools"));
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "figuresmith");
  // The client's notification gets no answer.
  EXPECT_FALSE(mcp_handle_line(s, R"({"jsonrpc":"2.0","method":"notifications/initialized"})").has_value());
  EXPECT_EQ(call(s, 2, "ping")["result"], Json::object());

  // Every tool's input schema must be an object. object_move is picked out to check its required
  // parameters and its readOnlyHint.
  Json tools = call(s, 3, "tools/list")["result"]["tools"];
  const Json* move = nullptr;
  for (const Json& t : tools) {
    EXPECT_EQ(t["inputSchema"]["type"], "object") << t["name"];
    if (t["name"] == "object_move") move = &t;
  }
  ASSERT_NE(move, nullptr);
  EXPECT_EQ((*move)["inputSchema"]["required"], Json::array({"dx", "dy"}));
  EXPECT_EQ((*move)["annotations"]["readOnlyHint"], false);

  // A document has to exist before a shape can be drawn.
  EXPECT_EQ(call(s, 4, "tools/call", {{"name", "file_new"}})["result"]["isError"], false);
  Json made = call(s, 5, "tools/call",
                   {{"name", "shape_rectangle"}, {"arguments", {{"x", 0}, {"y", 0}, {"width", 20}, {"height", 10}}}});
  ASSERT_EQ(made["result"]["isError"], false) << made.dump();
  // structuredContent holds the command's result. The id it returns must name a node in the active
  // document.
  const auto id = made["result"]["structuredContent"]["id"];
  EXPECT_TRUE(id.is_number_unsigned());
  EXPECT_NE(s.active_document()->doc->find(id.get<pellix::doc::NodeId>()), nullptr);

  // A command that refuses is a tool error with its message, not a protocol error.
  Json refused = call(s, 6, "tools/call", {{"name", "object_move"}, {"arguments", {{"dx", 1}}}});
  EXPECT_EQ(refused["result"]["isError"], true);
  // Tool names use underscores where the command ids use dots: object_move runs `object.move`.
  EXPECT_EQ(refused["result"]["content"][0]["text"], "invalid parameters for `object.move`: `dy` is required");
}

TEST(Mcp, RefusesMalformedMessagesWithoutRunningAnything) {
  pellix::engine::Session s;
  // Each case expects a JSON-RPC error code: -32700 parse error, -32600 invalid request, -32602
  // invalid params, -32601 method not found.
  struct Case {
    std::string line;
    int code;
  } cases[] = {
      {"not json", -32700},
      {"[1, 2]", -32600},
      {R"({"jsonrpc":"2.0","id":[1],"method":"tools/call","params":{"name":"file_new"}})", -32600},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", -32600},
      {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", -32600},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"no_such_tool"}})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"file_new","arguments":[1]}})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"object_envelope_makeWithWarp"}})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", -32601},
  };
  // 100000 nested brackets inside the arguments must be refused as an invalid request, not as
  // invalid parameters.
  std::string deep = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"file_new","arguments":{"x":)";
  deep += std::string(100000, '[') + std::string(100000, ']') + "}}}";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({deep, -32600});
  for (const Case& c : all) {
    auto line = mcp_handle_line(s, c.line);
    ASSERT_TRUE(line.has_value()) << c.line;
    EXPECT_EQ(Json::parse(*line)["error"]["code"], c.code) << c.line;
  }
  // No line ran, not even the ones naming file_new.
  EXPECT_TRUE(s.documents.empty());
}

// The real program, as an agent's client starts it.
TEST(Mcp, TheProgramServesStandardInputAndOutput) {
  // The process id keeps the folders of concurrent runs apart.
  const fs::path dir = fs::temp_directory_path() / ("pellix-mcp-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream in(dir / "in");
    in << R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" << "\n"
       << R"({"jsonrpc":"2.0","method":"notifications/initialized"})" << "\n"
       << R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"file_new","arguments":{}}})" << "\n"
       << R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"document_save","arguments":{"path":")"
       << (dir / "out.figuresmith").string() << R"("}}})" << "\n";
  }
  // timeout turns a hang into a failed status. --write-root lets document_save write inside the
  // folder.
  const std::string cmd = std::string("timeout 60 '") + FIGURESMITH_BIN + "' mcp --write-root '" + dir.string() +
                          "' <'" + (dir / "in").string() + "' >'" + (dir / "out").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out");
  std::vector<Json> replies;
  for (std::string line; std::getline(out, line);) replies.push_back(Json::parse(line));
  // There are four input lines, but the notification gets no reply, which leaves three.
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["result"]["protocolVersion"], "2025-06-18");
  // replies[1] answers file_new, and replies[2] answers the save.
  EXPECT_EQ(replies[2]["id"], 3);
  EXPECT_EQ(replies[2]["result"]["isError"], false) << replies[2].dump();
  EXPECT_TRUE(fs::exists(dir / "out.figuresmith"));
  fs::remove_all(dir);
}
