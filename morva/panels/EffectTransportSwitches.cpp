/*
 * Builds a row of bypass, play and loop switches and keeps the last two in step with the document.
 * Creation and placement are separate: the switches are made at the origin and get their frames
 * from placeEffectTransportSwitches(). A listener turns the project's recording, playback and loop
 * events into one refresh callback, from which the caller can run mirrorDocumentTransport().
 */
#include "morva/panels/EffectTransportSwitches.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/MorvaProjectEventListener.h"
#include "platform/ui/View.h"
#include "platform/ui/WidgetFrame.h"

#include <QPointer>

namespace {

constexpr double kSwitchWidth = 34;
constexpr double kSwitchHeight = 24;

class TransportListener : public MorvaProjectEventListener {
public:
    TransportListener(QObject* owner, std::function<void()> refresh)
        : m_owner(owner), m_refresh(std::move(refresh)) {}
    void projectDidBeginRecording(ProjectRef) override { refresh(); }
    void projectDidFinishRecording(ProjectRef) override { refresh(); }
    void projectDidBeginPlayback(ProjectRef) override { refresh(); }
    void projectDidFinishPlayback(ProjectRef) override { refresh(); }
    void projectDidChangeLoopStatus(ProjectRef) override { refresh(); }

private:
    void refresh() {
        // The QPointer turns null when the owner is destroyed, so a listener that outlives its
        // owner no longer runs a callback that may refer to it.
        if (m_owner) m_refresh();
    }
    QPointer<QObject> m_owner;
    std::function<void()> m_refresh;
};

NRUITransportButton* makeRowSwitch(QWidget& form, const QString& image, double iconSize,
                                   const QString& toolTip, bool closedLeft, bool closedRight, bool divider) {
    // The frame carries only the size; the position stays at zero until the row is placed.
    auto* button =
        makeTransportSwitch(form, QRectF(0, 0, kSwitchWidth, kSwitchHeight), image, iconSize, toolTip);
    button->setClosedLeft(closedLeft);
    button->setClosedRight(closedRight);
    button->setDrawsDivider(divider);
    return button;
}

} // namespace

NRUITransportButton* makeTransportSwitch(QWidget& parent, const QRectF& frame, const QString& image,
                                         double iconSize, const QString& toolTip) {
    auto* button = uip::View::create<NRUITransportButton>(frame, &parent);
    button->setIcon(image);
    button->setIconSize(QSizeF(iconSize, iconSize));
    button->setToolTip(toolTip);
    button->setIsSwitch(true);
    button->setDrawsBezel(true);
    button->setOn(false);
    return button;
}

EffectTransportSwitches addEffectTransportSwitches(QWidget& form, QObject* target, std::string bypassAction) {
    EffectTransportSwitches switches;
    // The closed flags are set only where two switches meet, so the left side of bypass and the
    // right side of loop stay unclosed, and loop, being last, draws no divider.
    switches.bypass = makeRowSwitch(form, QStringLiteral("onoffbuttoniconoff"), 11, QStringLiteral("Bypass"),
                                    false, true, true);
    switches.bypass->setTarget(target);
    switches.bypass->setAction(std::move(bypassAction));
    switches.play = makeRowSwitch(form, QStringLiteral("play"), 10, QStringLiteral("Play"), true, true, true);
    switches.play->setAction("play:"); // no target: the editor window's transport commands answer these
    switches.loop =
        makeRowSwitch(form, QStringLiteral("loop"), 11, QStringLiteral("Toggle Loop"), true, false, false);
    switches.loop->setAction("toggleLoop:");
    return switches;
}

void placeEffectTransportSwitches(const EffectTransportSwitches& switches, QPointF origin) {
    for (NRUITransportButton* button : {switches.bypass, switches.play, switches.loop}) {
        // Each switch starts where the previous one ends: from x = 10 they stand at 10, 44 and 78.
        // The origin is a copy, so the caller's point does not change.
        uip::setWidgetFrame(*button, QRectF(origin, QSizeF(kSwitchWidth, kSwitchHeight)));
        origin.rx() += kSwitchWidth;
    }
}

void mirrorDocumentTransport(const EffectTransportSwitches& switches, const MorvaProject& project) {
    // Both states come from the project rather than from the last click. The bypass switch is left
    // alone, since its state is not read from the project.
    switches.play->setOn(project.transportState() == vesk::TransportState::Playing);
    switches.loop->setOn(project.looping());
}

std::shared_ptr<MorvaProjectEventListener> makeTransportListener(QObject* owner,
                                                                 std::function<void()> refresh) {
    // Only builds the listener; registering it with a project is left to the caller.
    return std::make_shared<TransportListener>(owner, std::move(refresh));
}
