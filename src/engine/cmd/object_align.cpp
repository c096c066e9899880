// Align, Distribute and Distribute Spacing.
#include "engine/handlers.h"

namespace pellix::engine {

void register_object_align_commands() {}

}  // namespace pellix::engine
