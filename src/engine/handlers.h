#pragma once
// Every command family registers its handlers here.
namespace pellix::engine {
void register_all_handlers();
void register_file_commands();
void register_document_commands();
void register_edit_commands();
void register_shape_commands();
void register_batch_commands();
void register_fileio_commands();
void register_export_commands();
void register_paint_commands();
void register_transparency_commands();
void register_appearance_commands();
void register_stroke_commands();
void register_swatch_commands();
void register_gradient_commands();
void register_graphic_style_commands();
void register_pattern_commands();
void register_layer_commands();
void register_artboard_commands();
void register_guide_commands();
void register_document_setup_commands();
void register_select_commands();
void register_pathtools_commands();
void register_pathtools_shape_commands();
void register_path_edit_commands();
void register_view_mode_commands();
void register_object_commands();
void register_object_transform_commands();
void register_object_state_commands();
void register_object_align_commands();
void register_object_structure_commands();
}  // namespace pellix::engine
