/*
 * Keeps a bezel, two highlights and a row of title layers in step with the titles, the active
 * index and the hover index. The index setters store the previous index beside the new one and
 * then call updateLayers(), which uses both: the old active index decides how long the bezel
 * slides, the old hover index where the leaving highlight fades. Pointer events find their segment
 * by testing rectForIndex() title by title, the same rectangles that place the layers.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIMultiButton.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUILayers.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/Transaction.h"

#include <QPointer>
#include <QtDebug>

#include <cmath>

NRUIMultiButton::NRUIMultiButton(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_titleFont(NRUIDefaultFontWithSize(NRUIDefaultFontSize())) {
    initTrackingArea();
    setColorForKey(uip::Color::clear(), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiToolbarControlActiveColorWithLevel(2), kNRUIBackgroundColorActive);
    setColorForKey(uip::Color::clear(), kNRUIBackgroundColorDisabled);
    setColorForKey(NRUIColor::uiToolbarControlNormalColorWithLevel(0).withAlphaComponent(0.25f),
                   kNRUIBackgroundColorHover);
    setColorForKey(NRUIColor::uiToolbarControlNormalColorWithLevel(0).withAlphaComponent(0.15f),
                   kNRUIBackgroundColorMouseDown);
    setColorForKey(NRUIColor::uiMultiButtonFontColorNormal(0), kNRUITextColorNormal);
    setColorForKey(NRUIColor::uiMultiButtonFontColorActive(0), kNRUITextColorActive);
    setColorForKey(NRUIColor::uiMultiButtonFontColorHover(0), kNRUITextColorHover);
    setColorForKey(NRUIColor::uiMultiButtonFontColorDisabled(0), kNRUITextColorDisabled);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(-1).withAlphaComponent(0.75f), kNRUIShadowColor);
    m_titles = {QStringLiteral("Button01"), QStringLiteral("Button02"), QStringLiteral("Button03")};
    // Comes after the colours and titles, because the layers made here read both.
    updateLayers();
}

void NRUIMultiButton::setTitles(const QStringList& titles) {
    m_titles = titles;
    updateLayers();
}

void NRUIMultiButton::setActiveIndex(int64_t index) {
    if (index == m_activeIndex) return;
    if (index < 0 || index >= m_titles.size()) {
        qWarning().noquote() << "NRUIMultiButton: active index" << index << "is outside the"
                             << m_titles.size() << "segments; ignored";
        return;
    }
    m_oldActiveIndex = m_activeIndex;
    m_activeIndex = index;
    updateLayers();
}

void NRUIMultiButton::setHoverIndex(int64_t index) {
    // Pointer moves within one segment end here. Without this return they would overwrite
    // m_oldHoverIndex with the current segment and lose the one really left.
    if (index == m_hoverIndex) return;
    m_oldHoverIndex = m_hoverIndex;
    m_hoverIndex = index;
    updateLayers();
}

uip::Font NRUIMultiButton::titleFont() const {
    std::lock_guard lock(m_fontMutex);
    return m_titleFont;
}

void NRUIMultiButton::setTitleFont(const uip::Font& font) {
    std::lock_guard lock(m_fontMutex);
    m_titleFont = font;
}

void NRUIMultiButton::setEnabled(bool enabled) {
    m_enabled = enabled;
    setNeedsDisplay();
}

QRectF NRUIMultiButton::rectForIndex(int64_t index) const {
    // No titles leave one segment's width rather than a division by zero.
    const double n = std::max<double>(1, m_titles.size());
    // Margins lie only between segments: three titles in 314 points give (314 - 2 * 7) / 3 = 100
    // each, starting at 0, 107 and 214 before centerScanRect().
    const double width = (bounds().width() - (n - 1) * m_buttonMargin) / n;
    return centerScanRect(
        {(m_buttonMargin + width) * static_cast<double>(index), 0, width, bounds().height()});
}

uint64_t NRUIMultiButton::buttonStateForIndex(int64_t index) const {
    if (!m_enabled) return 3;
    if (index == m_activeIndex) return 1;
    if (index == m_hoverIndex) return 2;
    return 0;
}

uip::Color NRUIMultiButton::textColorForIndex(int64_t index) const {
    switch (buttonStateForIndex(index)) {
    case 1:
        return colorForKey(kNRUITextColorActive);
    case 2:
        return colorForKey(kNRUITextColorHover);
    case 3:
        return colorForKey(kNRUITextColorDisabled);
    default:
        return colorForKey(kNRUITextColorNormal);
    }
}

uip::AttributedString NRUIMultiButton::titleStringForIndex(int64_t index) const {
    // value() yields an empty string for an index without a title, where m_titles[] requires a
    // valid one.
    return {m_titles.value(static_cast<qsizetype>(index)), titleFont(), textColorForIndex(index)};
}

void NRUIMultiButton::updateLayers() {
    // On the first call this order also sets the stacking: the bezel goes in at index 0, the
    // highlights are then inserted at 0 beneath it, and the titles are added on top.
    updateSlideBezel();
    updateHoverLayer();
    updateTextLayers();
}

void NRUIMultiButton::frameDidChange() {
    NRUIView::frameDidChange();
    updateLayers();
}

void NRUIMultiButton::drawContent(uip::Canvas& /*canvas*/) {
    // Paints nothing on the canvas. A redraw only refreshes the title layers, which is how
    // setEnabled() recolours the titles without calling updateLayers().
    updateTextLayers();
}

void NRUIMultiButton::viewDidChangeBackingProperties() {
    const double scale = backingScaleFactor();
    for (const auto& text : m_textLayers)
        text->setContentsScale(scale);
    for (const auto* layer : {&m_sliderBezel, &m_hoverLayer1, &m_hoverLayer2})
        if (*layer) (*layer)->setContentsScale(scale);
}

void NRUIMultiButton::updateSlideBezel() {
    if (!m_sliderBezel) {
        m_sliderBezel = std::make_shared<uip::Layer>();
        m_sliderBezel->setContentsScale(backingScaleFactor());
        layer().insertSublayer(m_sliderBezel, 0);
    }
    const QRectF target = rectForIndex(m_activeIndex);
    const uip::Color active = colorForKey(kNRUIBackgroundColorActive);
    if (m_sliderBezel->backgroundColor() != active) m_sliderBezel->setBackgroundColor(active);
    if (m_sliderBezel->cornerRadius() != cornerRadius()) m_sliderBezel->setCornerRadius(cornerRadius());
    // A quarter of a second for every segment the bezel passes.
    const float passed = std::fabs(static_cast<float>(m_oldActiveIndex) - static_cast<float>(m_activeIndex));
    // Sliding from segment 0 to 2 takes 2 * 0.25 = 0.5 s. Both indexes start at 0, so the first
    // placement has a duration of 0.
    const double duration = static_cast<double>(passed * static_cast<float>(m_animateInDuration));
    if (m_sliderBezel->frame() == target) return;
    uip::ScopedTransaction transaction;
    // These settings apply to the transaction just opened, so they have to precede the frame
    // change.
    NRUIAnimateLayerChanges(inLiveResize(), duration);
    m_sliderBezel->setFrame(target);
}

std::shared_ptr<uip::Layer> NRUIMultiButton::makeHoverLayer() {
    auto highlight = std::make_shared<uip::Layer>();
    highlight->setBackgroundColor(colorForKey(kNRUIBackgroundColorHover));
    highlight->setCornerRadius(cornerRadius());
    layer().insertSublayer(highlight, 0);
    return highlight;
}

// The highlight leaving a segment fades out there while the one of the new segment fades in.
void NRUIMultiButton::updateHoverLayer() {
    // Both highlights are made together, so testing the first is enough.
    if (!m_hoverLayer1) {
        m_hoverLayer1 = makeHoverLayer();
        m_hoverLayer2 = makeHoverLayer();
    }
    // kNoHoverIndex goes through the same arithmetic as a real index: with segments 100 wide and a
    // margin of 7 it starts at 666 * 107 = 71262, which parks the highlight out of sight.
    const QRectF now = rectForIndex(m_hoverIndex), before = rectForIndex(m_oldHoverIndex);
    // Completions may run after the control has gone: they hold it weakly.
    const QPointer<NRUIMultiButton> self(this);
    // Layer 2 plays the highlight being left: it jumps to the old segment at full opacity without
    // animation, then fades to 0.
    if (m_hoverLayer2->frame() != before) {
        uip::ScopedTransaction move;
        uip::Transaction::setDisableActions(true);
        // The fade waits for the jump to complete. Set in the same transaction, opacity 1 followed
        // by 0 would leave just the last value and nothing to fade from.
        uip::Transaction::setCompletionBlock([self] {
            if (!self) return;
            uip::ScopedTransaction fade;
            uip::Transaction::setAnimationDuration(self->m_animateOutDuration);
            self->m_hoverLayer2->setOpacity(0);
        });
        m_hoverLayer2->setFrame(before);
        m_hoverLayer2->setOpacity(1);
    }
    // Layer 1 does the reverse at the new segment, placed at opacity 0 and then faded in. When the
    // pointer leaves the control it moves to the parked rectangle while layer 2 fades where the
    // pointer was.
    if (m_hoverLayer1->frame() != now) {
        uip::ScopedTransaction move;
        uip::Transaction::setDisableActions(true);
        uip::Transaction::setCompletionBlock([self] {
            if (!self) return;
            uip::ScopedTransaction fade;
            // Uses m_animateOutDuration like the fade out, so that both halves of the cross-fade
            // are given the same time.
            NRUIAnimateLayerChanges(self->inLiveResize(), self->m_animateOutDuration);
            self->m_hoverLayer1->setOpacity(1);
        });
        m_hoverLayer1->setFrame(now);
        m_hoverLayer1->setOpacity(0);
    }
    // Only layer 1, which is under the pointer, takes the pressed colour; layer 2 keeps the hover
    // colour while it fades.
    const uip::Color highlight =
        colorForKey(m_mouseDown ? kNRUIBackgroundColorMouseDown : kNRUIBackgroundColorHover);
    if (m_hoverLayer1->backgroundColor() != highlight) m_hoverLayer1->setBackgroundColor(highlight);
    const uip::Color hover = colorForKey(kNRUIBackgroundColorHover);
    if (m_hoverLayer2->backgroundColor() != hover) m_hoverLayer2->setBackgroundColor(hover);
}

void NRUIMultiButton::updateTextLayers() {
    // Layers and titles are paired by position. Existing layers are reused and the count is
    // matched before the loop below, which keeps m_titles[i] in range there.
    while (m_textLayers.size() < static_cast<size_t>(m_titles.size())) {
        auto text = std::make_shared<uip::TextLayer>();
        layer().addSublayer(text);
        m_textLayers.push_back(std::move(text));
    }
    while (m_textLayers.size() > static_cast<size_t>(m_titles.size())) {
        // Popping the pointer drops only this control's reference; the layer must also leave its
        // superlayer to disappear from the screen.
        m_textLayers.back()->removeFromSuperlayer();
        m_textLayers.pop_back();
    }
    const uip::Font font = titleFont();
    const double textHeight = NRUIHeightForFont(font);
    for (size_t i = 0; i < m_textLayers.size(); ++i) {
        uip::TextLayer& text = *m_textLayers[i];
        const auto index = static_cast<int64_t>(i);
        const QRectF segment = rectForIndex(index);
        text.setContentsScale(backingScaleFactor());
        // The strip has the segment's full width and the height of one line of text, so centring
        // it shifts it only vertically. Horizontal centring is left to the text layer's alignment
        // mode.
        const QRectF frame = centerScanRect(
            NRUICenterRectInRect({segment.x(), segment.y(), segment.width(), textHeight}, segment));
        if (text.frame() != frame) {
            // Placed without implicit animation, so titles do not glide after their segments when
            // the control is resized.
            uip::ScopedTransaction place;
            uip::Transaction::setDisableActions(true);
            text.setFrame(frame);
        }
        const QString& title = m_titles[static_cast<qsizetype>(i)];
        if (text.string() != title) {
            text.setString(title);
            text.setAlignmentMode(uip::TextLayer::Alignment::Center);
        }
        // Set on each pass without a comparison, because the colour follows the active, hover and
        // enabled state and setTitleFont() does not touch the layers itself.
        text.setForegroundColor(textColorForIndex(index));
        text.setFont(font);
    }
}

// A point in the margin between two segments matches none of them: the cursor turns into an arrow,
// but the last hover index and its highlight stay until another segment is reached or
// mouseExited() clears them.
void NRUIMultiButton::hoverSegmentUnder(const QPointF& point) {
    bool over = false;
    for (int64_t i = 0; i < m_titles.size(); ++i) {
        if (!rectForIndex(i).contains(point)) continue;
        setHoverIndex(i);
        over = true;
    }
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void NRUIMultiButton::mouseEntered(const uip::Event& event) {
    setCursor(Qt::ArrowCursor);
    if (m_enabled) hoverSegmentUnder(event.location);
}

void NRUIMultiButton::mouseMoved(const uip::Event& event) {
    if (m_enabled) hoverSegmentUnder(event.location);
}

void NRUIMultiButton::mouseExited(const uip::Event& /*event*/) {
    if (!m_enabled) return;
    setHoverIndex(kNoHoverIndex);
    setCursor(Qt::ArrowCursor);
}

void NRUIMultiButton::mouseDown(const uip::Event& /*event*/) {
    if (!m_enabled) return;
    // A press only changes the highlight's colour; the choice is made on release.
    m_mouseDown = true;
    updateLayers();
}

void NRUIMultiButton::mouseUp(const uip::Event& event) {
    if (!m_enabled) return;
    m_mouseDown = false;
    // The release point alone decides, so pressing on one segment and letting go over another
    // chooses the second, and a release in a margin chooses none.
    for (int64_t i = 0; i < m_titles.size(); ++i) {
        if (!rectForIndex(i).contains(event.location)) continue;
        // The index is set before the action is sent, so that a receiver reading activeIndex()
        // gets the new segment. Clicking the segment that is already active changes no index but
        // still sends the action.
        setActiveIndex(i);
        sendAction();
    }
}

// The base constructor has already built the layers in its own colours by now. These calls replace
// the colours stored by key, which the layers read at their next update.
NRUIToolbarMultiButton::NRUIToolbarMultiButton(const QRectF& frame, QWidget* parent)
    : NRUIMultiButton(frame, parent) {
    setColorForKey(NRUIColor::uiToolbarControlActiveColorWithLevel(0), kNRUIBackgroundColorActive);
    setColorForKey(NRUIColor::uiToolbarControlNormalColorWithLevel(0), kNRUIBackgroundColorHover);
    const uip::Color text = NRUIColor::uiControlFontNormalColorWithLevel(0);
    for (const char* key : {kNRUITextColorNormal, kNRUITextColorActive, kNRUITextColorHover})
        setColorForKey(text, key);
}
