// Colour checks on rendered pixels.
.pragma library

// What a translucent fill looks like over the test window's white background.
function over(fill, opacity) {
    return Qt.tint("white", Qt.alpha(fill, opacity));
}

// The colour a linear gradient from `from` to `to` has at `position` (0 to 1).
function mix(from, to, position) {
    return Qt.rgba(from.r + (to.r - from.r) * position, from.g + (to.g - from.g) * position,
                   from.b + (to.b - from.b) * position, 1);
}

// Whether two colours are the same within `tolerance` (0 to 1) on every channel.
function near(actual, expected, tolerance) {
    const close = (a, b) => Math.abs(a - b) <= tolerance;
    return close(actual.r, expected.r) && close(actual.g, expected.g)
            && close(actual.b, expected.b);
}
