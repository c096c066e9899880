/*
 * Holds the pattern family's registration function, which registers no commands.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_pattern_commands() {}

}  // namespace pellix::engine
