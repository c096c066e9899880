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
void register_paint_commands();
}  // namespace pellix::engine
