#include "engine/handlers.h"

namespace pellix::engine {
void register_all_handlers() {
  register_file_commands();
  register_document_commands();
  register_edit_commands();
  register_shape_commands();
  register_batch_commands();
  register_fileio_commands();
  register_paint_commands();
}
}  // namespace pellix::engine
