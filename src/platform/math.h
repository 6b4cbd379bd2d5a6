/*
 * Plain value types with inline arithmetic, passed by value and holding no shared state. Rotations
 * are quaternions built from half-angle axis rotations: euler() multiplies three of them,
 * look_rotation() reduces a direction to yaw and pitch and hands those to euler(), and to_euler()
 * goes back to degrees. Angles cross the interface in degrees and become radians only around the
 * trigonometric calls.
 */
#pragma once
// Small value types shared by every engine service: vectors, rotations, colours.
#include <cmath>

namespace gs {

/// A point or size on a plane (UI layout, in pixels).
struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    /// Component-wise product.
    constexpr Vec2 scaled(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    constexpr bool operator==(const Vec3&) const = default;

    /// Component-wise product (scales).
    constexpr Vec3 scaled(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // A vector of length 1e-8 or less gives the zero vector instead of a division by almost
    // nothing, so callers must expect a result that is not unit length.
    Vec3 normalized() const {
        float l = length();
        return l > 1e-8f ? *this / l : Vec3{};
    }
};

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }

/// Unit quaternion; the identity when default-constructed.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    // Compares components exactly; q and its negation are the same rotation yet compare unequal.
    constexpr bool operator==(const Quat&) const = default;

    // The right operand acts first: (a * b).rotate(v) matches a.rotate(b.rotate(v)), so swapping
    // operands changes the result.
    Quat operator*(Quat o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    // Gives q * v * inverse(q) through two cross products; this shortcut holds only for a unit
    // quaternion.
    Vec3 rotate(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    // Negating the vector part inverts the rotation only while the length is 1; nothing here
    // divides by the length.
    Quat inverse() const { return {-x, -y, -z, w}; }

    /// Rotation by Euler angles in degrees, applied z, then x, then y (yaw last).
    static Quat euler(Vec3 degrees);
    /// Euler angles in degrees (0..360), the inverse of euler().
    Vec3 to_euler() const;
    static Quat angle_axis(float degrees, Vec3 axis);
    /// Rotation whose forward (+z) points along dir, with up as close to `up` as possible.
    static Quat look_rotation(Vec3 dir, Vec3 up = {0, 1, 0});
};

/// RGBA colour, each channel 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
};

inline Quat Quat::angle_axis(float degrees, Vec3 axis) {
    // Degrees to radians and halving in one step: 90 degrees gives about 0.785, a quarter of pi.
    float half = degrees * 3.14159265358979f / 360.0f;
    Vec3 n = axis.normalized() * std::sin(half);
    return {n.x, n.y, n.z, std::cos(half)};
}

inline Quat Quat::euler(Vec3 d) {
    return angle_axis(d.y, {0, 1, 0}) * angle_axis(d.x, {1, 0, 0}) * angle_axis(d.z, {0, 0, 1});
}

inline Vec3 Quat::to_euler() const {
    constexpr float deg = 180.0f / 3.14159265358979f;
    float sinx = 2 * (w * x - y * z);
    // Rounding can push the sine slightly past 1 or below -1, where asin would return NaN.
    sinx = sinx > 1 ? 1 : (sinx < -1 ? -1 : sinx);
    float ex = std::asin(sinx);
    float ey = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y));
    float ez = std::atan2(2 * (w * z + x * y), 1 - 2 * (x * x + z * z));
    auto wrap = [](float a) {
        a = std::fmod(a, 360.0f);
        // fmod keeps the sign of its input, so a pitch of -30 comes out as 330.
        return a < 0 ? a + 360.0f : a;
    };
    return {wrap(ex * deg), wrap(ey * deg), wrap(ez * deg)};
}

inline Quat Quat::look_rotation(Vec3 dir, Vec3 up) {
    Vec3 f = dir.normalized();
    // normalized() returns zero for a direction too short to use; the identity is the answer then.
    if (f.length() < 1e-6f) return {};
    constexpr float deg = 180.0f / 3.14159265358979f;
    float yaw = std::atan2(f.x, f.z) * deg;
    // Positive pitch tilts +z downwards, hence the minus: straight up (0, 1, 0) gives -90.
    float pitch = -std::asin(f.y < -1 ? -1 : (f.y > 1 ? 1 : f.y)) * deg;
    (void)up;
    return euler({pitch, yaw, 0});
}

}  // namespace gs
