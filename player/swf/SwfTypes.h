#pragma once
// Geometry and colour records shared by every layer of the player: matrices
// in twips, colour transforms, RGBA colours and rectangles.
#include <cstdint>

namespace rwtplayer {

inline constexpr double kTwipsPerPixel = 20.0;

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Rect {
  std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
  bool empty() const { return xMax <= xMin || yMax <= yMin; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty (the SWF MATRIX record's layout).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  // this applied after inner: (this * inner)(p) = this(inner(p)).
  Matrix operator*(const Matrix& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }
  bool invertible() const { return a * d - b * c != 0; }
  Matrix inverse() const {
    double det = a * d - b * c;
    if (det == 0) return {};
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

// Multipliers as factors (1 = unchanged), additions in 0-255 colour units.
struct ColorTransform {
  double rMul = 1, gMul = 1, bMul = 1, aMul = 1;
  double rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;

  bool identity() const {
    return rMul == 1 && gMul == 1 && bMul == 1 && aMul == 1 && rAdd == 0 && gAdd == 0 && bAdd == 0 && aAdd == 0;
  }
  // this applied after inner.
  ColorTransform operator*(const ColorTransform& inner) const {
    return {rMul * inner.rMul, gMul * inner.gMul, bMul * inner.bMul, aMul * inner.aMul,
            rMul * inner.rAdd + rAdd, gMul * inner.gAdd + gAdd, bMul * inner.bAdd + bAdd, aMul * inner.aAdd + aAdd};
  }
  Rgba apply(Rgba c) const {
    auto channel = [](double v) -> std::uint8_t { return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<std::uint8_t>(v + 0.5); };
    return {channel(c.r * rMul + rAdd), channel(c.g * gMul + gAdd), channel(c.b * bMul + bAdd), channel(c.a * aMul + aAdd)};
  }
  friend bool operator==(const ColorTransform&, const ColorTransform&) = default;
};

}  // namespace rwtplayer
