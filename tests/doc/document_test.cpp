/*
 * Exercises Document: id allocation up to the limit of the id type, and the tree rules that
 * insert, move and remove enforce with their messages. It also covers the cached id-to-path index
 * with its miss counter and rebuilds, structure shared between copies, and kind labels read from
 * JSON. Finally it checks how document-level records and images are stored and written back. The
 * helpers build bare nodes and a six-node sample tree; later helpers build large layers and walk
 * the tree directly, as ground truth for the index. Each test builds its own documents.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <random>
#include <thread>
#include <unordered_map>

#include "doc/document.h"
#include "doc/wire.h"

using namespace pellix;
using namespace pellix::doc;

namespace {

// Only id and type are set, and the caller supplies the id.
NodePtr leaf(NodeId id) {
  auto n = std::make_shared<Node>();
  n->id = id;
  n->type = NodeType::Path;
  return n;
}

NodePtr group(NodeId id) {
  auto n = std::make_shared<Node>();
  n->id = id;
  n->type = NodeType::Group;
  return n;
}

// Layer 1 holding group 2 (with paths 3, 4, 5) and path 6.
Document sample() {
  Document d;
  d.layers = Children({make_layer(d.allocate_id().value(), "Layer 1")});
  // This pins the next id at 2, so the group gets 2 and the paths get 3 to 6, the ids the tests
  // refer to.
  d.next_id = 2;
  EXPECT_TRUE(d.insert(1, 0, group(d.allocate_id().value())).ok());
  // Index 99 is past the end, so each path is appended, giving 3, 4 and 5 in order.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.insert(2, 99, leaf(d.allocate_id().value())).ok());
  EXPECT_TRUE(d.insert(1, 99, leaf(d.allocate_id().value())).ok());
  return d;
}

}  // namespace

TEST(Document, AllocationRefusesOnceTheIdsAreUsedUp) {
  constexpr NodeId kMax = std::numeric_limits<NodeId>::max();
  Document d;
  // With one id left, can_allocate(1) passes and can_allocate(2) fails. Allocation then returns
  // max - 1 and leaves next_id at max, an id never handed out. After that only a request for zero
  // passes, and each failed allocation leaves next_id where it is.
  d.next_id = kMax - 1;
  EXPECT_TRUE(d.can_allocate(1));
  EXPECT_FALSE(d.can_allocate(2));
  EXPECT_EQ(d.allocate_id().value(), kMax - 1);
  EXPECT_EQ(d.next_id, kMax);
  EXPECT_FALSE(d.can_allocate(1));
  EXPECT_TRUE(d.can_allocate(0));
  for (int i = 0; i < 2; ++i) {
    auto again = d.allocate_id();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "the document has run out of object ids");
    EXPECT_EQ(d.next_id, kMax);
  }
}

TEST(Document, ADocumentWhoseIdsAreUsedUpStillReadsBack) {
  constexpr NodeId kMax = std::numeric_limits<NodeId>::max();
  Document d = sample();
  // The reload must keep next_id at max, so the loaded document stays exhausted instead of handing
  // out ids again.
  d.next_id = kMax - 1;
  const NodeId last = d.allocate_id().value();
  ASSERT_TRUE(d.insert(1, 99, leaf(last)).ok());
  ASSERT_FALSE(d.allocate_id().ok());
  auto back = document_from_json(document_to_json(d));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ((*back)->next_id, kMax);
  ASSERT_NE((*back)->find(last), nullptr);
  EXPECT_FALSE((*back)->allocate_id().ok());
}

TEST(Document, InsertClampsTheIndexToTheChildCount) {
  Document d = sample();
  // Group 2 has three children, so index 1000 clamps to 3, and the new node, id 7, lands at {0, 0,
  // 3}.
  ASSERT_TRUE(d.insert(2, 1000, leaf(d.allocate_id().value())).ok());
  EXPECT_EQ(d.find_path(7), (IndexPath{0, 0, 3}));
}

TEST(Document, TreeRulesRefuseBadPlacements) {
  Document d = sample();
  // Paths can't hold children, and layers go only under layers. A null parent means the top level,
  // where only layers are allowed.
  EXPECT_EQ(d.insert(3, 0, leaf(50)).error().message, "not a layer or group");
  EXPECT_EQ(d.insert(2, 0, make_layer(51, "x")).error().message, "the parent must be a layer or sublayer");
  EXPECT_EQ(d.insert(std::nullopt, 0, leaf(52)).error().message, "the parent must be a layer or sublayer");
  EXPECT_EQ(d.move(2, 4, 0).error().message, "a node can't contain itself");
  EXPECT_EQ(d.move(2, 2, 0).error().message, "a node can't contain itself");
  EXPECT_EQ(d.remove(1).error().message, "a document needs at least one layer");
  EXPECT_EQ(d.remove(99).error().message, "no such object 99");
  // Nodes are shared between document versions, so the lock goes on a copy that replace swaps in.
  auto locked = std::make_shared<Node>(*d.find(2));
  locked->locked = true;
  ASSERT_TRUE(d.replace(2, locked).ok());
  EXPECT_EQ(d.insert(2, 0, leaf(53)).error().message, "the target layer or group is locked");
  // A count of six shows that none of the refused edits changed the tree.
  EXPECT_EQ(d.node_count(), 6u);
}

TEST(Document, MoveKeepsTheIdAndALookupAfterItStillFindsTheNode) {
  Document d = sample();
  ASSERT_NE(d.find(3), nullptr);  // builds the index
  // Index 99 appends path 3 to layer 1 after group 2 and path 6, so its new path is {0, 2}.
  ASSERT_TRUE(d.move(3, 1, 99).ok());
  // The cached path of 3 now leads to another node: it is checked, the tree searched, and the
  // index rebuilt.
  EXPECT_EQ(d.find_path(3), (IndexPath{0, 2}));
  EXPECT_EQ(d.index_misses(), 0);
  EXPECT_EQ(d.find(3)->id, 3u);
  // Ancestry lists the ancestors outermost first.
  EXPECT_EQ(*d.ancestry(4), (std::vector<NodeId>{1, 2}));
  EXPECT_EQ(*d.parent_of(3), 1u);
}

TEST(Document, TheFourthMissRebuildsTheIndex) {
  Document d = sample();
  d.find(1);  // first lookup builds the index
  // Each lookup of an absent id counts a miss, and the fourth such lookup resets the count to 0,
  // the mark of a rebuild.
  for (NodeId absent : {100, 101, 102}) EXPECT_EQ(d.find(absent), nullptr);
  EXPECT_EQ(d.index_misses(), 3);
  EXPECT_EQ(d.find(103), nullptr);
  EXPECT_EQ(d.index_misses(), 0);
}

TEST(Document, AnEditSharesEveryUntouchedSubtree) {
  Document before = sample();
  Document after = before;
  auto renamed = std::make_shared<Node>(*after.find(3));
  renamed->name = "renamed";
  ASSERT_TRUE(after.replace(3, renamed).ok());
  EXPECT_FALSE(before.find(3)->name.has_value());
  EXPECT_EQ(after.find(3)->name, "renamed");
  // Path 6 and paths 4, 5 are the same objects in both versions; the spine was copied.
  EXPECT_EQ(before.find_ptr(6), after.find_ptr(6));
  EXPECT_EQ(before.find_ptr(4), after.find_ptr(4));
  EXPECT_NE(before.find_ptr(2), after.find_ptr(2));
}

TEST(Document, VisitIsDepthFirstBottomToTopWithAncestry) {
  Document d = sample();
  std::vector<std::pair<NodeId, std::size_t>> seen;
  // Each node comes before its children, and children come in index order. The ancestry size is
  // the depth: 0 for the layer and 2 inside group 2.
  d.visit([&](const Node& n, const std::vector<NodeId>& anc) { seen.emplace_back(n.id, anc.size()); });
  EXPECT_EQ(seen, (std::vector<std::pair<NodeId, std::size_t>>{{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 1}}));
}

TEST(Document, KindLabels) {
  struct Case {
    const char* json;
    const char* label;
  } cases[] = {
      {R"({"id":1,"kind":{"type":"layer","color":{"Preset":0},"template":false,"printable":true,"children":[]}})", "Layer"},
      {R"({"id":1,"kind":{"type":"group","children":[],"clip":true}})", "Clip Group"},
      {R"({"id":1,"kind":{"type":"group","children":[],"clip":false},"objects_on_path":{"path":3}})", "Objects on Path"},
      {R"({"id":1,"kind":{"type":"group","children":[],"clip":false},"compound_shape":true})", "Compound Shape"},
      {R"({"id":1,"kind":{"type":"group","children":[],"clip":false}})", "Group"},
      {R"({"id":1,"kind":{"type":"path","path":{"subpaths":[]},"live":{"shape":"rectangle","radii":[0,2,0,0]}}})", "Rounded Rectangle"},
      {R"({"id":1,"kind":{"type":"path","path":{"subpaths":[]},"live":{"shape":"rectangle","radii":[0,0,0,0]}}})", "Rectangle"},
      {R"({"id":1,"kind":{"type":"path","path":{"subpaths":[]},"live":{"shape":"ellipse"}}})", "Ellipse"},
      {R"({"id":1,"kind":{"type":"path","path":{"subpaths":[]},"live":{"shape":"polygon"}}})", "Polygon"},
      {R"({"id":1,"kind":{"type":"path","path":{"subpaths":[]},"live":{"shape":"line"}}})", "Line"},
      {R"({"id":1,"kind":{"type":"path","path":{"subpaths":[]},"live":{"shape":"path"}}})", "Path"},
      {R"({"id":1,"kind":{"type":"path","path":{"subpaths":[]},"guide":true}})", "Guide"},
      {R"({"id":1,"kind":{"type":"compound","children":[]}})", "Compound Path"},
      {R"({"id":1,"kind":{"type":"text"}})", "Type"},
      {R"({"id":1,"kind":{"type":"image","key":"a","width":1,"height":1,"xf":[1,0,0,1,0,0]}})", "Image"},
      {R"({"id":1,"kind":{"type":"symbolinstance","symbol":"s","xf":[1,0,0,1,0,0]}})", "Symbol"},
      {R"({"id":1,"kind":{"type":"blend","children":[]}})", "Blend"},
      {R"({"id":1,"kind":{"type":"envelope","content":[]}})", "Envelope"},
      {R"({"id":1,"kind":{"type":"mesh"}})", "Mesh"},
      {R"({"id":1,"kind":{"type":"repeat","kind":{"type":"grid"},"source":[]}})", "Grid Repeat"},
      {R"({"id":1,"kind":{"type":"repeat","kind":{"type":"mirror"},"source":[]}})", "Mirror Repeat"},
      {R"({"id":1,"kind":{"type":"repeat","kind":{"type":"radial"},"source":[]}})", "Radial Repeat"},
      {R"({"id":1,"kind":{"type":"placeddocument"}})", "Placed Document"},
      {R"({"id":1,"kind":{"type":"intertwine","children":[]}})", "Intertwine"},
  };
  // The label depends on more than the type. clip, objects_on_path and compound_shape rename a
  // group, and a nonzero corner radius makes a Rounded Rectangle. The guide flag gives Guide, and
  // a repeat's inner kind picks its name.
  for (const Case& c : cases) {
    auto n = node_from_json(Json::parse(c.json));
    ASSERT_TRUE(n.ok()) << c.json << ": " << n.error().message;
    EXPECT_EQ(kind_label(**n), c.label) << c.json;
  }
}

// --- Document-level records and images ------------------------------------------------------

TEST(Document, AnEditCopiesOnlyTheRecordItChanges) {
  // fields and images hold one shared record per name, so copying a document copies handles, not
  // contents. set on one copy replaces only that name's record. Equal handles for symbols and for
  // the 1 MiB photo therefore show they are still shared, while guides differ.
  Document before = sample();
  before.fields.set("guides", Json::array({Json{{"vertical", true}, {"pos", 10}}}));
  before.fields.set("symbols", Json::array({Json{{"name", "star"}}}));
  before.images.set("photo", Json{{"mime", "image/png"}, {"data", std::string(1 << 20, 'A')}});
  Document after = before;
  Json guides = *after.fields.find("guides");
  guides.push_back(Json{{"vertical", false}, {"pos", 20}});
  after.fields.set("guides", std::move(guides));

  EXPECT_EQ(before.fields.find("guides")->size(), 1u);
  EXPECT_EQ(after.fields.find("guides")->size(), 2u);
  EXPECT_EQ(after.fields.handle("symbols"), before.fields.handle("symbols"));
  EXPECT_EQ(after.images.handle("photo"), before.images.handle("photo"));
  // Equality compares the record maps, so the changed guides make fields differ while images stay
  // equal.
  EXPECT_FALSE(after.fields == before.fields);
  EXPECT_TRUE(after.images == before.images);
  after.fields.erase("guides");
  EXPECT_FALSE(after.fields.contains("guides"));
  EXPECT_TRUE(before.fields.contains("guides"));
  // Names that are not document records are not kept.
  after.fields.set("layers", Json::array());
  EXPECT_FALSE(after.fields.contains("layers"));
}

TEST(Document, KeysWithEqualImagesShareOneRecord) {
  const Json a = {{"mime", "image/png"}, {"data", "YWJjZA=="}};
  const Json b = {{"mime", "image/png"}, {"data", "ZWZnaA=="}};
  Json j = document_to_json(sample());
  j["images"] = {{"first", a}, {"other", b}, {"again", a}};
  auto d = document_from_json(j);
  ASSERT_TRUE(d.ok()) << d.error().message;
  const ImageMap& images = (*d)->images;
  // Records are kept once per distinct content, so two keys holding the same image share one
  // handle.
  EXPECT_EQ(images.handle("first"), images.handle("again"));
  EXPECT_NE(images.handle("first"), images.handle("other"));
  EXPECT_EQ(images.to_json().dump(), j["images"].dump());  // the keys keep their order

  ImageMap edited = images;
  edited.set("third", b);
  // Setting a new key to content already present reuses that record. erase reports whether the key
  // was there.
  EXPECT_EQ(edited.handle("third"), images.handle("other"));
  EXPECT_TRUE(edited.erase("first"));
  EXPECT_FALSE(edited.erase("first"));
  EXPECT_EQ(edited.size(), 3u);
  // The copy's edits leave the original with its three keys.
  EXPECT_EQ(images.size(), 3u);
  EXPECT_EQ(edited.handle("again"), images.handle("again"));
}

TEST(Document, ImagesThatAreNotAMapAreRefused) {
  // A number, a string and a non-empty array are all refused with the same message.
  for (const Json& images : {Json(5), Json("x"), Json::array({1})}) {
    Json j = document_to_json(sample());
    j["images"] = images;
    auto d = document_from_json(j);
    ASSERT_FALSE(d.ok()) << images.dump();
    EXPECT_EQ(d.error().message, "invalid document: `images` must be a map from keys to images");
  }
  // Null, an empty array and an empty object all mean no images, and an empty map is then left out
  // when written.
  for (const Json& none : {Json(), Json::array(), Json::object()}) {
    Json j = document_to_json(sample());
    j["images"] = none;
    auto d = document_from_json(j);
    ASSERT_TRUE(d.ok()) << none.dump();
    EXPECT_TRUE((*d)->images.empty());
    EXPECT_FALSE(document_to_json(**d).contains("images"));
  }
}

// Every document-level record, with the typed fields around them, is written back in the order
// of the record, images at their place.
TEST(Document, RecordsAndImagesAreWrittenInTheRecordsOrder) {
  // The expected output starts from the writer's own output. Typed fields before layers keep their
  // place, and artboard_ruler_origins goes just before color_mode. raster_effects_ppi and next_id
  // move to their places in the order list after layers.
  const Json j = document_to_json(sample());
  // The full order of the record from `text_threads` on, with the typed fields in between.
  const char* const order[] = {"text_threads", "symbols", "graph_designs", "guides", "views", "saved_selections",
                               "variables", "grid", "raster_effects_ppi", "images", "pattern_edit", "next_id",
                               "page_isolate", "page_knockout", "spot_use_lab", "setup", "paste_remembers_layers",
                               "metadata", "raster_effects", "last_view", "transparency_grid", "layers_open",
                               "color_profiles", "export_settings", "slices", "slices_clip_to_artboard",
                               "print_setup", "assets", "svg_scripts", "dimensions"};
  Json expected = Json::object();
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "color_mode") expected["artboard_ruler_origins"] = {{"1", {5, 5}}};
    if (it.key() == "raster_effects_ppi" || it.key() == "next_id") continue;
    expected[it.key()] = it.value();
    if (it.key() != "layers") continue;
    // Each record holds a one-element array of its own name, so a misplaced record would show.
    // Images are listed b before a to show that their order is kept, not sorted.
    for (const char* k : order) {
      if (std::string_view(k) == "raster_effects_ppi") expected[k] = j["raster_effects_ppi"];
      else if (std::string_view(k) == "next_id") expected[k] = j["next_id"];
      else if (std::string_view(k) == "images")
        expected[k] = {{"b", {{"mime", "x/y"}, {"data", ""}}}, {"a", {{"mime", "image/png"}, {"data", "YWJjZA=="}}}};
      else if (std::string_view(k) == "page_isolate" || std::string_view(k) == "dimensions") expected[k] = true;
      else expected[k] = Json::array({k});
    }
  }
  // Read in another order, written in the record's.
  Json shuffled = Json::object();
  // The key order is reversed, so an exact match below shows that the writer imposes its own order
  // whatever the input's order.
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) shuffled[it.key()] = it.value();
  auto d = document_from_json(shuffled);
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_EQ(document_to_json(**d).dump(), expected.dump());
}

// --- The id index ---------------------------------------------------------------------------

namespace {

// A layer of `before` paths, a group of `members` paths, then `after` more paths.
Document layer_with_group(int before, int members, int after, NodeId& group_id) {
  // Ids follow allocation order: the layer is 1, then the leading paths, the group, its members
  // and the trailing paths. SIZE_MAX appends.
  Document d;
  d.layers = Children({make_layer(d.allocate_id().value(), "Layer 1")});
  for (int i = 0; i < before; ++i) EXPECT_TRUE(d.insert(1, SIZE_MAX, leaf(d.allocate_id().value())).ok());
  group_id = d.allocate_id().value();
  EXPECT_TRUE(d.insert(1, SIZE_MAX, group(group_id)).ok());
  for (int i = 0; i < members; ++i) EXPECT_TRUE(d.insert(group_id, SIZE_MAX, leaf(d.allocate_id().value())).ok());
  for (int i = 0; i < after; ++i) EXPECT_TRUE(d.insert(1, SIZE_MAX, leaf(d.allocate_id().value())).ok());
  return d;
}

// Every node's path, found by walking the tree.
std::unordered_map<NodeId, IndexPath> all_paths(const Document& d) {
  // The walk does not use the index, so its result can check the index. Each entry is the child
  // positions from the layer list down.
  std::unordered_map<NodeId, IndexPath> out;
  IndexPath path;
  std::function<void(const Children&)> walk = [&](const Children& list) {
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      path.push_back(i);
      out[list[i]->id] = path;
      walk(list[i]->children);
      path.pop_back();
    }
  };
  walk(d.layers);
  return out;
}

}  // namespace

// Ungrouping and arranging move members one at a time, each shifting the siblings the next
// look-up meets: the index follows them without a miss and without being rebuilt.
TEST(Document, MovingMembersOneAtATimeKeepsTheIndex) {
  NodeId g = 0;
  Document d = layer_with_group(300, 200, 300, g);
  ASSERT_NE(d.find(1), nullptr);
  // One miss on record: a rebuild would reset the count to 0.
  EXPECT_EQ(d.find(999'999), nullptr);
  ASSERT_EQ(d.index_misses(), 1);

  // Ungroup: each member in turn takes the group's place in the layer.
  std::vector<NodeId> members;
  for (const NodePtr& c : d.find(g)->children) members.push_back(c->id);
  // Each member goes to the slot the group held, then the slot advances. The members land in their
  // old order and push the group up one place each time, and move returns the index it used.
  std::size_t at = d.find_path(g)->back();
  for (NodeId m : members) {
    const std::size_t to = at++;
    ASSERT_EQ(d.move(m, 1, to).value(), to);
  }
  ASSERT_TRUE(d.remove(g).ok());
  // Bring to front: from the bottom up, each object goes to the top of the layer.
  std::vector<NodeId> front;
  // Every third of the layer's first 300 children, taken from the bottom, is moved to SIZE_MAX,
  // the top, so the last one moved ends as the last child.
  for (std::size_t i = 0; i < 300; i += 3) front.push_back(d.find(1)->children[i]->id);
  for (NodeId id : front) ASSERT_TRUE(d.move(id, 1, SIZE_MAX).ok());

  // A count still at 1 means no look-up missed and none rebuilt the index.
  EXPECT_EQ(d.index_misses(), 1);
  for (const auto& [id, path] : all_paths(d)) ASSERT_EQ(d.find_path(id), path) << id;
  EXPECT_EQ(d.index_misses(), 1);
  EXPECT_EQ(d.find(1)->children.back()->id, front.back());
}

// One document read from two threads while a version derived from it is edited (and its
// look-ups repair and rebuild the index all versions share): every answer is right.
TEST(Document, LookupsAreSafeFromSeveralThreadsWhileAnotherVersionIsEdited) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the WebAssembly build has no threads";
#endif
  NodeId g = 0;
  // The snapshot is only read here. The edits below go through a copy of it.
  const Document snapshot = layer_with_group(400, 400, 400, g);
  const auto expected = all_paths(snapshot);
  std::vector<NodeId> ids;
  for (const auto& [id, path] : expected) ids.push_back(id);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  auto read = [&](unsigned seed) {
    std::mt19937 rng(seed);
    for (int n = 0; n < 200'000 && !stop; ++n) {
      const NodeId id = ids[rng() % ids.size()];
      auto path = snapshot.find_path(id);
      const Node* node = snapshot.find(id);
      // A lookup counts as wrong if its path differs from the walk of the unchanged snapshot, or
      // if it returns the wrong node.
      if (!path || *path != expected.at(id) || !node || node->id != id) ++wrong;
      // Every 64th read also looks up an absent id, adding misses, so the readers trigger rebuilds
      // as well.
      if (n % 64 == 0 && snapshot.find(900'000 + n) != nullptr) ++wrong;
    }
  };
  std::thread a(read, 1), b(read, 2);
  Document work = snapshot;
  std::mt19937 rng(3);
  for (int step = 0; step < 600; ++step) {
    const NodeId id = ids[rng() % ids.size()];
    // Ids already removed are skipped, as are the layer and the group. New leaves are not in ids,
    // so they are never picked.
    if (!work.find(id) || id == 1 || id == g) continue;
    // The steps rotate among a move within the layer at a random index, clamped if too large, a
    // move to the front of the group, and a removal.
    switch (step % 3) {
      case 0: ASSERT_TRUE(work.move(id, 1, rng() % 800).ok()); break;
      case 1: ASSERT_TRUE(work.move(id, g, 0).ok()); break;
      default: ASSERT_TRUE(work.remove(id).ok()); break;
    }
    // Each step adds a leaf to the group, so allocation and insertion keep going while the reads
    // run.
    ASSERT_TRUE(work.insert(g, rng() % 50, leaf(work.allocate_id().value())).ok());
  }
  // This ends any reader still within its 200000 reads.
  stop = true;
  a.join();
  b.join();
  EXPECT_EQ(wrong, 0);
  // After all the edits, the index of work must also agree with a fresh walk of its tree.
  for (const auto& [id, path] : all_paths(work)) ASSERT_EQ(work.find_path(id), path) << id;
}
