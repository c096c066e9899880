#pragma once
// The command handlers live in src/engine/commands/<family>/<name>.cpp, each file registering its own
// through `void register_<family>_<name>()`; the build writes the function that calls them all.
namespace pellix::engine {
void register_all_handlers();
}  // namespace pellix::engine
