#include "render/proof.h"
#include "doc/cmyk_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <list>
#include <mutex>
#include <utility>
#include <vector>


namespace pellix::render {

// Display colours 0..1 at every (r, g, b) of the grid, three floats each, blue varying fastest.
struct ProofTable {
  static constexpr int kSteps = 16;  // intervals per channel: 17 grid points
  static constexpr int kPoints = kSteps + 1;
  std::vector<float> rgb = std::vector<float>(std::size_t(kPoints) * kPoints * kPoints * 3);
};

namespace {

using Rgb = std::array<double, 3>;
using Matrix = std::array<Rgb, 3>;

double srgb_decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double srgb_encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// A simulation matrix works on light, so the colour is linearised first; what falls outside the
// display is clipped rather than squeezed, as the eye it simulates has no gamut to map into.
Rgb through_matrix(const Matrix& m, const Rgb& display) {
  const Rgb lin = {srgb_decode(display[0]), srgb_decode(display[1]), srgb_decode(display[2])};
  Rgb out;
  for (int i = 0; i < 3; ++i)
    out[i] = srgb_encode(std::clamp(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2], 0.0, 1.0));
  return out;
}

constexpr Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                 {0.114503, 0.786281, 0.099216},
                                 {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                   {0.280085, 0.672501, 0.047413},
                                   {-0.011820, 0.042940, 0.968881}}};
// Tritanopia folds colour space onto two half-planes, split by the plane through neutral grey
// with this normal; each side has its own matrix.
constexpr Rgb kTritanopiaNormal = {0.028308412, -0.039601631, 0.011293218};
constexpr Matrix kTritanopiaPositive = {{{1.1181644, -0.35112113, 0.23295665},
                                         {0.82872766, 0.05378219, 0.11749016},
                                         {0.19643703, 0.93831569, -0.13475274}}};
constexpr Matrix kTritanopiaNegative = {{{0.81509113, 0.07285880, 0.11205007},
                                         {0.87515020, -0.01115999, 0.13600975},
                                         {0.14319368, 1.01279974, -0.15599337}}};

Rgb tritanopia(const Rgb& display) {
  const double dot = kTritanopiaNormal[0] * srgb_decode(display[0]) +
                     kTritanopiaNormal[1] * srgb_decode(display[1]) + kTritanopiaNormal[2] * srgb_decode(display[2]);
  return through_matrix(dot >= 0 ? kTritanopiaPositive : kTritanopiaNegative, display);
}

// Classic Mac displays had gamma 1.8: the same values showed lighter there than on an sRGB screen.
Rgb legacy_mac_rgb(const Rgb& display) {
  Rgb out;
  for (int i = 0; i < 3; ++i) out[i] = srgb_encode(std::pow(display[i], 1.8));
  return out;
}

template <class Map>
std::shared_ptr<ProofTable> tabulate(Map map) {
  auto table = std::make_shared<ProofTable>();
  float* out = table->rgb.data();
  constexpr int n = ProofTable::kPoints;
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b) {
        const double s = ProofTable::kSteps;
        const Rgb c = map(Rgb{r / s, g / s, b / s});
        for (double v : c) *out++ = float(std::clamp(v, 0.0, 1.0));
      }
  return table;
}

// The press: sRGB into the working CMYK with the chosen intent and back to the display.
// Without paper the way back is relative with black point compensation, so paper white shows as
// display white and the deepest black as display black; with paper it is absolute, so the paper's
// own white and the ink's black show.
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

Result<std::shared_ptr<ProofTable>> tabulate_working_cmyk(cmsUInt32Number intent, bool paper) {
  const Profile srgb(cmsCreate_sRGBProfile());
  const Profile cmyk(
      cmsOpenProfileFromMem(data::kCmykProfile, static_cast<cmsUInt32Number>(data::kCmykProfile_size)));
  if (!srgb || !cmyk) return fail("the working CMYK profile can't be read");
  const Transform to_press(
      cmsCreateTransform(srgb.get(), TYPE_RGB_FLT, cmyk.get(), TYPE_CMYK_FLT, intent, cmsFLAGS_BLACKPOINTCOMPENSATION));
  const Transform to_display(cmsCreateTransform(cmyk.get(), TYPE_CMYK_FLT, srgb.get(), TYPE_RGB_FLT,
                                                paper ? INTENT_ABSOLUTE_COLORIMETRIC : INTENT_RELATIVE_COLORIMETRIC,
                                                paper ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION));
  if (!to_press || !to_display) return fail("the working CMYK profile can't be proofed with this intent");

  // The grid itself goes through the press in one call.
  auto grid = tabulate([](const Rgb& c) { return c; });
  const std::size_t count = grid->rgb.size() / 3;
  std::vector<float> inks(count * 4);
  cmsDoTransform(to_press.get(), grid->rgb.data(), inks.data(), static_cast<cmsUInt32Number>(count));
  cmsDoTransform(to_display.get(), inks.data(), grid->rgb.data(), static_cast<cmsUInt32Number>(count));
  for (float& v : grid->rgb) v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
  return grid;
}

enum class Target { Identity, LegacyMacRgb, Protanopia, Deuteranopia, Tritanopia, WorkingCmyk };

struct Plan {
  Target target;
  cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC;
  ProofSetup key;  // what the table depends on
};

Result<Plan> plan_for(const ProofSetup& s) {
  const std::string& t = s.target;
  auto simple = [&](Target target) { return Plan{target, INTENT_RELATIVE_COLORIMETRIC, ProofSetup{t, "", false}}; };
  if (t == "srgb" || t == "monitorRgb") return simple(Target::Identity);
  if (t == "legacyMacRgb") return simple(Target::LegacyMacRgb);
  if (t == "protanopia") return simple(Target::Protanopia);
  if (t == "deuteranopia") return simple(Target::Deuteranopia);
  if (t == "tritanopia") return simple(Target::Tritanopia);
  if (t.starts_with("cmyk:")) return fail("no CMYK profile `" + t.substr(5) + "` here: proof with workingCmyk");
  if (t != "workingCmyk") return fail("unknown proof target `" + t + "`");
  static constexpr std::pair<const char*, cmsUInt32Number> kIntents[] = {
      {"perceptual", INTENT_PERCEPTUAL},
      {"saturation", INTENT_SATURATION},
      {"relative", INTENT_RELATIVE_COLORIMETRIC},
      {"absolute", INTENT_ABSOLUTE_COLORIMETRIC}};
  for (const auto& [name, intent] : kIntents)
    if (s.intent == name) return Plan{Target::WorkingCmyk, intent, s};
  return fail("unknown proof intent `" + s.intent + "`: perceptual, saturation, relative or absolute");
}

Result<std::shared_ptr<ProofTable>> prepare(const Plan& plan) {
  switch (plan.target) {
    case Target::LegacyMacRgb: return tabulate(legacy_mac_rgb);
    case Target::Protanopia: return tabulate([](const Rgb& c) { return through_matrix(kProtanopia, c); });
    case Target::Deuteranopia: return tabulate([](const Rgb& c) { return through_matrix(kDeuteranopia, c); });
    case Target::Tritanopia: return tabulate(tritanopia);
    case Target::WorkingCmyk: return tabulate_working_cmyk(plan.intent, plan.key.paper);
    case Target::Identity: break;
  }
  return std::shared_ptr<ProofTable>();
}

// Tabulating a CMYK proof takes a few milliseconds, which the canvas would pay on every redraw;
// four entries cover switching between proofs without holding on to tables nobody uses.
class ProofCache {
 public:
  static ProofCache& get() {
    static ProofCache cache;
    return cache;
  }

  std::shared_ptr<const ProofTable> find(const ProofSetup& key) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (it == entries_.end()) return nullptr;
    entries_.splice(entries_.end(), entries_, it);  // now the most recently used
    return it->table;
  }

  // Another caller may have tabulated the same setup meanwhile; the first one in is kept.
  std::shared_ptr<const ProofTable> add(const ProofSetup& key, std::shared_ptr<const ProofTable> table) {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
      if (e.key == key) return e.table;
    if (entries_.size() >= kProofCacheSize) entries_.pop_front();
    entries_.push_back({key, std::move(table)});
    return entries_.back().table;
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

  bool contains(const ProofSetup& key) {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  }

 private:
  struct Entry {
    ProofSetup key;
    std::shared_ptr<const ProofTable> table;
  };
  std::mutex mutex_;
  std::list<Entry> entries_;  // least recently used first
};

// The display colour 0..1 at (r, g, b), interpolated between the eight grid points around it.
struct Lookup {
  const float* grid;
  static constexpr int kB = 3, kG = 3 * ProofTable::kPoints, kR = kG * ProofTable::kPoints;

  static void cell(float v, int& i, float& t) {
    const float s = v * ProofTable::kSteps;
    i = std::min(int(s), ProofTable::kSteps - 1);
    t = s - float(i);
  }

  std::array<float, 3> operator()(float r, float g, float b) const {
    int ir, ig, ib;
    float tr, tg, tb;
    cell(r, ir, tr), cell(g, ig, tg), cell(b, ib, tb);
    const float* p = grid + ir * kR + ig * kG + ib * kB;
    std::array<float, 3> out;
    for (int c = 0; c < 3; ++c, ++p) {
      auto along_b = [&](const float* q) { return q[0] + (q[kB] - q[0]) * tb; };
      const float g0 = along_b(p) + (along_b(p + kG) - along_b(p)) * tg;
      const float g1 = along_b(p + kR) + (along_b(p + kR + kG) - along_b(p + kR)) * tg;
      out[c] = g0 + (g1 - g0) * tr;
    }
    return out;
  }
};

}  // namespace

Result<ProofTransform> proof_transform(const ProofSetup& setup) {
  auto plan = plan_for(setup);
  if (!plan) return plan.error();
  if (plan->target == Target::Identity) return ProofTransform{};
  if (auto cached = ProofCache::get().find(plan->key)) return ProofTransform{std::move(cached)};
  // Tabulated outside the lock, so that a render waiting on another proof isn't held up.
  auto table = prepare(*plan);
  if (!table) return table.error();
  return ProofTransform{ProofCache::get().add(plan->key, std::move(*table))};
}

void apply_proof(Image& image, const ProofTransform& proof) {
  if (proof.identity()) return;
  const Lookup lookup{proof.table->rgb.data()};
  // Artwork is mostly flat colour: a pixel like the one before it costs a comparison.
  std::uint32_t last_in = 0, last_out = 0;
  for (int y = 0; y < image.height; ++y) {
    std::uint32_t* px = image.row(y);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = px[x], a = p >> 24;
      if (a == 0) continue;
      if (p == last_in) {
        px[x] = last_out;
        continue;
      }
      const float inv = 1.0f / float(a);
      auto channel = [&](int shift) { return std::min(1.0f, float((p >> shift) & 255) * inv); };
      const std::array<float, 3> c = lookup(channel(16), channel(8), channel(0));
      auto premultiply = [&](float v) { return std::uint32_t(v * float(a) + 0.5f); };
      last_in = p;
      last_out = a << 24 | premultiply(c[0]) << 16 | premultiply(c[1]) << 8 | premultiply(c[2]);
      px[x] = last_out;
    }
  }
}

std::size_t proof_cache_size() { return ProofCache::get().size(); }

bool proof_cached(const ProofSetup& setup) {
  auto plan = plan_for(setup);
  return plan && plan->target != Target::Identity && ProofCache::get().contains(plan->key);
}

}  // namespace pellix::render
