/*
 * Turns a fraction of the content's height into a scroll bar value.
 */
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListScrollPosition.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"

#include <algorithm>

double NRUIListScrollValueForPosition(double position, double documentHeight, double visibleHeight) {
    const double scrollable = std::max(0.0, documentHeight - visibleHeight);
    // For content 1000 high in a view of 200, position 0.5 gives 500 - 200 = 300 from the bottom,
    // so the result is 800 - 300 = 500. Position 0 gives -200, clamped to 0, and the result is
    // 800.
    const double fromBottom = NRUIClamf(documentHeight * position - visibleHeight, 0, scrollable);
    return scrollable - fromBottom;
}
