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
  // The selected ruler guides (indexes into the document's `guides`), and the key guide: one of
  // them that Align lines the selected objects up on (set instead of `key`).
  std::vector<std::uint64_t> guides;
  std::optional<std::uint64_t> key_guide;
};
using SelectionPtr = std::shared_ptr<const Selection>;
SelectionPtr empty_selection();

struct UndoStep {
  std::string name;
  DocumentPtr doc;
  SelectionPtr selection;
};

// What a command may change about an open document, kept as one value so that a failing command
// puts all of it back (a field added here is restored with the rest).
struct DocumentState {
  DocumentPtr doc;
  SelectionPtr selection = empty_selection();
  std::string title;
  std::optional<std::string> path, format;
  bool dirty = false;
  DocumentPtr saved;  // the document as last opened or saved: undoing back to it clears `dirty`
  std::optional<NodeId> current_layer;  // where new art goes; the top layer when unset or gone
  // The Appearance panel's active row (an item index of the selected objects' stacks); unset:
  // the whole object.
  std::optional<std::uint64_t> active_item;
  // The Layers panel: the highlighted rows in the order they were picked (ids that no longer exist
  // are skipped when read), and the targeted items, which stay targeted only while the selection
  // is the one their targeting made (any other selection change ends the targeting).
  std::vector<NodeId> highlighted;
  std::vector<NodeId> targets;
  SelectionPtr target_selection;
  // The last command that set the selection by a rule ({command, params}), which select.reselect
  // repeats; null when none. Kept here, not in the selection, so that selections made by other
  // commands do not forget it.
  Json last_select;
  // The name of the saved selection recalled last, which select.update rewrites.
  std::optional<std::string> recalled_selection;
  // Isolation mode: the object only whose contents can be selected and edited. Not part of the
  // document or its undo steps; an id that no longer names a node means nothing is isolated.
  std::optional<NodeId> isolated;
};

struct OpenDocument : DocumentState {
  std::uint64_t uid = 0;
  std::deque<UndoStep> undo, redo;
};
using OpenDocumentPtr = std::shared_ptr<OpenDocument>;

// The last transform, which Transform Again repeats.
struct LastTransform {
  doc::Affine matrix;
  bool copy = false, strokes = false, patterns = false, objects = true, corners = false;
  // Transform Each repeats with its own parameters, each object about its own reference point;
  // null after a transform by one matrix.
  Json each;
};

// The Magic Wand's criteria, each on or off with its tolerance; they belong to the application.
struct MagicWandSettings {
  bool fill_color = true;
  double fill_tolerance = 32;  // colour distance, channels on a 0..255 scale
  bool stroke_color = false;
  double stroke_tolerance = 32;
  bool stroke_weight = false;
  double weight_tolerance = 5;  // points
  bool opacity = false;
  double opacity_tolerance = 5;  // percentage points
  bool blending_mode = false;
  friend bool operator==(const MagicWandSettings&, const MagicWandSettings&) = default;
};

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
  // The width profiles saved with stroke.widthProfile.add, in the order they were saved; they
  // belong to the application, not to a document.
  std::vector<std::pair<std::string, doc::WidthProfile>> width_profiles;
  // The gradient being edited in the Gradient panel: the active stop of one object's fill or
  // stroke, and the selected points of a freeform gradient. Each names its document by uid and
  // holds only while that object's item still has a gradient with those stops or points.
  struct GradientRef {
    std::uint64_t doc_uid = 0;
    doc::NodeId node = 0;
    std::uint64_t item = 0;  // appearance item index
    friend bool operator==(const GradientRef&, const GradientRef&) = default;
  };
  std::optional<GradientRef> stop_owner;
  std::uint64_t active_stop = 0;
  std::optional<GradientRef> freeform_owner;
  std::vector<std::uint64_t> freeform_points;  // indexes into the freeform gradient's points
  // The gradient presets the user saved, in the order saved (the built-in ones are not kept here);
  // they belong to the application, not to a document.
  std::vector<std::pair<std::string, doc::Gradient>> gradient_presets;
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

// What a command may change about the session besides the documents themselves, kept as one
// value so that a failing command puts all of it back (a field added here is restored with the rest).
struct SessionState {
  std::optional<std::size_t> active;
  std::shared_ptr<const Json> clipboard;  // null when empty
  Preferences preferences;
  PaintState paint;
  std::optional<UndoGroup> group;
  // The new-document presets the user saved (name, file.new settings), in the order saved; the
  // built-in ones are not kept here. They belong to the application, not to a document.
  std::vector<std::pair<std::string, Json>> new_document_presets;
  MagicWandSettings magic_wand;
  std::optional<LastTransform> last_transform;
  // How the tools and shape commands place new art: normal, behind or inside.
  std::string draw_mode = "normal";
};

// The application a session runs in (the editor's window), for the commands that act on it rather
// than on documents; the command-line program has none.
class AppHost {
 public:
  virtual ~AppHost() = default;
};

class Session : public SessionState {
 public:
  // The journal keeps the latest commands up to this many; older entries are dropped.
  static constexpr std::size_t kJournalLimit = 10000;

  Session();

  std::vector<OpenDocumentPtr> documents;
  std::deque<JournalEntry> journal;
  int depth = 0;
  std::uint64_t next_uid = 1;
  int history_states = 500;  // steps kept per document (5..1000)
  FilePolicy files;          // what paths commands may use
  AppHost* app = nullptr;    // the window the application commands act on; none outside the editor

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
