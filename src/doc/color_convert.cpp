#include "doc/color_convert.h"
#include "doc/cmyk_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <mutex>


namespace pellix::doc {
namespace {

// The profiles and the transforms between them, made on first use and kept for the life of the
// program: building a transform costs far more than running it.
class ColorEngine {
 public:
  static ColorEngine& get() {
    static ColorEngine e;
    return e;
  }

  // The canvas's background render converts colours too, so a transform is built under a lock;
  // float transforms keep no cache, so running one from two threads at once is safe.
  cmsHTRANSFORM transform(ColorModel from, ColorModel to) {
    std::lock_guard lock(mutex_);
    cmsHTRANSFORM& t = transforms_[static_cast<int>(from) * 4 + static_cast<int>(to)];
    if (!t)
      t = cmsCreateTransform(profiles_[static_cast<int>(from)], format(from), profiles_[static_cast<int>(to)],
                             format(to), INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    return t;
  }

 private:
  ColorEngine() {
    profiles_[static_cast<int>(ColorModel::Rgb)] = cmsCreate_sRGBProfile();
    profiles_[static_cast<int>(ColorModel::Cmyk)] =
        cmsOpenProfileFromMem(data::kCmykProfile, static_cast<cmsUInt32Number>(data::kCmykProfile_size));
    // Gray takes the sRGB tone curve, so that a gray and the RGB neutral of the same value match.
    const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    profiles_[static_cast<int>(ColorModel::Gray)] = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    profiles_[static_cast<int>(ColorModel::Lab)] = cmsCreateLab4Profile(nullptr);
  }

  static cmsUInt32Number format(ColorModel m) {
    switch (m) {
      case ColorModel::Rgb: return TYPE_RGB_FLT;
      case ColorModel::Cmyk: return TYPE_CMYK_FLT;
      case ColorModel::Gray: return TYPE_GRAY_FLT;
      case ColorModel::Lab: return TYPE_Lab_FLT;
    }
    return 0;
  }

  std::array<cmsHPROFILE, 4> profiles_{};
  std::array<cmsHTRANSFORM, 16> transforms_{};
  std::mutex mutex_;
};

// The engine's float encodings: CMYK in percent, gray as lightness rather than black.
std::array<float, 4> to_engine(const Color& c) {
  std::array<float, 4> v = c.v;
  if (c.model == ColorModel::Cmyk)
    for (float& x : v) x *= 100;
  if (c.model == ColorModel::Gray) v[0] = 1 - v[0];
  return v;
}

Color from_engine(ColorModel m, std::array<float, 4> v) {
  if (m == ColorModel::Cmyk)
    for (float& x : v) x /= 100;
  if (m == ColorModel::Gray) v = {1 - v[0], 0, 0, 0};
  for (float& x : v) x = m == ColorModel::Lab ? x + 0.0f : std::clamp(x, 0.0f, 1.0f);  // no -0 for Lab
  return {m, v};
}

}  // namespace

Color convert(const Color& c, ColorModel to) {
  if (c.model == to) return c;
  cmsHTRANSFORM t = ColorEngine::get().transform(c.model, to);
  std::array<float, 4> in = to_engine(c), out{};
  if (t) cmsDoTransform(t, in.data(), out.data(), 1);
  return from_engine(to, out);
}

std::string color_hex(const Color& c) {
  Color rgb = convert(c, ColorModel::Rgb);
  char buf[8];
  auto byte = [&](int i) { return static_cast<int>(std::lround(std::clamp(rgb.v[i], 0.0f, 1.0f) * 255)); };
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(0), byte(1), byte(2));
  return buf;
}

Color invert(const Color& c) {
  if (c.model == ColorModel::Gray) return Color::gray(1 - c.v[0]);
  Color rgb = convert(c, ColorModel::Rgb);
  for (int i = 0; i < 3; ++i) rgb.v[i] = 1 - rgb.v[i];
  return convert(rgb, c.model);
}

Color complement(const Color& c) {
  if (c.model == ColorModel::Gray) return c;
  if (c.model == ColorModel::Lab) return Color::lab(c.v[0], -c.v[1] + 0.0f, -c.v[2] + 0.0f);
  Color rgb = convert(c, ColorModel::Rgb);
  const float hi = std::max({rgb.v[0], rgb.v[1], rgb.v[2]}), lo = std::min({rgb.v[0], rgb.v[1], rgb.v[2]});
  for (int i = 0; i < 3; ++i) rgb.v[i] = hi + lo - rgb.v[i];
  return convert(rgb, c.model);
}

}  // namespace pellix::doc
