/*
 * Draws the time display with layers instead of child widgets: a root layer under the view's own
 * layer holds the picture and two text layers. The setters write straight into the text layers and
 * the getters read back from them, so the view keeps no second copy of either text. Frames are
 * worked out from the bounds at construction and again at each frame change. Either kind of
 * secondary click ends in a menu built afresh for that one use.
 */
#include "morva/shell/ZBLCDView.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopUpMenu.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/Transaction.h"

#include <QMenu>

namespace {

// The display's own faces where installed; DejaVu Sans, which every machine of ours has, otherwise.
uip::Font displayFont(const QString& family, double size) {
    return uip::Font::named(uip::Font::isFamilyAvailable(family) ? family : QStringLiteral("DejaVu Sans"),
                            size);
}

std::shared_ptr<uip::TextLayer> makeTextLayer(const uip::Font& font, const QString& text) {
    auto layer = std::make_shared<uip::TextLayer>();
    layer->setFont(font);
    layer->setAlignmentMode(uip::TextLayer::Alignment::Center);
    layer->setForegroundColor(
        NRUIColor::colorWithHex(QString::fromLatin1(ZBLCDView::kTextColorHex))->NSColor());
    layer->setString(text);
    return layer;
}

} // namespace

ZBLCDView::ZBLCDView(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_rootLayer(std::make_shared<uip::Layer>()),
      m_backgroundLayer(std::make_shared<uip::Layer>()),
      m_filenameLayer(makeTextLayer(displayFont(QStringLiteral("Lucida Grande"), 9),
                                    QString::fromLatin1(kPlaceholderName))),
      m_timestampLayer(
          makeTextLayer(displayFont(QStringLiteral("Helvetica Neue"), 18), QStringLiteral("00:00:00.000"))) {
    const uip::Image display = uip::Image::named(QStringLiteral("display"));
    m_backgroundLayer->setContents(display);
    m_backgroundLayer->setContentsGravity(uip::ContentsGravity::Center);
    // A missing image falls back to a scale of 1.0 in place of its own.
    m_backgroundLayer->setContentsScale(display.isNull() ? 1.0 : display.scale());
    layOutLayers();
    m_rootLayer->addSublayer(m_backgroundLayer);
    m_rootLayer->addSublayer(m_filenameLayer);
    m_rootLayer->addSublayer(m_timestampLayer);
    layer().addSublayer(m_rootLayer);
}

void ZBLCDView::layOutLayers() {
    if (!m_rootLayer) return;
    const double w = bounds().width(), h = bounds().height();
    uip::ScopedTransaction transaction;
    // Without this the layers could glide to their new frames and trail behind a window being
    // resized.
    uip::Transaction::setDisableActions(true);
    m_rootLayer->setFrame({0, 0, w, h});
    m_backgroundLayer->setFrame({0, 0, w, h});
    // The status hangs from the top edge while the time stands on the bottom one, with y growing
    // upwards: at a height of 50 they cover 30 to 42 and 7 to 29.
    m_filenameLayer->setFrame({0, h - 20, w, 12});
    m_timestampLayer->setFrame({0, 7, w, 22});
}

void ZBLCDView::frameDidChange() {
    NRUIView::frameDidChange();
    layOutLayers();
}

void ZBLCDView::setStatusText(const QString& text) {
    m_filenameLayer->setString(text);
}

QString ZBLCDView::statusText() const {
    return m_filenameLayer->string();
}

void ZBLCDView::setTimestamp(const QString& text) {
    m_timestampLayer->setString(text);
}

QString ZBLCDView::timestamp() const {
    return m_timestampLayer->string();
}

std::unique_ptr<QMenu> ZBLCDView::popupMenu() {
    auto menu = std::make_unique<QMenu>(QStringLiteral("Do funky stuff!"));
    QAction* reveal = menu->addAction(QStringLiteral("Show in File Manager"));
    uip::setMenuItemAction(reveal, "revealInFinder:");
    return menu;
}

void ZBLCDView::showPopupMenu() {
    // The menu is destroyed when this function returns, so popUpMenu() has to be done with it by
    // then.
    const std::unique_ptr<QMenu> menu = popupMenu();
    uip::popUpMenu(*menu, *this, frame().width() / 2, false);
}

void ZBLCDView::mouseUp(const uip::Event& event) {
    // Presses of the right button arrive in rightMouseUp(); here a plain click is ignored.
    if (event.isSecondaryClick()) showPopupMenu();
}

void ZBLCDView::rightMouseUp(const uip::Event&) {
    showPopupMenu();
}
