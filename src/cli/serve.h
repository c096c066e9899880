#pragma once
// `figuresmith serve`: a small HTTP server for the built editor page, so that a browser can open
// it from http://127.0.0.1 (browsers refuse WebAssembly and module scripts from file: addresses).

namespace pellix::cli {

// Runs `figuresmith serve [--port N] [--host ADDR] [--root DIR] [--timeout S]`; argv[1] is
// "serve". Returns the exit status; SIGINT and SIGTERM end the program with status 0.
int serve_main(int argc, char** argv);

}  // namespace pellix::cli
