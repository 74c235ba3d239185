#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"

#include <algorithm>
#include <cmath>

double NRUIClamf(double value, double minimum, double maximum) {
    if (value > maximum) return maximum;
    return std::max(minimum, value);
}

double NRUIRollOverf(double value, double minimum, double maximum) {
    const float hi = static_cast<float>(maximum), lo = static_cast<float>(minimum);
    // The remainder by zero is undefined (NaN); nothing wraps into an empty range.
    if (hi == 0.0f) return lo;
    float wrapped = std::fmod(static_cast<float>(value), hi);
    if (lo > wrapped) wrapped = hi - std::fabs(wrapped);
    if (wrapped > hi) wrapped = hi - wrapped;
    return wrapped;
}
