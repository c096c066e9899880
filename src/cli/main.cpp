// figuresmith: the command-line program. `exec` answers JSON-RPC requests on standard input;
// `run FILE` reads them from a file.
#include <cstring>
#include <fstream>
#include <iostream>

#include "cli/rpc.h"

namespace {

int usage(std::ostream& out, int status) {
  out << "usage: figuresmith exec [--read-root DIR]... [--write-root DIR]...\n"
         "       figuresmith run FILE [--read-root DIR]... [--write-root DIR]...\n"
         "Reads JSON-RPC 2.0 requests, one per line, and writes one response per line.\n"
         "Methods: engine.execute {command, params}, engine.commands, document.inspect.\n"
         "File paths are refused unless a read or write root grants them.\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(std::cerr, 2);
  std::string mode = argv[1];
  if (mode == "--help" || mode == "-h" || mode == "help") return usage(std::cout, 0);
  if (mode != "exec" && mode != "run") return usage(std::cerr, 2);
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
  } else {
    pellix::cli::serve(session, std::cin, std::cout);
  }
  return 0;
}
