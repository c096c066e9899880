// The scene renderer, checked pixel by pixel against values worked out by hand.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>

#include "../engine/test_util.h"
#include "doc/wire.h"
#include "format/base64.h"
#include "render/render.h"

namespace pellix::render {
namespace {

using engine::Session;
using test::ok;

// A Session holding a new 100 × 100 document, with helpers that add art. Some helpers use session
// commands and others edit the document directly. draw leaves the request's transform at its
// default, which these tests treat as one point per pixel: a rectangle at 10..40 fills pixel
// columns 10..39.
struct Canvas {
  Session s;
  Canvas() { ok(s, "file.new", {{"width", 100}, {"height", 100}}); }

  // Gives the rectangle a solid fill and removes its stroke, so the only pixels touched are the
  // fill's.
  doc::NodeId rect(double x, double y, double w, double h, const std::string& fill) {
    auto id = test::rect(s, x, y, w, h);
    ok(s, "paint.setFill", {{"ids", {id}}, {"color", fill}});
    ok(s, "paint.setStroke", {{"ids", {id}}, {"none", true}});
    return id;
  }
  // A path of the given anchors (open unless `closed`), filled, put on top of the first layer as
  // a reader would bring it.
  doc::NodeId path(std::vector<doc::Anchor> anchors, bool closed, const std::string& fill) {
    // Edits a copy and then installs it as the session's document, instead of changing the current
    // version in place.
    auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
    auto n = std::make_shared<doc::Node>();
    n->id = d->allocate_id().value();
    n->type = doc::NodeType::Path;
    n->path.subpaths.push_back({std::move(anchors), closed});
    auto ap = std::make_shared<doc::Appearance>();
    doc::FillLayer f;
    // Parses the six hex digits after '#' into 8-bit red, green and blue, each scaled to 0..1. For
    // example, '#ff8000' gives 1, 128/255 and 0.
    f.paint = doc::solid_paint(doc::Color::rgb(((std::stoi(fill.substr(1), nullptr, 16) >> 16) & 255) / 255.f,
                                               ((std::stoi(fill.substr(1), nullptr, 16) >> 8) & 255) / 255.f,
                                               (std::stoi(fill.substr(1), nullptr, 16) & 255) / 255.f));
    ap->items.push_back(f);
    n->appearance = ap;
    // The index is far beyond any member count, so insert is relied on to place the node last,
    // which is the top of the layer.
    auto id = d->insert(d->layers[0]->id, 1u << 30, n);
    EXPECT_TRUE(id.ok());
    s.active_document()->doc = d;
    return n->id;
  }
  // An ellipse in the box, as four smooth cubic quarters.
  doc::NodeId ellipse(double x, double y, double w, double h, const std::string& fill) {
    // k is the usual cubic-Bézier circle constant, 4(√2 − 1)/3. Each anchor's handles sit k times
    // the radius along its tangent. The anchors run left, top, right and bottom, each given as
    // point, in handle and out handle.
    const double k = 0.5522847498, rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    auto a = [](double px, double py, double ix, double iy, double ox, double oy) {
      return doc::Anchor{{px, py}, {ix, iy}, {ox, oy}, doc::AnchorKind::Smooth};
    };
    return path({a(cx - rx, cy, cx - rx, cy + k * ry, cx - rx, cy - k * ry), a(cx, cy - ry, cx - k * rx, cy - ry, cx + k * rx, cy - ry),
                 a(cx + rx, cy, cx + rx, cy - k * ry, cx + rx, cy + k * ry), a(cx, cy + ry, cx + k * rx, cy + ry, cx - k * rx, cy + ry)},
                true, fill);
  }
  Image draw(RenderOptions o = {}, int w = 100, int h = 100, RenderStats* stats = nullptr) {
    RenderRequest r;
    r.document = s.active_document()->doc;
    r.width = w, r.height = h;
    r.options = o;
    return render_document(r, stats);
  }
};

// A white background turns transparent areas white, so opacity results can be compared as plain
// colours.
RenderOptions on_white() {
  RenderOptions o;
  o.background = 0xffffff;
  return o;
}

::testing::AssertionResult near(const std::array<std::uint8_t, 4>& got, std::array<int, 4> want, int tol = 1) {
  // Succeeds when each RGBA channel is within tol of the wanted value. On failure it prints both
  // quadruples.
  for (int i = 0; i < 4; ++i)
    if (std::abs(int(got[i]) - want[i]) > tol)
      return ::testing::AssertionFailure() << "got (" << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2])
                                           << ", " << int(got[3]) << "), want (" << want[0] << ", " << want[1] << ", "
                                           << want[2] << ", " << want[3] << ")";
  return ::testing::AssertionSuccess();
}

TEST(Render, SizesAreClampedAndTheLargestStillDraws) {
  Canvas c;
  // A zero size is raised to 1 × 1.
  Image img = c.draw({}, 0, 0);
  EXPECT_EQ(img.width, 1);
  EXPECT_EQ(img.height, 1);
  // clamp_size keeps any requested size within 1..32768.
  EXPECT_EQ(clamp_size(40000), 32768);
  EXPECT_EQ(clamp_size(-5), 1);
  // 32768 pixels is more than one rasteriser surface holds: the art still reaches the far end.
  c.rect(0, 0, 100, 2, "#ff0000");
  // The request is 40000 pixels wide with a horizontal scale of 400, so the 100 pt rectangle would
  // span 40000 pixels. The image is clamped to 32768 pixels, and both its first and its last
  // column must be red on row 1.
  RenderRequest r{c.s.active_document()->doc, 40000, 2, doc::Affine{400, 0, 0, 1, 0, 0}, {}};
  Image wide = render_document(r);
  ASSERT_EQ(wide.width, 32768);
  EXPECT_TRUE(near(wide.rgba(0, 1), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(wide.rgba(32767, 1), {255, 0, 0, 255}, 0));
}

TEST(Render, SolidFillLandsOnItsPixels) {
  Canvas c;
  c.rect(10, 20, 30, 40, "#ff8000");
  RenderStats stats;
  Image img = c.draw({}, 100, 100, &stats);
  EXPECT_TRUE(near(img.rgba(10, 20), {255, 128, 0, 255}, 0));
  EXPECT_TRUE(near(img.rgba(39, 59), {255, 128, 0, 255}, 0));
  // Column 40 is just past the right edge, and row 60 is just past the bottom edge.
  EXPECT_EQ(img.rgba(40, 30)[3], 0);
  EXPECT_EQ(img.rgba(20, 60)[3], 0);
  // Exactly one object is counted as drawn.
  EXPECT_EQ(stats.drawn, 1);
  // The transform maps points to pixels: at 2× the rectangle covers twice as many pixels.
  RenderRequest r{c.s.active_document()->doc, 100, 140, doc::Affine{2, 0, 0, 2, 0, 0}, {}};
  Image big = render_document(r);
  // At 2× the rectangle covers pixels 20..79 by 40..119. Pixel (79, 119) is its last pixel, and
  // (81, 121) lies outside it.
  EXPECT_EQ(big.rgba(79, 119)[3], 255);
  EXPECT_EQ(big.rgba(81, 121)[3], 0);
}

TEST(Render, BlendModesFollowTheirFormulas) {
  // Backdrop (204, 102, 51), source (128, 128, 128): each channel by the mode's formula.
  struct Case {
    const char* mode;
    std::array<int, 4> want;
  } cases[] = {
      {"Multiply", {102, 51, 26, 255}},   // b·s
      {"Screen", {230, 179, 153, 255}},   // b + s − b·s
      {"Darken", {128, 102, 51, 255}},    // min
      {"Lighten", {204, 128, 128, 255}},  // max
      {"Difference", {76, 26, 77, 255}},  // |b − s|
  };
  for (const auto& k : cases) {
    Canvas c;
    c.rect(0, 0, 50, 50, "#cc6633");
    auto top = c.rect(25, 25, 50, 50, "#808080");
    ok(c.s, "transparency.set", {{"ids", {top}}, {"blend", k.mode}});
    Image img = c.draw();
    // Pixel (40, 40) lies where the two rectangles overlap. At (60, 60) the grey lies over
    // transparency, where the blend has no backdrop to work on.
    EXPECT_TRUE(near(img.rgba(40, 40), k.want)) << k.mode;
    EXPECT_TRUE(near(img.rgba(60, 60), {128, 128, 128, 255})) << k.mode << ": over nothing the source shows";
  }
}

TEST(Render, ObjectOpacityAppliesToTheWholeStack) {
  Canvas c;
  auto id = c.rect(0, 0, 50, 50, "#ff0000");
  ok(c.s, "appearance.addFill", {{"ids", {id}}, {"paint", "#0000ff"}});
  ok(c.s, "transparency.set", {{"ids", {id}}, {"opacity", 50}});
  // The blue fill hides the red one first; the result is then half transparent over white.
  EXPECT_TRUE(near(c.draw(on_white()).rgba(25, 25), {127, 127, 255, 255}));
}

TEST(Render, KnockoutGroupShowsOnlyTheFrontMember) {
  for (bool knockout : {true, false}) {
    Canvas c;
    auto a = c.rect(0, 0, 60, 60, "#ff0000");
    auto b = c.rect(30, 30, 60, 60, "#0000ff");
    ok(c.s, "transparency.set", {{"ids", {a, b}}, {"opacity", 50}});
    auto g = ok(c.s, "object.group", {{"ids", {a, b}}})["id"];
    if (knockout) ok(c.s, "object.setProps", {{"ids", {g}}, {"knockout", "on"}});
    Image img = c.draw(on_white());
    if (knockout) {
      // With knockout on, the back member does not show through the front one. Only half-opaque
      // blue over white remains: (127.5, 127.5, 255).
      EXPECT_TRUE(near(img.rgba(45, 45), {127, 127, 255, 255}));
    } else {
      // Blue at half over (red at half over white) = (255, 127.5, 127.5):
      // (255·½, 127.5·½, 127.5·½ + 255·½).
      EXPECT_TRUE(near(img.rgba(45, 45), {127, 64, 191, 255}));
    }
    // At (10, 10) only the red member is present: half of it over white gives (255, 127.5, 127.5).
    EXPECT_TRUE(near(img.rgba(10, 10), {255, 127, 127, 255}));
  }
}

TEST(Render, PageKnockoutReachesNeutralGroupsAndLayers) {
  Canvas c;
  auto a = c.rect(0, 0, 60, 60, "#ff0000");
  auto b = c.rect(30, 30, 60, 60, "#0000ff");
  ok(c.s, "transparency.set", {{"ids", {a, b}}, {"opacity", 50}});
  // With page knockout on, the two ungrouped members knock each other out just as the knockout
  // group does above.
  ok(c.s, "transparency.togglePageKnockoutGroup", {{"on", true}});
  Image img = c.draw(on_white());
  EXPECT_TRUE(near(img.rgba(45, 45), {127, 127, 255, 255}));
  EXPECT_TRUE(near(img.rgba(10, 10), {255, 127, 127, 255}));
}

TEST(Render, OpacityMaskByLuminance) {
  struct Case {
    bool clip, invert;
    int inside, outside;  // alpha of the masked red object inside and outside the white mask art
  } cases[] = {
      {false, false, 255, 255},
      {true, false, 255, 0},
      {false, true, 0, 255},  // an inverted white rectangle hides the object inside it
      {true, true, 0, 0},
  };
  for (const auto& k : cases) {
    Canvas c;
    auto obj = c.rect(0, 0, 80, 80, "#ff0000");
    auto art = c.rect(0, 0, 40, 80, "#ffffff");
    ok(c.s, "transparency.makeOpacityMask", {{"ids", {obj, art}}, {"clip", k.clip}, {"invert", k.invert}});
    Image img = c.draw();
    // Pixel (20, 40) lies under the white mask art, which spans 0..40. Pixel (60, 40) lies outside
    // it. Outside the art, clip hides the object, and without clip the object shows fully. Invert
    // swaps what white means.
    EXPECT_EQ(img.rgba(20, 40)[3], k.inside) << k.clip << k.invert;
    EXPECT_EQ(img.rgba(60, 40)[3], k.outside) << k.clip << k.invert;
    ok(c.s, "transparency.disableOpacityMask", {{"ids", {obj}}});
    // After the mask is disabled, the object must draw at full alpha again.
    EXPECT_EQ(c.draw().rgba(20, 40)[3], 255) << "a disabled mask is ignored";
  }
}

TEST(Render, GreyMaskHalvesTheObject) {
  Canvas c;
  auto obj = c.rect(0, 0, 80, 80, "#0000ff");
  auto art = c.rect(0, 0, 80, 80, "#808080");
  ok(c.s, "transparency.makeOpacityMask", {{"ids", {obj, art}}, {"clip", true}, {"invert", false}});
  // The luminance of grey 0x80 is 128/255, so the object keeps about half its alpha.
  EXPECT_NEAR(c.draw().rgba(40, 40)[3], 128, 1);
}

TEST(Render, ClipGroupDrawsInsideTheClippingPath) {
  Canvas c;
  c.rect(0, 0, 20, 100, "#00ff00");
  auto clip = c.rect(10, 10, 40, 40, "#ff0000");
  ok(c.s, "select.all");
  ok(c.s, "object.clippingMask.make");
  // The green bar spans x 0..20 and the clipping rectangle spans 10..50 by 10..50, so only their
  // overlap stays.
  Image img = c.draw();
  EXPECT_TRUE(near(img.rgba(15, 15), {0, 255, 0, 255}, 0));
  EXPECT_EQ(img.rgba(5, 60)[3], 0);   // clipped away
  EXPECT_EQ(img.rgba(30, 30)[3], 0);  // the clipping path lost its paint
  // Paint given to the clipping path later: its fill behind the clipped art, its stroke over it.
  ok(c.s, "paint.setFill", {{"ids", {clip}}, {"color", "#0000ff"}});
  ok(c.s, "paint.setStroke", {{"ids", {clip}}, {"color", "#000000"}, {"width", 4}});
  img = c.draw();
  // At (30, 30) the clipping path's own fill now shows, because no clipped art lies there.
  EXPECT_TRUE(near(img.rgba(30, 30), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(near(img.rgba(15, 30), {0, 255, 0, 255}, 0));
  // Pixel (15, 10) lies on the clipping path's top edge. The 4 pt stroke covers y 8..12 there and
  // is drawn over the green.
  EXPECT_TRUE(near(img.rgba(15, 10), {0, 0, 0, 255}, 0));
}

TEST(Render, StrokesWithAlignmentCapsAndDashes) {
  Canvas c;
  auto box = c.rect(20, 20, 40, 40, "#ffffff");
  ok(c.s, "paint.setFill", {{"ids", {box}}, {"none", true}});
  ok(c.s, "paint.setStroke", {{"ids", {box}}, {"color", "#000000"}, {"width", 8}});
  // Each probe renders the current document again, so each check sees the most recent stroke.set.
  auto alpha_at = [&](int x, int y) { return int(c.draw().rgba(x, y)[3]); };
  // Centred: 4 pt each side of the edge at x = 20.
  EXPECT_EQ(alpha_at(17, 40), 255);
  EXPECT_EQ(alpha_at(22, 40), 255);
  EXPECT_EQ(alpha_at(25, 40), 0);
  ok(c.s, "stroke.set", {{"ids", {box}}, {"align", "inside"}});
  EXPECT_EQ(alpha_at(18, 40), 0);
  EXPECT_EQ(alpha_at(26, 40), 255);
  ok(c.s, "stroke.set", {{"ids", {box}}, {"align", "outside"}});
  EXPECT_EQ(alpha_at(13, 40), 255);
  EXPECT_EQ(alpha_at(21, 40), 0);

  Canvas l;
  auto line = l.path({{{20, 50}, {20, 50}, {20, 50}}, {{80, 50}, {80, 50}, {80, 50}}}, false, "#000000");
  ok(l.s, "paint.setFill", {{"ids", {line}}, {"none", true}});
  ok(l.s, "paint.setStroke", {{"ids", {line}}, {"color", "#000000"}, {"width", 10}});
  auto line_alpha = [&](int x) { return int(l.draw().rgba(x, 50)[3]); };
  // The line runs from x 20 to 80 with a 10 pt width. Butt caps stop at 20, and square caps extend
  // to 15. The 10-on, 10-off dash from x 20 paints 20..30, leaves 30..40 empty and paints 40..50
  // again.
  EXPECT_EQ(line_alpha(17), 0);  // butt caps end at the anchors
  ok(l.s, "stroke.set", {{"ids", {line}}, {"cap", "square"}});
  EXPECT_EQ(line_alpha(17), 255);  // square caps reach half the width beyond
  ok(l.s, "stroke.set", {{"ids", {line}}, {"cap", "butt"}, {"dash", {10, 10}}});
  EXPECT_EQ(line_alpha(25), 255);
  EXPECT_EQ(line_alpha(35), 0);
  EXPECT_EQ(line_alpha(45), 255);
}

// Builds the JSON paint for a two-stop gradient from black to white. The midpoint sits on the
// first stop, and geom supplies the vector.
Json gradient_fill(const char* kind, double mid, Json geom) {
  return {{"type", "gradient"},
          {"gradient",
           {{"gradient",
             {{"kind", kind},
              {"stops",
               {{{"color", {{"model", "rgb"}, {"r", 0}, {"g", 0}, {"b", 0}}}, {"offset", 0}, {"midpoint", mid}},
                {{"color", {{"model", "rgb"}, {"r", 1}, {"g", 1}, {"b", 1}}}, {"offset", 1}}}}}},
            {"geom", geom}}}};
}

TEST(Render, LinearGradientWithItsMidpoint) {
  for (double mid : {0.5, 0.25}) {
    Canvas c;
    auto id = c.rect(0, 0, 100, 10, "#000000");
    auto fill = gradient_fill("Linear", mid, {{"start", {0, 0}}, {"end", {100, 0}}, {"angle", 0}});
    ok(c.s, "appearance.addFill", {{"ids", {id}}, {"paint", fill}});
    Image img = c.draw();
    EXPECT_LT(img.rgba(0, 5)[0], 20);
    EXPECT_GT(img.rgba(99, 5)[0], 235);
    // Half and half at the midpoint.
    const int at = int(mid * 100);
    // The midpoint marks where the colour reaches half way. With mid = 0.25, column 25 should be
    // near 128 instead of column 50.
    EXPECT_NEAR(img.rgba(at, 5)[0], 128, 5) << mid;
  }
}

TEST(Render, DitheringAddsFineNoiseOnly) {
  Canvas c;
  auto id = c.rect(0, 0, 100, 10, "#000000");
  auto fill = gradient_fill("Linear", 0.5, {{"start", {0, 0}}, {"end", {100, 0}}, {"angle", 0}});
  ok(c.s, "appearance.addFill", {{"ids", {id}}, {"paint", fill}});
  Image plain = c.draw();
  fill["gradient"]["gradient"]["dither"] = true;
  // The dithered copy is added as a second fill on top of the plain one. Any pixel difference can
  // then come only from the dither.
  ok(c.s, "appearance.addFill", {{"ids", {id}}, {"paint", fill}});
  Image dithered = c.draw();
  int changed = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 100; ++x)
      for (int k = 0; k < 3; ++k) {
        const int d = int(dithered.rgba(x, y)[k]) - int(plain.rgba(x, y)[k]);
        // Each channel may move by at most one level. More than 500 of the 3000 channel values
        // must change for the noise to count as spread through the image.
        EXPECT_LE(std::abs(d), 1);
        changed += d != 0;
      }
  EXPECT_GT(changed, 500);
}

TEST(Render, RadialGradientFromItsCentre) {
  Canvas c;
  auto id = c.rect(0, 0, 100, 100, "#000000");
  auto fill = gradient_fill("Radial", 0.5, {{"start", {50, 50}}, {"end", {90, 50}}, {"aspect", 50}, {"angle", 0}});
  ok(c.s, "appearance.addFill", {{"ids", {id}}, {"paint", fill}});
  Image img = c.draw();
  EXPECT_LE(img.rgba(50, 50)[0], 8);
  // The vector runs from the centre (50, 50) out to 90, a 40 pt radius, so x = 70 is half way.
  EXPECT_NEAR(img.rgba(70, 50)[0], 128, 6);  // halfway along the vector
  // With aspect 50 the ellipse is half as tall: 20 pt up is already the outer colour.
  EXPECT_GE(img.rgba(50, 29)[0], 250);
}

// The pattern art is a rectangle node that is copied into the pattern and then removed from the
// layer, so it shows only through the pattern fill.
TEST(Render, PatternRepeatsItsTile) {
  Canvas c;
  // The tile: 10 × 10 pt with a red 5 pt square in its top left corner, as a read file brings it.
  auto art = c.rect(0, 0, 5, 5, "#ff0000");
  auto d = std::make_shared<doc::Document>(*c.s.active_document()->doc);
  doc::PatternDef dots;
  dots.name = "Dots";
  dots.art.push_back(d->find_ptr(art));
  dots.width = dots.height = 10;
  d->patterns.mut().push_back(dots);
  ASSERT_TRUE(d->remove(art).ok());
  c.s.active_document()->doc = d;
  auto id = c.rect(0, 0, 100, 100, "#000000");
  ok(c.s, "appearance.addFill", {{"ids", {id}}, {"paint", {{"type", "pattern"}, {"pattern", "Dots"}, {"xf", {1, 0, 0, 1, 0, 0}}}}});
  Image img = c.draw();
  // Each of these points falls at (2, 2) within its 10 pt tile, inside the red square. Pixels (7,
  // 7) and (57, 77) fall outside the square, where the black base fill shows.
  for (auto [x, y] : {std::pair{2, 2}, {12, 2}, {52, 72}}) EXPECT_TRUE(near(img.rgba(x, y), {255, 0, 0, 255}, 0)) << x << "," << y;
  EXPECT_TRUE(near(img.rgba(7, 7), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near(img.rgba(57, 77), {0, 0, 0, 255}, 0));
  // A second pattern fill over the first, moved 3 pt right by its transform: its squares cover
  // x 3..8 of each tile, where the first fill is black at 5..8.
  ok(c.s, "appearance.addFill", {{"ids", {id}}, {"paint", {{"type", "pattern"}, {"pattern", "Dots"}, {"xf", {1, 0, 0, 1, 3, 0}}}}});
  Image moved = c.draw();
  // Shifted by 3, the second fill's squares cover x 3..8 of each tile. Column 7 turns red there,
  // while column 9 still shows the base black.
  EXPECT_TRUE(near(moved.rgba(7, 2), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(moved.rgba(9, 2), {0, 0, 0, 255}, 0));
}

// A 2 × 2 PNG: red, green / blue, white.
std::string tiny_png() {
  const unsigned char rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 2, png.height = 2, png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call has no buffer and only reports the size required. The second call writes the
  // PNG, and the string is then trimmed to the size actually written.
  png_image_write_to_memory(&png, nullptr, &size, 0, rgb, 0, nullptr);
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, rgb, 0, nullptr));
  out.resize(size);
  return out;
}

// A document holding one 2 × 2 image node scaled to 40 × 40 points, its data `bytes`.
doc::DocumentPtr image_document(const std::string& bytes) {
  // The image transform scales each of the 2 source pixels to 20 pt and offsets it by 10. The
  // image therefore covers 10..50, with one colour in each 20 pt quadrant.
  Json d = {{"artboards", {{{"id", 1}, {"name", "A"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}}}},
            {"layers",
             {{{"id", 1},
               {"name", "Layer 1"},
               {"kind",
                {{"type", "layer"},
                 {"color", {{"Preset", 0}}},
                 {"template", false},
                 {"printable", true},
                 {"children",
                  {{{"id", 2},
                    {"kind",
                     {{"type", "image"}, {"key", "img"}, {"width", 2}, {"height", 2}, {"xf", {20, 0, 0, 20, 10, 10}}}}}}}}}}}},
            {"images", {{"img", {{"mime", "image/png"}, {"data", format::base64::encode(bytes)}}}}},
            {"next_id", 3}};
  auto doc = doc::document_from_json(d);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message);
  return doc.ok() ? doc::DocumentPtr(*doc) : nullptr;
}

TEST(Render, ImagesDrawTheirPixels) {
  auto d = image_document(tiny_png());
  ASSERT_TRUE(d);
  RenderOptions o;
  // Without anti-aliasing, the image's edges land on whole pixels.
  o.anti_alias = AntiAlias::None;
  RenderStats stats;
  Image img = render_document({d, 100, 100, {}, o}, &stats);
  EXPECT_EQ(stats.drawn, 1);
  EXPECT_TRUE(near(img.rgba(15, 15), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(img.rgba(45, 15), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(near(img.rgba(15, 45), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(near(img.rgba(45, 45), {255, 255, 255, 255}, 0));
  // Pixel (55, 55) lies past the image's far corner at 50.
  EXPECT_EQ(img.rgba(55, 55)[3], 0);
}

TEST(Render, BrokenImageDataIsSkippedNotFaked) {
  const std::string png = tiny_png();
  std::string huge = png;
  // Offset 16 is the first byte of the width field in the PNG header, so this byte makes the
  // declared width enormous.
  huge[16] = 0x7f;  // a width of two billion pixels
  // The four inputs are a truncated file, bytes that are not a PNG, the oversized header and no
  // data at all. Each must be counted as skipped, and nothing may be drawn in its place.
  for (const std::string& bytes : {png.substr(0, 40), std::string("not an image at all"), huge, std::string()}) {
    auto d = image_document(bytes);
    ASSERT_TRUE(d);
    RenderStats stats;
    Image img = render_document({d, 100, 100, {}, {}}, &stats);
    EXPECT_EQ(stats.skipped, 1);
    EXPECT_EQ(img.rgba(30, 30)[3], 0);
  }
}

TEST(Render, KindsNotDrawableYetAreCounted) {
  Json d = {{"layers",
             {{{"id", 1},
               {"kind",
                {{"type", "layer"},
                 {"color", {{"Preset", 0}}},
                 {"template", false},
                 {"printable", true},
                 {"children", {{{"id", 2}, {"kind", {{"type", "symbolinstance"}, {"symbol", "S"}, {"xf", {1, 0, 0, 1, 0, 0}}}}}}}}}}}},
            {"next_id", 3}};
  auto doc = doc::document_from_json(d);
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  RenderStats stats;
  Image img = render_document({*doc, 10, 10, {}, {}}, &stats);
  // A symbol instance is not drawn. It is counted as skipped, and it leaves the canvas
  // transparent.
  EXPECT_EQ(stats.skipped, 1);
  EXPECT_EQ(stats.drawn, 0);
  EXPECT_EQ(img.rgba(5, 5)[3], 0);
}

TEST(Render, OutlineModeDrawsThinBlackEdgesOnly) {
  Canvas c;
  c.rect(20, 20, 40, 40, "#ff0000");
  RenderOptions o;
  o.outline = true;
  Image img = c.draw(o);
  // In outline mode the fill is dropped, so the interior stays empty.
  EXPECT_EQ(img.rgba(40, 40)[3], 0);
  const auto edge = img.rgba(20, 40);
  EXPECT_GT(edge[3], 0);
  EXPECT_EQ(edge[0], 0);
  // The edge at x = 20 is black with some coverage, while x 22 is already empty, so the line is
  // narrower than 2 pt.
  EXPECT_EQ(img.rgba(22, 40)[3], 0);
}

TEST(Render, RegionMatchesTheFullImage) {
  Canvas c;
  c.rect(5, 5, 50, 30, "#336699");
  auto e = c.ellipse(30, 20, 60, 60, "#cc3300");
  ok(c.s, "transparency.set", {{"ids", {e}}, {"opacity", 70}, {"blend", "Multiply"}});
  // Plain, then with the checkerboard and supersampling, which must line up with the whole image.
  for (bool extras : {false, true}) {
    RenderOptions o;
    o.transparency_grid = o.supersample = extras;
    Image full = c.draw(o);
    RenderRequest r{c.s.active_document()->doc, 100, 100, {}, o};
    // The region spans 21..70 by 11..60, a 49 × 49 image. Each of its pixels must match the full
    // image shifted by (21, 11).
    Image part = render_region(r, 21, 11, 70, 60);
    ASSERT_EQ(part.width, 49);
    // Supersampled edges may round one level apart where the region cuts through them.
    const int tol = extras ? 1 : 0;
    for (int y = 0; y < 49; ++y)
      for (int x = 0; x < 49; ++x) {
        const auto want = full.rgba(x + 21, y + 11);
        ASSERT_TRUE(near(part.rgba(x, y), {want[0], want[1], want[2], want[3]}, tol)) << x << "," << y << " " << extras;
      }
  }
}

TEST(Render, AntiAliasNoneGivesHardEdges) {
  Canvas c;
  // The fractional origin puts the edges inside pixels, so any anti-aliasing would leave partial
  // alphas.
  c.ellipse(10.3, 10.3, 70, 50, "#000000");
  RenderOptions o;
  o.anti_alias = AntiAlias::None;
  Image hard = c.draw(o);
  int partial = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) partial += hard.rgba(x, y)[3] != 0 && hard.rgba(x, y)[3] != 255;
  EXPECT_EQ(partial, 0);
  Image smooth = c.draw();
  partial = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) partial += smooth.rgba(x, y)[3] != 0 && smooth.rgba(x, y)[3] != 255;
  // The default anti-aliasing must leave more than 50 partly covered pixels along the ellipse.
  EXPECT_GT(partial, 50);
}

TEST(Render, SupersamplingAveragesTheEdges) {
  Canvas c;
  c.rect(10.5, 10, 20, 20, "#000000");
  RenderOptions o;
  o.supersample = true;
  o.anti_alias = AntiAlias::None;
  // At 4× a half-covered pixel is two of four columns: alpha 128 after averaging, where a direct
  // hard-edged render has all or nothing.
  Image img = c.draw(o, 40, 40);
  EXPECT_EQ(img.rgba(10, 15)[3], 128);
  EXPECT_EQ(img.rgba(11, 15)[3], 255);
}

TEST(Render, LegacyMacProofLiftsMidGrey) {
  Canvas c;
  c.rect(0, 0, 100, 100, "#808080");
  RenderOptions o;
  o.proof = true;
  o.proof_target = "legacyMacRgb";
  // Mid grey 128 comes out as 146, the same value the proof tests derive for this target.
  EXPECT_NEAR(c.draw(o).rgba(50, 50)[0], 146, 1);
}

TEST(Render, IsolationFadesTheRest) {
  Canvas c;
  c.rect(0, 0, 40, 40, "#000000");
  auto inside = c.rect(50, 0, 40, 40, "#000000");
  auto g = ok(c.s, "object.group", {{"ids", {inside}}})["id"];
  RenderOptions o = on_white();
  o.isolated = g.get<doc::NodeId>();
  Image img = c.draw(o);
  // The black square outside the isolated group fades to mid grey over white. The square inside
  // the group stays solid black.
  EXPECT_TRUE(near(img.rgba(20, 20), {128, 128, 128, 255}));
  EXPECT_TRUE(near(img.rgba(70, 20), {0, 0, 0, 255}, 0));
}

TEST(Render, HiddenArtAndLayersInOutlinePreview) {
  Canvas c;
  auto a = c.rect(0, 0, 40, 40, "#ff0000");
  ok(c.s, "object.setProps", {{"ids", {a}}, {"visible", false}});
  // A hidden object draws nothing.
  EXPECT_EQ(c.draw().rgba(20, 20)[3], 0);
  ok(c.s, "object.setProps", {{"ids", {a}}, {"visible", true}});
  auto layer = c.s.active_document()->doc->layers[0]->id;
  ok(c.s, "layer.setProps", {{"ids", {layer}}, {"preview", false}});
  Image img = c.draw();
  EXPECT_EQ(img.rgba(20, 20)[3], 0);
  // With the layer's preview off, its art is drawn in outline. The interior at (20, 20) stays
  // empty, while the edge at x = 0 shows.
  EXPECT_GT(img.rgba(0, 20)[3], 0);
}

}  // namespace
}  // namespace pellix::render
