#pragma once
// The engine's working state: the open documents (tabs), the active one, the clipboard, the
// journal and the undo bookkeeping that commands share.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/json.h"
#include "engine/file_policy.h"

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
};
using OpenDocumentPtr = std::shared_ptr<OpenDocument>;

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
