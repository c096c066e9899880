#pragma once
// Proof Colors: the finished image shown as it would come out on another device (the CMYK press,
// an old Mac display) or as seen with a colour-vision deficiency. A target's mapping is tabulated
// once on a 17 × 17 × 17 grid of display colours and the image looked up in the table, so a proof
// costs the same whatever the target.
#include <cstddef>
#include <memory>
#include <string>

#include "doc/result.h"
#include "render/render.h"

namespace pellix::render {

struct ProofSetup {
  // workingCmyk, cmyk:<profile>, legacyMacRgb, srgb, monitorRgb, protanopia, deuteranopia, tritanopia
  std::string target;
  std::string intent = "relative";  // perceptual, saturation, relative, absolute (CMYK targets only)
  bool paper = false;               // show the paper white (CMYK targets only)
  friend bool operator==(const ProofSetup&, const ProofSetup&) = default;
};

struct ProofTable;  // the tabulated mapping

// A prepared proof; shared, so it stays valid after the cache lets go of it.
struct ProofTransform {
  std::shared_ptr<const ProofTable> table;  // none: the target shows the display colours as they are
  bool identity() const { return !table; }
};

// The transform of a setup, from the cache or newly tabulated. Errors name the target that can't
// be proofed here: an unknown target, a CMYK profile other than the working one, an unknown intent.
Result<ProofTransform> proof_transform(const ProofSetup& setup);

// Maps every pixel of the image through the proof; fully transparent pixels are left alone.
void apply_proof(Image& image, const ProofTransform& proof);

// The cache of prepared transforms: at most kProofCacheSize, the least recently used dropped first.
// Targets other than CMYK don't depend on the intent or the paper, so one entry serves them all;
// identity targets take no entry.
inline constexpr std::size_t kProofCacheSize = 4;
std::size_t proof_cache_size();
bool proof_cached(const ProofSetup& setup);

}  // namespace pellix::render
