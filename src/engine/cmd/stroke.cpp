/*
 * Holds the stroke family's registration function, which registers no commands.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_stroke_commands() {}

}  // namespace pellix::engine
