// Commands driven by a caller that means harm: numbers that overflow, objects nested past what a
// file can hold, batches inside batches, and the messages of a few refusals.
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "doc/finite.h"
#include "doc/wire.h"
#include "format/native.h"
#include "test_util.h"

using namespace pellix;
using namespace pellix::engine;
using pellix::test::err;
using pellix::test::ok;
using pellix::test::rect;

namespace {

// The document as its file would hold it, and whether that file opens again.
Json saved(Session& s) { return ok(s, "document.json"); }

// Encodes the live document to file bytes and decodes them again; both steps must succeed, and the
// decoded document's JSON must match the live one's. The ASSERTs return from this helper only.
void expect_reopens(const Session& s) {
  auto bytes = format::encode(*s.active_document()->doc, {});
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  auto back = format::decode(bytes->bytes);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(doc::document_to_json(*back->doc), doc::document_to_json(*s.active_document()->doc));
}

std::size_t undo_steps(const Session& s) { return s.active_document()->undo.size(); }

}  // namespace

TEST(HostileInput, NoCommandLeavesANumberThatIsNotFinite) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Json>> steps;  // all but the last succeed
    std::string refusal;                              // of the last step
  };
  // 1e308 is close to the largest double (about 1.8e308), so one move stays finite but a second
  // gives 2e308, which becomes infinity. The matrix case overflows at once, since 10 * 1e308
  // passes the limit.
  const double big = 1e308;
  // The layer takes id 1, so the first rectangle is object 2 and a new one would be object 3.
  const std::string rectangle = "object 2 (Rectangle)";
  const Case cases[] = {
      {"move twice", {{"object.move", {{"dx", big}, {"dy", 0}}}, {"object.move", {{"dx", big}, {"dy", 0}}}},
       "`object.move` would make a coordinate of " + rectangle + " infinite or not a number; nothing was changed"},
      {"move up twice", {{"object.move", {{"dx", 0}, {"dy", -big}}}, {"object.move", {{"dx", 0}, {"dy", -big}}}},
       "`object.move` would make a coordinate of " + rectangle + " infinite or not a number; nothing was changed"},
      {"scale twice", {{"object.scale", {{"sx", 1e200}}}, {"object.scale", {{"sx", 1e200}}}},
       "`object.scale` would make a coordinate of " + rectangle + " infinite or not a number; nothing was changed"},
      {"matrix", {{"object.transform", {{"matrix", {big, 0, 0, big, 0, 0}}}}},
       "`object.transform` would make a coordinate of " + rectangle + " infinite or not a number; nothing was changed"},
      {"rectangle past the end of the numbers",
       {{"shape.rectangle", {{"x", big}, {"y", 0}, {"width", big}, {"height", 1}}}},
       "`shape.rectangle` would make a coordinate of object 3 (Rectangle) infinite or not a number; nothing was changed"},
      {"artboard moved twice",
       {{"artboard.move", {{"index", 0}, {"dx", big}, {"dy", 0}, {"moveArt", false}}},
        {"artboard.move", {{"index", 0}, {"dx", big}, {"dy", 0}, {"moveArt", false}}}},
       "`artboard.move` would make a number of artboard 1 infinite or not a number; nothing was changed"},
      {"guide moved twice",
       {{"guide.add", {{"vertical", true}, {"pos", 10}}},
        {"guide.select", {{"indexes", {0}}}},
        {"guide.move", {{"dx", big}}},
        {"guide.move", {{"dx", big}}}},
       "`guide.move` would make a number of the document's `guides` infinite or not a number; nothing was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    ok(s, "file.new");
    ASSERT_EQ(rect(s, 0, 0, 10, 10), 2u);
    // Every step except the last must succeed; the last is the one expected to be refused.
    for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) ok(s, c.steps[i].first, c.steps[i].second);
    const Json before = saved(s);
    const std::size_t steps = undo_steps(s);
    // The selection pointer is kept, so the check below also catches a selection that was
    // replaced.
    const auto selection = s.active_document()->selection;
    EXPECT_EQ(err(s, c.steps.back().first, c.steps.back().second), c.refusal);
    EXPECT_EQ(saved(s), before);
    EXPECT_EQ(undo_steps(s), steps);
    EXPECT_EQ(s.active_document()->selection, selection);
    // After the refusal, the document must still save and open again.
    expect_reopens(s);
  }
}

// The same check inside a batch refuses the whole batch, and what the batch did before goes too.
TEST(HostileInput, AnOverflowInsideABatchRollsTheBatchBack) {
  Session s;
  ok(s, "file.new");
  rect(s);
  const Json before = saved(s);
  const Json step = {{"command", "object.move"}, {"params", {{"dx", 1e308}, {"dy", 0}}}};
  // The second move overflows. The batch gives the inner command's own message, and the first move
  // is rolled back too.
  EXPECT_EQ(err(s, "command.batch", {{"commands", {step, step}}}),
            "`object.move` would make a coordinate of object 2 (Rectangle) infinite or not a number; nothing was changed");
  EXPECT_EQ(saved(s), before);
}

// What a file already held is not refused: an object read with a lost coordinate can still be
// renamed, moved with others and deleted.
TEST(HostileInput, NumbersThatWereAlreadyLostDontBlockEdits) {
  Session s;
  ok(s, "file.new");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A path whose first anchor has NaN coordinates, as if read from a file.
  const doc::NodeId lost = test::add_path(s, {{{nan, 0}, {nan, 0}, {nan, 0}}, {{5, 5}, {5, 5}, {5, 5}}}, false);
  const doc::NodeId fine = rect(s);
  ok(s, "layer.setProps", {{"id", lost}, {"name", "lost"}});
  // Moving by 3 leaves NaN as NaN. It is not refused, because the number was already lost before
  // the edit.
  ok(s, "object.move", {{"ids", {lost, fine}}, {"dx", 3}, {"dy", 0}});
  ok(s, "layer.delete", {{"ids", {lost}}});
  EXPECT_FALSE(s.active_document()->doc->find(lost));
}

TEST(HostileInput, TheChangeCheckNamesWhatWouldBeLost) {
  // The base document is built directly: layer 1 holding path 2 with two anchors, and `next_id` 3.
  auto base = std::make_shared<doc::Document>();
  base->layers = doc::Children{doc::make_layer(1, "Layer 1")};
  auto path = std::make_shared<doc::Node>();
  path->id = 2;
  path->type = doc::NodeType::Path;
  path->path.subpaths = {{{{{0, 0}, {0, 0}, {0, 0}}, {{5, 5}, {5, 5}, {5, 5}}}, false}};
  ASSERT_TRUE(base->insert(1, 0, path).ok());
  base->next_id = 3;
  const double inf = std::numeric_limits<double>::infinity();

  // One edit of the base document each, with what the check says about it.
  struct Case {
    const char* name;
    std::function<void(doc::Document&)> edit;
    std::optional<std::string> problem;
  };
  // Edits a copy of node 2 and swaps it in with `replace`, so the node object that `base` holds is
  // never altered.
  auto with_node = [](doc::Document& d, const std::function<void(doc::Node&)>& f) {
    auto n = std::make_shared<doc::Node>(*d.find(2));
    f(*n);
    ASSERT_TRUE(d.replace(2, n).ok());
  };
  // Wraps 1 in `levels` arrays; for example, deep(2) is [[1]].
  auto deep = [](int levels) {
    Json j = 1;
    for (int i = 0; i < levels; ++i) j = Json::array({std::move(j)});
    return j;
  };
  // The first two cases change nothing unsavable, so the check returns no problem.
  const Case cases[] = {
      {"nothing", [](doc::Document&) {}, std::nullopt},
      {"a finite edit", [&](doc::Document& d) { with_node(d, [](doc::Node& n) { n.path.subpaths[0].anchors[0].p.x = 7; }); },
       std::nullopt},
      {"a handle", [&](doc::Document& d) { with_node(d, [&](doc::Node& n) { n.path.subpaths[0].anchors[1].out.y = -inf; }); },
       "make a coordinate of object 2 (Path) infinite or not a number"},
      {"opacity", [&](doc::Document& d) { with_node(d, [](doc::Node& n) { n.opacity = std::nanf(""); }); },
       "make the opacity of object 2 (Path) infinite or not a number"},
      {"stroke weight",
       [&](doc::Document& d) {
         with_node(d, [&](doc::Node& n) {
           doc::Appearance a;
           doc::StrokeLayer stroke;
           stroke.width = inf;
           a.items.push_back(stroke);
           n.appearance = std::make_shared<const doc::Appearance>(a);
         });
       },
       "make a number in the appearance of object 2 (Path) infinite or not a number"},
      {"a gradient vector",
       [&](doc::Document& d) {
         with_node(d, [&](doc::Node& n) {
           doc::Appearance a;
           doc::FillLayer fill;
           doc::GradientPaint g = doc::default_gradient();
           g.geom.end.x = inf;
           fill.paint.v = g;
           a.items.push_back(fill);
           n.appearance = std::make_shared<const doc::Appearance>(a);
         });
       },
       "make a number in the appearance of object 2 (Path) infinite or not a number"},
      {"extension data",
       [&](doc::Document& d) {
         with_node(d, [&](doc::Node& n) { n.ext = std::make_shared<const Json>(Json{{"note", {{"x", inf}}}}); });
       },
       "make a number of object 2 (Path) infinite or not a number"},
      {"extension data nested past the file's limit",
       [&](doc::Document& d) {
         // The extension data holds the deep value under an object key, which brings its nesting
         // past what the file allows.
         with_node(d, [&](doc::Node& n) { n.ext = std::make_shared<const Json>(Json{{"note", deep(kMaxJsonNesting)}}); });
       },
       "nest the data of object 2 (Path) more than 1000 levels deep in the file, which can't be opened again"},
      {"an artboard", [&](doc::Document& d) { d.artboards.push_back({9, "A", 0, 0, inf, 10}); },
       "make a number of artboard 1 infinite or not a number"},
      {"a guide", [&](doc::Document& d) { d.fields.set("guides", Json::array({{{"pos", -inf}}})); },
       "make a number of the document's `guides` infinite or not a number"},
      {"the ruler origin", [&](doc::Document& d) { d.ruler_origin.y = inf; },
       "make the ruler origin infinite or not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits a fresh copy of `base` and compares it with the untouched original.
    doc::Document after = *base;
    c.edit(after);
    EXPECT_EQ(doc::unsavable_change(*base, after), c.problem);
  }
}

TEST(HostileInput, NoCommandNestsObjectsDeeperThanAFileCanHold) {
  const std::string limit = std::to_string(doc::kMaxNodeDepth);
  // Two rectangles wrapped in groups until they sit at the deepest level a file holds; then
  // each command that would put them one level deeper is refused.
  const char* wrappers[] = {"object.group", "object.clippingMask.make", "object.compoundPath.make"};
  for (const char* id : wrappers) {
    SCOPED_TRACE(id);
    Session s;
    ok(s, "file.new");
    const doc::NodeId a = rect(s), b = rect(s, 20, 0);
    ok(s, "select.set", {{"ids", {a, b}}});
    // One group fewer than the limit, together with the layer, puts `a` exactly at the deepest
    // level a file holds, as the next line checks.
    for (int i = 1; i < doc::kMaxNodeDepth; ++i) ok(s, "object.group");
    EXPECT_EQ(s.active_document()->doc->ancestry(a)->size(), std::size_t(doc::kMaxNodeDepth));
    expect_reopens(s);
    const Json before = saved(s);
    // The first object found past the limit is named: the bottom one, or the clipping path.
    const std::string refusal = err(s, id, {{"ids", {a, b}}});
    auto naming = [&](doc::NodeId n) {
      return "`" + std::string(id) + "` would nest object " + std::to_string(n) + " (Rectangle) more than " + limit +
             " levels deep, deeper than a document file can hold; nothing was changed";
    };
    // Either rectangle may be the one reported, so both messages are accepted.
    EXPECT_TRUE(refusal == naming(a) || refusal == naming(b)) << refusal;
    EXPECT_EQ(saved(s), before);
  }

  // Sublayers nest the same way.
  Session s;
  ok(s, "file.new");
  doc::NodeId parent = (*s.active_document()->doc->layers.begin())->id;
  // Each new sublayer goes inside the previous one, until the limit is reached.
  for (int i = 1; i <= doc::kMaxNodeDepth; ++i) parent = ok(s, "layer.newSublayer", {{"parent", parent}})["id"].get<doc::NodeId>();
  expect_reopens(s);
  // `rfind(prefix, 0) == 0` tests only that the message starts with the prefix.
  EXPECT_EQ(err(s, "layer.newSublayer", {{"parent", parent}}).rfind("`layer.newSublayer` would nest object ", 0), 0u);
}

TEST(HostileInput, BatchesNestOnlySoDeep) {
  // `nested(1)` is a batch that draws one rectangle; each further level wraps the previous batch
  // as the one command of a new batch.
  auto nested = [](int levels) {
    Json batch = {{"commands", {{{"command", "shape.rectangle"}, {"params", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}}}}}}};
    for (int i = 1; i < levels; ++i) batch = {{"commands", {{{"command", "command.batch"}, {"params", batch}}}}};
    return batch;
  };
  Session s;
  ok(s, "file.new");
  const Json before = saved(s);
  // 32 levels are accepted; the outer batch ran one command, so `count` is 1.
  EXPECT_EQ(ok(s, "command.batch", nested(32))["count"], 1);
  ok(s, "edit.undo");
  // One level more is refused, and no rectangle is left behind.
  EXPECT_EQ(err(s, "command.batch", nested(33)), "batches are nested more than 32 deep; nothing was changed");
  EXPECT_EQ(saved(s), before);
}

TEST(HostileInput, RefusalsSayWhatIsWrong) {
  Session s;
  ok(s, "file.new");
  rect(s);
  ok(s, "guide.add", {{"vertical", true}, {"pos", 10}});
  struct Case {
    const char* id;
    Json params;
    std::string message;
  };
  // The duplicate 0 is not the complaint, only 5 is. Id 2 belongs to the rectangle, not a layer,
  // so it is refused like the unknown 99.
  const Case cases[] = {
      {"object.scale", {{"sx", "abc"}}, "invalid parameters for `object.scale`: `sx` must be a finite number"},
      {"object.scale", {{"sx", 0}}, "invalid parameters for `object.scale`: `sx` and `sy` must not be 0 %"},
      {"guide.select", {{"indexes", {0, 0, 5}}},
       "invalid parameters for `guide.select`: `indexes` names 5, which is not a guide (the only guide is 0)"},
      {"guide.remove", {{"index", 3}}, "invalid parameters for `guide.remove`: `index` 3 is not a guide (the only guide is 0)"},
      {"guide.add", {{"vertical", true}, {"pos", 3}, {"layer", 99}}, "no layer 99 (see document.inspect)"},
      {"guide.add", {{"vertical", true}, {"pos", 3}, {"layer", 2}}, "no layer 2 (see document.inspect)"},
  };
  const Json before = saved(s);
  for (const Case& c : cases) EXPECT_EQ(err(s, c.id, c.params), c.message) << c.id << " " << c.params.dump();
  EXPECT_EQ(saved(s), before);
}

TEST(HostileInput, CompoundPathMembersSayTheyAreMembers) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId a = rect(s), b = rect(s, 20, 0);
  const doc::NodeId other = rect(s, 40, 0);
  const auto compound = ok(s, "object.compoundPath.make", {{"ids", {a, b}}})["id"].get<doc::NodeId>();
  const Json tree = ok(s, "document.inspect");
  std::map<doc::NodeId, Json> rows;
  // Collects the top-level rows and their direct children, so the compound's members are found
  // too: four rows in all.
  for (const Json& row : tree["layers"][0]["children"]) {
    rows[row["id"].get<doc::NodeId>()] = row;
    for (const Json& member : row.value("children", Json::array())) rows[member["id"].get<doc::NodeId>()] = member;
  }
  ASSERT_EQ(rows.size(), 4u);
  for (doc::NodeId id : {a, b}) {
    EXPECT_EQ(rows[id].value("compoundMember", Json()), true) << rows[id].dump();
    // Members report a null `paint`.
    EXPECT_TRUE(rows[id]["paint"].is_null()) << rows[id].dump();
  }
  // The compound itself and the unrelated object leave the key out entirely rather than setting it
  // false.
  for (doc::NodeId id : {compound, other}) EXPECT_FALSE(rows[id].contains("compoundMember")) << rows[id].dump();
  // Asked for by id, a member says so too.
  const Json by_id = ok(s, "document.inspect", {{"ids", {a, other}}})["nodes"];
  EXPECT_EQ(by_id[0].value("compoundMember", Json()), true);
  EXPECT_FALSE(by_id[1].contains("compoundMember"));
}
