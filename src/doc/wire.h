#pragma once
// The JSON wire form of nodes and documents (`NodeWire` and the `Document` record).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/json.h"
#include "doc/result.h"

namespace pellix::doc {

Json node_to_json(const Node& n);
Result<NodePtr> node_from_json(const Json& j);

Json artboard_to_json(const Artboard& a);
Result<Artboard> artboard_from_json(const Json& j);

Json document_to_json(const Document& d);
// Checks the tree rules as well: layers only where layers go, unique ids, ids below `next_id`.
Result<std::shared_ptr<Document>> document_from_json(const Json& j);
// The same, moving what it keeps (embedded images above all) out of `j` instead of copying it.
Result<std::shared_ptr<Document>> document_from_json(Json&& j);

// Nodes read one after another for a list: in order, up to the first that could not be read,
// whose error comes after them.
struct ReadNodes {
  std::vector<NodePtr> nodes;
  std::optional<Error> error;
  bool any() const { return !nodes.empty() || error.has_value(); }
};

// The readers above, taking a document piece by piece, for a file reader that makes each node as
// soon as its record has been parsed instead of holding the JSON of the whole tree: a node comes
// with its children already made, the document with its layers. Checks and messages are the same.
class PieceReader {
 public:
  PieceReader();
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // The node of record `j` at `depth` (0 for a top-level layer). `children`, when given, stands
  // for the list under the kind's child key, whatever `j` holds there.
  Result<NodePtr> node(const Json& j, int depth, const ReadNodes* children);
  // The document of record `j`; `layers`, when given, stands for its `layers` list.
  Result<std::shared_ptr<Document>> document(Json&& j, const ReadNodes* layers);

 private:
  struct Memo;
  std::unique_ptr<Memo> memo_;
};

}  // namespace pellix::doc
