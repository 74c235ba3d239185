#pragma once
// Where a list scrolls to show a fraction of its content: 1.0 shows the first rows, 0.0 the last.
// The fraction is measured from the bottom of the content (y up), the scroll value from its top
// (y down, as the scroll bar counts). No state.

// The scroll bar value that shows `position` of content `documentHeight` high through a view
// `visibleHeight` high: within 0 and the scrollable height, 0 when the content fits.
double NRUIListScrollValueForPosition(double position, double documentHeight, double visibleHeight);
