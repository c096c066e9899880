/*
 * Holds the select family's registration function, which registers no commands.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_select_commands() {}

}  // namespace pellix::engine
