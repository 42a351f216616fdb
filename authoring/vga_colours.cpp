// SPDX-License-Identifier: MIT
#include "authoring/vga_colours.h"

#include <cmath>

namespace vga_colours {
namespace {

constexpr double PI = 3.14159265358979323846;

double radians(double degrees) { return degrees * PI / 180.0; }
double degrees(double radians) { return radians * 180.0 / PI; }

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double lab_f(double t)
{
    constexpr double DELTA = 6.0 / 29.0;
    return t > DELTA * DELTA * DELTA ? std::cbrt(t) : t / (3 * DELTA * DELTA) + 4.0 / 29.0;
}

// A hue in degrees, 0-360; 0 for a grey.
double hue(double b, double a)
{
    if (a == 0 && b == 0) return 0;
    const double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
}

double pow7(double x) { return x * x * x * x * x * x * x; }

}  // namespace

Lab lab_of(Rgb rgb)
{
    const double r = linear(rgb.red), g = linear(rgb.green), b = linear(rgb.blue);
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = lab_f(x / 0.95047), fy = lab_f(y), fz = lab_f(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Sharma, Wu and Dalal's statement of it (2005), step by step.
double delta_e_2000(const Lab& one, const Lab& other)
{
    const double c1 = std::hypot(one.a, one.b), c2 = std::hypot(other.a, other.b);
    const double c_mean = (c1 + c2) / 2;
    const double g = 0.5 * (1 - std::sqrt(pow7(c_mean) / (pow7(c_mean) + pow7(25))));
    const double a1 = (1 + g) * one.a, a2 = (1 + g) * other.a;
    const double c1p = std::hypot(a1, one.b), c2p = std::hypot(a2, other.b);
    const double h1 = hue(one.b, a1), h2 = hue(other.b, a2);
    const bool grey = c1p * c2p == 0;

    const double dl = other.lightness - one.lightness, dc = c2p - c1p;
    double dh = grey ? 0 : h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
    const double d_hue = 2 * std::sqrt(c1p * c2p) * std::sin(radians(dh / 2));

    const double l_mean = (one.lightness + other.lightness) / 2, cp_mean = (c1p + c2p) / 2;
    double h_mean = h1 + h2;
    if (!grey) {
        if (std::fabs(h1 - h2) <= 180) {
            h_mean = (h1 + h2) / 2;
        } else {
            h_mean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
        }
    }
    const double t =
        1 - 0.17 * std::cos(radians(h_mean - 30)) + 0.24 * std::cos(radians(2 * h_mean)) +
        0.32 * std::cos(radians(3 * h_mean + 6)) - 0.20 * std::cos(radians(4 * h_mean - 63));
    const double rotation = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double rc = 2 * std::sqrt(pow7(cp_mean) / (pow7(cp_mean) + pow7(25)));
    const double sl =
        1 + 0.015 * std::pow(l_mean - 50, 2) / std::sqrt(20 + std::pow(l_mean - 50, 2));
    const double sc = 1 + 0.045 * cp_mean, sh = 1 + 0.015 * cp_mean * t;
    const double rt = -std::sin(radians(2 * rotation)) * rc;
    const double ll = dl / sl, cc = dc / sc, hh = d_hue / sh;
    return std::sqrt(ll * ll + cc * cc + hh * hh + rt * cc * hh);
}

std::uint8_t nearest_vga(Rgb rgb, std::size_t count)
{
    static const auto vga_labs = [] {
        std::array<Lab, 16> labs{};
        for (std::size_t c = 0; c < labs.size(); ++c) labs[c] = lab_of(VGA_RGB[c]);
        return labs;
    }();
    const Lab lab = lab_of(rgb);
    std::uint8_t best = 0;
    double best_distance = -1;
    for (std::size_t c = 0; c < count && c < vga_labs.size(); ++c) {
        const double distance = delta_e_2000(lab, vga_labs[c]);
        if (best_distance < 0 || distance < best_distance) {
            best = static_cast<std::uint8_t>(c);
            best_distance = distance;
        }
    }
    return best;
}

Rgb xterm_256(std::size_t n)
{
    // SGR 30-37 count colours in ANSI's order (red is 1), the VGA in IBM's (blue is 1).
    static constexpr std::uint8_t VGA_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (n < 16) return VGA_RGB[VGA_OF_ANSI[n % 8] + (n >= 8 ? 8u : 0u)];
    if (n < 232) {
        static constexpr int LEVELS[6] = {0, 95, 135, 175, 215, 255};
        const std::size_t cube = n - 16;
        return {LEVELS[cube / 36], LEVELS[cube / 6 % 6], LEVELS[cube % 6]};
    }
    const int grey = static_cast<int>(8 + 10 * (n - 232));
    return {grey, grey, grey};
}

}  // namespace vga_colours
