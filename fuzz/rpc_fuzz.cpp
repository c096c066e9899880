// Feeds request lines to the automation connection: the JSON-RPC reader, the executor and every
// command of the catalogue, on a session holding a small document. The input is up to four
// requests, one per line. A line that starts with "{" is sent as it is; any other line names a
// command by its first two bytes (its place in the catalogue) and the rest of its bytes choose the
// parameters, so that every command is reached with parameters of the kinds it reads.
//
// Whatever the requests are, the program must answer each with one JSON-RPC response and go on; a
// refused command must leave every document and selection as it was; a command that succeeds
// must leave documents whose numbers are all finite and that save and open again. The session has no file roots, so commands that
// name paths are refused and nothing on disk is touched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/rpc.h"
#include "doc/finite.h"
#include "engine/catalogue.h"
#include "engine/executor.h"
#include "format/native.h"
#include "rpc_input.h"

using namespace pellix;

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.substr(0, 4000).c_str());
  std::abort();
}

struct DocState {
  const void* rec;
  doc::DocumentPtr doc;
  engine::SelectionPtr selection;
  bool operator==(const DocState&) const = default;
};

std::vector<DocState> state(const engine::Session& s) {
  std::vector<DocState> out;
  for (const auto& rec : s.documents) out.push_back({rec.get(), rec->doc, rec->selection});
  return out;
}

// Every document a request changed must save, and the saved file must open. The executor checks
// only what a command changed; here the whole document is checked, so that a change the
// executor's walk missed is found.
void check_saves(const std::vector<DocState>& before, const engine::Session& s) {
  static const doc::Document nothing;
  for (const auto& rec : s.documents) {
    bool same = false;
    for (const DocState& b : before) same = same || (b.rec == rec.get() && b.doc == rec->doc);
    if (same) continue;
    if (auto why = doc::unsavable_change(nothing, *rec->doc)) broken("a command left a document that would", *why);
    format::EncodeOptions o;
    o.compress = false;
    auto bytes = format::encode(*rec->doc, o);
    if (!bytes) {
      if (bytes.error().message.find("too large") != std::string::npos) continue;
      broken("a document a command left can't be saved", bytes.error().message);
    }
    auto back = format::decode(bytes->bytes);
    if (!back) broken("a document a command left doesn't open again", back.error().message);
  }
}

void check_response(const std::string& line, const std::string& answer, bool& failed) {
  if (answer.find('\n') != std::string::npos) broken("a response spans lines", answer);
  Json r = Json::parse(answer, nullptr, false);
  if (!r.is_object() || r.value("jsonrpc", Json()) != "2.0" || !r.contains("id") || r.contains("result") == r.contains("error"))
    broken("not a JSON-RPC response", line + "\n=> " + answer);
  failed = r.contains("error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::Session session;
  fuzz::open_fixture(session);
  const auto& commands = engine::Catalogue::get().commands();
  for (const std::string& line : fuzz::request_lines(std::string_view(reinterpret_cast<const char*>(data), size), commands)) {
    const std::vector<DocState> before = state(session);
    const std::string answer = cli::handle_line(session, line);
    bool failed = false;
    check_response(line, answer, failed);
    if (failed && state(session) != before) broken("a refused request changed the session", line + "\n=> " + answer);
    if (!failed) check_saves(before, session);
  }
  return 0;
}
