/*
 * Counts the long operations of a project and shows one overlay for as long as the count is above
 * zero. Each begin raises the count and puts its own title on the overlay; each progress event
 * moves the shared bar; each finish lowers the count, and the one that reaches zero fades the
 * overlay out. The delegate supplies the parent view and is told of showing and hiding.
 */
#include "morva/shell/ZBProgressController.h"

#include "duvaver2/NRUIKit/Views/NRUIColoredView/NRUIColoredView.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUIProgressBar.h"
#include "morva/project/MorvaProject.h"
#include "platform/ui/Animator.h"

#include <filesystem>

namespace {

QString lastPathComponent(const vesk::Path& path) {
    // "/audio/takes/one.wav" gives "one.wav"; a path ending in a slash gives an empty name.
    return QString::fromStdString(std::filesystem::path(path.string()).filename().string());
}

} // namespace

std::shared_ptr<ZBProgressController> ZBProgressController::create(std::shared_ptr<MorvaProject> project) {
    // Registration takes a shared pointer, so it has to wait until the object is complete and
    // owned; the project is copied here because the next line still uses it.
    std::shared_ptr<ZBProgressController> controller(new ZBProgressController(project));
    project->registerListener(controller);
    return controller;
}

ZBProgressController::ZBProgressController(std::shared_ptr<MorvaProject> project)
    : m_project(std::move(project)) {
    // The panel starts without a parent and is put into the window at the first show. The label
    // and the bar are its children and go when it goes.
    m_view = uip::View::create<NRUIColoredView>(QRectF(0, 0, kOverlayWidth, kOverlayHeight), nullptr);
    m_view->setFillColor(uip::Color::white(0.16, 0.88));
    m_view->setCornerRadius(8);
    m_titleLabel = uip::View::create<NRUILabel>(QRectF(16, 38, kOverlayWidth - 32, 20), m_view.data());
    m_titleLabel->setAlignment(NRUILabel::Center);
    m_titleLabel->setFontColor(uip::Color::white(0.95));
    m_progressBar = uip::View::create<NRUIProgressBar>(QRectF(16, 16, kOverlayWidth - 32, 10), m_view.data());
    // The title says what runs; a percentage would not fit a bar this thin.
    m_progressBar->setDrawPercentLabel(false);
}

ZBProgressController::~ZBProgressController() {
    // This listener has already expired: the removal drops the entries of gone listeners.
    m_project->unregisterListener({});
    // Null if a parent widget has already destroyed the panel, and deleting null does nothing.
    delete m_view.data();
}

NRUIColoredView* ZBProgressController::view() const {
    return m_view;
}

NRUIProgressBar* ZBProgressController::progressBar() const {
    return m_progressBar;
}

NRUILabel* ZBProgressController::titleLabel() const {
    return m_titleLabel;
}

void ZBProgressController::showProgressViewWithTitle(const QString& title) {
    auto delegate = m_delegate.lock();
    // The caller has counted the operation already, so a begin that shows nothing is still
    // balanced by its finish.
    if (!m_view || !delegate) return;
    QWidget* parent = delegate->parentViewForProgressController(*this);
    if (!parent) return;
    const double width = m_view->frame().width(), height = m_view->frame().height();
    // Decided before setParent(), after which the parents would be equal and a first appearance
    // would be missed.
    const bool appearing = m_view->parentWidget() != parent || m_view->isHidden();
    if (m_view->parentWidget() != parent) m_view->setParent(parent);
    // Centred anew at each show, as the window may have changed size: in a parent of 1000 by 600
    // the 320 by 72 panel lands at 340, 264.
    m_view->setFrame(
        QRectF(parent->width() / 2.0 - width / 2, parent->height() / 2.0 - height / 2, width, height));
    m_view->raise();
    m_view->show();
    // A fade-out still running is replaced.
    fadeView(appearing ? 0 : m_view->alphaValue(), 1);
    // An operation that begins while another runs takes over the title and sets the bar back to 0.
    m_progressBar->setProgress(0);
    m_titleLabel->setTitle(title);
    // Sent at each begin that shows the panel, while overlapping operations end in a single
    // disappear: two begins and two finishes give two shows and one disappear, so the delegate
    // must not pair them.
    delegate->progressControllerDidShow(*this);
}

void ZBProgressController::hideProgressView() {
    if (m_view && !m_view->isHidden()) fadeView(m_view->alphaValue(), 0);
    // Sent as the fade starts, not 0.25 seconds later when it ends, and also when there was no
    // visible panel to fade.
    if (auto delegate = m_delegate.lock()) delegate->progrssControllerDidDisappear(*this);
}

void ZBProgressController::fadeView(double from, double to) {
    // The animation may outlast the panel, so both callbacks check a QPointer instead of keeping a
    // bare pointer.
    QPointer<NRUIColoredView> view = m_view;
    uip::Animator::shared().animate(
        view.data(), "alphaValue", from, to, kFadeSeconds,
        [view](double alpha) {
            if (view) view->setAlphaValue(alpha);
        },
        // A fade-out that a new begin replaced leaves the view shown.
        [view, to](bool finished) {
            if (view && finished && to == 0) view->hide();
        });
}

void ZBProgressController::operationDidBegin(const QString& title) {
    ++m_runningOperations;
    showProgressViewWithTitle(title);
}

void ZBProgressController::operationDidFinish() {
    // A finish without a begin (or a second one) never takes the count below zero.
    if (m_runningOperations == 0) return;
    // An import with a save begun during it counts 1, 2, 1, 0, and only the last step hides the
    // overlay.
    if (--m_runningOperations == 0) hideProgressView();
}

void ZBProgressController::setProgress(vesk::Float32 progress) {
    // Updates do not say which operation they belong to, so overlapping ones move the bar in turn.
    if (m_progressBar) m_progressBar->setProgress(double(progress));
}

void ZBProgressController::projectDidBeginApplyingEffect(ProjectRef, std::string name) {
    operationDidBegin(QStringLiteral("Applying %1").arg(QString::fromStdString(name)));
}
void ZBProgressController::projectDidUpdateEffectProgress(ProjectRef, vesk::Float32 progress) {
    setProgress(progress);
}
void ZBProgressController::projectDidFinishApplyingEffect(ProjectRef, std::string) {
    operationDidFinish();
}

void ZBProgressController::projectDidBeginPaste(ProjectRef) {
    operationDidBegin(QStringLiteral("Pasting"));
}
void ZBProgressController::projectDidUpdatePasteProgress(ProjectRef, vesk::Float32 progress) {
    setProgress(progress);
}
void ZBProgressController::projectDidFinishPaste(ProjectRef) {
    operationDidFinish();
}

void ZBProgressController::projectDidBeginImport(ProjectRef, vesk::Path path) {
    operationDidBegin(QStringLiteral("Reading file %1 ...").arg(lastPathComponent(path)));
}
void ZBProgressController::projectDidUpdateImportProgress(ProjectRef, vesk::Float32 progress) {
    setProgress(progress);
}
// The path is not compared with the one that began: finishes are only counted.
void ZBProgressController::projectDidFinishImport(ProjectRef, vesk::Path) {
    operationDidFinish();
}

void ZBProgressController::projectDidBeginExport(ProjectRef, vesk::Path path) {
    operationDidBegin(QStringLiteral("Writing file %1 ...").arg(lastPathComponent(path)));
}
void ZBProgressController::projectDidUpdateExportProgress(ProjectRef, vesk::Float32 progress) {
    setProgress(progress);
}
void ZBProgressController::projectDidFinishExport(ProjectRef, vesk::Path) {
    operationDidFinish();
}

void ZBProgressController::projectDidBeginSaveOperation(ProjectRef, vesk::Path path) {
    operationDidBegin(QStringLiteral("Saving workspace %1 ...").arg(lastPathComponent(path)));
}
void ZBProgressController::projectDidUpdateSaveProgress(ProjectRef, vesk::Float32 progress) {
    setProgress(progress);
}
void ZBProgressController::projectDidFinishSaveOperation(ProjectRef, vesk::Path) {
    operationDidFinish();
}
