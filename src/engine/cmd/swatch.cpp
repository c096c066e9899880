/*
 * Holds the swatch family's registration function, which registers no commands.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_swatch_commands() {}

}  // namespace pellix::engine
