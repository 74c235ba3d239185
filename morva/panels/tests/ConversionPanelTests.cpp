/*
 * Checks the two panels that ask for a new sample rate and a new bit depth, first alone and then
 * on a document. The table test builds a panel from a current value and compares the preselected
 * menu entry with the value the panel would hand out. The document test gives both panels one
 * recording delegate: cancelling has to leave the active revision and the bundle's files alone,
 * while applying runs the delegate's callback, which reads the panel and asks the project to
 * convert. Checks on the project follow pumpUntilIdle, so that queued work has had its turn.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "morva/panels/ZBBitDepthAdjustmentPanelController.h"
#include "morva/panels/ZBSampleRateAdjustmentPanelController.h"

#include <QAction>
#include <QMenu>

using namespace panels::test;

namespace {

// Looks the title up by the selected index in the menu's action list, so the index has to name an
// existing action; QList::at does not accept -1.
QString selectedTitle(const NRUIPopupButton& popup) {
    return popup.menu()->actions().at(popup.selectedItemIndex())->text();
}

TEST(ConversionPanels, TheCurrentValuePreselectsItsEntryAndAValueNotListedTheFirst) {
    struct RateCase {
        float current;
        QString shown;
    };
    // 12000 and 0 match no entry and fall back to the first, 8000. 96000.7 still picks 96000, so a
    // fraction of a hertz does not spoil the match.
    for (const RateCase& c : {RateCase{44100, "44100"}, RateCase{12000, "8000"}, RateCase{96000.7f, "96000"},
                              RateCase{384000, "384000"}, RateCase{0, "8000"}}) {
        ZBSampleRateAdjustmentPanelController panel(c.current);
        panel.contentView();
        EXPECT_EQ(panel.sampleRateButton()->menu()->actions().size(), 12);
        EXPECT_EQ(selectedTitle(*panel.sampleRateButton()), c.shown) << c.current;
        EXPECT_EQ(panel.adjustedSampleRate(), c.shown.toFloat());
    }
    struct DepthCase {
        int64_t current;
        QString shown;
    };
    // 12 is not offered and gives the first entry, 8, rather than a neighbour such as 16.
    for (const DepthCase& c :
         {DepthCase{3 * 8, "24"}, DepthCase{16, "16"}, DepthCase{32, "32"}, DepthCase{12, "8"}}) {
        ZBBitDepthAdjustmentPanelController panel(c.current);
        panel.contentView();
        EXPECT_EQ(selectedTitle(*panel.bitDepthButton()), c.shown) << c.current;
        EXPECT_EQ(panel.adjustedBitDepth(), c.shown.toLongLong());
    }
}

// The effects controller's side: converts on Apply as it does.
class ConversionDelegate : public ZBSampleRateAdjustmentPanelControllerDelegate,
                           public ZBBitDepthAdjustmentPanelControllerDelegate {
public:
    // Both panels' callbacks push the same plain words into one list, so the order across two
    // panels can be compared in one go.
    void sampleRateAdjustmentPanelControllerDidShowWindow(ZBSampleRateAdjustmentPanelController*) override {
        calls.push_back("show");
    }
    void sampleRateAdjustmentPanelControllerDidCloseWindow(ZBSampleRateAdjustmentPanelController*) override {
        calls.push_back("close");
    }
    void sampleRateAdjustmentPanelControllerDidApply(ZBSampleRateAdjustmentPanelController* panel) override {
        calls.push_back("apply");
        // onRate stays empty while the cancel steps run; calling an empty std::function would
        // throw.
        if (onRate) onRate(*panel);
    }
    void sampleRateAdjustmentPanelControllerDidCancel(ZBSampleRateAdjustmentPanelController*) override {
        calls.push_back("cancel");
    }
    void bitDepthAdjustmentPanelControllerDidShowWindow(ZBBitDepthAdjustmentPanelController*) override {
        calls.push_back("show");
    }
    void bitDepthAdjustmentPanelControllerDidCloseWindow(ZBBitDepthAdjustmentPanelController*) override {
        calls.push_back("close");
    }
    void bitDepthAdjustmentPanelControllerDidApply(ZBBitDepthAdjustmentPanelController* panel) override {
        calls.push_back("apply");
        depth = panel->adjustedBitDepth();
    }
    void bitDepthAdjustmentPanelControllerDidCancel(ZBBitDepthAdjustmentPanelController*) override {
        calls.push_back("cancel");
    }

    std::vector<std::string> calls;
    std::function<void(ZBSampleRateAdjustmentPanelController&)> onRate;
    int64_t depth = 0;
};

class ConversionPanelsOnADocument : public PanelDocumentTest {
protected:
    std::shared_ptr<ConversionDelegate> m_delegate = std::make_shared<ConversionDelegate>();
};

TEST_F(ConversionPanelsOnADocument, CancelChangesNothingAndNinetySixThousandWithoutResampleRelabels) {
    // Digest and samples are taken before a panel opens, as the reference for both halves of the
    // test.
    const auto before = folderDigest(bundlePath());
    const auto audioBefore = samples(m_audio);
    {
        ZBSampleRateAdjustmentPanelController panel(44100);
        panel.setDelegate(m_delegate);
        panel.showWindow();
        // Entry 7 is 96000, as the working format at the end of the test confirms. Choosing it
        // gives Cancel a real change to throw away.
        panel.sampleRateButton()->setSelectedItemIndex(7);
        panel.cancelOperation();
        ZBBitDepthAdjustmentPanelController depth(16);
        depth.setDelegate(m_delegate);
        depth.showWindow();
        saveWindowSnapshot(*depth.window(), "bit-depth-panel");
        depth.bitDepthButton()->setSelectedItemIndex(2);
        depth.cancelOperation();
    }
    // A conversion queued by mistake would surface here, before the revision and the files are
    // compared.
    pumpUntilIdle();
    EXPECT_EQ(m_delegate->calls,
              (std::vector<std::string>{"show", "cancel", "close", "show", "cancel", "close"}));
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(folderDigest(bundlePath()), before);

    // Set after the cancel half. It reads the rate and the resample switch while the panel is
    // still handling Apply.
    m_delegate->onRate = [&](ZBSampleRateAdjustmentPanelController& panel) {
        m_project->convertSampleRate(panel.adjustedSampleRate(), panel.resample());
    };
    ZBSampleRateAdjustmentPanelController panel(44100);
    panel.setDelegate(m_delegate);
    panel.showWindow();
    panel.sampleRateButton()->setSelectedItemIndex(7);
    // Without resampling the audio keeps its samples and gets a new rate.
    panel.resampleCheckbox()->setOn(false);
    saveWindowSnapshot(*panel.window(), "sample-rate-panel");
    panel.apply();
    pumpUntilIdle();
    const auto relabelled = m_project->activeRevisionID();
    // Relabelling makes a new revision, so the old one stays available for comparison.
    ASSERT_NE(relabelled, m_audio);
    EXPECT_EQ(m_project->workingFormat().sampleRate, 96000.0f);
    // The same samples at 96000 instead of 44100 play about 2.18 times as fast; a resampled
    // revision would hold different ones.
    EXPECT_EQ(samples(relabelled), audioBefore);
}

} // namespace
