/*
 * Collects a file type, an output format, tags and a destination, and has the project write one
 * revision of its document there. Loading the window fills the form and restores the remembered
 * choices before the type box is connected; from then on a type change drops the format sheet, and
 * the summary line makes and reads a new one. OK saves the choices, asks for the path, ends the
 * modal run and only then builds the request from the widgets and the sheet. The project runs the
 * export as a job, and its end moves the represented path to the new file.
 */
#include "morva/panels/ZBExportPanelController.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "morva/panels/ExportPanelFormat.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/SaveDestinationDialog.h"
#include "morva/project/ExportPanelJobs.h"
#include "platform/ui/View.h"
#include "vesk/foundation/Utils.h"

#include <QComboBox>

#include <filesystem>
#include <utility>

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 440;

// False for AIFF, WAV, CAF and raw files, true for the rest, such as MP3 or the native bundle. It
// both enables the metadata form and decides whether the request takes its tags from the form or
// from the document.
bool typeTakesMetadata(vesk::AudioFileType type) {
    return type != vesk::AudioFileTypeAIFF && type != vesk::AudioFileTypeWAV &&
           type != vesk::AudioFileTypeCAF && type != vesk::AudioFileTypeRaw;
}

// Whether writing to `destination` replaces the file at `represented`: one name in one folder,
// however spelt. A link is a name of its own, as the writer replaces the link, not its target.
bool replacesFile(const vesk::Path& destination, const vesk::Path& represented) {
    // Resolves links and dots in the folder but leaves the file name as given. So /a/../b/x.wav
    // and /b/x.wav compare equal, while a link /b/y.wav that points to x.wav stays different.
    const auto place = [](const vesk::Path& path) {
        // With an error code the filesystem calls report failure without throwing.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path.string(), ec);
        return std::filesystem::weakly_canonical(absolute.parent_path(), ec) / absolute.filename();
    };
    return place(destination) == place(represented);
}

} // namespace

// The revision is fixed here, so the panel exports the one that was active when it was made, even
// if another becomes active later.
ZBExportPanelController::ZBExportPanelController(std::shared_ptr<MorvaProject> project,
                                                 ExportPanelServices services,
                                                 foundation::UserDefaults& defaults)
    : PanelController(kWindowTitle, QSize(kWidth, kHeight)), m_project(std::move(project)),
      m_revisionToExport(m_project->activeRevisionID()), m_services(std::move(services)),
      m_defaults(defaults) {
    // Filled in once so that askForOutputFile can call it unchecked; the other services may stay
    // empty and are tested where they are used.
    if (!m_services.chooseDestination) m_services.chooseDestination = chooseSaveDestination;
    respondTo("ok:", [this](QObject*) { onOKButton(); });
    respondTo("configureFileFormat:", [this](QObject*) { configureFileFormat(); });
}

std::shared_ptr<ZBExportPanelController> ZBExportPanelController::exportControllerForProject(
    std::shared_ptr<MorvaProject> project, ExportPanelServices services, foundation::UserDefaults& defaults) {
    // The constructor is private, which rules out make_shared. The panel has to be owned by a
    // shared_ptr, because startExportToFile calls shared_from_this.
    return std::shared_ptr<ZBExportPanelController>(
        new ZBExportPanelController(std::move(project), std::move(services), defaults));
}

ZBExportPanelController::~ZBExportPanelController() = default;

// The order is that of the type box: windowDidLoad adds the rows from this list and
// selectedFileType indexes it by row, so row 3 means FLAC. Both must keep using this one list.
const std::vector<vesk::AudioFileType>& ZBExportPanelController::exportFileTypes() {
    static const std::vector<vesk::AudioFileType> types{
        vesk::AudioFileTypeMP3,  vesk::AudioFileTypeM4A,           vesk::AudioFileTypeOGG,
        vesk::AudioFileTypeFLAC, vesk::AudioFileTypeAppleLossless, vesk::AudioFileTypeWAV,
        vesk::AudioFileTypeAIFF, vesk::AudioFileTypeCAF,           vesk::AudioFileTypeWaveDocument};
    return types;
}

void ZBExportPanelController::loadContent(QWidget& content) {
    addFormLabel(content, QRectF(16, 400, 110, 22), QStringLiteral("Format:"));
    fileFormatBox = addFormComboBox(content, QRectF(132, 400, 260, 22), false);
    addFormLabel(content, QRectF(16, 368, 110, 22), QStringLiteral("Output:"));
    audioFormatLabel = addFormLabel(content, QRectF(132, 368, 240, 22), QString(), false);
    configureFileFormatButton = addFormButton(content, QRectF(384, 366, 120, 26),
                                              QStringLiteral("Configure..."), this, "configureFileFormat:");
    // The form exists only from here on, so metadataForm() must not be called before the content
    // is loaded. Its width is 520 - 32 = 488, which leaves 16 on either side.
    m_form.emplace(content, QRectF(16, 124, kWidth - 32, 228));
    showFileInFinderCheckbox = uip::View::create<NRUICheckbox>(QRectF(16, 84, 320, 20), &content);
    showFileInFinderCheckbox->setTitle(QStringLiteral("Show the file in the file viewer"));
    exportMetadataCheckbox = uip::View::create<NRUICheckbox>(QRectF(16, 60, 320, 20), &content);
    exportMetadataCheckbox->setTitle(QStringLiteral("Write metadata into the file"));
    addOkAndCancelButtons(content, this);
}

void ZBExportPanelController::windowDidLoad() {
    m_form->fillGenreBox();
    m_form->fillFormWithMetadata(revisionMetadata());
    for (const vesk::AudioFileType type : exportFileTypes())
        fileFormatBox->addItem(QString::fromStdString(vesk::AudioFileTypeName(type)));
    // Needs the rows added above, as it passes their count and selects one of them.
    restoreUserDefaults();
    updateAudioFormatLabel();
    // Connected last, so restoring the remembered row does not trigger selectedFileTypeDidChange;
    // that is why the label is updated by hand just before.
    QObject::connect(fileFormatBox, &QComboBox::currentIndexChanged, this,
                     [this] { selectedFileTypeDidChange(); });
}

// Without a document this gives empty metadata, as proposedExportFormat gives a default format.
vesk::WaveDocumentMetadata ZBExportPanelController::revisionMetadata() const {
    const auto document = m_project->document();
    return document ? document->metadata(m_revisionToExport) : vesk::WaveDocumentMetadata{};
}

vesk::AudioFormat ZBExportPanelController::proposedExportFormat() const {
    const auto document = m_project->document();
    return document ? document->proposedExportFormat(m_revisionToExport) : vesk::AudioFormat{};
}

vesk::AudioFileType ZBExportPanelController::selectedFileType() const {
    const int row = fileFormatBox ? fileFormatBox->currentIndex() : 0;
    // A combo box reports -1 when nothing is selected; that, like a box not yet made, falls back
    // to the first type, MP3.
    return exportFileTypes()[row >= 0 ? size_t(row) : 0];
}

NRFileFormatConfigController& ZBExportPanelController::fileFormatConfigController() {
    // Loads the content first, because the selected type is read from the type box.
    contentView();
    if (!m_fileFormatConfigController)
        m_fileFormatConfigController = std::make_unique<NRFileFormatConfigController>(
            selectedFileType(), proposedExportFormat(), !m_project->representedPath,
            m_project->sourceHoldsFloatSamples, m_defaults, window());
    return *m_fileFormatConfigController;
}

void ZBExportPanelController::restoreUserDefaults() {
    fileFormatBox->setCurrentIndex(rememberedFileTypeRow(m_defaults, fileFormatBox->count()));
    showFileInFinderCheckbox->setOn(m_defaults.boolForKey(MorvaDefaultsKeys::kExportShowFileInFinder));
    exportMetadataCheckbox->setOn(m_defaults.boolForKey(MorvaDefaultsKeys::kExportMetadata));
}

// Runs on OK and on Cancel alike, so the choices are remembered even when nothing is exported.
void ZBExportPanelController::saveUserDefaults() {
    rememberFileTypeRow(m_defaults, fileFormatBox->currentIndex());
    m_defaults.setBoolForKey(showFileInFinderCheckbox->isOn(), MorvaDefaultsKeys::kExportShowFileInFinder);
    m_defaults.setBoolForKey(exportMetadataCheckbox->isOn(), MorvaDefaultsKeys::kExportMetadata);
    m_defaults.synchronize();
}

void ZBExportPanelController::selectedFileTypeDidChange() {
    // A sheet is made for one type. Once it is dropped, the label update below makes the sheet for
    // the new type through fileFormatConfigController.
    m_fileFormatConfigController.reset();
    updateAudioFormatLabel();
}

// Brings everything that depends on the type into line: the metadata form, the Configure button
// and the summary text.
void ZBExportPanelController::updateAudioFormatLabel() {
    NRFileFormatConfigController& sheet = fileFormatConfigController();
    vesk::AudioFormat format = sheet.audioFormat();
    const vesk::AudioFileWriterFlags flags = sheet.fileFlags();
    const vesk::AudioFileType type = selectedFileType();
    m_form->setMetaBoxEnabled(typeTakesMetadata(type), revisionMetadata());
    const bool native = type == vesk::AudioFileTypeWaveDocument;
    // For the native type the summary shows the document's proposed sample rate and sample size in
    // place of the sheet's, and the sheet cannot be opened.
    if (native) {
        const vesk::AudioFormat proposed = proposedExportFormat();
        format.sampleRate = proposed.sampleRate;
        format.bytePerSample = proposed.bytePerSample;
    }
    configureFileFormatButton->setEnabled(!native);
    audioFormatLabel->setTitle(audioFormatSummary(type, format, flags));
}

void ZBExportPanelController::configureFileFormat() {
    beginFormatSheetOnPanel(fileFormatConfigController(), window(), [this] { updateAudioFormatLabel(); });
}

std::optional<std::string> ZBExportPanelController::askForOutputFile() {
    const auto extensions = vesk::AudioFileTypeExtensions(selectedFileType());
    const auto path = m_services.chooseDestination(kSavePanelTitle, extensions,
                                                   saveDialogStartPath(m_project->representedPath));
    // An empty path counts as a cancel.
    if (!path || path->empty()) return std::nullopt;
    return withChosenExtension(*path, extensions);
}

void ZBExportPanelController::onOKButton() {
    saveUserDefaults();
    const auto path = askForOutputFile();
    // No path leaves the modal run going, so the panel stays up for another try; the choices have
    // been saved by then.
    if (!path) return;
    // Compares the document's channel count with the one the sheet will write, for example 2
    // against 1.
    warnOfMixdown(selectedFileType(), proposedExportFormat().channelCount,
                  fileFormatConfigController().audioFormat().channelCount);
    // Set before the run ends, so the caller can read destinationPath() as soon as it gets the OK
    // code.
    m_destinationPath = *path;
    // The run answers OK before the export begins. A refusal in startExportToFile therefore starts
    // no job, yet the caller has still been given OK.
    endWithCode(kResponseOK);
    startExportToFile(*path);
}

void ZBExportPanelController::onCancelButton() {
    saveUserDefaults();
    endWithCode(kResponseCancel);
}

void ZBExportPanelController::startExportToFile(const std::string& path) {
    NRFileFormatConfigController& sheet = fileFormatConfigController();
    // A kind without the form's tags still carries the document's own, as Save writes them.
    ExportRequest request{vesk::Path(path), selectedFileType(), sheet.audioFormat(), sheet.fileFlags(),
                          typeTakesMetadata(selectedFileType()) ? m_form->metadata() : revisionMetadata()};
    // The check box alone decides whether tags are written; the metadata goes along in the request
    // either way.
    request.flags.writeMetadata = exportMetadataCheckbox->isOn();
    request.flags.metadata = request.metadata;
    // An Ogg file named .opus holds Opus: that is what every player expects of the name.
    if (request.type == vesk::AudioFileTypeOGG &&
        vesk::utils::fs::pathExtension(request.destination) == "opus")
        request.flags.opus = true;
    // Only asked for types other than the native one. A refusal returns before the project is
    // touched, and jobDidFinish is not called.
    if (request.type != vesk::AudioFileTypeWaveDocument && m_services.acceptsLeavingOutMarkers &&
        !m_services.acceptsLeavingOutMarkers(request))
        return;
    if (m_project->representedPath && replacesFile(request.destination, m_project->representedPath.value()) &&
        m_services.acceptsReplacingRepresentedFile && !m_services.acceptsReplacingRepresentedFile(request))
        return;
    // Recorded only once both questions are accepted; the next format sheet made for this project
    // receives it.
    m_project->sourceHoldsFloatSamples = request.flags.floatSamples;
    // Read now and passed along, so the job's end uses the setting as it was when the export
    // started.
    const bool show = showFileInFinderCheckbox->isOn();
    const auto document = m_project->document();
    if (!document) return;

    // Tells the job what the project stood for before this export, judged by file name: None
    // without a represented path, NativeBundle for a name of the native type, SoundFile for
    // another such as song.wav.
    RepresentedKind represented = RepresentedKind::None;
    if (m_project->representedPath)
        represented = vesk::AudioFileTypeByFilename(m_project->representedPath.value()) ==
                              vesk::AudioFileTypeWaveDocument
                          ? RepresentedKind::NativeBundle
                          : RepresentedKind::SoundFile;
    // The job holds the panel until its end has run on the main queue.
    m_project->exportRevision(m_revisionToExport, request, represented,
                              [self = shared_from_this(), path = request.destination, show](bool succeeded) {
                                  self->jobDidEnd(succeeded, path, show);
                              });
}

void ZBExportPanelController::jobDidEnd(bool succeeded, const vesk::Path& path, bool show) {
    if (succeeded) {
        // Set before the services are called, so they already find the project standing for the
        // new file. A failed job leaves the old path in place.
        m_project->representedPath = path;
        if (m_services.noteRecentDocument) m_services.noteRecentDocument(path);
        if (show && m_services.revealInFileViewer) m_services.revealInFileViewer(path);
    }
    // Comes last and is called for success and failure alike.
    if (m_services.jobDidFinish) m_services.jobDidFinish(succeeded);
}
