#pragma once
// The engine's working state: the open documents (tabs), the active one, the clipboard, the
// journal and the undo bookkeeping that commands share.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/appearance.h"
#include "doc/document.h"
#include "doc/json.h"
#include "engine/file_policy.h"
#include "engine/preferences.h"

namespace pellix::engine {

using doc::DocumentPtr;
using doc::NodeId;

struct Selection {
  std::vector<NodeId> objects;
  std::optional<NodeId> key;
  Json direct;  // anchors and segments selected with Direct Selection
  Json text;    // the text selection while type is edited
};
using SelectionPtr = std::shared_ptr<const Selection>;
SelectionPtr empty_selection();

struct UndoStep {
  std::string name;
  DocumentPtr doc;
  SelectionPtr selection;
};

struct OpenDocument {
  std::uint64_t uid = 0;
  DocumentPtr doc;
  SelectionPtr selection = empty_selection();
  std::deque<UndoStep> undo, redo;
  std::string title;
  std::optional<std::string> path, format;
  bool dirty = false;
  DocumentPtr saved;  // the document as last opened or saved: undoing back to it clears `dirty`
  std::optional<NodeId> current_layer;  // where new art goes; the top layer when unset or gone
  // The Appearance panel's active row (an item index of the selected objects' stacks); unset:
  // the whole object.
  std::optional<std::uint64_t> active_item;
};
using OpenDocumentPtr = std::shared_ptr<OpenDocument>;

// The paint state of the Tools, Color and Swatches panels, shared by every document.
struct PaintState {
  bool stroke_active = false;  // which of the fill and stroke colour commands paint by default
  // What new objects are painted with while `newArtBasic` is on: the last fill and stroke set.
  doc::Paint fill = doc::solid_paint(doc::Color::rgb(1, 1, 1));
  doc::Paint stroke = doc::solid_paint(doc::Color::rgb(0, 0, 0));
  double stroke_width = 1;
  // The full appearance of the last selected object, for new objects while `newArtBasic` is off.
  std::shared_ptr<const doc::Appearance> last_appearance;
  std::optional<doc::Paint> last_color, last_gradient;  // the last solid colour and gradient applied
  std::vector<doc::Color> recent;                       // recently used colours, most recent first
};

struct JournalEntry {
  std::string id;
  Json params;
  Json env;  // values the command took from preferences or the clock
};

// An open undo group: edits of the documents in its scope accumulate into one step per document.
struct UndoGroup {
  std::string label;
  std::vector<std::uint64_t> scope;  // uids
  struct Base {
    std::uint64_t uid;
    DocumentPtr doc;
    SelectionPtr selection;
    std::string name;
  };
  std::vector<Base> bases;  // the state at each document's first edit inside the group
};

class Session {
 public:
  Session();

  std::vector<OpenDocumentPtr> documents;
  std::optional<std::size_t> active;
  std::shared_ptr<const Json> clipboard;  // null when empty
  std::vector<JournalEntry> journal;
  int depth = 0;
  std::uint64_t next_uid = 1;
  int history_states = 500;  // steps kept per document (5..1000)
  FilePolicy files;          // what paths commands may use
  Preferences preferences;
  PaintState paint;
  std::optional<UndoGroup> group;

  OpenDocument* active_document();
  const OpenDocument* active_document() const;
  OpenDocument* by_uid(std::uint64_t uid);
  std::optional<std::size_t> index_of(std::uint64_t uid) const;

  // Appends a document and makes it active; returns its index.
  std::size_t add_document(OpenDocumentPtr rec);
  // Closes the document at `index`: later tabs move down; the active index stays in range.
  void close_document(std::size_t index);
  // The next "Untitled-N" not in use by an open document.
  std::string untitled_title() const;
};

// The current layer of a document: the remembered one while it exists and is a layer, else the top layer.
NodeId current_layer(const OpenDocument& rec);

}  // namespace pellix::engine
