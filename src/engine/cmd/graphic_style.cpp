/*
 * Registers the graphic style family's commands; its body registers none.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_graphic_style_commands() {}

}  // namespace pellix::engine
