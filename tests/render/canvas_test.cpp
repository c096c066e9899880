// The canvas redraw policy: what each frame renders, checked against fresh renders of the same
// document and against dirty rectangles worked out by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../engine/test_util.h"
#include "render/canvas.h"

namespace pellix::render {
namespace {

// Full redraws happen at once in these tests however long they take on a busy machine; the
// tests of the deferred path set the limit to 0.
constexpr double kNeverDefer = 1e9;

using engine::Session;
using test::ok;

const doc::Color kRed = doc::Color::rgb(1, 0, 0), kBlue = doc::Color::rgb(0, 0, 1);

struct Scene {
  Session s;
  Scene() { ok(s, "file.new", {{"width", 200}, {"height", 200}}); }

  // A filled rectangle with no stroke, put on top of the first layer as a reader would bring it,
  // so that its box is exactly its corners.
  doc::NodeId rect(double x, double y, double w, double h, doc::Color fill) {
    auto d = std::make_shared<doc::Document>(*doc());
    auto n = std::make_shared<doc::Node>();
    n->id = d->allocate_id().value();
    n->type = doc::NodeType::Path;
    auto corner = [](double px, double py) { return doc::Anchor{{px, py}, {px, py}, {px, py}}; };
    n->path.subpaths.push_back({{corner(x, y), corner(x + w, y), corner(x + w, y + h), corner(x, y + h)}, true});
    auto ap = std::make_shared<doc::Appearance>();
    doc::FillLayer f;
    f.paint = doc::solid_paint(fill);
    ap->items.push_back(f);
    n->appearance = ap;
    EXPECT_TRUE(d->insert(d->layers[0]->id, 1u << 30, n).ok());
    s.active_document()->doc = d;
    return n->id;
  }
  doc::DocumentPtr doc() { return s.active_document()->doc; }
};

// Two pixels per point, the page shifted right by 10 and down by 5 pixels.
constexpr doc::Affine kView{2, 0, 0, 2, 10, 5};

RenderRequest frame(const doc::DocumentPtr& d, doc::Affine view = kView, RenderOptions o = {}) {
  RenderRequest r;
  r.document = d;
  r.width = 240, r.height = 240;
  r.transform = view;
  r.options = o;
  return r;
}

bool same_pixels(const Image* a, const Image& b) {
  return a && a->width == b.width && a->height == b.height && a->data == b.data;
}

TEST(CanvasRenderer, SameFrameIsReused) {
  Scene sc;
  sc.rect(10, 10, 20, 20, kRed);
  CanvasRenderer canvas(std::make_unique<DeferredJobs>(), kNeverDefer);
  const CanvasUpdate first = canvas.update(frame(sc.doc()));
  EXPECT_EQ(first.action, CanvasAction::full);
  EXPECT_EQ(first.dirty, (PixelRect{0, 0, 240, 240}));
  EXPECT_EQ(canvas.take_dirty(), (PixelRect{0, 0, 240, 240}));
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(sc.doc()))));

  EXPECT_EQ(canvas.update(frame(sc.doc())).action, CanvasAction::reused);
  // A snapshot that differs only outside the art (the selection, say) keeps the layer handles.
  auto copy = std::make_shared<doc::Document>(*sc.doc());
  const CanvasUpdate again = canvas.update(frame(copy));
  EXPECT_EQ(again.action, CanvasAction::reused);
  EXPECT_TRUE(again.dirty.empty());
  EXPECT_TRUE(canvas.take_dirty().empty());
}

TEST(CanvasRenderer, MovingAnObjectRedrawsItsOldAndNewPlace) {
  Scene sc;
  auto moved = sc.rect(10, 10, 20, 20, kRed);
  sc.rect(80, 80, 20, 20, kBlue);
  CanvasRenderer canvas(std::make_unique<DeferredJobs>(), kNeverDefer);
  canvas.update(frame(sc.doc()));
  canvas.take_dirty();

  ok(sc.s, "object.move", {{"ids", {moved}}, {"dx", 15}, {"dy", 5}});
  const CanvasUpdate u = canvas.update(frame(sc.doc()));
  ASSERT_EQ(u.action, CanvasAction::partial);
  // Old (10, 10)–(30, 30) and new (25, 15)–(45, 35) points make (10, 10)–(45, 35); at 2× plus
  // (10, 5) that is (30, 25)–(100, 75) pixels, and 2 more on every side.
  EXPECT_EQ(u.dirty, (PixelRect{28, 23, 102, 77}));
  EXPECT_EQ(canvas.take_dirty(), u.dirty);
  // The untouched square covers (170, 165)–(210, 205) pixels.
  EXPECT_LT(u.dirty.x1, 170);
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(sc.doc()))));
}

TEST(CanvasRenderer, RecolouringAGroupMemberRedrawsOnlyThatMember) {
  Scene sc;
  auto a = sc.rect(10, 10, 20, 20, kRed);
  auto b = sc.rect(80, 80, 20, 20, kBlue);
  ok(sc.s, "object.group", {{"ids", {a, b}}});
  CanvasRenderer canvas(std::make_unique<DeferredJobs>(), kNeverDefer);
  canvas.update(frame(sc.doc()));

  ok(sc.s, "paint.setFill", {{"ids", {b}}, {"color", "#00ff00"}});
  const CanvasUpdate u = canvas.update(frame(sc.doc()));
  ASSERT_EQ(u.action, CanvasAction::partial);
  // (80, 80)–(100, 100) points are (170, 165)–(210, 205) pixels.
  EXPECT_EQ(u.dirty, (PixelRect{168, 163, 212, 207}));
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(sc.doc()))));
}

TEST(CanvasRenderer, ViewOptionsAndPageSettingsRedrawEverything) {
  Scene sc;
  sc.rect(10, 10, 20, 20, kRed);
  CanvasRenderer canvas(std::make_unique<DeferredJobs>(), kNeverDefer);
  canvas.update(frame(sc.doc()));

  const doc::Affine zoomed{3, 0, 0, 3, 0, 0};
  EXPECT_EQ(canvas.update(frame(sc.doc(), zoomed)).action, CanvasAction::full);
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(sc.doc(), zoomed))));

  RenderOptions white;
  white.background = 0xffffff;
  EXPECT_EQ(canvas.update(frame(sc.doc(), zoomed, white)).action, CanvasAction::full);
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(sc.doc(), zoomed, white))));

  auto larger = frame(sc.doc(), zoomed, white);
  larger.width = 300;
  EXPECT_EQ(canvas.update(larger).action, CanvasAction::full);
  EXPECT_EQ(canvas.image()->width, 300);

  // Page settings live among the document's fields and reach every pixel.
  auto knockout = std::make_shared<doc::Document>(*sc.doc());
  knockout->fields.set("page_knockout", true);
  larger.document = knockout;
  EXPECT_EQ(canvas.update(larger).action, CanvasAction::full);
}

TEST(CanvasRenderer, PanningByWholePixelsRendersOnlyTheUncoveredStrips) {
  Scene sc;
  sc.rect(10.3, 12.7, 20.5, 30.2, kRed);  // edges between pixels: anti-aliased
  sc.rect(-5, 60, 140, 9.4, kBlue);       // reaches past the image on both sides
  CanvasRenderer canvas(std::make_unique<DeferredJobs>(), kNeverDefer);
  canvas.update(frame(sc.doc()));
  struct Step {
    double dx, dy;
    CanvasAction action;
  };
  const Step steps[] = {
      {7, 0, CanvasAction::scrolled},   {0, -13, CanvasAction::scrolled}, {-20, 9, CanvasAction::scrolled},
      {0.5, 0, CanvasAction::full},     // a fraction of a pixel: drawn anew
      {130, 0, CanvasAction::full},     // more than half the image
  };
  doc::Affine view = kView;
  for (const auto& st : steps) {
    view.e += st.dx;
    view.f += st.dy;
    const CanvasUpdate u = canvas.update(frame(sc.doc(), view));
    EXPECT_EQ(u.action, st.action) << st.dx << ", " << st.dy;
    EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(sc.doc(), view)))) << st.dx << ", " << st.dy;
    EXPECT_EQ(canvas.take_dirty(), (PixelRect{0, 0, 240, 240}));
  }
  // The transparency grid belongs to the image's own pixels: it never shifts.
  RenderOptions grid;
  grid.transparency_grid = true;
  canvas.update(frame(sc.doc(), view, grid));
  view.e += 4;
  EXPECT_EQ(canvas.update(frame(sc.doc(), view, grid)).action, CanvasAction::full);
}

TEST(CanvasRenderer, SlowFullRedrawArrivesFromTheDeferredRunner) {
  Scene sc;
  sc.rect(10, 10, 20, 20, kRed);
  CanvasRenderer canvas(std::make_unique<DeferredJobs>(), 0);
  ASSERT_EQ(canvas.update(frame(sc.doc())).action, CanvasAction::full);
  const Image before = *canvas.image();
  canvas.take_dirty();

  const doc::Affine zoomed{3, 0, 0, 3, 0, 0};
  const CanvasUpdate wait = canvas.update(frame(sc.doc(), zoomed));
  EXPECT_EQ(wait.action, CanvasAction::deferred);
  EXPECT_TRUE(wait.waiting);
  EXPECT_EQ(wait.image_transform, kView);
  EXPECT_TRUE(same_pixels(canvas.image(), before));
  EXPECT_TRUE(canvas.take_dirty().empty());

  const CanvasUpdate came = canvas.update(frame(sc.doc(), zoomed));
  EXPECT_EQ(came.action, CanvasAction::arrived);
  EXPECT_GT(came.background_ms, 0);  // the figure the canvas reports for it
  EXPECT_FALSE(came.waiting);
  EXPECT_EQ(came.image_transform, zoomed);
  EXPECT_EQ(canvas.take_dirty(), (PixelRect{0, 0, 240, 240}));
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(sc.doc(), zoomed))));
  EXPECT_EQ(canvas.update(frame(sc.doc(), zoomed)).action, CanvasAction::reused);
}

TEST(CanvasRenderer, SlowFullRedrawArrivesFromTheWorkerThread) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the WebAssembly build has no threads; the page uses the deferred runner";
#endif
  Scene sc;
  sc.rect(10, 10, 20, 20, kRed);
  CanvasRenderer canvas(std::make_unique<WorkerThreadJobs>(), 0);
  canvas.update(frame(sc.doc()));
  const Image before = *canvas.image();

  const doc::Affine zoomed{3, 0, 0, 3, 0, 0};
  CanvasUpdate u = canvas.update(frame(sc.doc(), zoomed));
  ASSERT_EQ(u.action, CanvasAction::deferred);
  for (int polls = 0; u.action == CanvasAction::deferred && polls < 2000; ++polls) {
    EXPECT_TRUE(same_pixels(canvas.image(), before));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    u = canvas.update(frame(sc.doc(), zoomed));
  }
  EXPECT_EQ(u.action, CanvasAction::arrived);
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(sc.doc(), zoomed))));
}

TEST(CanvasRenderer, DiscardMakesTheNextFrameFull) {
  Scene sc;
  sc.rect(10, 10, 20, 20, kRed);
  CanvasRenderer canvas(std::make_unique<DeferredJobs>(), 0);
  canvas.update(frame(sc.doc()));
  canvas.discard();
  EXPECT_EQ(canvas.image(), nullptr);
  EXPECT_TRUE(canvas.take_dirty().empty());
  // No image on screen: even a slow redraw is done at once.
  EXPECT_EQ(canvas.update(frame(sc.doc())).action, CanvasAction::full);
  EXPECT_TRUE(same_pixels(canvas.image(), render_document(frame(sc.doc()))));
}

}  // namespace
}  // namespace pellix::render
