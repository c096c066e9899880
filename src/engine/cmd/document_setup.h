#pragma once
// The registration of the document setup family's commands kept in their own files.
namespace pellix::engine {

void register_document_info_commands();         // document.info, file.info
void register_color_mode_command();             // file.documentColorMode
void register_new_document_preset_commands();  // file.newPresets, file.newPresets.save, file.newPresets.delete

}  // namespace pellix::engine
