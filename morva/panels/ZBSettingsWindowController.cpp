/*
 * Builds a two-page window over the user defaults and writes control changes straight back to
 * them. Showing General refills its controls from the defaults; after that, edits of the format
 * boxes and moves of the slider go through saveDefaults, which stores the format and the refresh
 * rate together, while the feedback checkbox stores its own key. Switching pages resizes the
 * window to the page and moves the toolbar with it. The controls exist only after loadContent, so
 * the page actions ask for the content view first.
 */
#include "morva/panels/ZBSettingsWindowController.h"
#include "morva/panels/StoredDocumentFormat.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILinkLabel.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUIToolbar.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/PanelMessageLine.h"
#include "morva/panels/RegisteredDefaults.h"
#include "platform/ui/WidgetFrame.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWidth = 440;
constexpr int kToolbarHeight = 44;
constexpr int kGeneralHeight = 250;
constexpr int kHelpHeight = 130;

const DocumentFormatForm::Keys kDocumentFormatKeys = {MorvaDefaultsKeys::kDocumentSampleRate,
                                                      MorvaDefaultsKeys::kDocumentChannelCount,
                                                      MorvaDefaultsKeys::kDocumentBitDepth};

QString fpsText(long long rate) {
    return QStringLiteral("%1 fps").arg(rate);
}

} // namespace

// The first size, 440 by 294, is that of the toolbar above the General page, the page
// windowDidLoad selects.
ZBSettingsWindowController::ZBSettingsWindowController(foundation::UserDefaults& defaults)
    : PanelController(QStringLiteral("Preferences"), QSize(kWidth, kToolbarHeight + kGeneralHeight)),
      m_defaults(defaults) {
    respondTo("showGeneralSettings:", [this](QObject*) { showGeneralSettings(); });
    respondTo("showHelpAndSupportSettings:", [this](QObject*) { showHelpAndSupportSettings(); });
    respondTo("waveViewFPSDidChange:", [this](QObject*) { waveViewFPSDidChange(); });
    // Written here because saveDefaults does not cover this key.
    respondTo("showFeedbackButtonDidChange:", [this](QObject*) {
        m_defaults.setBoolForKey(m_showFeedbackChecker->isOn(), MorvaDefaultsKeys::kShowFeedbackButton);
    });
}

// m_formatForm is empty if the window was never loaded, and then there is nothing to disconnect.
// Passing a null signal drops every connection from the line edit to this controller.
ZBSettingsWindowController::~ZBSettingsWindowController() {
    // Hiding the window on the way out takes the focus from a box, which would save through a
    // controller that is half gone.
    if (m_formatForm)
        for (QComboBox* box : {m_formatForm->sampleRateBox, m_formatForm->bitDepthBox})
            QObject::disconnect(box->lineEdit(), nullptr, this, nullptr);
}

void ZBSettingsWindowController::registerDefaults() {
    m_defaults.registerDefaults(morvaRegisteredDefaults());
}

vesk::AudioFormat ZBSettingsWindowController::defaultAudioFormat() const {
    return storedDocumentFormat(m_defaults);
}

void ZBSettingsWindowController::loadContent(QWidget& content) {
    // Frames count from the bottom edge, so y = 250 puts the toolbar directly above the General
    // page.
    auto* toolbar =
        uip::View::create<NRUIToolbar>(QRectF(0, kGeneralHeight, kWidth, kToolbarHeight), &content);
    m_toolbar = toolbar;
    m_generalItem =
        addFormButton(*toolbar, QRectF(12, 8, 90, 28), kGeneralItemIdentifier, this, "showGeneralSettings:");
    m_helpItem = addFormButton(*toolbar, QRectF(110, 8, 90, 28), QStringLiteral("Help"), this,
                               "showHelpAndSupportSettings:");
    for (NRUIButton* item : {m_generalItem, m_helpItem})
        item->setIsSwitch(true);

    // Both pages are built up front and share the area below the toolbar; switchToPage shows one
    // and hides the other.
    m_generalView = new QWidget(&content);
    uip::setWidgetFrame(*m_generalView, QRectF(0, 0, kWidth, kGeneralHeight));
    buildGeneralPage(*m_generalView);
    m_helpView = new QWidget(&content);
    uip::setWidgetFrame(*m_helpView, QRectF(0, 0, kWidth, kHelpHeight));
    buildHelpPage(*m_helpView);
}

void ZBSettingsWindowController::buildGeneralPage(QWidget& page) {
    addFormLabel(page, QRectF(20, kGeneralHeight - 34, 300, 18), QStringLiteral("New documents"), false);
    m_formatForm.emplace(page, QPointF(20, kGeneralHeight - 40), kDocumentFormatKeys);
    // The line is created before the connections below, whose handlers dereference it. There is no
    // OK button here to disable, hence the null.
    m_messageLine = std::make_unique<PanelMessageLine>(
        *addFormLabel(page, QRectF(20, kGeneralHeight - 150, kWidth - 40, 18), QString(), false), nullptr);
    for (QComboBox* box : {m_formatForm->sampleRateBox, m_formatForm->bitDepthBox}) {
        // Runs on each text change, while typing too, and only updates the message; storing waits
        // until the edit is finished.
        QObject::connect(box, &QComboBox::currentTextChanged, this,
                         [this] { m_messageLine->show(m_formatForm->validationMessage()); });
        // Qt emits this on Return or when the box loses focus, so a half-typed number such as "44"
        // on the way to "44100" is not saved.
        QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, this,
                         [this] { audioFormatBoxDidChange(); });
    }
    // Picking from a list saves at once. The activated signal comes from the user's choice only,
    // so filling the form from the defaults does not trigger a save through it. The channel box
    // needs just this connection, as it has no typed text to follow.
    for (QComboBox* box :
         {m_formatForm->sampleRateBox, m_formatForm->channelCountBox, m_formatForm->bitDepthBox})
        QObject::connect(box, &QComboBox::activated, this, [this] { audioFormatBoxDidChange(); });

    addFormLabel(page, QRectF(20, 62, 110, 18), QStringLiteral("Waveform refresh:"));
    m_fpsSlider = uip::View::create<NRUISlider>(QRectF(138, 58, 200, 24), &page);
    m_fpsSlider->setAnimates(false);
    m_fpsSlider->setTarget(this);
    m_fpsSlider->setAction("waveViewFPSDidChange:");
    m_fpsLabel = addFormLabel(page, QRectF(346, 62, 70, 18), QString(), false);

    m_showFeedbackChecker = uip::View::create<NRUICheckbox>(QRectF(138, 22, 260, 20), &page);
    m_showFeedbackChecker->setTitle(QStringLiteral("Show the Give Feedback button"));
    m_showFeedbackChecker->setTarget(this);
    m_showFeedbackChecker->setAction("showFeedbackButtonDidChange:");
}

void ZBSettingsWindowController::buildHelpPage(QWidget& page) {
    addFormLabel(page, QRectF(20, kHelpHeight - 38, kWidth - 40, 18),
                 QStringLiteral("The manual explains every window and command of Morva."), false);
    addFormLabel(page, QRectF(20, kHelpHeight - 60, kWidth - 40, 18),
                 QStringLiteral("News, updates and support are on the Morva website."), false);
    // No target: the application delegate answers both and knows the addresses.
    auto* manual = uip::View::create<NRUILinkLabel>(QRectF(20, 36, 200, 18), &page);
    manual->setTitle(QStringLiteral("Open the Morva Manual"));
    manual->setAction("showHelpX:");
    auto* website = uip::View::create<NRUILinkLabel>(QRectF(20, 14, 200, 18), &page);
    website->setTitle(QStringLiteral("Visit the Morva Website"));
    website->setAction("visitWebsite:");
}

void ZBSettingsWindowController::windowDidLoad() {
    showGeneralSettings();
}

void ZBSettingsWindowController::showGeneralSettings() {
    // Called for its effect: the page and toolbar pointers are null until loadContent has run.
    contentView();
    switchToPage(*m_generalView, *m_generalItem, kGeneralItemIdentifier);
    // Rereads the defaults whenever the page comes up, so the controls also follow values changed
    // elsewhere.
    fillDocumentFormatForm();
}

void ZBSettingsWindowController::showHelpAndSupportSettings() {
    contentView();
    switchToPage(*m_helpView, *m_helpItem, kHelpItemIdentifier);
}

void ZBSettingsWindowController::switchToPage(QWidget& page, NRUIButton& item, const QString& identifier) {
    // Both items are set on each switch, so exactly one stays on, even when the selected one is
    // clicked again.
    m_selectedItemIdentifier = identifier;
    m_generalItem->setOn(&item == m_generalItem);
    m_helpItem->setOn(&item == m_helpItem);
    // For Help this gives 44 + 130 = 174, with the toolbar at y = 130; for General 44 + 250 = 294,
    // with the toolbar at y = 250.
    const int height = kToolbarHeight + page.height();
    // The page sits at the bottom and the toolbar above it; the window keeps its top edge.
    setContentSize(QSize(kWidth, height));
    // m_toolbar is declared as a plain QWidget; the cast holds because loadContent stores an
    // NRUIToolbar in it. The new frame is needed because the toolbar's bottom edge is the page's
    // height.
    static_cast<uip::View*>(m_toolbar)->setFrame(QRectF(0, page.height(), kWidth, kToolbarHeight));
    uip::setWidgetFrame(page, QRectF(0, 0, kWidth, page.height()));
    m_generalView->setVisible(&page == m_generalView);
    m_helpView->setVisible(&page == m_helpView);
}

void ZBSettingsWindowController::fillDocumentFormatForm() {
    m_formatForm->fill(m_defaults);
    m_messageLine->show(m_formatForm->validationMessage());
    // Despite the key's name, the stored number is frames per second, the same unit as
    // kRefreshRates.
    const long long rate = m_defaults.integerForKey(MorvaDefaultsKeys::kWaveViewRefreshInterval);
    m_fpsLabel->setTitle(fpsText(rate));
    const auto found = std::find(kRefreshRates.begin(), kRefreshRates.end(), rate);
    // The slider runs from 0 to 1 over six evenly spaced positions. A stored 30 is at index 3 and
    // gives 3 / 5 = 0.6; a rate missing from the list rests the slider at index 0.
    const int position = found == kRefreshRates.end() ? 0 : int(found - kRefreshRates.begin());
    m_fpsSlider->setFloatValue(float(position) / float(kRefreshRates.size() - 1));
    m_showFeedbackChecker->setOn(m_defaults.boolForKey(MorvaDefaultsKeys::kShowFeedbackButton));
}

int ZBSettingsWindowController::sliderPosition() const {
    const long last = long(kRefreshRates.size() - 1);
    // Rounds to the nearest index: 0.47 * 5 = 2.35 gives 2, which is 25 fps, and 0.5 * 5 = 2.5
    // rounds up to 3, which is 30 fps. The clamp keeps the result a valid index into
    // kRefreshRates.
    return int(std::clamp(std::lround(m_fpsSlider->floatValue() * float(last)), 0L, last));
}

void ZBSettingsWindowController::audioFormatBoxDidChange() {
    // The message is refreshed here as well, so it matches the form at the moment of saving.
    m_messageLine->show(m_formatForm->validationMessage());
    saveDefaults();
}

void ZBSettingsWindowController::waveViewFPSDidChange() {
    // Read before the slider is moved. The snapped value maps back to the same index, so
    // saveDefaults, which asks the slider again, stores the rate the label shows.
    const int position = sliderPosition();
    // The slider rests on the six positions only.
    m_fpsSlider->setFloatValue(float(position) / float(kRefreshRates.size() - 1));
    m_fpsLabel->setTitle(fpsText(kRefreshRates[size_t(position)]));
    saveDefaults();
}

void ZBSettingsWindowController::saveDefaults() {
    // The form and the slider are both written whichever of them changed, so both must have been
    // filled from the defaults before the first save.
    m_formatForm->save(m_defaults);
    m_defaults.setIntegerForKey(kRefreshRates[size_t(sliderPosition())],
                                MorvaDefaultsKeys::kWaveViewRefreshInterval);
}
