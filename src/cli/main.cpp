// figuresmith: the command-line program. `exec` answers JSON-RPC requests on standard input;
// `run FILE` reads them from a file; `mcp` serves the commands as Model Context Protocol tools;
// `render` writes an artboard of a document as an image;
// `serve` serves the editor page over HTTP.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/mcp.h"
#include "cli/rpc.h"
#include "cli/serve.h"
#include "engine/executor.h"

namespace {

int usage(std::ostream& out, int status) {
  out << "usage: figuresmith exec [--read-root DIR]... [--write-root DIR]...\n"
         "       figuresmith run FILE [--read-root DIR]... [--write-root DIR]...\n"
         "       figuresmith mcp [--read-root DIR]... [--write-root DIR]...\n"
         "       figuresmith render IN.figuresmith OUT.png [--artboard N] [--ppi N]\n"
         "       figuresmith serve [--port N] [--host ADDR] [--root DIR] [--timeout S]\n"
         "Reads JSON-RPC 2.0 requests, one per line, and writes one response per line.\n"
         "Methods: engine.execute {command, params}, engine.commands, document.inspect.\n"
         "mcp speaks the Model Context Protocol on standard input and output: every built command\n"
         "is a tool (object.move is object_move) with its parameters as the input schema.\n"
         "File paths are refused unless a read or write root grants them.\n"
         "render writes artboard N (1 = the first; default 1) of IN as a PNG, or as a JPEG when OUT\n"
         "ends in .jpg or .jpeg, at N pixels per inch (default 72); PNGs keep the transparency.\n"
         "serve serves the editor page (default: the built one) at http://127.0.0.1:8421/ until\n"
         "interrupted; --port 0 picks a free port; S is how long a client may take to send a request.\n";
  return status;
}

// The folder of a file named on the command line, to grant to the session.
std::string folder_of(const std::string& file) {
  std::string dir = std::filesystem::path(file).parent_path().string();
  return dir.empty() ? "." : dir;
}

// Runs a command as the automation connection would; on failure prints why and gives nullopt.
std::optional<pellix::Json> run(pellix::engine::Session& s, const std::string& id, const pellix::Json& params) {
  auto r = pellix::engine::execute(s, id, params);
  if (!r) {
    std::cerr << "figuresmith: " << r.error().message << "\n";
    return std::nullopt;
  }
  return *r;
}

// figuresmith render IN OUT [--artboard N] [--ppi N]: the engine's own document.open and
// document.export, with the two files' folders as the only roots.
int render(int argc, char** argv) {
  std::vector<std::string> files;
  pellix::Json params = pellix::Json::object();
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg != "--artboard" && arg != "--ppi") {
      if (arg.rfind("--", 0) == 0) return usage(std::cerr, 2);
      files.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) return usage(std::cerr, 2);
    const std::string v = argv[++i];
    if (arg == "--artboard") {
      unsigned long n = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || end != v.data() + v.size() || n < 1) return usage(std::cerr, 2);
      params["artboard"] = n - 1;
    } else {
      char* end = nullptr;
      const double ppi = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !std::isfinite(ppi)) return usage(std::cerr, 2);
      params["ppi"] = ppi;
    }
  }
  if (files.size() != 2) return usage(std::cerr, 2);
  const std::string& in = files[0];
  const std::string& out = files[1];
  pellix::engine::Session session;
  for (auto st : {session.files.add_read_root(folder_of(in)), session.files.add_write_root(folder_of(out))})
    if (!st) {
      std::cerr << "figuresmith: " << st.error().message << "\n";
      return 1;
    }
  if (!run(session, "document.open", {{"path", in}})) return 1;
  // Said in the numbers people gave, not the command's 0-based ones.
  const std::size_t count = session.active_document()->doc->artboards.size();
  if (params.contains("artboard") && params["artboard"].get<std::size_t>() >= count) {
    std::cerr << "figuresmith: there is no artboard " << params["artboard"].get<std::size_t>() + 1 << ": " << in
              << " has " << count << "\n";
    return 1;
  }
  // OUT's extension chooses PNG or JPEG (and refuses the formats not built); PNG without one.
  params["path"] = out;
  if (std::filesystem::path(out).extension().empty()) params["format"] = "png";
  auto done = run(session, "document.export", params);
  if (!done) return 1;
  for (const auto& w : (*done)["warnings"]) std::cerr << "figuresmith: warning: " << w.get<std::string>() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(std::cerr, 2);
  std::string mode = argv[1];
  if (mode == "--help" || mode == "-h" || mode == "help") return usage(std::cout, 0);
  if (mode == "render") return render(argc, argv);
  if (mode == "serve") return pellix::cli::serve_main(argc, argv);
  if (mode != "exec" && mode != "run" && mode != "mcp") return usage(std::cerr, 2);
  pellix::engine::Session session;
  std::string file;
  int i = 2;
  if (mode == "run") {
    if (argc < 3) return usage(std::cerr, 2);
    file = argv[2];
    i = 3;
  }
  for (; i < argc; ++i) {
    bool read = std::strcmp(argv[i], "--read-root") == 0, write = std::strcmp(argv[i], "--write-root") == 0;
    if ((!read && !write) || i + 1 >= argc) return usage(std::cerr, 2);
    auto st = read ? session.files.add_read_root(argv[++i]) : session.files.add_write_root(argv[++i]);
    if (!st) {
      std::cerr << "figuresmith: " << st.error().message << "\n";
      return 2;
    }
  }
  std::ios::sync_with_stdio(false);
  if (mode == "run") {
    std::ifstream in(file);
    if (!in) {
      std::cerr << "figuresmith: can't read " << file << "\n";
      return 1;
    }
    pellix::cli::serve(session, in, std::cout);
  } else if (mode == "mcp") {
    pellix::cli::mcp_serve(session, std::cin, std::cout);
  } else {
    pellix::cli::serve(session, std::cin, std::cout);
  }
  return 0;
}
