/*
 * Registers the appearance family's commands; its body registers none.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_appearance_commands() {}

}  // namespace pellix::engine
