#pragma once
// The progress overlay of an editor window: while a long document operation runs (an effect, a
// paste, an import, an export, a save) a small panel with a title and a bar sits in the middle of
// the window and the window is locked. Overlapping operations share one overlay: it shows at the
// first begin and goes, unlocking the window, only when the last of them has finished.
// Made with create() by the window controller, which is its delegate (held weakly); it holds the
// project and listens to it. Main thread only.

#include "morva/project/MorvaProjectEventListener.h"
#include "morva/project/WaveEditorSubcontroller.h"

#include <QPointer>
#include <QString>

#include <memory>

class MorvaProject;
class NRUIColoredView;
class NRUILabel;
class NRUIProgressBar;
class QWidget;
class ZBProgressController;

class ZBProgressControllerDelegate {
public:
    virtual ~ZBProgressControllerDelegate() = default;
    // The view the overlay covers; nullptr shows nothing.
    virtual QWidget* parentViewForProgressController(ZBProgressController& controller) = 0;
    virtual void progressControllerDidShow(ZBProgressController& controller) = 0;
    virtual void progrssControllerDidDisappear(ZBProgressController& controller) = 0;
};

class ZBProgressController : public MorvaProjectEventListener, public WaveEditorSubcontroller {
public:
    static constexpr double kOverlayWidth = 320;
    static constexpr double kOverlayHeight = 72;
    static constexpr double kFadeSeconds = 0.25;

    // Registers with the project as a listener.
    static std::shared_ptr<ZBProgressController> create(std::shared_ptr<MorvaProject> project);
    ~ZBProgressController() override;

    void setDelegate(std::weak_ptr<ZBProgressControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    NRUIColoredView* view() const;
    NRUIProgressBar* progressBar() const;
    NRUILabel* titleLabel() const;
    // Operations begun and not yet finished.
    int runningOperations() const { return m_runningOperations; }

    void showProgressViewWithTitle(const QString& title);
    void hideProgressView();

    // WaveEditorSubcontroller: nothing to do for any of them.
    void configureWithNewDocument() override {}
    void destroyEverything() override {}
    void lockUserInterface() override {}
    void unlockUserInterface() override {}
    void switchColorScheme(const std::string&) override {}

    // MorvaProjectEventListener
    void projectDidBeginRecording(ProjectRef) override {}
    void projectDidBeginApplyingEffect(ProjectRef, std::string name) override;
    void projectDidUpdateEffectProgress(ProjectRef, vesk::Float32 progress) override;
    void projectDidFinishApplyingEffect(ProjectRef, std::string) override;
    void projectDidBeginPaste(ProjectRef) override;
    void projectDidUpdatePasteProgress(ProjectRef, vesk::Float32 progress) override;
    void projectDidFinishPaste(ProjectRef) override;
    void projectDidBeginImport(ProjectRef, vesk::Path path) override;
    void projectDidUpdateImportProgress(ProjectRef, vesk::Float32 progress) override;
    void projectDidFinishImport(ProjectRef, vesk::Path) override;
    void projectDidBeginExport(ProjectRef, vesk::Path path) override;
    void projectDidUpdateExportProgress(ProjectRef, vesk::Float32 progress) override;
    void projectDidFinishExport(ProjectRef, vesk::Path) override;
    void projectDidBeginSaveOperation(ProjectRef, vesk::Path path) override;
    void projectDidUpdateSaveProgress(ProjectRef, vesk::Float32 progress) override;
    void projectDidFinishSaveOperation(ProjectRef, vesk::Path) override;

private:
    explicit ZBProgressController(std::shared_ptr<MorvaProject> project);

    void operationDidBegin(const QString& title);
    void operationDidFinish();
    void setProgress(vesk::Float32 progress);
    void fadeView(double from, double to);

    std::shared_ptr<MorvaProject> m_project;
    std::weak_ptr<ZBProgressControllerDelegate> m_delegate;
    QPointer<NRUIColoredView> m_view;
    QPointer<NRUIProgressBar> m_progressBar;
    QPointer<NRUILabel> m_titleLabel;
    int m_runningOperations = 0;
};
