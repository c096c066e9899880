#pragma once
// Document Setup (the document's `setup` record) and the raster effects settings (its
// `raster_effects_ppi` and `raster_effects`): their values with the defaults filled in, the
// parameters that change them, and storing them with the defaults left out.
#include "doc/document.h"
#include "engine/params.h"

namespace pellix::engine {

// Every Document Setup field by its parameter name (`bleed`, `outlineImages` … `backgroundContents`),
// defaults filled in; the same object document.setup reports (without `units`).
Json setup_values(const doc::Document& d);
// `bleed`: one length for every side, or {top?, bottom?, left?, right?}; 0 to 72 pt each.
void read_bleed(Params& p, Json& values);
// Applies the setup parameters given in `p` to `values`.
void read_setup_params(Params& p, Json& values);
// Stores `values`, leaving defaults out; fields of a newer version stay.
void store_setup(doc::Document& d, const Json& values);

// The raster effects settings: {resolution, colorModel, background, antiAlias, clippingMask,
// addAround, preserveSpotColors}, defaults filled in.
Json raster_values(const doc::Document& d);
// A resolution: 1 to 2400 ppi, or "screen" (72), "medium" (150) or "high" (300).
double read_resolution(Params& p, const char* key, double def);
void read_raster_params(Params& p, const doc::Document& d, Json& values);
void store_raster(doc::Document& d, const Json& values);

}  // namespace pellix::engine
