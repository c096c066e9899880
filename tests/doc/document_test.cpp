#include <gtest/gtest.h>

#include <limits>

#include "doc/document.h"
#include "doc/wire.h"

using namespace pellix;
using namespace pellix::doc;

namespace {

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
  d.layers = Children({make_layer(d.allocate_id(), "Layer 1")});
  d.next_id = 2;
  EXPECT_TRUE(d.insert(1, 0, group(d.allocate_id())).ok());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.insert(2, 99, leaf(d.allocate_id())).ok());
  EXPECT_TRUE(d.insert(1, 99, leaf(d.allocate_id())).ok());
  return d;
}

}  // namespace

TEST(Document, AllocationSaturatesAtTheLargestId) {
  Document d;
  d.next_id = std::numeric_limits<NodeId>::max() - 1;
  EXPECT_EQ(d.allocate_id(), std::numeric_limits<NodeId>::max() - 1);
  EXPECT_EQ(d.allocate_id(), std::numeric_limits<NodeId>::max());
  EXPECT_EQ(d.allocate_id(), std::numeric_limits<NodeId>::max());
}

TEST(Document, InsertClampsTheIndexToTheChildCount) {
  Document d = sample();
  ASSERT_TRUE(d.insert(2, 1000, leaf(d.allocate_id())).ok());
  EXPECT_EQ(d.find_path(7), (IndexPath{0, 0, 3}));
}

TEST(Document, TreeRulesRefuseBadPlacements) {
  Document d = sample();
  EXPECT_EQ(d.insert(3, 0, leaf(50)).error().message, "not a layer or group");
  EXPECT_EQ(d.insert(2, 0, make_layer(51, "x")).error().message, "the parent must be a layer or sublayer");
  EXPECT_EQ(d.insert(std::nullopt, 0, leaf(52)).error().message, "the parent must be a layer or sublayer");
  EXPECT_EQ(d.move(2, 4, 0).error().message, "a node can't contain itself");
  EXPECT_EQ(d.move(2, 2, 0).error().message, "a node can't contain itself");
  EXPECT_EQ(d.remove(1).error().message, "a document needs at least one layer");
  EXPECT_EQ(d.remove(99).error().message, "no such object 99");
  auto locked = std::make_shared<Node>(*d.find(2));
  locked->locked = true;
  ASSERT_TRUE(d.replace(2, locked).ok());
  EXPECT_EQ(d.insert(2, 0, leaf(53)).error().message, "the target layer or group is locked");
  EXPECT_EQ(d.node_count(), 6u);
}

TEST(Document, MoveKeepsTheIdAndALookupAfterItStillFindsTheNode) {
  Document d = sample();
  ASSERT_NE(d.find(3), nullptr);  // builds the index
  ASSERT_TRUE(d.move(3, 1, 99).ok());
  // The cached path of 3 now leads to another node: it is checked, the tree searched, and the
  // index rebuilt.
  EXPECT_EQ(d.find_path(3), (IndexPath{0, 2}));
  EXPECT_EQ(d.index_misses(), 0);
  EXPECT_EQ(d.find(3)->id, 3u);
  EXPECT_EQ(*d.ancestry(4), (std::vector<NodeId>{1, 2}));
  EXPECT_EQ(*d.parent_of(3), 1u);
}

TEST(Document, TheFourthMissRebuildsTheIndex) {
  Document d = sample();
  d.find(1);  // first lookup builds the index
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
  for (const Case& c : cases) {
    auto n = node_from_json(Json::parse(c.json));
    ASSERT_TRUE(n.ok()) << c.json << ": " << n.error().message;
    EXPECT_EQ(kind_label(**n), c.label) << c.json;
  }
}
