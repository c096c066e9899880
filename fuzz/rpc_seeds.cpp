// Writes the automation fuzzer's seeds: every command of the catalogue without parameters and
// with a few, a selection followed by each command, and request lines that once broke the reader.
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/catalogue.h"
#include "engine/executor.h"
#include "rpc_input.h"

using namespace pellix;

namespace {

// The input bytes naming command `index`: an equivalent place in the catalogue (modulo its length)
// whose bytes neither end the line nor start a raw request.
std::string naming(std::size_t index, std::size_t count) {
  for (std::size_t i = index; i < 0x10000; i += count) {
    const std::string line = fuzz::command_line(i, "");
    if (line.find('\n') == std::string::npos && line[0] != '{') return line;
  }
  return fuzz::command_line(index, "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rpc_seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  int written = 0;
  auto write = [&](const std::string& bytes) {
    std::ofstream(dir + "/seed-" + std::to_string(written++), std::ios::binary) << bytes;
  };
  // The fixture must build as intended, or every input would start from less than it should.
  engine::Session s;
  if (const std::string failed = fuzz::open_fixture(s); !failed.empty()) {
    std::fprintf(stderr, "rpc_seeds: the fixture document did not build: %s\n", failed.c_str());
    return 1;
  }
  const auto& commands = engine::Catalogue::get().commands();
  std::size_t select_set = 0;
  for (std::size_t i = 0; i < commands.size(); ++i)
    if (commands[i].id == "select.set") select_set = i;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string name = naming(i, commands.size());
    write(name);
    write(name + std::string("\x05\x01\x03\x00\x02\x01\x02\x09\x01", 9));
    write(naming(select_set, commands.size()) + "\x01\x00\x07\x02\x01\x05\x01\x06\n" + name + "\x02\x00\x02\x05");
  }
  const std::string deep(2000, '[');
  for (const std::string& line :
       {std::string(R"({"jsonrpc":"2.0","id":[1],"method":"engine.execute","params":{"command":"edit.clear"}})"),
        std::string(R"({"jsonrpc":"2.0","id":1,"method":"engine.execute","params":{"command":"object.move","params":{"dx":1e308,"dy":0}}})"),
        R"({"jsonrpc":"2.0","id":1,"method":"engine.execute","params":{"command":"object.scale","params":{"sx":)" + deep + "}}}",
        std::string(R"({"jsonrpc":"2.0","id":1,"method":"engine.execute","params":{"command":"command.batch","params":{"commands":[{"command":"object.group"},{"command":"object.move","params":{"dx":1e999,"dy":1}}]}}})")})
    write(line);
  std::printf("rpc_seeds: %d seeds for %zu commands\n", written, commands.size());
  return 0;
}
