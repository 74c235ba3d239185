/*
 * Tests the panel that renames a marker, from its text field through its callbacks to a document.
 * The panel is built from a marker, and editedMarker() gives that marker back with the field's
 * text as caption. MarkerDelegate writes down the callbacks and can run onApply, where the
 * document test passes the edited marker to the project. The tests on the panel alone need no
 * document; the last one compares revisions, markers and files after Cancel and after OK.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/ZBEditMarkerPanelController.h"

#include <QTest>

using namespace panels::test;

namespace {

// The marker controller's side: writes down every callback and applies as it does.
class MarkerDelegate : public ZBEditMarkerPanelControllerDelegate {
public:
    // The suffix records whether a panel pointer came along. The expected lists below show that
    // apply and cancel pass one, while show and close pass null, so a delegate must not
    // dereference it in those two.
    void editMarkerPanelControllerDidShowWindow(ZBEditMarkerPanelController* panel) override {
        calls.push_back(panel ? "show(panel)" : "show");
    }
    void editMarkerPanelControllerDidCloseWindow(ZBEditMarkerPanelController* panel) override {
        calls.push_back(panel ? "close(panel)" : "close");
    }
    void editMarkerPanelControllerDidApply(ZBEditMarkerPanelController* panel) override {
        calls.push_back(panel ? "apply(panel)" : "apply");
        if (onApply) onApply(*panel);
    }
    void editMarkerPanelControllerDidCancel(ZBEditMarkerPanelController* panel) override {
        calls.push_back(panel ? "cancel(panel)" : "cancel");
    }

    std::vector<std::string> calls;
    std::function<void(ZBEditMarkerPanelController&)> onApply;
};

// The values are ID 7, location 4410, length 2205 and the caption.
const vesk::Marker kMarker{7, 4410, 2205, "Intro"};

class EditMarkerPanel : public ::testing::Test {
protected:
    // The test owns the panel through the unique_ptr, which lets a callback further down destroy
    // it.
    std::unique_ptr<ZBEditMarkerPanelController> shown(const vesk::Marker& marker) {
        auto panel = std::make_unique<ZBEditMarkerPanelController>(marker);
        panel->setDelegate(m_delegate);
        panel->showWindow();
        return panel;
    }

    std::shared_ptr<MarkerDelegate> m_delegate = std::make_shared<MarkerDelegate>();
};

TEST_F(EditMarkerPanel, OKWithoutAnEditGivesTheSameMarkerAndClosesTheWindow) {
    auto panel = shown(kMarker);
    EXPECT_EQ(panel->nameTextField()->text(), "Intro");
    EXPECT_EQ(panel->window()->focusWidget(), panel->nameTextField()) << "the keyboard is in the name";
    EXPECT_EQ(panel->nameTextField()->selectedText(), "Intro") << "typing replaces it";
    saveWindowSnapshot(*panel->window(), "edit-marker-panel");
    panel->ok();
    // Read after ok() has closed the window: the edited marker has to outlast it.
    EXPECT_EQ(panel->editedMarker(), kMarker);
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "apply(panel)", "close"}));
    EXPECT_FALSE(panel->window()->isVisible());
}

TEST_F(EditMarkerPanel, BothStylesShowTheNameSelectedInTheFieldOnTheStylesBackground) {
    for (const int64_t style : {0, 1}) {
        SCOPED_TRACE(style);
        NRUIColor::switchUIStyle(style);
        auto panel = shown(kMarker);
        const QImage image = checkedWindowSnapshot(*panel->window(), style == 1 ? "edit-marker-panel-light"
                                                                                : "edit-marker-panel-dark");
        // The picture's commonest colour is taken for the background. Lightness runs from 0 to
        // 255, so the light style has to lie above 128 and the dark one at or below it.
        const QColor background = commonColour(image, image.rect());
        EXPECT_EQ(background.lightness() > 128, style == 1) << background.name().toStdString();
        // The caption is selected, so that typing replaces it: the highlight behind its text.
        NRUITextField& field = *panel->nameTextField();
        const QColor highlight = field.palette().color(QPalette::Active, QPalette::Highlight);
        const QRect frame(field.mapTo(panel->window(), QPoint()), field.size());
        int highlighted = 0;
        // Goes over the field pixel by pixel; a one-pixel square without ink against the highlight
        // colour is itself highlight and adds one to the count.
        for (int x = frame.left(); x <= frame.right(); ++x)
            for (int y = frame.top(); y <= frame.bottom(); ++y)
                highlighted += inkAgainst(image, QRect(x, y, 1, 1), highlight, 8) == 0;
        EXPECT_GT(highlighted, 100) << "the selection";
        panel->cancelOperation();
    }
    NRUIColor::switchUIStyle(0);
}

TEST_F(EditMarkerPanel, ACaptionWithOtherScriptsRoundTripsAndAnEmptyOneIsAccepted) {
    // Captions are UTF-8 bytes in a std::string, so they are decoded for the comparison with the
    // field's QString.
    const vesk::Marker marker{3, 0, 0, "Refrain \xC3\x96l\xC3\xA7\xC3\xBC \xE5\x8C\x97"};
    auto panel = shown(marker);
    EXPECT_EQ(panel->nameTextField()->text(), QString::fromUtf8(marker.caption));
    EXPECT_EQ(panel->editedMarker(), marker);

    panel->nameTextField()->setText(QStringLiteral("Ça va ? — 日本"));
    // The literal is split because a hex escape takes in every hex digit that follows: the "a"
    // would otherwise become part of \x87.
    EXPECT_EQ(panel->newMarkerCaption(), "\xC3\x87"
                                         "a va ? \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC");
    panel->nameTextField()->clear();
    // Clearing the name changes nothing but the caption; ID, location and length come through from
    // the marker passed in.
    const vesk::Marker edited = panel->editedMarker();
    EXPECT_EQ(edited.caption, "");
    EXPECT_EQ(edited.ID, marker.ID);
    EXPECT_EQ(edited.location, marker.location);
    EXPECT_EQ(edited.length, marker.length);
}

TEST_F(EditMarkerPanel, EscapeCancelsAndTheCloseBoxOnlyCloses) {
    auto panel = shown(kMarker);
    // Sent to the name field, which has the keyboard when the panel opens, so Escape has to work
    // from there.
    QTest::keyClick(panel->nameTextField(), Qt::Key_Escape);
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "cancel(panel)", "close"}));

    m_delegate->calls.clear();
    // The same controller is shown a second time. Closing its window directly reports "close"
    // without "cancel".
    panel->showWindow();
    panel->window()->close();
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "close"}));
}

TEST_F(EditMarkerPanel, TheOwnerMayLetGoFromTheCloseCallbackAndTheDelegateMayGoFirst) {
    auto panel = shown(kMarker);
    struct Releasing : MarkerDelegate {
        // Points at the test's own unique_ptr, so the callback can let go of the panel as an owner
        // would.
        std::unique_ptr<ZBEditMarkerPanelController>* owner = nullptr;
        void editMarkerPanelControllerDidCloseWindow(ZBEditMarkerPanelController*) override {
            // Destroys the controller while its ok() is still running, so ok() must not touch its
            // members once it has reported the close.
            owner->reset();
        }
    };
    auto releasing = std::make_shared<Releasing>();
    releasing->owner = &panel;
    panel->setDelegate(releasing);
    panel->ok();
    EXPECT_FALSE(panel);
    // Objects given to deleteLater go when their DeferredDelete event is delivered; sending it
    // here makes that happen inside the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto orphan = shown(kMarker);
    // The test drops its reference to the delegate before ok(), and the window still has to close.
    m_delegate.reset();
    orphan->ok();
    EXPECT_FALSE(orphan->window()->isVisible());
}

// The marker controller's edit command on a real document.
class EditMarkerPanelOnADocument : public PanelDocumentTest {};

TEST_F(EditMarkerPanelOnADocument, OKRenamesTheMarkerAndCancelChangesNothingOnDisk) {
    auto delegate = std::make_shared<MarkerDelegate>();
    delegate->onApply = [&](ZBEditMarkerPanelController& panel) {
        m_project->updateMarker(panel.editedMarker());
    };
    const vesk::Marker chorus = m_document->markers(m_audio).at(1);

    const auto before = folderDigest(bundlePath());
    {
        ZBEditMarkerPanelController panel(chorus);
        panel.setDelegate(delegate);
        panel.showWindow();
        // The edit before Cancel matters: without it an unchanged bundle would prove nothing.
        panel.nameTextField()->setText(QStringLiteral("Bridge"));
        panel.cancelOperation();
    }
    pumpUntilIdle();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(m_document->markers(m_audio), markers());
    EXPECT_EQ(folderDigest(bundlePath()), before);

    ZBEditMarkerPanelController panel(chorus);
    panel.setDelegate(delegate);
    panel.showWindow();
    panel.nameTextField()->setText(QStringLiteral("Brücke"));
    panel.ok();
    pumpUntilIdle();
    // Read from the active revision, because the rename makes a new one and m_audio keeps its
    // markers.
    const auto renamed = m_document->markers(m_project->activeRevisionID());
    ASSERT_EQ(renamed.size(), 2u);
    // Only the caption differs from the chorus marker. The literal is split since the "c" of "cke"
    // would count as a hex digit.
    EXPECT_EQ(renamed[1], (vesk::Marker{chorus.ID, chorus.location, chorus.length,
                                        "Br\xC3\xBC"
                                        "cke"}));
    EXPECT_EQ(renamed[0], markers()[0]);
}

} // namespace
