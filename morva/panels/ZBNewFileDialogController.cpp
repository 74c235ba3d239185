/*
 * Moves a document format between the user defaults, an editable form and the caller of the modal
 * run. Loading the content builds the form, the buttons and the message line; the form is then
 * filled from the defaults, and later text changes in the rate or depth box run the check again.
 * OK writes the form back before it ends the run.
 */
#include "morva/panels/ZBNewFileDialogController.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/PanelMessageLine.h"

#include <QComboBox>

namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 196;

} // namespace

ZBNewFileDialogController::ZBNewFileDialogController(foundation::UserDefaults& defaults)
    : PanelController(QStringLiteral("New Document"), QSize(kWidth, kHeight)), m_defaults(defaults) {
    respondTo("ok:", [this](QObject*) { ok(); });
}

ZBNewFileDialogController::~ZBNewFileDialogController() = default;

void ZBNewFileDialogController::loadContent(QWidget& content) {
    using namespace MorvaDefaultsKeys;
    m_form.emplace(content, QPointF(16, kHeight - 18),
                   DocumentFormatForm::Keys{kCustomDocumentSampleRate, kCustomDocumentChannelCount,
                                            kCustomDocumentBitDepth});
    m_okButton = addOkAndCancelButtons(content, this);
    m_messageLine = std::make_unique<PanelMessageLine>(
        *addFormLabel(content, QRectF(16, 56, kWidth - 32, 18), QString(), false), m_okButton);
    // These two boxes take typed text; the channel count comes from a list and needs no check
    // while it changes.
    for (QComboBox* box : {m_form->sampleRateBox, m_form->bitDepthBox})
        QObject::connect(box, &QComboBox::currentTextChanged, this, [this] { updateMessageLine(); });
}

void ZBNewFileDialogController::windowDidLoad() {
    loadDefaults();
}

void ZBNewFileDialogController::loadDefaults() {
    // Called for its effect: m_form and m_messageLine are empty until loadContent has run.
    contentView();
    m_form->fill(m_defaults);
    updateMessageLine();
}

void ZBNewFileDialogController::saveDefaults() {
    contentView();
    m_form->save(m_defaults);
}

vesk::AudioFormat ZBNewFileDialogController::format() const {
    // Before the content is loaded there is no form, and the caller gets a default-constructed
    // format.
    return m_form ? m_form->format() : vesk::AudioFormat{};
}

void ZBNewFileDialogController::ok() {
    // Direct calls meet the same condition as a click, and a dialog without loaded content ignores
    // them.
    if (!m_okButton || !m_okButton->isEnabled()) return;
    saveDefaults();
    endWithCode(kPanelResponseOK);
}

void ZBNewFileDialogController::updateMessageLine() {
    m_messageLine->show(m_form->validationMessage());
}
