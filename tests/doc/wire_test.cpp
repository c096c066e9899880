/*
 * Round-trips documents between JSON and the node tree. A fixture with one node of every kind must
 * be read and then written back byte for byte. Defaults must be left out on write and restored on
 * read, and non-finite coordinates become null. Malformed inputs are checked for their exact error
 * messages, nesting is accepted up to a fixed depth and refused past it, and live shapes are
 * either typed or kept as the JSON they were read from.
 */
#include <gtest/gtest.h>

#include "doc/wire.h"

using namespace pellix;
using namespace pellix::doc;

namespace {

// One node of every kind, every field in its wire order, as a writer must reproduce it.
const char* kEveryKind = R"({"version":1,"title":"T","units":"Points","ruler_origin":[0.0,0.0],"rulers":"global",
"color_mode":"Rgb","artboards":[{"id":1,"name":"Artboard 1","locked":true,"x":0.0,"y":0.0,"width":612.0,"height":792.0}],
"layers":[
 {"id":1,"name":"Layer 1","locked":true,"opacity":0.5,"blend":"Multiply","isolate":true,"knockout":"on","knockout_shape":true,
  "kind":{"type":"layer","color":{"Preset":3},"template":false,"printable":true,"children":[
   {"id":2,"visible":false,"appearance":{"items":[{"kind":"fill","paint":{"type":"solid","color":{"model":"rgb","r":1.0,"g":0.5,"b":0.0}}}]},"mask":null,"trace":{"t":1},"wrap":{"offset":6.0,"invert":false},
    "kind":{"type":"group","children":[
      {"id":3,"kind":{"type":"path","path":{"subpaths":[{"anchors":[{"p":[0.0,0.0]},{"p":[10.0,0.0],"in":[5.0,-5.0],"out":[15.0,5.0],"kind":"Smooth"}],"closed":true}]},
       "live":{"shape":"line","a":[0.0,0.0],"b":[10.0,0.0]},"clipping":true},"graphic_style":"S","bbox_angle":30.0},
      {"id":4,"kind":{"type":"compound","children":[{"id":5,"kind":{"type":"path","path":{"subpaths":[]},"guide":true}}]},"shape_mode":"add"}
    ],"clip":true},"compound_shape":true},
   {"id":6,"kind":{"type":"text","vertical":false,"kind":"point","runs":[]}},
   {"id":7,"kind":{"type":"image","key":"img","width":2,"height":3,"xf":[1,0,0,1,0,0]}},
   {"id":8,"kind":{"type":"symbolinstance","symbol":"s","xf":[1,0,0,1,0,0]}},
   {"id":9,"kind":{"type":"blend","children":[{"id":10,"kind":{"type":"path","path":{"subpaths":[]}}}],"spec":{"spacing":"smoothColor"},"spine":null}},
   {"id":11,"kind":{"type":"envelope","content":[],"kind":{"warp":{"style":"arc"}},"fidelity":50}},
   {"id":12,"kind":{"type":"mesh","rows":1,"cols":1,"points":[]}},
   {"id":13,"kind":{"type":"repeat","kind":{"radial":{"instances":8}},"source":[{"id":14,"kind":{"type":"path","path":{"subpaths":[]}}}]}},
   {"id":15,"kind":{"type":"placeddocument","link":{"path":"a.pdf"},"width":1.0,"height":1.0,"xf":[1,0,0,1,0,0]}},
   {"id":16,"kind":{"type":"intertwine","children":[],"zones":{"Preset":1}}}
  ],"clip":true,"preview":false,"dim_images":50.0}},
 {"id":17,"kind":{"type":"layer","color":{"Custom":[1,2,3]},"template":true,"printable":false,"children":[]}}
],
"swatches":[{"name":"None","paint":{"type":"none"}},{"name":"[Registration]","paint":{"type":"solid","color":{"model":"cmyk","c":1.0,"m":1.0,"y":1.0,"k":1.0}},"global":true},{"name":"Sky","paint":{"type":"solid","color":{"model":"rgb","r":0.0,"g":0.5,"b":1.0}},"global":true}],"raster_effects_ppi":300.0,"next_id":18,"unknown":{"future":[1,2]},"metadata":{"author":"A"}})";

}  // namespace

TEST(Wire, EveryKindAndFieldRoundTripsInOrder) {
  // Comparing dump() strings also compares key order, so the writer must emit every field in the
  // fixture's order, including the unknown and metadata objects it does not interpret.
  Json in = Json::parse(kEveryKind);
  auto d = document_from_json(in);
  ASSERT_TRUE(d.ok()) << d.error().message;
  Json out = document_to_json(**d);
  EXPECT_EQ(out.dump(), in.dump());
  // The fixture uses ids 1 to 17 across the two top-level layers and everything nested under them,
  // so the count covers nodes at every depth; next_id is read back as given, one past the largest
  // id.
  EXPECT_EQ((*d)->node_count(), 17u);
  EXPECT_EQ((*d)->next_id, 18u);
}

TEST(Wire, DefaultsAreLeftOutAndReadBack) {
  // A path node with every field at its default and one corner anchor whose handles sit on the
  // anchor point.
  auto n = std::make_shared<Node>();
  n->id = 5;
  n->type = NodeType::Path;
  n->opacity = 1.0f;
  n->path.subpaths.push_back({{{{1, 2}, {1, 2}, {1, 2}, AnchorKind::Corner}}, false});
  Json j = node_to_json(*n);
  // Only the id and the path remain: opacity 1, default visibility, and in and out handles equal
  // to p with the Corner kind are all left out of the output.
  EXPECT_EQ(j.dump(), R"({"id":5,"kind":{"type":"path","path":{"subpaths":[{"anchors":[{"p":[1.0,2.0]}],"closed":false}]}}})");
  // 0.999 differs from the default, so opacity is written; the omission needs an exact match, not
  // a close one.
  n->opacity = 0.999f;
  EXPECT_TRUE(node_to_json(*n).contains("opacity"));
  // Reading the trimmed JSON back must restore the same path and set visible to its default of
  // true.
  auto back = node_from_json(j);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ((*back)->path, n->path);
  EXPECT_TRUE((*back)->visible);
}

TEST(Wire, NonFiniteCoordinatesAreWrittenAsNull) {
  PathData p;
  p.subpaths.push_back({{{{std::numeric_limits<double>::infinity(), 0}, {0, 0}, {0, 0}, AnchorKind::Corner}}, false});
  // The infinite x becomes JSON null, while the finite y keeps its decimal form.
  EXPECT_EQ(path_to_json(p)["subpaths"][0]["anchors"][0]["p"].dump(), "[null,0.0]");
}

TEST(Wire, BrokenDocumentsAreRefusedWithAClearMessage) {
  // Each malformed document must fail with exactly this message. In the duplicate-id case next_id
  // 5 is above both ids, so only the reuse of id 1 is reported.
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"([])", "invalid document: the document must be an object"},
      {R"({"layers":[]})", "invalid document: a document needs at least one layer"},
      {R"({"layers":[{"id":1,"kind":{"type":"path","path":{"subpaths":[]}}}],"next_id":2})", "invalid document: only layers can be at the top level"},
      {R"({"layers":[{"id":1,"kind":{"type":"layer","children":[{"id":1,"kind":{"type":"group","children":[]}}]}}],"next_id":5})", "invalid document: the id 1 is used twice"},
      {R"({"layers":[{"id":9,"kind":{"type":"layer","children":[]}}],"next_id":5})", "invalid document: the node id 9 is not below `next_id` 5"},
      {R"({"layers":[{"id":-1,"kind":{"type":"layer","children":[]}}]})", "invalid node: `id` must be a non-negative integer"},
      {R"({"layers":[{"id":1,"kind":{"type":"blob"}}]})", "invalid node: node 1 has an unknown kind \"blob\""},
      {R"({"layers":[{"id":1,"kind":{"type":"layer","children":{}}}]})", "invalid node: `children` must be a list"},
      {R"({"layers":[{"id":1,"opacity":2,"kind":{"type":"layer","children":[]}}]})", "invalid node: `opacity` must be a number from 0 to 1"},
      {R"({"layers":[{"id":1,"kind":{"type":"layer","children":[{"id":2,"kind":{"type":"group","children":[{"id":3,"kind":{"type":"layer","children":[]}}]}}]}}],"next_id":9})", "invalid node: a layer can only be inside a layer"},
      {R"({"layers":[{"id":1,"kind":{"type":"layer","children":[{"id":2,"kind":{"type":"path","path":{"subpaths":[{"anchors":[{"p":"x"}]}]}}}]}}],"next_id":9})", "invalid node: an anchor point must be [x, y]"},
  };
  for (const Case& c : cases) {
    auto d = document_from_json(Json::parse(c.json));
    ASSERT_FALSE(d.ok()) << c.json;
    EXPECT_EQ(d.error().message, c.message) << c.json;
  }
}

TEST(Wire, DeepNestingReadsUpToTheLimitAndHostileDepthIsRefused) {
  // Builds a layer that holds `depth` groups, each nested in the one before, with ids 2 to depth +
  // 1 and next_id 99999 above them all.
  auto nested = [](int depth) {
    std::string s = R"({"layers":[{"id":1,"kind":{"type":"layer","children":[)";
    for (int i = 0; i < depth; ++i) s += R"({"id":)" + std::to_string(i + 2) + R"(,"kind":{"type":"group","children":[)";
    for (int i = 0; i < depth; ++i) s += "],\"clip\":false}}";
    return s + R"(]}}],"next_id":99999})";
  };
  // 250 groups under the layer are within the limit; the written form must read back and then
  // write again identically.
  auto ok = document_from_json(Json::parse(nested(250)));
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  Json written = document_to_json(**ok);
  auto again = document_from_json(written);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(document_to_json(**again) == written);
  // The innermost group has id 251 and 250 ancestors: the layer and the 249 groups above it.
  EXPECT_EQ((*ok)->ancestry(251)->size(), 250u);
  // 300 groups under the layer exceed the 256 depth named in the message, so the whole read fails.
  auto d = document_from_json(Json::parse(nested(300)));
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().message, "invalid node: objects are nested more than 256 deep");
}

TEST(Wire, LiveShapesAreTypedOrKeptAsRead) {
  // The first four use only known keys and are typed, while an unknown key or an unknown shape
  // keeps the object as read; either way, writing back must give the same dump.
  const char* cases[] = {
      R"({"shape":"rectangle","w":10.0,"h":5.0,"radii":[1.0,0.0,0.0,0.0],"kinds":["round","chamfer","invertedRound","round"],"radii_relative":true,"xf":[1.0,0.0,0.0,1.0,5.0,2.5]})",
      R"({"shape":"ellipse","w":10.0,"h":5.0,"pie":[0.0,90.0],"xf":[1.0,0.0,0.0,1.0,0.0,0.0]})",
      R"({"shape":"polygon","radius":5.0,"sides":6,"xf":[1.0,0.0,0.0,1.0,0.0,0.0],"radii":[1.0,2.0]})",
      R"({"shape":"path","base":{"subpaths":[]},"radii":[0.0]})",
      R"({"shape":"rectangle","w":10.0,"future":true})",  // not typed: kept as read
      R"({"shape":"spiral","turns":3})",
  };
  for (const char* c : cases) {
    Json j = Json::parse(c);
    EXPECT_EQ(live_shape_to_json(*live_shape_from_json(j)).dump(), j.dump()) << c;
  }
  // raw holds the original JSON only for the kept-as-read form and is null once a shape is typed.
  EXPECT_TRUE(live_shape_from_json(Json::parse(cases[0]))->raw == nullptr);
  EXPECT_TRUE(live_shape_from_json(Json::parse(cases[4]))->raw != nullptr);
}
