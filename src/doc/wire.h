#pragma once
// The JSON wire form of nodes and documents (`NodeWire` and the `Document` record).
#include <optional>
#include <string>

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

}  // namespace pellix::doc
