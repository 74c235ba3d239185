/*
 * Shows a document's paths, formats and tags, and writes the tags back on Apply. A listener
 * registered with the project passes its events on to the fill and lock methods. These call
 * contentView() before they touch a control, because the control pointers are null until
 * loadContent has run. The fill methods read the project anew and overwrite what is shown, while
 * edits in the form stay in the window until apply() hands them to the project. Both apply() and
 * cancelOperation() tell the delegate and then close.
 */
#include "morva/panels/ZBDocumentInfoWindowController.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButtonEx.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/PanelForm.h"
#include "morva/project/DocumentName.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Path.h"
#include "platform/ui/View.h"
#include "vesk/audiofile/AudioFileInspector.h"
#include "vesk/foundation/Utils.h"

#include <utility>

namespace {

constexpr int kWidth = 560;
constexpr MetadataForm::Options kFormOptions{
    .hasTitle = true, .hasCompilation = true, .keepsTypedText = false};
constexpr double kFormHeight =
    MetadataForm::rowCount(kFormOptions) * MetadataForm::kRowHeight + MetadataForm::kBoxChrome;
constexpr double kFilesHeight = 72;
constexpr double kFormatsHeight = 150;
// The last 76 are the 60 below the form, where the buttons go, and the 16 above the first row. The
// two path rows take 52 of their 72, and the column titles with four format rows take 130 of their
// 150. loadContent places everything by the same sums, so an added row needs more height here too.
constexpr int kHeight = int(kFilesHeight + kFormatsHeight + kFormHeight) + 76;
constexpr double kRowHeight = 26;
constexpr double kFieldHeight = 22;

// A small arrow in a ring, the look of a "show in the file viewer" button, in the style's control
// icon colour (a fixed light grey vanished on the light style's panel). The button greys a disabled
// icon and halves its opacity, which leaves the light style's grey ink still dark on its light
// panel: a file that cannot be revealed gets fainter ink as well.
uip::Image revealIcon(bool canReveal) {
    return uip::Image::render(QSizeF(14, 14), 2, [canReveal](uip::Canvas& canvas) {
        const uip::Color enabledInk = NRUIColor::uiControlIconColorWithLevel(0);
        const uip::Color ink = canReveal ? enabledInk : enabledInk.withAlphaComponent(0.5f);
        canvas.fill(uip::Path::oval(QRectF(0, 0, 14, 14)), ink);
        uip::Path arrow;
        arrow.moveTo(QPointF(4, 5.5));
        arrow.lineTo(QPointF(7, 5.5));
        arrow.lineTo(QPointF(7, 3));
        arrow.lineTo(QPointF(11, 7));
        arrow.lineTo(QPointF(7, 11));
        arrow.lineTo(QPointF(7, 8.5));
        arrow.lineTo(QPointF(4, 8.5));
        arrow.closePath();
        // From here on a fill erases instead of painting: the arrow is taken out of the disc, so
        // the button's own background shows through it. Only the alpha of the ink counts for this
        // fill, not its colour.
        canvas.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        canvas.fill(arrow, ink);
    });
}

NRUITextField* addReadOnlyField(QWidget& form, const QRectF& frame) {
    NRUITextField* field = addFormTextField(form, frame);
    field->setReadOnly(true);
    return field;
}

} // namespace

// Hears the project for the window, which the project can only hold weakly.
class ZBDocumentInfoWindowController::ProjectListener : public MorvaProjectEventListener {
public:
    explicit ProjectListener(ZBDocumentInfoWindowController& window) : m_window(window) {}
    void projectDidSwitchActiveRevision(ProjectRef, RevisionID, RevisionID) override {
        // The paths are left alone here, since a revision switch changes the formats and the tags;
        // a move to another bundle refreshes them through projectDidRebase.
        m_window.fillAudioFormatBox();
        m_window.fillFormWithMetadata();
    }
    void projectDidBeginRecording(ProjectRef) override { m_window.lockUserInterface(); }
    void projectDidFinishRecording(ProjectRef) override { m_window.unlockUserInterface(); }
    void projectDidRebase(ProjectRef) override { m_window.fillFileBox(); }

private:
    // A plain reference, because the window owns this listener and takes it off the project in its
    // destructor. An owning pointer here would form a cycle and keep both alive.
    ZBDocumentInfoWindowController& m_window;
};

ZBDocumentInfoWindowController::ZBDocumentInfoWindowController(std::shared_ptr<MorvaProject> project,
                                                               DocumentInfoServices services)
    : PanelController(kWindowTitle, QSize(kWidth, kHeight)), m_project(std::move(project)),
      m_services(std::move(services)), m_listener(std::make_shared<ProjectListener>(*this)) {
    // Events can arrive from here on, possibly before the window was ever shown, which is why the
    // handlers' targets load the content themselves.
    m_project->registerListener(m_listener);
    respondTo("ok:", [this](QObject*) { apply(); });
    respondTo("revealSourceFile:", [this](QObject*) { revealSourceFile(); });
    respondTo("revealWorkspaceFile:", [this](QObject*) { revealWorkspaceFile(); });
}

ZBDocumentInfoWindowController::~ZBDocumentInfoWindowController() {
    m_project->unregisterListener(m_listener);
}

QString ZBDocumentInfoWindowController::sampleRateText(const vesk::AudioFormat& format) {
    // Rounded to whole hertz: 44100 reads "44100 Hz".
    return QString::asprintf("%.0f Hz", double(format.sampleRate));
}

QString ZBDocumentInfoWindowController::channelLayoutText(const vesk::AudioFormat& format) {
    if (format.channelCount == 1) return QStringLiteral("Mono");
    if (format.channelCount == 2) return QStringLiteral("Stereo");
    // More than two channels show as a bare count, so six read "6".
    return QString::number(format.channelCount);
}

QString ZBDocumentInfoWindowController::bitDepthText(const vesk::AudioFormat& format) {
    // The format stores bytes, the row shows bits: 3 bytes read "24".
    return QString::number(format.bytePerSample * 8);
}

void ZBDocumentInfoWindowController::loadContent(QWidget& content) {
    const double left = 16, labelWidth = 110, fieldX = left + labelWidth + 6;
    // The y coordinates grow upwards from the bottom edge, so rows are placed by subtracting from
    // top, and each frame's y is its lower edge.
    const double top = kHeight - 16;
    // Leaves 28 for the gap of 6 and the button of 22, and 16 for the margin: the field is 384
    // wide from x 132, and the button ends at 544.
    const double pathWidth = kWidth - fieldX - 16 - 28;
    auto addPathRow = [&](double y, const QString& label, std::string action, NRUIIconButtonEx*& button) {
        addFormLabel(content, QRectF(left, y, labelWidth, kFieldHeight), label);
        NRUITextField* field = addReadOnlyField(content, QRectF(fieldX, y, pathWidth, kFieldHeight));
        button = uip::View::create<NRUIIconButtonEx>(QRectF(fieldX + pathWidth + 6, y, 22, kFieldHeight),
                                                     &content);
        button->setIconSize(QSizeF(14, 14));
        button->setTarget(this);
        // The action must match a name given to respondTo in the constructor, as that is where the
        // click finds its method.
        button->setAction(std::move(action));
        return field;
    };
    workspaceFileField = addPathRow(top - kRowHeight, QStringLiteral("Document:"),
                                    "revealWorkspaceFile:", revealWorkspaceFileButton);
    sourceFileField = addPathRow(top - 2 * kRowHeight, QStringLiteral("Source file:"),
                                 "revealSourceFile:", revealSourceFileButton);

    const double formatsTop = top - kFilesHeight;
    // Three columns with two gaps of 8 share the width right of the labels: 396 / 3 = 132 each,
    // starting at x 132, 272 and 412.
    const double columnWidth = (kWidth - fieldX - 16 - 2 * 8) / 3;
    const QString columns[] = {QStringLiteral("Sample Rate"), QStringLiteral("Channels"),
                               QStringLiteral("Bit Depth")};
    for (int column = 0; column < 3; ++column)
        addFormLabel(
            content,
            QRectF(fieldX + column * (columnWidth + 8), formatsTop - kRowHeight, columnWidth, kFieldHeight),
            columns[column], false);
    auto addFormatRow = [&](int row, const QString& label, NRUITextField*& rate, NRUITextField*& channels,
                            NRUITextField*& depth) {
        // The 2 skips the column titles, which take the first row of the block: format row 0 lies
        // 52 below formatsTop and row 3 lies 130 below.
        const double y = formatsTop - (row + 2) * kRowHeight;
        addFormLabel(content, QRectF(left, y, labelWidth, kFieldHeight), label);
        // Points at the caller's member pointers, so the loop stores each new field straight into
        // the window's members.
        NRUITextField** fields[] = {&rate, &channels, &depth};
        for (int column = 0; column < 3; ++column)
            *fields[column] = addReadOnlyField(
                content, QRectF(fieldX + column * (columnWidth + 8), y, columnWidth, kFieldHeight));
    };
    addFormatRow(0, QStringLiteral("Source file:"), originalSampleRate, originalChannelLayout,
                 originalBitDepth);
    addFormatRow(1, QStringLiteral("Current:"), currentSampleRate, currentChannelLayout, currentBitDepth);
    addFormatRow(2, QStringLiteral("Playback:"), playbackSampleRate, playbackChannelLayout, playbackBitDepth);
    addFormatRow(3, QStringLiteral("Export:"), exportSampleRate, exportChannelLayout, exportBitDepth);

    // The form's top edge, 60 plus its height, is where the formats block ends, so the two meet
    // without overlapping.
    m_form.emplace(content, QRectF(16, 60, kWidth - 32, kFormHeight), kFormOptions);
    applyButton = addOkAndCancelButtons(content, this, QStringLiteral("Apply"), &cancelButton);
}

void ZBDocumentInfoWindowController::windowDidShow() {
    if (auto delegate = m_delegate.lock()) delegate->documentInfoControllerDidShowWindow(this);
}

void ZBDocumentInfoWindowController::windowWillClose() {
    if (auto delegate = m_delegate.lock()) delegate->documentInfoControllerDidCloseWindow(this);
}

void ZBDocumentInfoWindowController::configureWithNewDocument() {
    contentView();
    fillFileBox();
    // The genre list is filled before the tags go in, so that it is there when the document's own
    // genre is set.
    m_form->fillGenreBox();
    fillAudioFormatBox();
    fillFormWithMetadata();
}

std::optional<vesk::Path> ZBDocumentInfoWindowController::shownBundle() const {
    // A bundle in the private scratch folder (an untitled document, a file imported into one) is
    // only ours: the user knows the document by its file's name or as untitled.
    const vesk::Path bundle = m_project->documentPath();
    if (vesk::utils::fs::isTemporaryPath(bundle)) return std::nullopt;
    return bundle;
}

std::optional<vesk::Path> ZBDocumentInfoWindowController::shownSource() const {
    return documentUserFile(*m_project);
}

void ZBDocumentInfoWindowController::fillFileBox() {
    contentView();
    const QString name = QString::fromStdString(documentDisplayName(*m_project));
    const auto fill = [&](NRUITextField* field, NRUIIconButtonEx* reveal,
                          const std::optional<vesk::Path>& path) {
        field->setText(path ? QString::fromStdString(path->string()) : name);
        // A path whose file is gone still shows as text, but cannot be revealed. Without a path
        // the field shows the document's name and the button is disabled as well.
        const bool canReveal = path && vesk::utils::fs::pathExists(*path);
        reveal->setEnabled(canReveal);
        reveal->setIcon(revealIcon(canReveal));
    };
    fill(workspaceFileField, revealWorkspaceFileButton, shownBundle());
    fill(sourceFileField, revealSourceFileButton, shownSource());
}

vesk::AudioFormat ZBDocumentInfoWindowController::representedFileFormat() const {
    if (m_project->representedPath) {
        // Each refill inspects the file again, so the row shows what is on disk at that time. A
        // missing inspector, a failed inspection and an absent format all fall through to the
        // working format.
        auto inspector =
            vesk::AudioFileInspector::AudioFileInspectorForFile(m_project->representedPath.value());
        if (inspector && inspector->inspectFile(m_project->representedPath.value()))
            if (auto format = inspector->audioFormat()) return format.value();
    }
    return m_project->workingFormat();
}

void ZBDocumentInfoWindowController::fillAudioFormatBox() {
    contentView();
    const vesk::AudioFormat working = m_project->workingFormat();
    const vesk::AudioFormat playback = m_project->playbackFormat();
    // An export keeps the working rate and channels but takes its sample width from playback:
    // working 48000 Hz stereo at 4 bytes with playback at 3 bytes shows 48000 Hz, Stereo, 24.
    const vesk::AudioFormat exported{working.sampleRate, working.channelCount, playback.bytePerSample};
    const auto fillRow = [](const vesk::AudioFormat& format, NRUITextField* rate, NRUITextField* channels,
                            NRUITextField* depth) {
        rate->setText(sampleRateText(format));
        channels->setText(channelLayoutText(format));
        depth->setText(bitDepthText(format));
    };
    fillRow(representedFileFormat(), originalSampleRate, originalChannelLayout, originalBitDepth);
    fillRow(working, currentSampleRate, currentChannelLayout, currentBitDepth);
    fillRow(playback, playbackSampleRate, playbackChannelLayout, playbackBitDepth);
    fillRow(exported, exportSampleRate, exportChannelLayout, exportBitDepth);
}

void ZBDocumentInfoWindowController::fillFormWithMetadata() {
    contentView();
    m_form->fillFormWithMetadata(m_project->metadata());
}

void ZBDocumentInfoWindowController::apply() {
    // The lock disables the button, but apply() is public and can be reached without it. The
    // refusal leaves the window open and the typed text in place.
    if (m_project->isRecording()) return beep();
    m_project->updateMetadata(m_form->metadata());
    if (auto delegate = m_delegate.lock()) delegate->documentInfoControllerDidApply(this);
    // Comes last, because the owner lets the window go on the close report; no member may be used
    // after it.
    close();
}

void ZBDocumentInfoWindowController::cancelOperation() {
    // The form is not read here, so unapplied edits end with the window.
    if (auto delegate = m_delegate.lock()) delegate->documentInfoControllerDidCancel(this);
    close();
}

void ZBDocumentInfoWindowController::revealSourceFile() {
    // The path is worked out at the click, not taken from the field, which may hold just a name.
    revealFile(shownSource());
}

void ZBDocumentInfoWindowController::revealWorkspaceFile() {
    revealFile(shownBundle());
}

void ZBDocumentInfoWindowController::revealFile(const std::optional<vesk::Path>& path) {
    // Checked again at the click, since the file may have gone after the button was last enabled.
    if (!path || !vesk::utils::fs::pathExists(*path)) return beep();
    if (m_services.revealInFileViewer) m_services.revealInFileViewer(*path);
}

void ZBDocumentInfoWindowController::lockUserInterface() {
    contentView();
    // Only the two buttons are locked; the form's fields are not touched, so text typed during a
    // recording is still there to apply afterwards.
    applyButton->setEnabled(false);
    cancelButton->setEnabled(false);
}

void ZBDocumentInfoWindowController::unlockUserInterface() {
    contentView();
    applyButton->setEnabled(true);
    cancelButton->setEnabled(true);
}

void ZBDocumentInfoWindowController::beep() {
    if (m_services.beep)
        m_services.beep();
    else
        uip::beep();
}
