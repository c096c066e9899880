/*
 * Keeps the session's list of open documents and which one is active. Each document gets a uid at
 * most once when added, and an open undo group takes it into its scope. Closing a tab moves the
 * active index to the tab now at the closed position, so `active` stays a valid index or is unset
 * when no document is open.
 */
#include "engine/session.h"

#include <algorithm>

namespace pellix::engine {

// Built once and shared, so every caller gets the same pointer to the same empty selection.
SelectionPtr empty_selection() {
  static const SelectionPtr none = std::make_shared<const Selection>();
  return none;
}

Session::Session() = default;

OpenDocument* Session::active_document() {
  // `active` may be unset or past the end; both give null instead of indexing out of range.
  return active && *active < documents.size() ? documents[*active].get() : nullptr;
}

const OpenDocument* Session::active_document() const {
  return active && *active < documents.size() ? documents[*active].get() : nullptr;
}

OpenDocument* Session::by_uid(std::uint64_t uid) {
  for (auto& d : documents)
    if (d->uid == uid) return d.get();
  return nullptr;
}

std::optional<std::size_t> Session::index_of(std::uint64_t uid) const {
  for (std::size_t i = 0; i < documents.size(); ++i)
    if (documents[i]->uid == uid) return i;
  return std::nullopt;
}

std::size_t Session::add_document(OpenDocumentPtr rec) {
  // A uid of 0 means none assigned yet; a record that already has one keeps it.
  if (rec->uid == 0) rec->uid = next_uid++;
  documents.push_back(std::move(rec));
  active = documents.size() - 1;
  // While an undo group is open, the new document joins its scope so its edits fold into the
  // group's steps.
  if (group) group->scope.push_back(documents.back()->uid);
  return *active;
}

void Session::close_document(std::size_t index) {
  if (index >= documents.size()) return;
  documents.erase(documents.begin() + static_cast<long>(index));
  if (documents.empty()) active.reset();
  else active = std::min(index, documents.size() - 1);
}

std::string Session::untitled_title() const {
  // Counts up from 1 and takes the first free number: with Untitled-1 and Untitled-3 open it
  // returns Untitled-2.
  for (int n = 1;; ++n) {
    std::string t = "Untitled-" + std::to_string(n);
    if (std::none_of(documents.begin(), documents.end(), [&](const auto& d) { return d->title == t; })) return t;
  }
}

NodeId current_layer(const OpenDocument& rec) {
  if (rec.current_layer) {
    const doc::Node* n = rec.doc->find(*rec.current_layer);
    if (n && n->type == doc::NodeType::Layer) return *rec.current_layer;
  }
  // Assumes the document has at least one layer; the last one in `layers` is the top.
  return rec.doc->layers.back()->id;
}

}  // namespace pellix::engine
