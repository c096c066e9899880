#include "engine/preferences.h"

#include <string>

namespace pellix::engine {

Preferences::Preferences()
    : values_(Json::object({
          {"newArtBasic", true},        // new objects get one fill and one stroke only
          {"useCompression", true},     // native saves are compressed unless told otherwise
          {"newMasksClipping", true},   // new opacity masks clip to their art
          {"newMasksInverted", false},  // new opacity masks are not inverted
          {"selectSameTintPercent", false},  // Select Same takes any tint of a global colour
          {"scaleStrokes", false},           // scaling keeps stroke weights and effect distances
          {"scaleCorners", false},           // scaling keeps live corner radii
          {"transformPatternTiles", false},  // pattern tiles stay put when their art transforms
          {"usePreviewBounds", false},       // bounds measure the outlines, not strokes and effects
          {"keyboardIncrement", 1.0},        // points an arrow key moves the selection
          {"constrainAngle", 0.0},           // degrees the x and y axes are turned by
          // The canvas tools.
          {"selectionTolerance", 3.0},      // px within which a click picks an anchor or handle
          {"snapToPointTolerance", 2.0},    // px within which Snap to Point snaps
          {"anchorSize", 3.0},              // 1..7
          {"snappingTolerance", 4.0},       // px within which Smart Guides snap
          {"objectSelectionByPathOnly", false},
          {"ctrlClickSelectsBehind", true},
          {"doubleClickToIsolate", true},
          {"highlightAnchorsOnHover", true},
          {"snapTangent", true},
          {"snapPerpendicular", true},
          {"displayPrintSize", false},      // 100 % shows an inch as 96 screen points
          {"zoomWithMouseWheel", false},
          {"penRubberBand", false},
          {"curvatureRubberBand", true},
      })) {}

bool Preferences::flag(std::string_view key) const {
  auto it = values_.find(std::string(key));
  return it != values_.end() && it->is_boolean() && it->get<bool>();
}

void Preferences::set_flag(std::string_view key, bool on) { values_[std::string(key)] = on; }

double Preferences::number(std::string_view key) const {
  auto it = values_.find(std::string(key));
  return it != values_.end() && it->is_number() ? it->get<double>() : 0;
}

void Preferences::set_number(std::string_view key, double v) { values_[std::string(key)] = v; }

}  // namespace pellix::engine
