/*
 * Registers the artboard family's commands; its body registers none.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_artboard_commands() {}

}  // namespace pellix::engine
