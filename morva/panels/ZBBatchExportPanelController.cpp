/*
 * Collects a file type, its audio format, an output folder and metadata, then exports the
 * document's markers as a batch through the project. The revision is fixed when the panel is made,
 * and the metadata shown, the proposed format and the markers are all read from it. The row of the
 * format box picks the file type; the type decides which format sheet is built, and the sheet
 * supplies the format and flags for both the summary label and the request. OK saves the choices,
 * settles the folder, ends the panel and only then queues the job.
 */
#include "morva/panels/ZBBatchExportPanelController.h"

#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "morva/panels/DialogStartFolder.h"
#include "morva/panels/ExportPanelFormat.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/ZBExportPanelController.h"
#include "morva/project/BatchExportJob.h"
#include "platform/ui/View.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontMetricsF>

#include <filesystem>
#include <utility>

#include <unistd.h>

namespace {

constexpr int kWidth = 520;
constexpr MetadataForm::Options kFormOptions{.hasTitle = false};
constexpr double kFormHeight =
    MetadataForm::rowCount(kFormOptions) * MetadataForm::kRowHeight + MetadataForm::kBoxChrome;
// The 232 points are what surrounds the metadata form: 120 above it for the three rows, 112 below
// it. The upper checkbox covers 84 to 104, which leaves 8 points under the form. A new row needs
// this sum and the offsets in loadContent changed together.
constexpr int kHeight = int(kFormHeight) + 232;

std::optional<std::string> chooseWithFolderDialog(const QString& title, const QString& startFolder) {
    const QString path = QFileDialog::getExistingDirectory(nullptr, title, startFolder);
    // A cancelled dialog gives an empty path, passed on as no choice at all.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

bool isWritableFolder(const std::string& path) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable path come back as false instead of
    // throwing. Creating files in a folder takes both write and search permission, hence the two
    // access bits.
    return std::filesystem::is_directory(path, error) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

} // namespace

ZBBatchExportPanelController::ZBBatchExportPanelController(std::shared_ptr<MorvaProject> project,
                                                           BatchExportPanelServices services,
                                                           foundation::UserDefaults& defaults)
    : PanelController(kWindowTitle, QSize(kWidth, kHeight)), m_project(std::move(project)),
      m_revision(m_project->activeRevisionID()), m_services(std::move(services)), m_defaults(defaults) {
    if (!m_services.chooseFolder)
        m_services.chooseFolder = [project = std::weak_ptr(m_project)](const QString& title) {
            const auto owner = project.lock();
            return chooseWithFolderDialog(title, dialogStartFolder(owner.get()));
        };
    respondTo("ok:", [this](QObject*) { onOKButton(); });
    respondTo("configureFileFormat:", [this](QObject*) { configureFileFormat(); });
    respondTo("selectOutputFolder:", [this](QObject*) { selectOutputFolder(); });
}

std::shared_ptr<ZBBatchExportPanelController>
ZBBatchExportPanelController::batchExportControllerForProject(std::shared_ptr<MorvaProject> project,
                                                              BatchExportPanelServices services,
                                                              foundation::UserDefaults& defaults) {
    // Shared ownership is required, since startBatchExport calls shared_from_this().
    return std::shared_ptr<ZBBatchExportPanelController>(
        new ZBBatchExportPanelController(std::move(project), std::move(services), defaults));
}

ZBBatchExportPanelController::~ZBBatchExportPanelController() = default;

// Built once, from the export panel's types without the wave document. Its order is also the row
// order of the format box, so selectedFileType can use a row as an index.
const std::vector<vesk::AudioFileType>& ZBBatchExportPanelController::batchFileTypes() {
    static const std::vector<vesk::AudioFileType> types = [] {
        std::vector<vesk::AudioFileType> all = ZBExportPanelController::exportFileTypes();
        std::erase(all, vesk::AudioFileTypeWaveDocument);
        return all;
    }();
    return types;
}

void ZBBatchExportPanelController::loadContent(QWidget& content) {
    const double top = kHeight;
    addFormLabel(content, QRectF(16, top - 40, 110, 22), QStringLiteral("Format:"));
    fileFormatBox = addFormComboBox(content, QRectF(132, top - 40, 260, 22), false);
    addFormLabel(content, QRectF(16, top - 72, 110, 22), QStringLiteral("Output:"));
    audioFormatLabel = addFormLabel(content, QRectF(132, top - 72, 240, 22), QString(), false);
    addFormButton(content, QRectF(384, top - 74, 120, 26), QStringLiteral("Configure..."), this,
                  "configureFileFormat:");
    addFormLabel(content, QRectF(16, top - 104, 110, 22), QStringLiteral("Folder:"));
    outputFolderLabel = addFormLabel(content, QRectF(132, top - 104, 240, 22), QString(), false);
    addFormButton(content, QRectF(384, top - 106, 120, 26), QStringLiteral("Choose..."), this,
                  "selectOutputFolder:");
    m_form.emplace(content, QRectF(16, top - 120 - kFormHeight, kWidth - 32, kFormHeight), kFormOptions);
    includeTrackNumbersCheckbox = uip::View::create<NRUICheckbox>(QRectF(16, 84, 320, 20), &content);
    includeTrackNumbersCheckbox->setTitle(QStringLiteral("Number the files as tracks"));
    showOutputFolderInFinderCheckbox = uip::View::create<NRUICheckbox>(QRectF(16, 60, 320, 20), &content);
    showOutputFolderInFinderCheckbox->setTitle(QStringLiteral("Show the folder in the file viewer"));
    NRUIButton* okButton = addOkAndCancelButtons(content, this);
    m_messageLine.emplace(*addFormLabel(content, QRectF(16, 14, 300, 22), QString(), false), okButton);
}

void ZBBatchExportPanelController::windowDidLoad() {
    m_form->fillGenreBox();
    // With no document the form starts from empty metadata.
    const auto document = m_project->document();
    m_form->fillFormWithMetadata(document ? document->metadata(m_revision) : vesk::WaveDocumentMetadata{});
    for (const vesk::AudioFileType type : batchFileTypes())
        fileFormatBox->addItem(QString::fromStdString(vesk::AudioFileTypeName(type)));
    // The rows must exist by now, because their count goes into the lookup of the remembered one.
    // The signal is connected only afterwards, so restoring a row does not run
    // selectedFileTypeDidChange; the label is therefore updated by hand.
    restoreUserDefaults();
    updateAudioFormatLabel();
    QObject::connect(fileFormatBox, &QComboBox::currentIndexChanged, this,
                     [this] { selectedFileTypeDidChange(); });
}

vesk::AudioFormat ZBBatchExportPanelController::proposedExportFormat() const {
    const auto document = m_project->document();
    return document ? document->proposedExportFormat(m_revision) : vesk::AudioFormat{};
}

vesk::AudioFileType ZBBatchExportPanelController::selectedFileType() const {
    const int row = fileFormatBox ? fileFormatBox->currentIndex() : 0;
    // A box not yet made, or one with no selection (row -1), counts as the first type.
    return batchFileTypes()[row >= 0 ? size_t(row) : 0];
}

NRFileFormatConfigController& ZBBatchExportPanelController::fileFormatConfigController() {
    contentView();
    // Built on first use for the selected type and then kept, so what the user sets in the sheet
    // is still there for the label, the next opening and the export.
    if (!m_fileFormatConfigController)
        m_fileFormatConfigController = std::make_unique<NRFileFormatConfigController>(
            selectedFileType(), proposedExportFormat(), true, m_project->sourceHoldsFloatSamples, m_defaults,
            window());
    return *m_fileFormatConfigController;
}

void ZBBatchExportPanelController::restoreUserDefaults() {
    fileFormatBox->setCurrentIndex(rememberedFileTypeRow(m_defaults, fileFormatBox->count()));
    showOutputFolderInFinderCheckbox->setOn(
        m_defaults.boolForKey(MorvaDefaultsKeys::kExportShowFileInFinder));
    includeTrackNumbersCheckbox->setOn(m_defaults.boolForKey(MorvaDefaultsKeys::kExportIncludeTrackNumbers));
}

void ZBBatchExportPanelController::saveUserDefaults() {
    rememberFileTypeRow(m_defaults, fileFormatBox->currentIndex());
    m_defaults.setBoolForKey(showOutputFolderInFinderCheckbox->isOn(),
                             MorvaDefaultsKeys::kExportShowFileInFinder);
    m_defaults.setBoolForKey(includeTrackNumbersCheckbox->isOn(),
                             MorvaDefaultsKeys::kExportIncludeTrackNumbers);
    m_defaults.synchronize();
}

void ZBBatchExportPanelController::selectedFileTypeDidChange() {
    // The sheet belongs to the type it was built for. Dropping it makes the label update below
    // build one for the new type, and settings made in the old sheet go with it.
    m_fileFormatConfigController.reset();
    updateAudioFormatLabel();
}

void ZBBatchExportPanelController::updateAudioFormatLabel() {
    NRFileFormatConfigController& sheet = fileFormatConfigController();
    audioFormatLabel->setTitle(
        audioFormatSummary(selectedFileType(), sheet.audioFormat(), sheet.fileFlags()));
}

void ZBBatchExportPanelController::configureFileFormat() {
    beginFormatSheetOnPanel(fileFormatConfigController(), window(), [this] { updateAudioFormatLabel(); });
}

void ZBBatchExportPanelController::selectOutputFolder() {
    const auto folder = m_services.chooseFolder(kFolderPanelTitle);
    // Cancelling keeps the folder chosen before, if there was one.
    if (!folder || folder->empty()) return;
    m_outputFolder = *folder;
    // A long path keeps its start and its last folders in sight.
    const QString path = QString::fromStdString(*folder);
    // Only the label's text is shortened; m_outputFolder keeps the full path for the export.
    outputFolderLabel->setTitle(outputFolderLabel->font()
                                    ? QFontMetricsF(outputFolderLabel->font()->qFont())
                                          .elidedText(path, Qt::ElideMiddle, outputFolderLabel->width())
                                    : path);
    // Clears a complaint about the folder chosen earlier.
    m_messageLine->show(QString());
}

void ZBBatchExportPanelController::onOKButton() {
    // Saved first, so the choices are remembered even when the folder step below stops the export.
    saveUserDefaults();
    // OK without a folder opens the chooser instead of failing; the second test catches a chooser
    // that was cancelled, and the panel stays open.
    if (!m_outputFolder) selectOutputFolder();
    if (!m_outputFolder) return;
    // A folder that went away or that the user may not write to would fail every file.
    if (!isWritableFolder(*m_outputFolder)) return m_messageLine->show(kUnwritableFolderMessage);
    // Compares the channels of the source with those of the chosen format, for example 2 against
    // 1.
    warnOfMixdown(selectedFileType(), proposedExportFormat().channelCount,
                  fileFormatConfigController().audioFormat().channelCount);
    endWithCode(kResponseOK);
    // Still reads the checkboxes, the metadata form and the format sheet, so these must outlive
    // the end of the panel.
    startBatchExport();
}

void ZBBatchExportPanelController::onCancelButton() {
    saveUserDefaults();
    endWithCode(kResponseCancel);
}

void ZBBatchExportPanelController::startBatchExport() {
    const auto document = m_project->document();
    if (!document) return;
    std::vector<vesk::Marker> markers = document->allMarkers(m_revision);
    if (markers.empty()) return;

    NRFileFormatConfigController& sheet = fileFormatConfigController();
    BatchExportRequest request{vesk::Path(*m_outputFolder), selectedFileType(), sheet.audioFormat(),
                               sheet.fileFlags(), includeTrackNumbersCheckbox->isOn()};
    // The sheet supplies the other flags; the metadata comes from this panel's form and replaces
    // whatever the sheet's flags held.
    request.flags.writeMetadata = true;
    request.flags.metadata = m_form->metadata();
    const bool show = showOutputFolderInFinderCheckbox->isOn();
    // Through the project's queue of long commands, as every export; the job holds the panel until
    // its end has run on the main queue.
    const size_t count = markers.size();
    // The markers are moved away here, which is why their number was taken beforehand. With 12
    // markers, 11 failures still open the folder and 12 do not; batchDidFinish gets the number of
    // failures either way. The checkbox state and the folder are captured as values, so the
    // callback uses what was chosen at OK.
    m_project->batchExport(m_revision, std::move(markers), request,
                           [self = shared_from_this(), folder = request.folder, show, count](size_t failed) {
                               // A batch that wrote nothing has nothing to show in the folder.
                               if (show && failed < count && self->m_services.openFolderInFileViewer)
                                   self->m_services.openFolderInFileViewer(folder);
                               if (self->m_services.batchDidFinish) self->m_services.batchDidFinish(failed);
                           });
}
