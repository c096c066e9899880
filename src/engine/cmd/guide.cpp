/*
 * Registers the guide family's commands; its body registers none.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_guide_commands() {}

}  // namespace pellix::engine
