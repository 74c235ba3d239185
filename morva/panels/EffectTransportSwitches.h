// The switch row of the plug-in panels (the effect panel and the rack): a bypass switch beside
// play and loop switches that send the editor window's transport commands up the responder chain
// and mirror the document's transport, refreshed by a project listener while their owner lives.
// Each switch is owned by the form it is placed in; main thread only.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class MorvaProject;
class MorvaProjectEventListener;
class NRUITransportButton;
class QWidget;

// A switch with a bezel showing the named image, off.
NRUITransportButton* makeTransportSwitch(QWidget& parent, const QRectF& frame, const QString& image,
                                         double iconSize, const QString& toolTip);

struct EffectTransportSwitches {
    NRUITransportButton* bypass = nullptr;
    NRUITransportButton* play = nullptr;
    NRUITransportButton* loop = nullptr;
};

// The bypass switch sends bypassAction to target.
EffectTransportSwitches addEffectTransportSwitches(QWidget& form, QObject* target, std::string bypassAction);
// Lines the switches up edge to edge from a bottom-left corner in the form.
void placeEffectTransportSwitches(const EffectTransportSwitches& switches, QPointF origin);
// Play on exactly while the document plays, loop while it loops.
void mirrorDocumentTransport(const EffectTransportSwitches& switches, const MorvaProject& project);

// Calls refresh on every start and end of playback and recording and every loop change, while
// owner lives. The project holds listeners weakly: the owner keeps this one.
std::shared_ptr<MorvaProjectEventListener> makeTransportListener(QObject* owner,
                                                                 std::function<void()> refresh);
