#pragma once
// The editor window's edit toolbar: the edit buttons (cut, copy, paste), the history buttons (undo,
// redo), crop and the seven process buttons (amplify, normalize, silence, fade in, fade out,
// reverse, swap channels) in groups from the left, each sending its menu command's action to the
// key window's first responder; at the right the selection or length label and the button that
// scrolls the selection into view. Its controller enables the buttons and fills the label.
// Made with uip::View::create<ZBToolbarView>(frame, parent); owned by its parent widget; main
// thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportToolbarButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include <QPointer>

#include <array>

class ZBToolbarView : public NRUIView {
public:
    static constexpr double kButtonWidth = 32;
    static constexpr double kButtonHeight = 26;
    static constexpr double kLabelWidth = 360;
    static constexpr double kMargin = 10;
    static constexpr double kGroupGap = 10;
    static constexpr double kLabelGap = 8;
    // The narrowest bar in which the label, at its full width, clears the command buttons: the
    // thirteen buttons in four groups, the label and the scroll button, each with its gap.
    static constexpr double kMinimumWidth = kMargin + 13 * kButtonWidth + 3 * kGroupGap + kLabelGap +
                                            kLabelWidth + kLabelGap + kButtonHeight + kMargin;

    NRUITransportToolbarButton* cutButton() const { return m_cut; }
    NRUITransportToolbarButton* cpyButton() const { return m_copy; }
    NRUITransportToolbarButton* pasteButton() const { return m_paste; }
    NRUITransportToolbarButton* undoButton() const { return m_undo; }
    NRUITransportToolbarButton* redoButton() const { return m_redo; }
    NRUITransportToolbarButton* cropButton() const { return m_crop; }
    NRUITransportToolbarButton* amplifyButton() const { return m_amplify; }
    NRUITransportToolbarButton* normalizeButton() const { return m_normalize; }
    NRUITransportToolbarButton* silenceButton() const { return m_silence; }
    NRUITransportToolbarButton* fadeInButton() const { return m_fadeIn; }
    NRUITransportToolbarButton* fadeOutButton() const { return m_fadeOut; }
    NRUITransportToolbarButton* reverseButton() const { return m_reverse; }
    NRUITransportToolbarButton* swapChannelsButton() const { return m_swapChannels; }
    NRUIIconButtonEx* scrollToVisibleButton() const { return m_scrollToVisible; }
    NRUILabel* infoLabel() const { return m_infoLabel; }

    // The thirteen command buttons, left to right.
    std::array<NRUITransportToolbarButton*, 13> commandButtons() const;
    // Amplify to swap channels.
    std::array<NRUITransportToolbarButton*, 7> processButtons() const;

protected:
    explicit ZBToolbarView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    void drawContent(uip::Canvas& canvas) override;

private:
    NRUITransportToolbarButton* makeButton(const QString& image, const char* action);

    QPointer<NRUITransportToolbarButton> m_cut, m_copy, m_paste, m_undo, m_redo, m_crop;
    QPointer<NRUITransportToolbarButton> m_amplify, m_normalize, m_silence, m_fadeIn, m_fadeOut, m_reverse,
        m_swapChannels;
    QPointer<NRUIIconButtonEx> m_scrollToVisible;
    QPointer<NRUILabel> m_infoLabel;
};
