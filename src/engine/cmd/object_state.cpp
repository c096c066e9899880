// Locking, hiding, isolation mode and object properties.
#include "engine/handlers.h"

namespace pellix::engine {

void register_object_state_commands() {}

}  // namespace pellix::engine
