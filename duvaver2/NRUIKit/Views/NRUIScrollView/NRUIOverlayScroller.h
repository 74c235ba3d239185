#pragma once
// The toolkit's floating scroller for a plain Qt scroll area (a platform table or tree that is no
// toolkit list): the area's own vertical scroll bar is turned off and the scroller floats over the
// right edge of its viewport, shown only while there is something to scroll. Main thread only.

class NRUITransparentScroller;
class QAbstractScrollArea;

// Owned by the area from then on; the scroller's slot takes the area's base colour.
NRUITransparentScroller* NRUIAttachOverlayScroller(QAbstractScrollArea& area);
