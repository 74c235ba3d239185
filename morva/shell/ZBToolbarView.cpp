/*
 * Builds and lays out the edit toolbar once, in setup(), from fixed metrics: the command buttons
 * run rightwards from the left margin, while the scroll button and the label are placed back from
 * the right edge. commandButtons() supplies the layout order, so it is called only after the
 * buttons exist. After that the view just paints its background; its controller reaches the
 * buttons and the label through the accessors.
 */
#include "morva/shell/ZBToolbarView.h"

#include "platform/ui/Autoresizing.h"
#include "platform/ui/Canvas.h"

ZBToolbarView::ZBToolbarView(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {}

void ZBToolbarView::setup() {
    NRUIView::setup();
    m_cut = makeButton(QStringLiteral("cut"), "cut:");
    m_copy = makeButton(QStringLiteral("copy"), "copy:");
    m_paste = makeButton(QStringLiteral("paste"), "paste:");
    m_undo = makeButton(QStringLiteral("undo"), "performUndo:");
    m_redo = makeButton(QStringLiteral("redo"), "performRedo:");
    m_crop = makeButton(QStringLiteral("crop"), "crop:");
    // Crop's tool tip is fixed here; the other command buttons leave setup() without one.
    m_crop->setToolTip(QStringLiteral("Crop"));
    m_amplify = makeButton(QStringLiteral("amplify"), "amplify:");
    m_normalize = makeButton(QStringLiteral("normalize"), "normalize:");
    m_silence = makeButton(QStringLiteral("silence"), "silenceSelection:");
    m_fadeIn = makeButton(QStringLiteral("fadein"), "fadeInSelection:");
    m_fadeOut = makeButton(QStringLiteral("fadeout"), "fadeOutSelection:");
    m_reverse = makeButton(QStringLiteral("reverse"), "reverse:");
    m_swapChannels = makeButton(QStringLiteral("swapchannels"), "swapChannels:");

    // Groups: edit, history, crop, processes; the first button of each draws its left edge.
    const double y = bounds().height() / 2 - kButtonHeight / 2;
    // x is the left edge of the next button. With the present metrics cut starts at 10, undo at
    // 116, crop at 190 and amplify at 232, and swap channels ends at 456.
    double x = kMargin;
    const std::array<NRUITransportToolbarButton*, 13> buttons = commandButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const bool startsGroup = i == 0 || i == 3 || i == 5 || i == 6;
        if (startsGroup && i > 0) x += kGroupGap;
        buttons[i]->setClosedLeft(startsGroup);
        buttons[i]->setFrame(QRectF(x, y, kButtonWidth, kButtonHeight));
        x += kButtonWidth;
    }

    const double right = bounds().width() - kMargin;
    m_scrollToVisible = uip::View::create<NRUIIconButtonEx>(
        QRectF(right - kButtonHeight, y, kButtonHeight, kButtonHeight), this);
    m_scrollToVisible->setIcon(QStringLiteral("scrolltoselection"));
    m_scrollToVisible->setIconSize({14, 14});
    m_scrollToVisible->setAction("scrollToSelectionVisibleIfNotVisibleAlready:");
    m_scrollToVisible->setToolTip(QStringLiteral("Scroll to Selection"));
    m_scrollToVisible->setAutoresizingMask(uip::ViewMinXMargin);
    m_scrollToVisible->show();

    const double labelHeight = 18;
    // Placed leftwards from the scroll button. In a bar of kMinimumWidth, 868, right is 858 and
    // the label spans 464 to 824, which leaves kLabelGap after the last command button.
    m_infoLabel = uip::View::create<NRUILabel>(QRectF(right - kButtonHeight - kLabelGap - kLabelWidth,
                                                      bounds().height() / 2 - labelHeight / 2, kLabelWidth,
                                                      labelHeight),
                                               this);
    m_infoLabel->setFontSize(12);
    m_infoLabel->setAutoresizingMask(uip::ViewMinXMargin);
    m_infoLabel->show();
}

// The frame at the origin is provisional: setup() moves each button once all thirteen exist.
NRUITransportToolbarButton* ZBToolbarView::makeButton(const QString& image, const char* action) {
    auto* button =
        uip::View::create<NRUITransportToolbarButton>(QRectF(0, 0, kButtonWidth, kButtonHeight), this);
    button->setIcon(image);
    button->setIconSize({14, 14});
    button->setDrawsBezel(true);
    button->setAction(action);
    button->show();
    return button;
}

// The order is the layout: setup() starts groups at indexes 0, 3, 5 and 6, so inserting or moving
// a button here means changing those indexes too.
std::array<NRUITransportToolbarButton*, 13> ZBToolbarView::commandButtons() const {
    return {m_cut,       m_copy,    m_paste,  m_undo,    m_redo,    m_crop,        m_amplify,
            m_normalize, m_silence, m_fadeIn, m_fadeOut, m_reverse, m_swapChannels};
}

std::array<NRUITransportToolbarButton*, 7> ZBToolbarView::processButtons() const {
    return {m_amplify, m_normalize, m_silence, m_fadeIn, m_fadeOut, m_reverse, m_swapChannels};
}

void ZBToolbarView::drawContent(uip::Canvas& canvas) {
    canvas.fillRect(bounds(), uip::Color::white(0.93));
}
