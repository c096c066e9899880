/*
 * Registers the gradient family's commands; its body registers none.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_gradient_commands() {}

}  // namespace pellix::engine
