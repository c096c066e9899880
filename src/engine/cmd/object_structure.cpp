// Compound paths, clipping masks and live shapes.
#include "engine/handlers.h"

namespace pellix::engine {

void register_object_structure_commands() {}

}  // namespace pellix::engine
