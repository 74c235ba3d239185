// The dialog of a new document with a chosen format: sample rate, channels and bit depth. The
// application delegate makes a fresh dialog for each request and runs it modally; when the run
// ends with -1002 it reads `format` and makes the document. The dialog remembers the last choice
// under the custom_documentFormat keys, on OK only. A rate or depth that fails its check shows the
// message line and keeps OK disabled, so no refused choice is ever stored.
// Owned by its opener for one run; main thread only.
#pragma once

#include "morva/panels/DocumentFormatForm.h"
#include "morva/panels/PanelController.h"
#include "platform/foundation/UserDefaults.h"
#include "vesk/foundation/Types.h"

#include <memory>
#include <optional>

class NRUIButton;
class PanelMessageLine;

class ZBNewFileDialogController : public PanelController {
public:
    explicit ZBNewFileDialogController(
        foundation::UserDefaults& defaults = foundation::UserDefaults::standard());
    ~ZBNewFileDialogController() override;

    // Rate and bytes per sample as typed, the channel count from the list.
    vesk::AudioFormat format() const;
    // Saves the choice and ends with -1002, while OK is enabled.
    void ok();
    void loadDefaults();
    void saveDefaults();

    DocumentFormatForm& documentFormatForm() { return *m_form; }
    NRUIButton* okButton() const { return m_okButton; }
    const PanelMessageLine& messageLine() const { return *m_messageLine; }

protected:
    void loadContent(QWidget& content) override;
    void windowDidLoad() override;

private:
    void updateMessageLine();

    foundation::UserDefaults& m_defaults;
    std::optional<DocumentFormatForm> m_form;
    NRUIButton* m_okButton = nullptr;
    std::unique_ptr<PanelMessageLine> m_messageLine;
};
