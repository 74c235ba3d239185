#pragma once
// Drawings for the images the toolkit looks up by name but no resource supplies: the traffic
// lights, the check mark, the drop-down triangle and the information sign. Private to platform_ui.

#include "platform/ui/Image.h"

namespace uip {

// Null for a name with no drawing of its own.
Image drawnFallbackImage(const QString& name);

} // namespace uip
