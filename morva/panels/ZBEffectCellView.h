// One row of the effect rack's chain: the effect's name with its bypass switch and its edit and
// remove buttons, on a card inset from the row's edges. A double click sends "tableDoubleClicked:"
// to the owner and a drag sends "beginDraggingEffectRow:", the cell being the sender each time;
// the rack sets the buttons' tags, targets and actions. Made with uip::View::create; owned by the
// chain list; main thread only.
#pragma once

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include <QPointF>
#include <QPointer>

class NRUILabel;
class NRUISegmentedButton;
class NRUITransportButton;

class ZBEffectCellView : public NRUIView {
public:
    NRUILabel* effectNameField() const { return m_effectNameField; }
    NRUITransportButton* effectOnlineButton() const { return m_effectOnlineButton; }
    NRUISegmentedButton* editButton() const { return m_editButton; }
    NRUISegmentedButton* removeButton() const { return m_removeButton; }

    // Receives the double action and the drag; held weakly.
    void setOwner(QObject* owner) { m_owner = owner; }

    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit ZBEffectCellView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    void frameDidChange() override;
    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;

private:
    NRUILabel* m_effectNameField = nullptr;
    NRUITransportButton* m_effectOnlineButton = nullptr;
    NRUISegmentedButton* m_editButton = nullptr;
    NRUISegmentedButton* m_removeButton = nullptr;
    QPointer<QObject> m_owner;
    QPointF m_pressLocation;
    bool m_dragStarted = true; // no drag before a press
};
