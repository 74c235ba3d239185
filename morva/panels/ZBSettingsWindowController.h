// The preferences window and the owner of the application's registered user defaults. The
// application delegate makes the one instance at launch, has it register the defaults before
// anything reads a key, keeps it for the whole run, shows its window from the Preferences command
// and asks it for the format of a new empty document. Two pages: General (the format of new
// documents, the waveform refresh rate, the feedback button) and Help. Every change is saved at
// once; a typed format value that fails its check shows the message line and is not stored.
// Holds the user defaults it works on by reference (they outlive it); main thread only.
#pragma once

#include "morva/panels/DocumentFormatForm.h"
#include "morva/panels/PanelController.h"
#include "platform/foundation/UserDefaults.h"
#include "vesk/foundation/Types.h"

#include <array>
#include <memory>
#include <optional>

class NRUIButton;
class NRUICheckbox;
class NRUILabel;
class NRUISlider;
class PanelMessageLine;

class ZBSettingsWindowController : public PanelController {
public:
    // Frames per second by slider position.
    static constexpr std::array<int, 6> kRefreshRates = {10, 15, 25, 30, 45, 60};
    static inline const QString kGeneralItemIdentifier = QStringLiteral("General");
    static inline const QString kHelpItemIdentifier = QStringLiteral("Help");

    explicit ZBSettingsWindowController(
        foundation::UserDefaults& defaults = foundation::UserDefaults::standard());
    ~ZBSettingsWindowController() override;

    // Registers the 31 application defaults; stored values keep precedence, nothing is written.
    void registerDefaults();
    // The format of a new empty document as the defaults hold it, unchecked: the caller refuses
    // what isValidDocumentFormat refuses.
    vesk::AudioFormat defaultAudioFormat() const;

    // Toolbar actions: switch the page keeping the window's top edge; General also fills its form.
    void showGeneralSettings();
    void showHelpAndSupportSettings();
    // Control actions: check the format entries and save; move the slider to a rate and save.
    void audioFormatBoxDidChange();
    void waveViewFPSDidChange();
    void fillDocumentFormatForm();
    void saveDefaults();

    // The outlets, once the window is loaded.
    QWidget* generalView() const { return m_generalView; }
    QWidget* helpView() const { return m_helpView; }
    const QString& selectedItemIdentifier() const { return m_selectedItemIdentifier; }
    DocumentFormatForm& documentFormatForm() { return *m_formatForm; }
    NRUILabel* fpsLabel() const { return m_fpsLabel; }
    NRUISlider* fpsSlider() const { return m_fpsSlider; }
    NRUICheckbox* showFeedbackChecker() const { return m_showFeedbackChecker; }
    const PanelMessageLine& messageLine() const { return *m_messageLine; }

protected:
    void loadContent(QWidget& content) override;
    void windowDidLoad() override;

private:
    void buildGeneralPage(QWidget& page);
    void buildHelpPage(QWidget& page);
    void switchToPage(QWidget& page, NRUIButton& item, const QString& identifier);
    int sliderPosition() const;

    foundation::UserDefaults& m_defaults;
    QWidget* m_generalView = nullptr;
    QWidget* m_helpView = nullptr;
    QWidget* m_toolbar = nullptr;
    NRUIButton* m_generalItem = nullptr;
    NRUIButton* m_helpItem = nullptr;
    NRUILabel* m_fpsLabel = nullptr;
    NRUISlider* m_fpsSlider = nullptr;
    NRUICheckbox* m_showFeedbackChecker = nullptr;
    std::optional<DocumentFormatForm> m_formatForm;
    std::unique_ptr<PanelMessageLine> m_messageLine;
    QString m_selectedItemIdentifier;
};
