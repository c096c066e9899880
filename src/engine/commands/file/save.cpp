// file.saveAs, file.saveCopy, file.saveAsTemplate and file.newFromTemplate: the native file's
// other ways in and out, through the document commands' reader and writer.
#include "engine/commands/document/open_save.h"

namespace pellix::engine {

void register_file_save() {
  register_command("file.newFromTemplate", {[](Context& ctx, const Json& j) { return open_file(ctx, j, "", true); }});
  register_command("file.saveAs", {[](Context& ctx, const Json& j) { return save(ctx, j, SaveKind::SaveAs); }});
  register_command("file.saveCopy", {[](Context& ctx, const Json& j) { return save(ctx, j, SaveKind::Copy); }});
  register_command("file.saveAsTemplate", {[](Context& ctx, const Json& j) { return save(ctx, j, SaveKind::Template); }});
}

}  // namespace pellix::engine
