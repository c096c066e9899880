#pragma once
// The document walk: nodes in stacking order, each object's appearance, groups, clipping and
// opacity masks, drawn into a cairo context whose user space is document points.
#include <cairo.h>

#include <vector>

#include "doc/document.h"
#include "geom/bounds.h"
#include "render/cairo_util.h"
#include "render/render.h"

namespace pellix::render {

class RenderCache;

class Painter {
 public:
  // `visible` is the target's area in document points; art outside it is not drawn. With a
  // `cache`, lists are culled by the boxes it keeps and whole runs of members that miss the area
  // are passed over; without one every member is culled by its own box.
  Painter(const doc::Document& d, const RenderOptions& o, RenderStats& stats, geom::Rect visible,
          RenderCache* cache = nullptr)
      : doc_(d), opt_(o), stats_(stats), visible_(visible), cache_(cache) {}

  // The page: every layer, bottom first, as the document's page group.
  void draw_page(cairo_t* cr);
  // One node and what it holds; `inherited_knockout` is the enclosing group's knockout setting.
  void draw_node(cairo_t* cr, const doc::Node& n, bool inherited_knockout, bool own_opacity = true);

  // A paint as the context's source; false when it draws nothing (none, or a pattern that is
  // missing). `bounds` is the object's box, for paints that fill it. `baked` tells whether `alpha`
  // is in the source already; when not, the caller paints with it.
  bool set_paint(cairo_t* cr, const doc::Paint& paint, double alpha, const geom::Rect& bounds, bool& baked);

  double device_factor_ = 1;  // device pixels per target pixel (the supersampling factor)

 private:
  void draw_children(cairo_t* cr, const doc::Node& n, const doc::Children& kids, bool knockout, std::size_t first);
  void draw_member(cairo_t* cr, const doc::Node& c, bool knockout);
  // cull_box(n), from the cache when there is one.
  std::optional<geom::Rect> bounds(const doc::Node& n);
  void draw_faded(cairo_t* cr, const doc::Node& n, bool knockout);
  void draw_container(cairo_t* cr, const doc::Node& n, bool knockout, bool own_opacity);
  void draw_path_object(cairo_t* cr, const doc::Node& n, bool own_opacity);
  void draw_image(cairo_t* cr, const doc::Node& n, bool own_opacity);
  enum class Items { All, Fills, Strokes };
  void paint_appearance(cairo_t* cr, const doc::Node& n, const geom::Rect& box, double alpha, cairo_operator_t op,
                        Items which = Items::All);
  void outline_path(cairo_t* cr, const doc::Node& n);
  bool append_clip_shape(cairo_t* cr, const doc::Node& n, cairo_fill_rule_t& rule);
  // Draws `n` through its opacity mask, if it has an active one; false when it has none.
  bool draw_masked(cairo_t* cr, const doc::Node& n, bool knockout, bool own_opacity);
  bool set_gradient(cairo_t* cr, const doc::GradientPaint& g, double alpha, const geom::Rect& bounds);
  bool set_freeform(cairo_t* cr, const doc::GradientPaint& g, double alpha, const geom::Rect& bounds);
  bool set_pattern(cairo_t* cr, const doc::PatternPaint& p);
  // Fine noise over a drawn gradient, against banding.
  static void add_dither(cairo_pattern_t* group);

  const doc::Document& doc_;
  const RenderOptions& opt_;
  RenderStats& stats_;
  geom::Rect visible_;
  RenderCache* cache_ = nullptr;
  int depth_ = 0;        // nesting of pattern tiles and mask art, bounded
  bool outline_ = false;  // inside a layer shown in outline
  double dim_ = 1;        // the opacity of images in a layer that dims them
  const doc::Node* unmasked_ = nullptr;  // the object being drawn without its mask
  std::vector<SurfacePtr> pending_tiles_;  // pattern tiles in use by the current fill or stroke
  // Isolation mode: the ids from the top layer down to the isolated object; art off that line is
  // drawn faded, art inside the isolated object as it is.
  std::vector<doc::NodeId> isolation_line_;
  bool inside_isolated_ = false;
};

// The object's extent for culling: the control-point box of its paths, grown by its widest
// stroke; nullopt when it has no geometry.
std::optional<geom::Rect> cull_box(const doc::Node& n);
// Whether the object is drawn through an opacity mask.
bool has_active_mask(const doc::Node& n);
// Whether the bottom member of the container clips the others.
bool clips_members(const doc::Node& n);

}  // namespace pellix::render
