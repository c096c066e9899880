/*
 * Registers every command family's handlers through one entry point by calling each family's
 * registration function in turn, in the order listed, from the file and document commands through
 * to the object families.
 */
#include "engine/handlers.h"

namespace pellix::engine {
void register_all_handlers() {
  // Each call registers one family; a family missing from this list has none of its commands
  // registered by this function.
  register_file_commands();
  register_document_commands();
  register_edit_commands();
  register_shape_commands();
  register_batch_commands();
  register_fileio_commands();
  register_export_commands();
  register_paint_commands();
  register_transparency_commands();
  register_appearance_commands();
  register_stroke_commands();
  register_swatch_commands();
  register_gradient_commands();
  register_graphic_style_commands();
  register_pattern_commands();
  register_layer_commands();
  register_artboard_commands();
  register_guide_commands();
  register_document_setup_commands();
  register_select_commands();
  register_pathtools_commands();
  register_pathtools_shape_commands();
  register_path_edit_commands();
  register_view_mode_commands();
  register_object_commands();
  register_object_transform_commands();
  register_object_state_commands();
  register_object_align_commands();
  register_object_structure_commands();
}
}  // namespace pellix::engine
