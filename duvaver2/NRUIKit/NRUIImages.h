#pragma once
// The toolkit's image helpers: tinting, fitting to a size and stripping colour profiles from encoded
// images. Each call makes its result afresh; controls cache what they draw repeatedly. Main thread.

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <QByteArray>
#include <QRectF>

#include <optional>

QRectF NRUISourceRectForImage(const uip::Image& image);
// The image's silhouette in the colour; a colour with alpha below 1 lays it over the image instead.
uip::Image NRUITintedImage(const uip::Image& image, const uip::Color& color);
// The whole image fitted into `size`, centred on the free axis; null for a null image or an empty size.
uip::Image NRUIResizedImage(const uip::Image& image, const QSizeF& size);
// The encoded image again in its own format with its colour profile removed, pixels unchanged. None
// when the data cannot be decoded or written back as one image (the caller keeps its data).
std::optional<QByteArray> NRUIRemoveColorSyncProfileFromImageData(const QByteArray& data);
