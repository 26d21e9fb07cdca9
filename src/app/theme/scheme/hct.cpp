#include "app/theme/scheme/hct.h"

#include "app/theme/scheme/cam16.h"
#include "app/theme/scheme/color_math.h"
#include "app/theme/scheme/viewing_conditions.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace zadi::app::theme {

Hct Hct::fromArgb(std::uint32_t argb) {
    const Cam16 cam = cam16FromArgb(argb);
    return Hct{cam.hue, cam.chroma, lstarFromArgb(argb)};
}

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Linear sRGB (0..100) straight to cone responses scaled for the adaptation compression, and back.
struct SolverMatrices {
    Mat3 scaledFromLinear{};
    Mat3 linearFromScaled{};
};

const SolverMatrices& solverMatrices() {
    static const SolverMatrices matrices = [] {
        const ViewingConditions& vc = defaultViewingConditions();
        Mat3 scale{};
        for (std::size_t i = 0; i < 3; ++i)
            scale[i][i] = vc.fl * vc.rgbD[i] / 100.0;
        SolverMatrices m;
        m.scaledFromLinear = product(scale, product(kCat16FromXyz, kXyzFromLinearRgb));
        m.linearFromScaled = inverse(m.scaledFromLinear);
        return m;
    }();
    return matrices;
}

double sanitizeRadians(double angle) {
    return std::fmod(angle + 4.0 * kTwoPi, kTwoPi);
}

// True when, walking counter-clockwise from a, b comes before c.
bool inCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

double luminance(const Vec3& linear) {
    return kYFromLinearRgb[0] * linear[0] + kYFromLinearRgb[1] * linear[1] +
           kYFromLinearRgb[2] * linear[2];
}

// CAM16 hue angle (radians) of a linear sRGB colour.
double hueOf(const Vec3& linear) {
    const Vec3 scaled = multiply(solverMatrices().scaledFromLinear, linear);
    const double rA = adaptedResponse(scaled[0]);
    const double gA = adaptedResponse(scaled[1]);
    const double bA = adaptedResponse(scaled[2]);
    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// Linear sRGB component value of the planes halfway between consecutive 8-bit codes: code i+0.5
// for i in 0..254. Bisecting between these planes settles the channel's rounded code exactly.
struct CriticalPlanes {
    double value[255];
};

const CriticalPlanes& criticalPlanes() {
    static const CriticalPlanes planes = [] {
        CriticalPlanes p{};
        for (int i = 0; i < 255; ++i)
            p.value[i] = linearizedExact(i + 0.5);
        return p;
    }();
    return planes;
}

int planeBelow(double encoded) {
    return static_cast<int>(std::floor(encoded - 0.5));
}
int planeAbove(double encoded) {
    return static_cast<int>(std::ceil(encoded - 0.5));
}

// The n-th of the twelve points where the plane of luminance y crosses an edge of the sRGB cube,
// or nothing when it does not cross that edge.
std::optional<Vec3> edgeCrossing(double y, int n) {
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    const auto [kR, kG, kB] = kYFromLinearRgb;
    Vec3 point{};
    if (n < 4) {
        point = {(y - coordA * kG - coordB * kB) / kR, coordA, coordB};
    } else if (n < 8) {
        point = {coordB, (y - coordB * kR - coordA * kB) / kG, coordA};
    } else {
        point = {coordA, coordB, (y - coordA * kR - coordB * kG) / kB};
    }
    for (double v : point)
        if (v < 0.0 || v > 100.0)
            return std::nullopt;
    return point;
}

// Two corners of the polygon where the plane of luminance y cuts the cube, whose hues enclose
// the target hue.
std::array<Vec3, 2> bracketingCorners(double y, double targetHue) {
    Vec3 left{}, right{};
    double leftHue = 0, rightHue = 0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const std::optional<Vec3> mid = edgeCrossing(y, n);
        if (!mid)
            continue;
        const double midHue = hueOf(*mid);
        if (!initialized) {
            left = right = *mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = *mid;
                rightHue = midHue;
            } else {
                left = *mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// The point of segment a-b whose `axis` coordinate equals `coordinate`.
Vec3 pointAtCoordinate(const Vec3& a, double coordinate, const Vec3& b, std::size_t axis) {
    const double t = (coordinate - a[axis]) / (b[axis] - a[axis]);
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// The colour of the given hue on the surface of the sRGB gamut at luminance y.
Vec3 gamutBoundary(double y, double targetHue) {
    auto [left, right] = bracketingCorners(y, targetHue);
    double leftHue = hueOf(left);
    const CriticalPlanes& planes = criticalPlanes();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane = 0, rPlane = 0;
        if (left[axis] < right[axis]) {
            lPlane = planeBelow(delinearizedExact(left[axis]));
            rPlane = planeAbove(delinearizedExact(right[axis]));
        } else {
            lPlane = planeAbove(delinearizedExact(left[axis]));
            rPlane = planeBelow(delinearizedExact(right[axis]));
        }
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = (lPlane + rPlane) / 2;
            const Vec3 mid = pointAtCoordinate(left, planes.value[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

// Newton iteration on CAM16 lightness J for the colour of the given hue and chroma whose luminance
// is y; nothing when that colour lies outside the sRGB gamut.
std::optional<std::uint32_t> inGamutColour(double hueRadians, double chroma, double y) {
    const ViewingConditions& vc = defaultViewingConditions();
    const Mat3& linearFromScaled = solverMatrices().linearFromScaled;
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    constexpr int kIterations = 5;
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        const double jNormalized = j / 100.0;
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma =
            23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 linear =
            multiply(linearFromScaled,
                     {unadaptedResponse(rA), unadaptedResponse(gA), unadaptedResponse(bA)});
        if (linear[0] < 0.0 || linear[1] < 0.0 || linear[2] < 0.0)
            return std::nullopt;
        const double fnj = luminance(linear);
        if (fnj <= 0.0)
            return std::nullopt;
        if (iteration == kIterations - 1 || std::abs(fnj - y) < 0.002) {
            if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01)
                return std::nullopt;
            return argbFromLinearRgb(linear);
        }
        // Luminance grows about as J squared near the answer.
        j -= (fnj - y) * j / (2.0 * fnj);
    }
    return std::nullopt;
}

} // namespace

std::uint32_t solveHct(double hue, double chroma, double tone) {
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * std::numbers::pi;
    const double y = yFromLstar(tone);
    if (const std::optional<std::uint32_t> exact = inGamutColour(hueRadians, chroma, y))
        return *exact;
    return argbFromLinearRgb(gamutBoundary(y, hueRadians));
}

} // namespace zadi::app::theme
