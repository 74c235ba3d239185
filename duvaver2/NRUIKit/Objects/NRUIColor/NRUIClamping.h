#pragma once
// The toolkit's scalar clamping and wrapping, shared by its colours and controls. The wrap rounds to
// single precision on purpose: the theme's hue shifts depend on those exact values. No state.

// `maximum` when the value exceeds it, else the larger of value and minimum: the upper bound is
// tested first, so with minimum > maximum any value up to the maximum gives the minimum.
double NRUIClamf(double value, double minimum, double maximum);
// Wraps a value by the remainder of division by `maximum` (with 0 and 1: 1.2 gives 0.2, -0.1 gives
// 0.9); `minimum` is a lower threshold, not the start of a period. A maximum of 0 gives the minimum.
double NRUIRollOverf(double value, double minimum, double maximum);
