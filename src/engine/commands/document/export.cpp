// document.export and document.exportSelection for the raster formats: the area chosen (artboards,
// a rectangle, the visible art or the selection) rendered at the resolution asked and encoded as
// PNG or JPEG. Exporting never changes the document.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <unordered_set>

#include "engine/handlers.h"
#include "engine/params.h"
#include "format/base64.h"
#include "format/file_io.h"
#include "geom/node_bounds.h"
#include "render/encode_jpeg.h"
#include "render/encode_png.h"
#include "render/render.h"

namespace fs = std::filesystem;

namespace pellix::engine {
namespace {

using geom::Rect;

// --- Texts --------------------------------------------------------------------------------------

// Whole numbers without a decimal point, others in the shortest form that reads back the same.
std::string number_text(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  return Json(v).dump();
}

// A parameter's value as messages quote it: numbers as written, anything else as JSON.
std::string shown(const Json& v) { return v.is_number() ? number_text(v.get<double>()) : v.dump(); }

// --- Formats ------------------------------------------------------------------------------------

struct Encoder {
  const char* id;
  const char* label;
  const char* extension;
  int max_side;  // pixels, either way
};
const Encoder kPng{"png", "PNG", "png", 32768};
const Encoder kJpeg{"jpg", "JPEG", "jpg", 65500};

std::string extension_of(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// The encoder for `format`, else for the path's extension, else `fallback`. Formats whose writer
// is not built say so instead of writing something else.
Result<const Encoder*> choose_encoder(Context& ctx, Params& p, const std::optional<std::string>& path,
                                      const Encoder* fallback) {
  std::string name = p.text("format");
  if (p.error()) return *p.error();
  if (name.empty() && path) name = extension_of(*path);
  if (name.empty()) {
    if (fallback) return fallback;
    return ctx.invalid("give `format`, or a `path` whose extension names it");
  }
  if (name == "png") return &kPng;
  if (name == "jpg" || name == "jpeg") return &kJpeg;
  return fail("no encoder for " + name + " yet");
}

// --- The area -----------------------------------------------------------------------------------

struct Area {
  Rect box;
  std::optional<std::size_t> artboard;  // names the file when each artboard has its own
};

struct Plan {
  std::vector<Area> areas;
  bool per_artboard = false;  // one file per area, named after its artboard
};

const char* const kArtboardChoices[] = {"artboard", "artboards", "range", "useArtboards"};

Result<Rect> read_rect(const Json& v) {
  const Error shape = fail("rect is [x, y, width, height] in points");
  const Error bad = fail("rect needs finite numbers and a positive width and height");
  if (!v.is_array() || v.size() != 4) return shape;
  double n[4];
  for (int i = 0; i < 4; ++i) {
    // A number too large for a double reaches the engine as its text.
    if (v[i].is_string()) return bad;
    if (!v[i].is_number()) return shape;
    n[i] = v[i].get<double>();
    if (!std::isfinite(n[i])) return bad;
  }
  if (!(n[2] > 0) || !(n[3] > 0) || !std::isfinite(n[0] + n[2]) || !std::isfinite(n[1] + n[3])) return bad;
  return Rect{n[0], n[1], n[0] + n[2], n[1] + n[3]};
}

// "1-3, 5" (1-based) or "all", as 0-based indexes in the order given, each once.
Result<std::vector<std::size_t>> parse_range(const std::string& text, std::size_t count) {
  const Error bad = fail("range `" + text + "`: give artboard numbers from 1 to " + std::to_string(count) +
                         " such as \"1-3, 5\", or \"all\"");
  auto trim = [](std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
  };
  std::vector<std::size_t> out;
  auto add = [&](std::size_t i) {
    if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
  };
  if (trim(text) == "all") {
    for (std::size_t i = 0; i < count; ++i) out.push_back(i);
    return out;
  }
  auto number = [&](std::string_view s, std::size_t& n) {
    s = trim(s);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && n >= 1 && n <= count;
  };
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    const std::size_t dash = part.find('-');
    std::size_t a = 0, b = 0;
    if (dash == std::string_view::npos) {
      if (!number(part, a)) return bad;
      b = a;
    } else if (!number(part.substr(0, dash), a) || !number(part.substr(dash + 1), b) || a > b) {
      return bad;
    }
    for (std::size_t i = a; i <= b; ++i) add(i - 1);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

Result<std::size_t> artboard_index(const Json& v, const char* key, std::size_t count) {
  if (!(v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)))
    return fail(std::string(key) + " must hold artboard indexes counted from 0, not " + shown(v));
  const std::uint64_t i = v.get<std::uint64_t>();
  if (i >= count)
    return fail("there is no artboard " + std::to_string(i) + ": the document has " + std::to_string(count) +
                " (counted from 0)");
  return std::size_t(i);
}

Rect artboard_box(const doc::Artboard& a) { return {a.x, a.y, a.x + a.width, a.y + a.height}; }

bool is_template_layer(const doc::Node& n) {
  return n.type == doc::NodeType::Layer && n.layer && n.layer->template_;
}

// The preview bounds of what an export draws: the visible art of the visible layers that are not
// templates.
std::optional<Rect> visible_art_bounds(const doc::Document& d) {
  std::optional<Rect> r;
  for (const doc::NodePtr& layer : d.layers) {
    if (!layer || !layer->visible || is_template_layer(*layer)) continue;
    for (const doc::NodePtr& c : layer->children)
      if (c && c->visible && !is_template_layer(*c)) r = geom::unite(r, geom::object_bounds(d, *c, true));
  }
  return r;
}

Result<Plan> choose_areas(Context& ctx, const Json& j, const doc::Document& d) {
  Params p(ctx, j);
  if (p.has("rect")) {
    for (const char* other : kArtboardChoices)
      if (p.has(other))
        return fail(std::string("rect and ") + other + " contradict each other: give the area or the artboards");
    auto r = read_rect(*p.get("rect"));
    if (!r) return r.error();
    return Plan{{{*r, std::nullopt}}, false};
  }
  // useArtboards: true, false, or not given.
  const bool given = p.has("useArtboards"), each = given && p.flag("useArtboards", true), art = given && !each;
  if (p.error()) return *p.error();
  const std::size_t count = d.artboards.size();
  const char* chooser = p.has("range") ? "range" : p.has("artboards") ? "artboards" : p.has("artboard") ? "artboard" : nullptr;
  // A document without artboards exports its art unless artboards are asked for.
  if (art || (!given && count == 0 && !chooser)) {
    if (chooser) return ctx.invalid(std::string("`") + chooser + "` chooses artboards, but `useArtboards` is false");
    auto box = visible_art_bounds(d);
    if (!box) return fail("nothing to export");
    return Plan{{{*box, std::nullopt}}, false};
  }
  if (count == 0) return fail("the document has no artboards");
  std::vector<std::size_t> chosen;
  if (p.has("range")) {
    const std::string text = p.text("range");
    if (p.error()) return *p.error();
    auto r = parse_range(text, count);
    if (!r) return r.error();
    chosen = std::move(*r);
  } else if (const Json* list = p.get("artboards")) {
    if (!list->is_array() || list->empty()) return fail("artboards must be a list of artboard indexes counted from 0");
    for (const Json& v : *list) {
      auto i = artboard_index(v, "artboards", count);
      if (!i) return i.error();
      if (std::find(chosen.begin(), chosen.end(), *i) == chosen.end()) chosen.push_back(*i);
    }
  } else if (const Json* one = p.get("artboard")) {
    auto i = artboard_index(*one, "artboard", count);
    if (!i) return i.error();
    chosen.push_back(*i);
  } else if (each) {
    for (std::size_t i = 0; i < count; ++i) chosen.push_back(i);
  } else {
    chosen.push_back(0);
  }
  Plan plan;
  plan.per_artboard = each || chosen.size() > 1;
  for (std::size_t i : chosen) plan.areas.push_back({artboard_box(d.artboards[i]), i});
  return plan;
}

// --- Resolution ---------------------------------------------------------------------------------

struct Resolution {
  double k = 1;  // pixels per point, unless a pixel size is given
  std::optional<double> width, height;
};

Result<double> pixel_count(const Json& v, const char* key) {
  if (!v.is_number() || !(v.get<double>() >= 1) || std::floor(v.get<double>()) != v.get<double>())
    return fail(std::string(key) + " must be a positive whole number of pixels, not " + shown(v));
  return v.get<double>();
}

Result<Resolution> read_resolution(const Json& j) {
  Resolution r;
  auto scale = j.find("scale");
  if (scale != j.end() && !scale->is_null()) {
    if (!scale->is_number() || !(scale->get<double>() >= 0.01 && scale->get<double>() <= 64))
      return fail("scale must be a number from 0.01 to 64, not " + shown(*scale));
    r.k = scale->get<double>();
  }
  auto ppi = j.find("ppi");
  if (ppi != j.end() && !ppi->is_null()) {
    if (!ppi->is_number() || !(ppi->get<double>() > 0) || !std::isfinite(ppi->get<double>()))
      return fail("ppi must be a positive number, not " + shown(*ppi));
    r.k = ppi->get<double>() / 72;
  }
  for (const char* key : {"width", "height"}) {
    auto v = j.find(key);
    if (v == j.end() || v->is_null()) continue;
    auto n = pixel_count(*v, key);
    if (!n) return n.error();
    (key[0] == 'w' ? r.width : r.height) = *n;
  }
  return r;
}

// Whole pixels covering `v`, ignoring rounding noise in the last digits.
double covering(double v) { return std::max(1.0, std::ceil(v - 1e-6)); }

struct Raster {
  int width, height;
  double k;  // pixels per point
};

Result<Raster> raster_for(const Rect& box, const Resolution& r, const Encoder& e) {
  double k = r.k, w = 0, h = 0;
  // A side of no extent (a bare horizontal or vertical line) can't set the scale.
  if (r.width && box.width() > 0) {
    k = *r.width / box.width(), w = *r.width, h = covering(box.height() * k);
  } else if (r.height && box.height() > 0) {
    k = *r.height / box.height(), h = *r.height, w = covering(box.width() * k);
  } else {
    w = covering(box.width() * k), h = covering(box.height() * k);
  }
  if (!std::isfinite(k) || !(k > 0) || w > e.max_side || h > e.max_side || !std::isfinite(w) || !std::isfinite(h))
    return fail(number_text(w) + " × " + number_text(h) + " pixels is too large for " + e.label + " (at most " +
                std::to_string(e.max_side) + " pixels a side): lower the scale");
  // The image is held whole while it is encoded (4 bytes a pixel); past this it would not fit in
  // the page's memory at all.
  constexpr double kMaxPixels = 268435456;
  if (w * h > kMaxPixels)
    return fail(number_text(w) + " × " + number_text(h) + " pixels is too large for " + e.label + " (at most " +
                number_text(kMaxPixels) + " pixels in all): lower the scale");
  return Raster{int(w), int(h), k};
}

// --- Look and encoding --------------------------------------------------------------------------

struct Look {
  std::optional<std::uint32_t> background;  // none: transparent
  render::AntiAlias anti_alias = render::AntiAlias::Art;
};

Result<Look> read_look(const Json& j) {
  Look look;
  if (auto b = j.find("background"); b != j.end() && !b->is_null()) {
    const std::string v = b->is_string() ? b->get<std::string>() : b->dump();
    const bool hex = v.size() == 7 && v[0] == '#' &&
                     std::all_of(v.begin() + 1, v.end(), [](unsigned char c) { return std::isxdigit(c); });
    if (v == "white") look.background = 0xffffff;
    else if (v == "black") look.background = 0x000000;
    else if (hex) look.background = std::uint32_t(std::stoul(v.substr(1), nullptr, 16));
    else if (v != "transparent") return fail("background `" + v + "`: transparent, white, black or #rrggbb");
  }
  if (auto a = j.find("antiAlias"); a != j.end() && !a->is_null()) {
    const std::string v = a->is_string() ? a->get<std::string>() : a->dump();
    if (v == "none") look.anti_alias = render::AntiAlias::None;
    else if (v == "type") look.anti_alias = render::AntiAlias::Type;
    else if (v != "art") return fail("antiAlias `" + v + "`: none, art or type");
  }
  return look;
}

// The options of the encoder, as a function of the image and its resolution.
using Encode = std::function<Result<std::string>(const render::Image&, double ppi)>;

Result<Encode> read_encoding(Context& ctx, const Json& j, const Encoder& e, const Look& look) {
  Params p(ctx, j);
  const bool embed = p.flag("embedIcc", true);
  if (&e == &kPng) {
    render::PngOptions o;
    o.interlaced = p.flag("interlaced", false);
    o.embed_icc = embed;
    if (p.error()) return *p.error();
    return Encode([o](const render::Image& img, double ppi) mutable {
      o.ppi = ppi;
      return render::encode_png(img, o);
    });
  }
  render::JpegOptions o;
  o.quality = int(std::lround(p.number_in("quality", 90, 0, 100)));
  const std::string model = p.choice("colorModel", {"rgb", "gray", "cmyk"}, "rgb");
  o.color_model = model == "gray" ? render::JpegColorModel::Gray
                  : model == "cmyk" ? render::JpegColorModel::Cmyk
                                    : render::JpegColorModel::Rgb;
  const std::string method = p.choice("method", {"baseline", "optimized", "progressive"}, "baseline");
  o.method = method == "optimized"     ? render::JpegMethod::Optimized
             : method == "progressive" ? render::JpegMethod::Progressive
                                       : render::JpegMethod::Baseline;
  const double scans = p.number_in("scans", 3, 3, 5);
  if (!p.error() && scans != std::floor(scans)) p.set("`scans` must be a whole number");
  o.scans = int(scans);
  o.embed_icc = embed;
  o.background = look.background.value_or(0xffffff);
  if (p.error()) return *p.error();
  return Encode([o](const render::Image& img, double ppi) mutable {
    o.ppi = ppi;
    return render::encode_jpeg(img, o);
  });
}

// --- Rendering ----------------------------------------------------------------------------------

// The renderer's surfaces hold at most 32767 pixels a side (cairo's limit), so larger images are
// put together from tiles.
render::Image render_area(const doc::DocumentPtr& d, const Rect& box, const Raster& r, const Look& look,
                          int& skipped) {
  render::RenderRequest req;
  req.document = d;
  req.width = r.width, req.height = r.height;
  req.transform = doc::Affine{r.k, 0, 0, r.k, -box.x0 * r.k, -box.y0 * r.k};
  req.options.background = look.background;
  req.options.anti_alias = look.anti_alias;
  req.options.leave_out_templates = true;
  constexpr int kWhole = 32767, kTile = 16384;
  if (r.width <= kWhole && r.height <= kWhole) {
    render::RenderStats stats;
    render::Image img = render::render_document(req, &stats);
    skipped += stats.skipped;
    return img;
  }
  render::Image img(r.width, r.height);
  int most = 0;  // an object on several tiles is counted on each
  for (int y0 = 0; y0 < r.height; y0 += kTile)
    for (int x0 = 0; x0 < r.width; x0 += kTile) {
      render::RenderStats stats;
      const int x1 = std::min(r.width, x0 + kTile), y1 = std::min(r.height, y0 + kTile);
      render::Image tile = render::render_region(req, x0, y0, x1, y1, &stats);
      most = std::max(most, stats.skipped);
      for (int y = y0; y < y1; ++y) std::copy_n(tile.row(y - y0), x1 - x0, img.row(y) + x0);
    }
  skipped += most;
  return img;
}

struct File {
  std::string name;  // the path to write, or the name the bytes are returned under
  std::string bytes;
};

// Artboard names become part of file names: characters that separate or are refused in paths
// become "_".
std::string file_safe(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
      c = '_';
  return s;
}

// `<file>-<artboard name>.<ext>` for each area, a repeated name told apart by the artboard's number.
std::vector<std::string> artboard_file_names(const doc::Document& d, const Plan& plan, const std::string& stem,
                                             const std::string& ext) {
  std::vector<std::string> names;
  for (const Area& a : plan.areas) {
    const doc::Artboard& board = d.artboards[*a.artboard];
    std::string name = stem + "-" + file_safe(board.name.empty() ? "Artboard " + std::to_string(*a.artboard + 1) : board.name);
    if (std::find(names.begin(), names.end(), name + "." + ext) != names.end()) name += " " + std::to_string(*a.artboard + 1);
    names.push_back(name + "." + ext);
  }
  return names;
}

std::string skipped_warning(int skipped) {
  return std::to_string(skipped) + " objects can't be drawn yet and were left out";
}

// Renders and encodes every area, then writes the files (or returns their bytes): nothing is
// written unless every file could be made.
Result<Json> export_areas(Context& ctx, const Json& j, const doc::DocumentPtr& d, const Plan& plan,
                          const Encoder& e, const std::optional<std::string>& path, Json extra) {
  auto res = read_resolution(j);
  if (!res) return res.error();
  auto look = read_look(j);
  if (!look) return look.error();
  // JPEG has no transparency: the art is drawn on white unless another colour is asked for.
  if (&e == &kJpeg && !look->background) look->background = 0xffffff;
  auto encode = read_encoding(ctx, j, e, *look);
  if (!encode) return encode.error();

  // The names first, so that a refused path fails before any rendering.
  std::vector<std::string> names;
  const std::string ext = path && !extension_of(*path).empty() ? fs::path(*path).extension().string().substr(1) : e.extension;
  if (plan.per_artboard) {
    const std::string stem = path ? (fs::path(*path).parent_path() / fs::path(*path).stem()).string() : file_safe(ctx.doc().title);
    names = artboard_file_names(*d, plan, stem, ext);
  } else {
    names.push_back(path ? *path : file_safe(ctx.doc().title) + "." + ext);
  }
  if (path)
    for (std::string& n : names) {
      auto resolved = ctx.session.files.check_write(n);
      if (!resolved) return resolved.error();
      n = resolved->string();
    }

  std::vector<Raster> rasters;
  for (const Area& a : plan.areas) {
    auto r = raster_for(a.box, *res, e);
    if (!r) return r.error();
    rasters.push_back(*r);
  }
  std::vector<File> files;
  int skipped = 0;
  std::size_t total = 0;
  for (std::size_t i = 0; i < plan.areas.size(); ++i) {
    render::Image img = render_area(d, plan.areas[i].box, rasters[i], *look, skipped);
    auto bytes = (*encode)(img, rasters[i].k * 72);
    if (!bytes) return bytes.error();
    total += bytes->size();
    files.push_back({names[i], std::move(*bytes)});
  }

  Json out = Json::object();
  Json listed = Json::array();
  if (path) {
    for (const File& f : files) {
      if (auto st = format::write_file_replacing(f.name, f.bytes); !st) return st.error();
      listed.push_back(f.name);
    }
    out["path"] = files.front().name;
  } else {
    for (const File& f : files)
      listed.push_back(Json::object({{"name", f.name}, {"dataBase64", format::base64::encode(f.bytes)}}));
    out["dataBase64"] = plan.per_artboard ? listed.front()["dataBase64"] : Json(format::base64::encode(files.front().bytes));
  }
  out["format"] = e.id;
  out["bytes"] = total;
  out["warnings"] = skipped > 0 ? Json::array({skipped_warning(skipped)}) : Json::array();
  if (plan.per_artboard) out["files"] = std::move(listed);
  for (auto it = extra.begin(); it != extra.end(); ++it) out[it.key()] = it.value();
  return out;
}

std::optional<std::string> read_path(Params& p) {
  if (!p.has("path")) return std::nullopt;
  return p.text("path");
}

Result<Json> document_export(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::optional<std::string> path = read_path(p);
  if (p.error()) return *p.error();
  auto e = choose_encoder(ctx, p, path, nullptr);
  if (!e) return e.error();
  const doc::DocumentPtr d = ctx.doc().doc;
  auto plan = choose_areas(ctx, j, *d);
  if (!plan) return plan.error();
  return export_areas(ctx, j, d, *plan, **e, path, Json::object());
}

// --- Export Selection ---------------------------------------------------------------------------

bool clips_children(const doc::Node& n) {
  return n.type == doc::NodeType::Layer ? n.layer && n.layer->clip : n.type == doc::NodeType::Group && n.group_clip;
}

// The document with only the selected objects, inside copies of their layers and groups (which
// keep their clipping paths, so that the objects look as they do in place).
doc::DocumentPtr selection_only(const doc::Document& d, const std::vector<doc::NodeId>& ids) {
  std::unordered_set<doc::NodeId> keep(ids.begin(), ids.end()), around;
  for (doc::NodeId id : ids)
    if (auto a = d.ancestry(id)) around.insert(a->begin(), a->end());
  std::function<doc::NodePtr(const doc::NodePtr&)> only = [&](const doc::NodePtr& n) -> doc::NodePtr {
    if (!n || keep.count(n->id)) return n;
    if (!around.count(n->id)) return nullptr;
    std::vector<doc::NodePtr> kids;
    for (std::size_t i = 0; i < n->children.size(); ++i) {
      const doc::NodePtr& c = n->children[i];
      if (i == 0 && clips_children(*n)) kids.push_back(c);
      else if (doc::NodePtr k = only(c)) kids.push_back(std::move(k));
    }
    auto copy = std::make_shared<doc::Node>(*n);
    copy->children = doc::Children(std::move(kids));
    return copy;
  };
  auto out = std::make_shared<doc::Document>(d);
  std::vector<doc::NodePtr> layers;
  for (const doc::NodePtr& l : d.layers)
    if (doc::NodePtr k = only(l)) layers.push_back(std::move(k));
  out->layers = doc::Children(std::move(layers));
  return out;
}

// Whether the object is drawn by an export: it and every layer and group around it visible, none
// of them a template layer.
bool exported(const doc::Document& d, doc::NodeId id) {
  const doc::Node* n = d.find(id);
  auto ancestry = d.ancestry(id);
  if (!n || !ancestry || !n->visible || is_template_layer(*n)) return false;
  return std::all_of(ancestry->begin(), ancestry->end(), [&](doc::NodeId a) {
    const doc::Node* up = d.find(a);
    return up && up->visible && !is_template_layer(*up);
  });
}

Result<Json> document_export_selection(Context& ctx, const Json& j) {
  Params p(ctx, j);
  for (const char* area : {"rect", "artboard", "artboards", "range", "useArtboards"})
    if (p.has(area)) return ctx.invalid(std::string("`") + area + "` has no place here: the selection is the area");
  const std::optional<std::string> path = read_path(p);
  if (p.error()) return *p.error();
  auto e = choose_encoder(ctx, p, path, &kPng);
  if (!e) return e.error();
  const doc::Document& d = *ctx.doc().doc;
  const std::vector<doc::NodeId>& ids = ctx.doc().selection->objects;
  std::optional<Rect> box;
  for (doc::NodeId id : ids)
    if (exported(d, id)) box = geom::unite(box, geom::object_bounds(d, *d.find(id), true));
  if (!box) return fail("the selection has no art to export");
  Json bounds = Json::array({box->x0, box->y0, box->width(), box->height()});
  return export_areas(ctx, j, selection_only(d, ids), Plan{{{*box, std::nullopt}}, false}, **e, path,
                      Json::object({{"bounds", bounds}}));
}

}  // namespace

void register_document_export() {
  register_command("document.export", {document_export});
  register_command("document.exportSelection", {document_export_selection});
}

}  // namespace pellix::engine
