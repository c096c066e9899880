// Every built command run once on one busy document, held to the undo rules its catalogue record
// gives it: a modifying command that changes a document adds exactly one step there (named after
// its title), marks the document modified and is journalled; Undo puts back the document and the
// selection exactly and Redo brings the edit back; a command that makes no undo step, or that does
// not modify, leaves the documents and their histories alone; a command that fails changes nothing.
//
// The tables below give each command parameters, a selection and the steps that prepare for it;
// a command that is not listed runs with no parameters on the default selection. When a new
// command is built and its run is reported as failed or unchanged below, give it a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>

#include "doc/document.h"
#include "doc/paint.h"
#include "doc/wire.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::ok;
using test::rect;

// --- The document every command runs on ------------------------------------------------------

doc::NodeId add_pattern_filled(Session& s, NodeId id) {
  // The document is copied, and a pattern "Dots" is added whose only tile art is a closed square
  // from (2, 2) to (8, 8) in a 10 by 10 tile. The node's appearance is replaced by a single fill
  // painted with that pattern. The copy is put in place directly, so there is no undo step and no
  // journal entry. The id passed in is returned so the call can be nested in the fixture.
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  doc::PatternDef p;
  p.name = "Dots";
  auto tile = std::make_shared<doc::Node>();
  tile->id = d->allocate_id().value();
  tile->type = doc::NodeType::Path;
  doc::SubPath sp;
  for (auto [x, y] : {std::pair{2.0, 2.0}, {8.0, 2.0}, {8.0, 8.0}, {2.0, 8.0}})
    sp.anchors.push_back({{x, y}, {x, y}, {x, y}});
  sp.closed = true;
  tile->path.subpaths.push_back(sp);
  p.art.push_back(tile);
  p.width = p.height = 10;
  d->patterns.mut().push_back(p);
  // The node is copied before it is edited, and replace puts the copy in place, so the node in the
  // earlier document value is not touched.
  auto n = std::make_shared<doc::Node>(*d->find(id));
  doc::FillLayer f;
  // The paint refers to the pattern by its name, which must match p.name above.
  f.paint = doc::Paint{doc::PatternPaint{"Dots", {}}, nullptr};
  auto ap = std::make_shared<doc::Appearance>();
  ap->items.push_back(f);
  // This discards the rectangle's earlier appearance, leaving only the pattern fill.
  n->appearance = ap;
  EXPECT_TRUE(d->replace(id, n).ok());
  s.active_document()->doc = d;
  return id;
}

// The anchor's point and both handles are the same position and its kind is Corner, so the
// segments on either side of it are straight.
doc::Anchor corner(double x, double y) { return {{x, y}, {x, y}, {x, y}, doc::AnchorKind::Corner}; }

// The session is held through unique_ptr so that a Fixture can be returned by value from
// make_fixture while the Session stays at one heap address.
struct Fixture {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  std::map<std::string, Json> vars;  // "@name" → what the tables mean by it
};

// Two artboards; two layers; rectangles, ellipses that overlap, a stroked line with a width
// profile, a group, a compound path, a clip group, an object with an opacity mask, objects painted
// with a freeform gradient, a linear gradient and a pattern, a parametric shape, plain open and
// closed paths, a path with live corners; swatches in a colour group, two graphic styles, a saved
// selection and two guides. Made by commands where they exist; the history is then emptied and
// the document counts as saved, so each command starts from a clean, unmodified state.
Fixture make_fixture() {
  // Each sweep builds a fresh fixture, so every command sees the same starting document whatever
  // earlier commands did.
  Fixture f;
  Session& s = *f.session;
  auto& v = f.vars;
  // This reads the id out of the reply of a command that creates an object.
  auto id_of = [](const Json& r) { return r["id"].get<NodeId>(); };
  // Two artboards are needed because several cases act on artboard index 1.
  ok(s, "file.new", {{"artboards", 2}});
  // The test temp folder becomes readable, so "file.list" on "@folder" has a path it is allowed to
  // list.
  EXPECT_TRUE(s.files.add_read_root(::testing::TempDir()).ok());
  const NodeId layer1 = s.active_document()->doc->layers[0]->id;
  v["@layer1"] = layer1;

  // a ends up with a red fill and an added blue fill. This gives the appearance cases, which
  // address items 0 and 1, more than one item to work on.
  const NodeId a = rect(s, 0, 0, 100, 50);
  ok(s, "paint.setFill", {{"ids", {a}}, {"color", "#ff0000"}});
  ok(s, "appearance.addFill", {{"ids", {a}}, {"paint", "#0000ff"}});
  v["@a"] = a;
  v["@b"] = rect(s, 150, 0, 80, 80);
  // c and d overlap. Cases pair them as "@c @d" to make compound paths, clipping masks and opacity
  // masks.
  v["@c"] = id_of(ok(s, "shape.ellipse", {{"x", 0}, {"y", 200}, {"width", 60}, {"height", 60}}));
  v["@d"] = id_of(ok(s, "shape.ellipse", {{"x", 30}, {"y", 220}, {"width", 60}, {"height", 60}}));
  // The line gets width 4 and the "lens" profile, so the width-point cases have a stroke with a
  // profile to edit.
  const NodeId line = id_of(ok(s, "shape.line", {{"x1", 0}, {"y1", 400}, {"x2", 200}, {"y2", 450}}));
  ok(s, "stroke.set", {{"ids", {line}}, {"width", 4}});
  ok(s, "stroke.widthProfile.set", {{"ids", {line}}, {"profile", "lens"}});
  v["@line"] = line;

  // The group of two rectangles serves the ungroup, isolate and distribute cases.
  const NodeId g1 = rect(s, 300, 0, 40, 40), g2 = rect(s, 360, 0, 40, 40);
  v["@g"] = id_of(ok(s, "object.group", {{"ids", {g1, g2}}}));
  const NodeId cp1 = rect(s, 300, 100, 60, 60), cp2 = rect(s, 310, 110, 20, 20);
  v["@cp"] = id_of(ok(s, "object.compoundPath.make", {{"ids", {cp1, cp2}}}));
  const NodeId clipped = rect(s, 300, 200, 60, 60);
  const NodeId clip_path = id_of(ok(s, "shape.ellipse", {{"x", 310}, {"y", 210}, {"width", 40}, {"height", 40}}));
  // "@clip" names the clip group the command returns, not either of its parts.
  v["@clip"] = id_of(ok(s, "object.clippingMask.make", {{"ids", {clipped, clip_path}}}));
  const NodeId masked = rect(s, 400, 300, 50, 50);
  const NodeId mask = id_of(ok(s, "shape.ellipse", {{"x", 400}, {"y", 300}, {"width", 50}, {"height", 50}}));
  // The ellipse is created after the rectangle, so it is on top and becomes the art. "@masked"
  // keeps the rectangle's own id, which makeOpacityMask returns for a single object.
  ok(s, "transparency.makeOpacityMask", {{"ids", {masked, mask}}});
  v["@masked"] = masked;

  const NodeId ff = rect(s, 500, 0, 50, 50);
  // The freeform gradient has three stops, which gives the freeform point and line cases indexes 0
  // to 2 to address.
  ok(s, "paint.editGradient",
     {{"ids", {ff}},
      {"kind", "Freeform"},
      {"stops", {{{"color", "#ff0000"}, {"offset", 0}}, {{"color", "#00ff00"}, {"offset", 0.5}},
                 {{"color", "#0000ff"}, {"offset", 1}}}}});
  v["@ff"] = ff;
  const NodeId grad = rect(s, 500, 100, 50, 50);
  ok(s, "paint.editGradient",
     {{"ids", {grad}},
      {"kind", "Linear"},
      {"stops", {{{"color", "#000000"}, {"offset", 0}}, {{"color", "#ffffff"}, {"offset", 1}}}}});
  v["@grad"] = grad;
  // The rectangle is created first and then given the pattern fill. add_pattern_filled returns the
  // same id.
  v["@pat"] = add_pattern_filled(s, rect(s, 500, 200, 50, 50));
  // The star from the path tools add-on is the parametric shape that "addon.pathtools.shape.set"
  // resizes.
  v["@shape"] = id_of(ok(s, "addon.pathtools.shape.create",
                         {{"center", {550, 350}}, {"kind", "star"}, {"width", 40}, {"height", 40}}));
  // Plain paths are inserted directly rather than drawn by a command. "@plain" stays without live
  // corners, so "cornerSet" and "shape.convert" have something to change.
  v["@plain"] = test::add_path(s, {corner(0, 600), corner(40, 600), corner(40, 640), corner(0, 640)}, true);
  const NodeId cornered =
      test::add_path(s, {corner(100, 600), corner(140, 600), corner(140, 640), corner(100, 640)}, true);
  // This gives "@corner" live corners of radius 5 for "cornerRemove" to take off.
  ok(s, "addon.pathtools.cornerSet", {{"ids", {cornered}}, {"radius", 5}});
  v["@corner"] = cornered;
  // The open three-anchor path is the target of the anchor, segment and handle cases.
  v["@open"] = test::add_path(s, {corner(200, 600), corner(250, 650), corner(300, 600)}, false);

  // "Red" is global and is later put into "Group 1". "Fade" holds the default gradient as a paint.
  // "Blue" stays a plain swatch outside any group.
  ok(s, "swatch.new", {{"name", "Red"}, {"color", "#ff0000"}, {"global", true}});
  ok(s, "swatch.new", {{"name", "Fade"}, {"paint", doc::paint_to_json(doc::Paint{doc::default_gradient(), nullptr})}});
  ok(s, "swatch.new", {{"name", "Blue"}, {"color", "#0000ff"}});
  ok(s, "swatch.newGroup", {{"name", "Group 1"}, {"swatches", {"Red"}}});
  ok(s, "graphicStyle.new", {{"name", "Style B"}, {"id", v["@b"]}});
  ok(s, "graphicStyle.new", {{"name", "Style A"}, {"id", a}});
  // The saved selection "Saved" holds only a. The select.recall and select.update cases rely on
  // it.
  ok(s, "select.set", {{"ids", {a}}});
  ok(s, "select.save", {{"name", "Saved"}});
  // There are two guides: a vertical one and a horizontal one on artboard 0. The guide cases
  // address index 0.
  ok(s, "guide.add", {{"vertical", true}, {"pos", 50}});
  ok(s, "guide.add", {{"vertical", false}, {"pos", 100}, {"artboard", 0}});

  // Layer 2 holds the rectangle "@l2". The first layer is made current again, so each case starts
  // on it.
  v["@layer2"] = id_of(ok(s, "layer.new", {{"name", "Layer 2"}}));
  v["@l2"] = rect(s, 20, 700, 30, 30);
  ok(s, "layer.setCurrent", {{"id", layer1}});

  // The history is emptied and the current document value is recorded as saved. An Undo that
  // returns to this value is then expected to leave the document unmodified.
  OpenDocument& rec = *s.active_document();
  rec.undo.clear();
  rec.redo.clear();
  rec.saved = rec.doc;
  rec.dirty = false;
  return f;
}

// Native and template files of a small document, for the commands that open one.
const Json& file_vars() {
  // This is built once, on first use, in a separate session, and shared by every fixture. It holds
  // the base64 bytes of a saved document and of a template, plus the temp folder path.
  static const Json vars = [] {
    Session s;
    ok(s, "file.new");
    rect(s, 10, 10, 20, 20);
    Json out = Json::object();
    out["@native"] = ok(s, "document.save")["dataBase64"];
    out["@template"] = ok(s, "file.saveAsTemplate")["dataBase64"];
    out["@folder"] = ::testing::TempDir();
    return out;
  }();
  return vars;
}

// Replaces the "@name" strings of a table's JSON by the fixture's values.
Json with_vars(const Json& j, const Fixture& f) {
  // Strings starting with '@' are looked up first in the fixture's values and then in file_vars.
  // An unknown name adds a non-fatal failure and the string is kept as written. The empty-string
  // check keeps text[0] in range.
  if (j.is_string()) {
    const std::string& text = j.get_ref<const std::string&>();
    if (text.empty() || text[0] != '@') return j;
    if (auto it = f.vars.find(text); it != f.vars.end()) return it->second;
    if (auto it = file_vars().find(text); it != file_vars().end()) return *it;
    ADD_FAILURE() << "the tables name " << text << ", which the fixture doesn't have";
    return j;
  }
  // Arrays and objects are copied and each of their values is replaced in turn, so ["@a", 5]
  // becomes [a's id, 5]. Object keys stay as they are, and numbers, booleans and null pass through
  // unchanged.
  if (j.is_array() || j.is_object()) {
    Json out = j;
    for (auto it = out.begin(); it != out.end(); ++it) *it = with_vars(*it, f);
    return out;
  }
  return j;
}

// --- The tables ------------------------------------------------------------------------------

struct Case {
  // This is the command's parameters as JSON text with placeholders. The table rows fill the three
  // fields in order, so a one-element row gives only the parameters.
  const char* params = "{}";
  // The objects selected before the command (placeholders apart by spaces): default "@a @b".
  const char* selection = nullptr;
  // Commands run first, as [[command, params]…], outside the history the checks look at.
  const char* prepare = nullptr;
};

// This maps command ids to their cases. The table is built once, on first call. Commands in the
// second group still run through sweep_one and must then keep the rules for commands that make no
// undo step. A prepare step runs after the selection is set, so a step like edit.copy copies that
// selection.
const std::map<std::string, Case>& cases() {
  static const std::map<std::string, Case> t = {
      {"action.batch", {R"({"commands": [{"command": "object.move", "params": {"dx": 3, "dy": 4}}]})"}},
      {"command.batch", {R"({"commands": [{"command": "object.move", "params": {"dx": 3, "dy": 4}},
                                          {"command": "object.rotate", "params": {"angle": 15}}]})"}},
      {"addon.pathtools.shape.create", {R"({"center": [50, 500], "kind": "gear"})"}},
      {"addon.pathtools.shape.set", {R"({"id": "@shape", "width": 60})"}},
      {"addon.pathtools.shape.convert", {R"({"ids": ["@plain"]})"}},
      {"addon.pathtools.cornerSet", {R"({"ids": ["@plain"], "radius": 5})"}},
      {"addon.pathtools.cornerRemove", {R"({"ids": ["@corner"]})"}},
      {"appearance.setItem", {R"({"item": 0, "opacity": 50})"}},
      {"appearance.removeItem", {R"({"item": 0})"}},
      {"appearance.addEffect", {R"({"effect": "stylize.dropShadow"})"}},
      {"appearance.duplicateItem", {R"({"item": 0})"}},
      {"appearance.moveItem", {R"({"from": 0, "to": 1})"}},
      {"appearance.copyFrom", {R"({"from": "@c"})"}},
      {"appearance.showAllHidden", {"{}", nullptr, R"([["appearance.setItem", {"item": 0, "visible": false}]])"}},
      {"appearance.transfer", {"{}", "@g", R"([["appearance.addFill", {"ids": ["@g"]}]])"}},
      {"artboard.delete", {R"({"index": 1})"}},
      {"edit.paste", {"{}", nullptr, R"([["edit.copy", {}]])"}},
      {"edit.pasteInFront", {"{}", nullptr, R"([["edit.copy", {}]])"}},
      {"edit.pasteInBack", {"{}", nullptr, R"([["edit.copy", {}]])"}},
      {"edit.pasteInPlace", {"{}", nullptr, R"([["edit.copy", {}]])"}},
      {"edit.pasteOnAllArtboards", {"{}", nullptr, R"([["edit.copy", {}]])"}},
      {"artboard.setProps", {R"({"index": 0, "name": "Cover"})"}},
      {"artboard.move", {R"({"index": 1, "dx": 10, "dy": 0})"}},
      {"artboard.convertToArtboards", {"{}", "@b"}},
      {"artboard.rearrange", {R"({"layout": "column"})"}},
      {"artboard.reorder", {R"({"index": 0, "to": 1})"}},
      {"artboard.cut", {R"({"index": 1})"}},
      {"document.setUnits", {R"({"units": "mm"})"}},
      {"document.setRulerOrigin", {R"({"x": 10, "y": 20})"}},
      {"document.resetRulerOrigin", {"{}", nullptr, R"([["document.setRulerOrigin", {"x": 10, "y": 20}]])"}},
      {"document.open", {R"({"name": "other.figuresmith", "dataBase64": "@native"})"}},
      {"document.rasterEffectsSettings", {R"({"resolution": 300})"}},
      {"document.setup", {R"({"bleed": 9})"}},
      {"file.newFromTemplate", {R"({"name": "other.fstemplate", "dataBase64": "@template"})"}},
      {"file.documentColorMode", {R"({"mode": "cmyk"})"}},
      {"file.info", {R"({"title": "Sweep"})"}},
      {"gradient.presets.apply", {R"({"name": "Spectrum"})"}},
      {"graphicStyle.apply", {R"({"name": "Style B"})"}},
      {"graphicStyle.new", {R"({"name": "Style C", "id": "@c"})"}},
      {"graphicStyle.delete", {R"({"name": "Style A"})"}},
      {"graphicStyle.duplicate", {R"({"name": "Style A"})"}},
      {"graphicStyle.redefine", {R"({"name": "Style A", "id": "@c"})"}},
      {"graphicStyle.breakLink", {"{}", "@a"}},
      {"graphicStyle.rename", {R"({"name": "Style A", "newName": "Style Z"})"}},
      {"graphicStyle.merge", {R"({"names": ["Style A", "Style B"]})"}},
      {"graphicStyle.move", {R"({"name": "Style A", "to": 0})"}},
      {"graphicStyle.setOptions", {R"({"name": "Style A", "unitBox": true})"}},
      {"guide.add", {R"({"vertical": false, "pos": 300})"}},
      {"guide.remove", {R"({"index": 0})"}},
      {"guide.move", {R"({"index": 0, "pos": 75})"}},
      {"guide.setLayer", {R"({"index": 0, "layer": "@layer2"})"}},
      {"layer.delete", {R"({"id": "@layer2"})"}},
      {"layer.duplicate", {R"({"id": "@layer2"})"}},
      {"layer.setCurrent", {R"({"id": "@layer2"})"}},
      {"layer.highlight", {R"({"ids": ["@layer2"]})"}},
      {"layer.setProps", {R"({"id": "@layer2", "name": "Renamed"})"}},
      {"layer.collectInNew", {R"({"ids": ["@a", "@b"]})"}},
      {"layer.move", {R"({"id": "@layer2", "target": "@layer1", "place": "below"})"}},
      {"layer.clippingMask.toggle", {R"({"id": "@layer2"})"}},
      {"layer.merge", {R"({"ids": ["@layer1", "@layer2"]})"}},
      {"layer.flatten", {R"({"id": "@layer1"})"}},
      {"layer.releaseToLayers", {R"({"id": "@layer2"})"}},
      {"layer.releaseToLayersBuild", {R"({"id": "@layer2"})"}},
      {"layer.reverse", {R"({"ids": ["@layer1", "@layer2"]})"}},
      {"layer.template", {R"({"id": "@layer2"})"}},
      {"layer.hideOthers", {R"({"id": "@layer2"})"}},
      {"layer.showAll", {"{}", nullptr, R"([["layer.setProps", {"id": "@layer2", "visible": false}]])"}},
      {"layer.outlineOthers", {R"({"id": "@layer2"})"}},
      {"layer.previewAll", {"{}", nullptr, R"([["layer.setProps", {"id": "@layer2", "preview": false}]])"}},
      {"layer.lockOthers", {R"({"id": "@layer2"})"}},
      {"layer.unlockAll", {"{}", nullptr, R"([["layer.setProps", {"id": "@layer2", "locked": true}]])"}},
      {"node.move", {R"({"id": "@b", "parent": "@layer2"})"}},
      {"object.transform", {R"({"matrix": [1, 0, 0, 1, 5, 5]})"}},
      {"object.move", {R"({"dx": 5, "dy": -3})"}},
      {"object.rotate", {R"({"angle": 30})"}},
      {"object.scale", {R"({"sx": 150})"}},
      {"object.reflect", {R"({"axis": "vertical"})"}},
      {"object.shear", {R"({"angle": 20})"}},
      {"object.transformAgain", {"{}", nullptr, R"([["object.move", {"dx": 5, "dy": 0}]])"}},
      {"object.nudge", {R"({"dx": 1, "dy": 0})"}},
      {"object.arrange.bringToFront", {"{}", "@a"}},
      {"object.arrange.bringForward", {"{}", "@a"}},
      {"object.arrange.sendBackward", {"{}", "@b"}},
      {"object.arrange.sendToBack", {"{}", "@b"}},
      {"object.arrange.sendToCurrentLayer", {"{}", "@a", R"([["layer.setCurrent", {"id": "@layer2"}]])"}},
      {"object.ungroup", {"{}", "@g"}},
      {"object.lock", {"{}", "@a"}},
      {"object.unlockAll", {"{}", "", R"([["object.lock", {"ids": ["@b"]}]])"}},
      {"object.hide", {"{}", "@a"}},
      {"object.showAll", {"{}", "", R"([["object.hide", {"ids": ["@b"]}]])"}},
      {"object.compoundPath.make", {"{}", "@c @d"}},
      {"object.compoundPath.release", {"{}", "@cp"}},
      {"object.clippingMask.make", {"{}", "@c @d"}},
      {"object.clippingMask.release", {"{}", "@clip"}},
      {"object.setProps", {R"({"name": "Named"})", "@a"}},
      {"object.align", {R"({"horizontal": "left"})"}},
      {"object.distribute", {R"({"horizontal": "left"})", "@a @b @c"}},
      {"object.distributeSpacing", {R"({"axis": "horizontal"})", "@a @b @g"}},
      {"object.setBounds", {R"({"width": 300})"}},
      {"object.expandShape", {"{}", "@a"}},
      {"object.setLiveShape", {R"({"radius": 5})", "@a"}},
      {"object.lock.above", {"{}", "@c"}},
      {"object.lock.otherLayers", {"{}", "@a"}},
      {"object.lock.unselected", {"{}", "@a"}},
      {"object.hide.above", {"{}", "@c"}},
      {"object.hide.otherLayers", {"{}", "@a"}},
      {"object.hide.unselected", {"{}", "@a"}},
      {"object.transformEach", {R"({"rotate": 10})"}},
      {"object.resetBoundingBox", {"{}", "@a", R"([["object.rotate", {"ids": ["@a"], "angle": 30}]])"}},
      {"paint.setFill", {R"({"color": "#00ff00"})"}},
      {"paint.setStroke", {R"({"color": "#00ff00"})"}},
      {"paint.editGradient",
       {R"({"kind": "Linear", "stops": [{"color": "#000000", "offset": 0}, {"color": "#ffffff", "offset": 1}]})"}},
      {"paint.setGradientGeom", {R"({"angle": 45})", "@grad"}},
      {"paint.sampleColor", {R"({"id": "@c"})", "@a"}},
      {"paint.lastColor", {"{}", "@b"}},
      {"paint.freeform.addPoint", {R"({"id": "@ff", "x": 510, "y": 10})"}},
      {"paint.freeform.setPoint", {R"({"id": "@ff", "index": 0, "color": "#123456"})"}},
      {"paint.freeform.deletePoint", {R"({"id": "@ff", "index": 0})"}},
      {"paint.freeform.addLine", {R"({"id": "@ff", "points": [0, 1]})"}},
      {"paint.freeform.splitLine",
       {R"({"id": "@ff", "line": 0, "at": 1})", nullptr, R"([["paint.freeform.addLine", {"id": "@ff", "points": [0, 1, 2]}]])"}},
      {"path.moveAnchors",
       {R"({"dx": 5, "dy": 5})", "", R"([["select.anchors", {"id": "@open", "anchors": [[0, 1]], "mode": "set"}]])"}},
      {"path.setHandle", {R"({"id": "@open", "anchor": 1, "which": "out", "x": 280, "y": 680})"}},
      {"path.moveAnchor", {R"({"id": "@open", "anchor": 0, "dx": 5})"}},
      {"path.reshapeSegment", {R"({"id": "@open", "segment": 0, "t": 0.5, "dx": 0, "dy": 10})"}},
      {"pattern.options", {R"({"name": "Dots", "hSpacing": 2})"}},
      {"pattern.delete", {R"({"name": "Dots"})"}},
      {"pattern.transform", {R"({"angle": 45})", "@pat"}},
      {"select.reselect", {"{}", nullptr, R"([["select.all", {}]])"}},
      {"select.set", {R"({"ids": ["@c"]})"}},
      {"select.add", {R"({"ids": ["@c"]})"}},
      {"select.toggle", {R"({"ids": ["@a"]})"}},
      {"select.key", {R"({"id": "@a"})"}},
      {"select.anchors", {R"({"id": "@open", "anchors": [[0, 0]], "mode": "set"})"}},
      {"select.segments", {R"({"id": "@open", "segments": [[0, 0]]})"}},
      {"select.anchorsMany", {R"({"items": [{"id": "@open", "anchors": [[0, 0]]}]})"}},
      {"select.color", {R"({"fill": "#ff0000"})"}},
      {"select.magicWand", {R"({"id": "@c"})"}},
      {"select.recall", {R"({"name": "Saved"})", "@b"}},
      {"select.save", {R"({"name": "Another"})"}},
      {"select.update",
       {"{}", nullptr, R"([["select.recall", {"name": "Saved"}], ["select.set", {"ids": ["@b", "@c"]}]])"}},
      {"select.editSaved", {R"({"name": "Saved", "newName": "Renamed"})"}},
      {"shape.rectangle", {R"({"x": 10, "y": 500, "width": 20, "height": 20})"}},
      {"shape.ellipse", {R"({"x": 10, "y": 500, "width": 20, "height": 20})"}},
      {"shape.polygon", {R"({"cx": 50, "cy": 500, "radius": 20})"}},
      {"shape.star", {R"({"cx": 50, "cy": 500, "radius1": 20})"}},
      {"shape.flare", {R"({"cx": 50, "cy": 500})"}},
      {"shape.line", {R"({"x1": 0, "y1": 500, "x2": 50, "y2": 550})"}},
      {"shape.spiral", {R"({"cx": 50, "cy": 500, "radius": 20})"}},
      {"shape.arc", {R"({"x1": 0, "y1": 500, "x2": 50, "y2": 550})"}},
      {"shape.rectangularGrid", {R"({"x": 0, "y": 500, "width": 50, "height": 50})"}},
      {"shape.polarGrid", {R"({"x": 0, "y": 500, "width": 50, "height": 50})"}},
      {"stroke.set", {R"({"width": 3})"}},
      {"stroke.setAdvanced", {R"({"dash": [4, 2]})"}},
      {"stroke.widthPoint.set", {R"({"id": "@line", "position": 0.25, "width": 3})"}},
      {"stroke.widthPoint.remove", {R"({"id": "@line", "index": 1})"}},
      {"stroke.widthPoint.copy", {R"({"id": "@line", "index": 1, "position": 0.25})"}},
      {"stroke.widthProfile.set", {R"({"profile": "lens"})"}},
      {"swatch.new", {R"({"name": "Green", "color": "#00ff00"})"}},
      {"swatch.delete", {R"({"name": "Red"})"}},
      {"swatch.newGroup", {R"({"name": "Group 2", "swatches": ["Blue"]})"}},
      {"swatch.duplicate", {R"({"name": "Red"})"}},
      {"swatch.edit", {R"({"name": "Red", "color": "#ee0000"})"}},
      {"swatch.move", {R"({"name": "Blue", "to": 2})"}},
      {"swatch.unused", {R"({"delete": true})"}},
      {"swatch.merge", {R"({"names": ["Red", "Blue"]})"}},
      {"swatch.ungroup", {R"({"name": "Group 1"})"}},
      {"swatch.spotOptions", {R"({"useLab": true})"}},
      {"swatch.editGroup", {R"({"name": "Group 1", "newName": "Group X"})"}},
      {"swatch.setSpot", {R"({"name": "Blue"})"}},
      {"transparency.set", {R"({"opacity": 50})"}},
      {"transparency.makeOpacityMask", {"{}", "@c @d"}},
      {"transparency.releaseOpacityMask", {"{}", "@masked"}},
      {"transparency.disableOpacityMask", {"{}", "@masked"}},
      {"transparency.enableOpacityMask", {"{}", "@masked", R"([["transparency.disableOpacityMask", {"ids": ["@masked"]}]])"}},
      {"transparency.unlinkOpacityMask", {"{}", "@masked"}},
      {"transparency.linkOpacityMask", {"{}", "@masked", R"([["transparency.unlinkOpacityMask", {"ids": ["@masked"]}]])"}},
      {"transparency.setOpacityMask", {R"({"invert": true})", "@masked"}},

      // Commands that do not modify documents.
      {"addon.pathtools.inspect", {R"({"x": 0, "y": 0, "id": "@a"})"}},
      {"appearance.setActiveItem", {R"({"item": 0})"}},
      {"document.activate", {R"({"index": 0})"}},
      {"document.node", {R"({"id": "@a"})"}},
      {"document.export", {R"({"format": "png"})"}},
      {"file.list", {R"({"path": "@folder"})"}},
      {"file.newPresets.save", {R"({"name": "Mine"})"}},
      {"file.newPresets.delete", {R"({"name": "Mine"})", nullptr, R"([["file.newPresets.save", {"name": "Mine"}]])"}},
      {"gradient.presets.delete",
       {R"({"name": "Mine"})", nullptr, R"([["gradient.presets.save", {"name": "Mine", "id": "@grad"}]])"}},
      {"stroke.widthProfile.delete",
       {R"({"name": "Mine"})", nullptr, R"([["stroke.widthProfile.add", {"name": "Mine", "id": "@line"}]])"}},
      {"object.exitIsolation", {"{}", nullptr, R"([["object.isolate", {"id": "@g"}]])"}},
      {"gradient.selectStop", {R"({"index": 0, "id": "@grad"})"}},
      {"gradient.presets.save", {R"({"id": "@grad"})"}},
      {"guide.select", {R"({"indexes": [0]})"}},
      {"layer.selectAll", {R"({"id": "@layer2"})"}},
      {"layer.target", {R"({"id": "@layer2"})"}},
      {"layer.locate", {R"({"id": "@a"})"}},
      {"object.isolate", {R"({"id": "@g"})"}},
      {"object.clippingMask.editContents", {"{}", "@clip"}},
      {"object.clippingMask.editMask", {"{}", "@clip"}},
      {"paint.freeform.selectPoint", {R"({"id": "@ff", "index": 0})"}},
      {"paint.freeform.get", {R"({"id": "@ff"})"}},
      {"stroke.widthProfile.add", {R"({"name": "Mine", "id": "@line"})"}},
      {"transparency.opacityMaskInfo", {R"({"id": "@masked"})"}},
      {"view.drawMode", {R"({"mode": "behind"})"}},
      {"magicWand.set", {R"({"fillTolerance": 10})"}},
  };
  return t;
}

// Commands the sweep can't hold to the rules above, and why.
const std::map<std::string, std::string>& skipped() {
  // The undo test passes over these commands and lists them with their reasons in its summary.
  static const std::map<std::string, std::string> t = {
      {"edit.undo", "moves a step of the history itself (the sweep runs it after every edit)"},
      {"edit.redo", "moves a step of the history itself (the sweep runs it after every undo)"},
      {"edit.clearHistory", "empties the history by design"},
      {"edit.undoGroup.end", "records the edits made since the group began, before the command"},
      {"file.revert", "reloads a file saved on disk and empties the history by design"},
  };
  return t;
}

// --- The checks -------------------------------------------------------------------------------

bool same_selection(const Selection& a, const Selection& b) {
  // The two selections must match field by field, and the order of the object ids counts as well.
  return a.objects == b.objects && a.key == b.key && a.direct == b.direct && a.text == b.text &&
         a.guides == b.guides && a.key_guide == b.key_guide;
}

// This is used only in failure messages. Guides are reported by their count alone.
std::string describe(const Selection& s) {
  std::ostringstream o;
  o << "objects [";
  for (std::size_t i = 0; i < s.objects.size(); ++i) o << (i ? ", " : "") << s.objects[i];
  o << "] key " << (s.key ? std::to_string(*s.key) : "-") << " direct " << s.direct.dump() << " text "
    << s.text.dump() << " guides " << s.guides.size();
  return o.str();
}

// The same document value: the very same handle, or one that writes the same record.
bool same_document(const doc::DocumentPtr& a, const doc::DocumentPtr& b) {
  // Equal handles are equal at once. A null handle never equals a non-null one. Otherwise both
  // documents are written out as JSON and compared, so an undo that rebuilds an equal document
  // still passes.
  if (a == b) return true;
  if (!a || !b) return false;
  return doc::document_to_json(*a) == doc::document_to_json(*b);
}

// This is a snapshot of one open document. The record, document and selection are held as handles,
// so a later pointer comparison shows whether the command replaced them.
struct DocBefore {
  OpenDocumentPtr rec;
  doc::DocumentPtr doc;
  SelectionPtr selection;
  std::size_t undo, redo;
  bool dirty;
};

// This is a snapshot of the session-wide state a failed command must not touch: the documents, the
// active index, the journal length and the clipboard handle.
struct Before {
  std::vector<DocBefore> docs;
  std::optional<std::size_t> active;
  std::size_t journal;
  std::shared_ptr<const Json> clipboard;
};

// The documents are recorded in session order, so expect_unchanged can match them by index.
Before take(const Session& s) {
  Before b{{}, s.active, s.journal.size(), s.clipboard};
  for (const auto& rec : s.documents)
    b.docs.push_back({rec, rec->doc, rec->selection, rec->undo.size(), rec->redo.size(), rec->dirty});
  return b;
}

// A refused command: the session is as it was.
void expect_unchanged(const Session& s, const Before& b) {
  // This is an ASSERT because the loop below indexes s.documents by the snapshot's count.
  ASSERT_EQ(s.documents.size(), b.docs.size()) << "a failed command opened or closed documents";
  EXPECT_EQ(s.active, b.active) << "a failed command switched documents";
  EXPECT_EQ(s.journal.size(), b.journal) << "a failed command was journalled";
  EXPECT_EQ(s.clipboard, b.clipboard) << "a failed command changed the clipboard";
  for (std::size_t i = 0; i < b.docs.size(); ++i) {
    const DocBefore& d = b.docs[i];
    EXPECT_EQ(s.documents[i], d.rec);
    // This compares handles, not contents, so a document that was rebuilt but is equal still
    // counts as changed.
    EXPECT_EQ(d.rec->doc, d.doc) << "a failed command changed the document";
    EXPECT_TRUE(same_selection(*d.rec->selection, *d.selection)) << "a failed command changed the selection";
    EXPECT_EQ(d.rec->undo.size(), d.undo);
    EXPECT_EQ(d.rec->redo.size(), d.redo);
    EXPECT_EQ(d.rec->dirty, d.dirty);
  }
}

// Each command id lands in at most one list per sweep_one call, depending on how that run ended.
struct Tally {
  std::vector<std::string> undone;     // changed a document; the undo and redo checks ran
  std::vector<std::string> opened;     // opened a document and changed none that was open
  std::vector<std::string> no_change;  // succeeded without changing a document
  std::vector<std::string> failed;     // "id: message"
};

// Unlike ok, this does not expect success. The caller decides what a failure means.
Result<Json> run(Session& s, const std::string& id, const Json& params) {
  return execute(s, id, params);
}

// Runs one command on a fresh fixture and holds it to its record's undo rules.
void sweep_one(const CommandRecord& cmd, const Case& c, Tally& tally) {
  // A fresh fixture isolates each command from the edits of the ones before it.
  Fixture f = make_fixture();
  Session& s = *f.session;

  // The selection text is split on whitespace. nullptr means "@a @b", and "" gives an empty array,
  // which means nothing is selected.
  Json sel = Json::array();
  std::istringstream names(c.selection ? c.selection : "@a @b");
  for (std::string n; names >> n;) sel.push_back(n);
  ok(s, "select.set", {{"ids", with_vars(sel, f)}});
  // Prepare steps run through ok, so a step that fails is reported as a test failure, not as the
  // command's own failure.
  if (c.prepare)
    for (const Json& step : with_vars(Json::parse(c.prepare), f)) ok(s, step[0].get<std::string>(), step[1]);
  // Only the active document is reset. The preparation's steps are cleared and its result is
  // treated as saved, so the checks below see only what the command itself did.
  OpenDocument& active = *s.active_document();
  active.undo.clear();
  active.redo.clear();
  active.dirty = false;
  active.saved = active.doc;

  const Json params = with_vars(Json::parse(c.params), f);
  const Before before = take(s);
  auto r = run(s, cmd.id, params);
  // A failure is a legitimate outcome and is only tallied, but it must leave the whole session
  // exactly as it was.
  if (!r) {
    tally.failed.push_back(cmd.id + ": " + r.error().message);
    expect_unchanged(s, before);
    return;
  }

  // Documents the command opened start with an empty history.
  bool opened = false;
  // A document counts as opened when its record is not among those present before the command ran.
  for (const auto& rec : s.documents)
    if (std::none_of(before.docs.begin(), before.docs.end(), [&](const DocBefore& d) { return d.rec == rec; })) {
      opened = true;
      EXPECT_TRUE(rec->undo.empty() && rec->redo.empty()) << "a document the command opened has a history";
    }

  // Only a command that both modifies and makes undo steps may change any document value.
  const bool records = cmd.modifies && cmd.undo_step;
  // Every modifying command adds exactly one journal entry, even one that makes no undo step. A
  // query adds none.
  EXPECT_EQ(s.journal.size(), before.journal + (cmd.modifies ? 1 : 0))
      << (cmd.modifies ? "a modifying command was not journalled" : "a query was journalled");
  std::vector<const DocBefore*> changed;
  for (const DocBefore& d : before.docs) {
    const bool is_changed = d.rec->doc != d.doc;
    // A command without undo steps must leave every document, its history and its modified flag as
    // they were.
    if (!records) {
      EXPECT_FALSE(is_changed) << "a command that makes no undo step changed a document";
      EXPECT_EQ(d.rec->undo.size(), d.undo) << "a command that makes no undo step added one";
      EXPECT_EQ(d.rec->redo.size(), d.redo);
      EXPECT_EQ(d.rec->dirty, d.dirty) << "a command that makes no undo step marked the document modified";
      continue;
    }
    // A document the command left alone must not gain a step or change its modified flag.
    if (!is_changed) {
      EXPECT_EQ(d.rec->undo.size(), d.undo) << "an undo step was added for no change";
      EXPECT_EQ(d.rec->dirty, d.dirty);
      continue;
    }
    changed.push_back(&d);
    EXPECT_TRUE(d.rec->dirty) << "the changed document is not marked modified";
    EXPECT_TRUE(d.rec->redo.empty()) << "an edit kept the redo list";
    // With more or fewer than one new step, undoing once cannot bring back the earlier state, so
    // the undo checks for this command are skipped.
    if (!(d.rec->undo.size() == d.undo + 1)) {
      ADD_FAILURE() << "the edit added " << d.rec->undo.size() - d.undo << " undo steps, not one";
      return;
    }
    // The step is named after the record's title, unless the parameters carry a string "label",
    // which then names it instead.
    std::string name = cmd.title;
    if (auto l = params.find("label"); l != params.end() && l->is_string()) name = l->get<std::string>();
    EXPECT_EQ(d.rec->undo.back().name, name);
  }
  // A command that changed no document is tallied as opened if it opened a new one.
  if (changed.empty()) {
    (opened ? tally.opened : tally.no_change).push_back(cmd.id);
    return;
  }

  // Undo, then Redo, in each changed document.
  for (const DocBefore* d : changed) {
    // edit.undo acts on the active document, so each changed document is first located by its uid
    // and made active.
    auto index = s.index_of(d->rec->uid);
    ASSERT_TRUE(index) << "the changed document was closed";
    s.active = *index;
    const doc::DocumentPtr after_doc = d->rec->doc;
    const SelectionPtr after_sel = d->rec->selection;
    auto u = run(s, "edit.undo", Json::object());
    ASSERT_TRUE(u.ok()) << u.error().message;
    // Undo is compared by value with the document before the command. The selection must match
    // exactly as well.
    EXPECT_TRUE(same_document(d->rec->doc, d->doc)) << "Undo did not put back the document";
    EXPECT_TRUE(same_selection(*d->rec->selection, *d->selection))
        << "Undo did not put back the selection: " << describe(*d->rec->selection) << " instead of "
        << describe(*d->selection);
    EXPECT_EQ(d->rec->undo.size(), d->undo);
    // The fixture recorded the pre-command value as saved, so after the undo the document must no
    // longer count as modified.
    EXPECT_FALSE(d->rec->dirty) << "undone back to the saved document, it still counts as modified";
    auto re = run(s, "edit.redo", Json::object());
    ASSERT_TRUE(re.ok()) << re.error().message;
    // Redo must bring back a value equal to the one the command produced, together with its
    // selection, and the document must count as modified again.
    EXPECT_TRUE(same_document(d->rec->doc, after_doc)) << "Redo did not bring the edit back";
    EXPECT_TRUE(same_selection(*d->rec->selection, *after_sel)) << "Redo did not bring the selection back";
    EXPECT_TRUE(d->rec->dirty);
  }
  tally.undone.push_back(cmd.id);
}

// Each entry goes on its own line, indented under its summary heading.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += "\n    " + s;
  return out;
}

// Every catalogue command that is registered and not skipped runs twice. The first run uses its
// table row. The second runs with no parameters and nothing selected. Results go to separate
// tallies for undoable commands, other commands and the bare runs.
TEST(UndoSweep, EveryBuiltCommandKeepsTheUndoRulesOfItsRecord) {
  Tally modifying, others, bare;
  std::size_t built_undoable = 0;
  std::vector<std::string> skips;
  for (const CommandRecord& cmd : Catalogue::get().commands()) {
    // A command without a registration is not built, so it is passed over and not counted.
    if (!registration(cmd.id)) continue;
    // Undoable commands are counted before the skip check, so skipped ones still count in the
    // coverage threshold's denominator.
    if (cmd.modifies && cmd.undo_step) ++built_undoable;
    if (auto sk = skipped().find(cmd.id); sk != skipped().end()) {
      skips.push_back(cmd.id + ": " + sk->second);
      continue;
    }
    SCOPED_TRACE(cmd.id);
    const auto row = cases().find(cmd.id);
    sweep_one(cmd, row == cases().end() ? Case{} : row->second, cmd.modifies && cmd.undo_step ? modifying : others);
    // A fatal failure (an ASSERT) ends the whole sweep, since later commands would run on a broken
    // state.
    if (HasFatalFailure()) return;
    // Again with nothing to act on: most refuse, and a refusal must change nothing.
    SCOPED_TRACE("with no parameters and nothing selected");
    // This Case has parameters "{}", an empty selection and no prepare steps.
    sweep_one(cmd, Case{"{}", ""}, bare);
    if (HasFatalFailure()) return;
  }
  // Every row of the tables names a command of the catalogue.
  for (const auto& [id, c] : cases()) EXPECT_TRUE(Catalogue::get().find(id)) << id;

  // The summary goes to standard output whether or not the test passes, so uncovered commands can
  // be seen.
  std::cout << "[ sweep    ] " << modifying.undone.size() << " of " << built_undoable
            << " built undoable commands changed the document and were undone and redone; "
            << modifying.opened.size() << " opened a document\n"
            << "[ sweep    ] skipped:" << joined(skips) << "\n"
            << "[ sweep    ] undoable commands that failed:" << joined(modifying.failed) << "\n"
            << "[ sweep    ] undoable commands that changed nothing:" << joined(modifying.no_change) << "\n"
            << "[ sweep    ] other commands that failed:" << joined(others.failed) << "\n"
            << "[ sweep    ] with no parameters and nothing selected, " << bare.failed.size()
            << " commands refused and changed nothing, " << bare.undone.size() << " changed the document and were undone\n";
  // The tables must keep up with the commands: most undoable ones have to be exercised for real.
  EXPECT_GE((modifying.undone.size() + modifying.opened.size()) * 10, built_undoable * 9)
      << "give the commands that failed or changed nothing a row in the tables";
}

// The sweep trusts the records' flags; the descriptions people read must say the same.
TEST(UndoSweep, EveryModifyingRecordSaysWhetherItIsAnUndoStep) {
  // Only modifying records are checked. A record's undo_step flag must agree with whether its
  // "params" text contains "Not an undo step".
  for (const CommandRecord& cmd : Catalogue::get().commands()) {
    if (!cmd.modifies) continue;
    const bool text_says_none = cmd.params.find("Not an undo step") != std::string::npos;
    EXPECT_EQ(cmd.undo_step, !text_says_none)
        << cmd.id << (cmd.undo_step ? " makes undo steps but its description says \"Not an undo step\""
                                    : " makes no undo step but its description doesn't say \"Not an undo step\"");
  }
}

}  // namespace
}  // namespace pellix::engine
