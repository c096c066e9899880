// The render cache: the change finder that looks only at what two versions don't share, culling
// that passes over runs of members, and a cache that stays the size of what is shown.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "../engine/test_util.h"
#include "render/canvas.h"
#include "render/painter.h"
#include "render/render_cache.h"

namespace pellix::render {
namespace {

using test::ok;

doc::NodePtr rect_node(doc::NodeId id, double x, double y, double w, double h, doc::Color fill) {
  auto n = std::make_shared<doc::Node>();
  n->id = id;
  n->type = doc::NodeType::Path;
  auto corner = [](double px, double py) { return doc::Anchor{{px, py}, {px, py}, {px, py}}; };
  n->path.subpaths.push_back({{corner(x, y), corner(x + w, y), corner(x + w, y + h), corner(x, y + h)}, true});
  auto ap = std::make_shared<doc::Appearance>();
  doc::FillLayer f;
  f.paint = doc::solid_paint(fill);
  ap->items.push_back(f);
  n->appearance = ap;
  return n;
}

doc::Color colour(int i) { return doc::Color::rgb((i * 37 % 100) / 100.0, (i * 59 % 100) / 100.0, (i * 83 % 100) / 100.0); }

// One layer of `count` overlapping 14 pt squares on a 10 pt grid, 40 a row, on whole points, so
// that no edge is anti-aliased and a region drawn alone matches the whole picture exactly. Enough
// members that the layer's list is a tree several levels deep.
struct Grid {
  doc::DocumentPtr doc;
  doc::NodeId layer = 0;
  std::vector<doc::NodeId> ids;

  explicit Grid(int count) {
    auto d = std::make_shared<doc::Document>();
    auto l = std::make_shared<doc::Node>(*doc::make_layer(d->allocate_id().value(), "Layer 1"));
    doc::Children::Builder kids;
    for (int i = 0; i < count; ++i) {
      ids.push_back(d->allocate_id().value());
      kids.push_back(rect_node(ids.back(), (i % 40) * 10, (i / 40) * 10, 14, 14, colour(i)));
    }
    l->children = std::move(kids).build();
    layer = l->id;
    d->layers = d->layers.push_back(l);
    doc = d;
  }
};

RenderRequest frame(const doc::DocumentPtr& d) {
  RenderRequest r;
  r.document = d;
  r.width = 820, r.height = 620;
  r.transform = {2, 0, 0, 2, 10, 10};
  r.options.background = 0xffffff;
  return r;
}

bool same_pixels(const Image* a, const Image& b) { return a && a->width == b.width && a->height == b.height && a->data == b.data; }

TEST(RenderCache, ListEditsRedrawWhatChangedAndNoMore) {
  struct Case {
    const char* what;
    std::function<void(doc::Document&, const Grid&)> edit;
    bool small;  // the redrawn rectangle stays small
  };
  const Case cases[] = {
      {"recolour one", [](doc::Document& d, const Grid& g) {
         auto n = std::make_shared<doc::Node>(*d.find(g.ids[500]));
         n->appearance = rect_node(0, 0, 0, 1, 1, doc::Color::rgb(1, 0, 0))->appearance;
         ASSERT_TRUE(d.replace(n->id, n).ok());
       }, true},
      {"move one by a point", [](doc::Document& d, const Grid& g) {
         auto n = std::make_shared<doc::Node>(*d.find(g.ids[610]));
         for (auto& a : n->path.subpaths[0].anchors) a.p.x += 1, a.in.x += 1, a.out.x += 1;
         ASSERT_TRUE(d.replace(n->id, n).ok());
       }, true},
      {"bring a low one to the top", [](doc::Document& d, const Grid& g) {
         ASSERT_TRUE(d.move(g.ids[45], g.layer, g.ids.size()).ok());
       }, true},
      {"send the top one to the bottom", [](doc::Document& d, const Grid& g) {
         ASSERT_TRUE(d.move(g.ids.back(), g.layer, 0).ok());
       }, true},
      {"one up past its neighbour", [](doc::Document& d, const Grid& g) {
         ASSERT_TRUE(d.move(g.ids[700], g.layer, 701).ok());
       }, true},
      {"one down across a shared run", [](doc::Document& d, const Grid& g) {
         ASSERT_TRUE(d.move(g.ids[900], g.layer, 40).ok());
       }, true},
      // The list is made in leaves of 32 and 31 (the first 22 of 32): this one leaves the start of
      // a leaf for the end of one far below, keeping its order among the members the edit copied
      // while passing every member of the leaves in between.
      {"the first of a leaf down to the end of one far below", [](doc::Document& d, const Grid& g) {
         ASSERT_TRUE(d.move(g.ids[640], g.layer, 64).ok());
       }, false},
      {"swap two far apart", [](doc::Document& d, const Grid& g) {
         ASSERT_TRUE(d.move(g.ids[100], g.layer, 1000).ok());
         ASSERT_TRUE(d.move(g.ids[1000], g.layer, 100).ok());
       }, false},  // one rectangle holds both places
      {"insert one", [](doc::Document& d, const Grid& g) {
         ASSERT_TRUE(d.insert(g.layer, 300, rect_node(d.allocate_id().value(), 95, 70, 14, 14, doc::Color::rgb(0, 0, 0))).ok());
       }, true},
      {"remove one", [](doc::Document& d, const Grid& g) { ASSERT_TRUE(d.remove(g.ids[333]).ok()); }, true},
      {"remove a run", [](doc::Document& d, const Grid& g) {
         for (int i = 200; i < 260; ++i) ASSERT_TRUE(d.remove(g.ids[std::size_t(i)]).ok());
       }, false},
      {"reverse five", [](doc::Document& d, const Grid& g) {
         for (int k = 0; k < 5; ++k) ASSERT_TRUE(d.move(g.ids[std::size_t(400 + k)], g.layer, 400).ok());
       }, true},
  };
  for (const Case& c : cases) {
    const Grid g(1200);
    CanvasRenderer canvas(std::make_unique<DeferredJobs>(), 1e9);
    ASSERT_EQ(canvas.update(frame(g.doc)).action, CanvasAction::full);
    auto edited = std::make_shared<doc::Document>(*g.doc);
    c.edit(*edited, g);
    const CanvasUpdate u = canvas.update(frame(edited));
    EXPECT_EQ(u.action, CanvasAction::partial) << c.what;
    EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(edited)))) << c.what;
    if (c.small) {
      EXPECT_LT((u.dirty.x1 - u.dirty.x0) * (u.dirty.y1 - u.dirty.y0), 820 * 620 / 10) << c.what;
    }
    // And back, as undo does.
    canvas.update(frame(g.doc));
    EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(g.doc)))) << c.what << ", undone";
  }
}

// A document with what culling must not pass over: hidden members, groups drawn as layers,
// knockout, a clip group, a masked object, a kind that is counted rather than drawn, nesting.
struct Mixed {
  engine::Session s;
  Mixed() {
    ok(s, "file.new", {{"width", 400}, {"height", 300}});
    auto a = test::rect(s, 10, 10, 60, 40), b = test::rect(s, 40, 30, 60, 40);
    ok(s, "transparency.set", {{"ids", {a, b}}, {"opacity", 50}});
    auto g = ok(s, "object.group", {{"ids", {a, b}}})["id"];
    ok(s, "object.setProps", {{"ids", {g}}, {"knockout", "on"}});
    auto m = test::rect(s, 200, 20, 80, 80), art = test::rect(s, 200, 20, 40, 80);
    ok(s, "transparency.makeOpacityMask", {{"ids", {m, art}}, {"clip", true}});
    auto c1 = test::rect(s, 120, 150, 50, 50), c2 = test::rect(s, 300, 200, 30, 30);
    auto inner = ok(s, "object.group", {{"ids", {c1, c2}}})["id"];
    ok(s, "transparency.set", {{"ids", {inner}}, {"opacity", 70}});
    auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
    const doc::NodeId layer = d->layers[0]->id;
    // A clip group: the first member clips the rest.
    auto clip = std::make_shared<doc::Node>();
    clip->id = d->allocate_id().value();
    clip->type = doc::NodeType::Group;
    clip->group_clip = true;
    clip->children = doc::Children{rect_node(d->allocate_id().value(), 20, 200, 40, 40, doc::Color::rgb(0, 0, 1)),
                                   rect_node(d->allocate_id().value(), 0, 190, 100, 30, doc::Color::rgb(1, 0, 0))};
    EXPECT_TRUE(d->insert(layer, 0, clip).ok());
    // Type is counted as left out, wherever it is.
    auto text = std::make_shared<doc::Node>();
    text->id = d->allocate_id().value();
    text->type = doc::NodeType::Text;
    EXPECT_TRUE(d->insert(layer, 1, text).ok());
    // A hidden square and many small ones.
    auto hidden = std::make_shared<doc::Node>(*rect_node(d->allocate_id().value(), 150, 20, 30, 30, doc::Color::rgb(0, 0, 0)));
    hidden->visible = false;
    EXPECT_TRUE(d->insert(layer, 2, hidden).ok());
    for (int i = 0; i < 300; ++i)
      EXPECT_TRUE(d->insert(layer, 3 + std::size_t(i) * 7 % (3 + std::size_t(i)),
                            rect_node(d->allocate_id().value(), (i % 30) * 13 + 0.5, (i / 30) * 29 + 0.25, 9, 7, colour(i)))
                      .ok());
    s.active_document()->doc = d;
  }
};

TEST(RenderCache, CullingDrawsAndCountsWhatTheFullWalkDoes) {
  Mixed m;
  const doc::DocumentPtr d = m.s.active_document()->doc;
  struct Region {
    int x0, y0, x1, y1;
  };
  const Region regions[] = {{0, 0, 800, 600}, {10, 10, 60, 50}, {380, 20, 420, 120}, {30, 380, 120, 460},
                            {250, 300, 330, 360}, {790, 590, 800, 600}, {700, 0, 720, 10}};
  RenderOptions outline;
  outline.outline = true;
  const RenderOptions option_sets[] = {{}, outline};
  for (const RenderOptions& o : option_sets) {
    RenderRequest req;
    req.document = d;
    req.width = 800, req.height = 600;
    req.transform = {2, 0, 0, 2, 0, 0};
    req.options = o;
    RenderCache cache;
    for (int pass = 0; pass < 2; ++pass)  // a cold cache, then a warm one
      for (const Region& r : regions) {
        RenderStats plain, culled;
        const Image want = render_region(req, r.x0, r.y0, r.x1, r.y1, &plain);
        const Image got = render_region(req, r.x0, r.y0, r.x1, r.y1, &culled, &cache);
        EXPECT_EQ(got.data, want.data) << r.x0 << "," << r.y0 << " outline " << o.outline;
        EXPECT_EQ(culled.drawn, plain.drawn) << r.x0 << "," << r.y0;
        EXPECT_EQ(culled.skipped, plain.skipped) << r.x0 << "," << r.y0;
      }
  }
}

TEST(RenderCache, BoundsAreTheCullBoxes) {
  Mixed m;
  RenderCache cache;
  int checked = 0;
  m.s.active_document()->doc->visit([&](const doc::Node& n, const std::vector<doc::NodeId>&) {
    const auto got = cache.bounds(n), want = cull_box(n);
    ASSERT_EQ(got.has_value(), want.has_value()) << n.id;
    if (got) {
      EXPECT_TRUE(got->x0 == want->x0 && got->y0 == want->y0 && got->x1 == want->x1 && got->y1 == want->y1) << n.id;
    }
    ++checked;
  });
  EXPECT_GT(checked, 300);
}

TEST(RenderCache, KeepsOnlyWhatTheShownDocumentHolds) {
  Grid g(2000);
  RenderCache cache;
  cache.summary(g.doc->layers[0]->children);
  const std::size_t one_version = cache.size();
  doc::DocumentPtr shown = g.doc;
  for (int step = 0; step < 3000; ++step) {
    auto d = std::make_shared<doc::Document>(*shown);
    auto n = std::make_shared<doc::Node>(*d->find(g.ids[std::size_t(step * 7919 % 2000)]));
    n->opacity = 0.5f + 0.5f * float(step % 2);
    ASSERT_TRUE(d->replace(n->id, n).ok());
    shown = d;  // the older versions are let go
    cache.summary(shown->layers[0]->children);
    cache.sweep(shown.get());
    ASSERT_LE(cache.size(), std::max<std::size_t>(4096, 2 * one_version) + 8) << step;
  }
  // A sweep when the cache has grown leaves the entries of the shown version and nothing else.
  for (int k = 0; k < 5000; ++k) {
    auto d = std::make_shared<doc::Document>(*shown);
    ASSERT_TRUE(d->remove(g.ids[std::size_t(k % 2000)]).ok());
    cache.summary(d->layers[0]->children);
  }
  cache.sweep(shown.get());
  EXPECT_LE(cache.size(), one_version + 8);
}

TEST(RenderCache, PartialRedrawsWhileABackgroundRedrawRuns) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the WebAssembly build has no threads";
#endif
  const Grid g(1200);
  // Every full redraw after the first goes to the worker thread; a large one takes a while.
  CanvasRenderer canvas(std::make_unique<WorkerThreadJobs>(), 0);
  canvas.update(frame(g.doc));
  auto zoomed = frame(g.doc);
  zoomed.width = 4000, zoomed.height = 3000;
  zoomed.transform = {9, 0, 0, 9, 0, 0};
  ASSERT_EQ(canvas.update(zoomed).action, CanvasAction::deferred);
  // Back at the first view, the frames redraw edits in part while the worker draws the same
  // shared nodes with a cache of its own.
  doc::DocumentPtr shown = g.doc;
  int partials = 0;
  for (int step = 0; step < 400; ++step) {
    auto d = std::make_shared<doc::Document>(*shown);
    auto n = std::make_shared<doc::Node>(*d->find(g.ids[std::size_t(step * 31 % 1200)]));
    n->appearance = rect_node(0, 0, 0, 1, 1, colour(step))->appearance;
    ASSERT_TRUE(d->replace(n->id, n).ok());
    shown = d;
    partials += canvas.update(frame(shown)).action == CanvasAction::partial;
  }
  EXPECT_GT(partials, 0);
  for (int polls = 0; polls < 4000 && canvas.update(frame(shown)).action != CanvasAction::reused; ++polls)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(shown))));
  // With the worker's cache taken over, the next edit is still drawn right.
  auto d = std::make_shared<doc::Document>(*shown);
  ASSERT_TRUE(d->move(g.ids[10], g.layer, 1100).ok());
  EXPECT_EQ(canvas.update(frame(d)).action, CanvasAction::partial);
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(d))));
}

}  // namespace
}  // namespace pellix::render
