/*
 * Registers the layer family's commands; its body registers none.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_layer_commands() {}

}  // namespace pellix::engine
