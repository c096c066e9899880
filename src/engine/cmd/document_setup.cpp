/*
 * Registers the document setup family's commands; its body registers none.
 */
#include "engine/handlers.h"

namespace pellix::engine {

void register_document_setup_commands() {}

}  // namespace pellix::engine
