#pragma once
// Fills an editor window's time display: the cursor time of the active revision, following the
// moving cursor 24 times a second while the document plays or records, and above it the window's
// file name or the status of a running long operation or peak generation.
// Made with create() by the window controller, which holds it and sends it the file name; it
// holds the project and listens to it. Main thread only.

#include "morva/project/MorvaProjectEventListener.h"
#include "morva/shell/ZBLCDView.h"
#include "morva/shell/ZBPlacedSubcontroller.h"
#include "platform/foundation/NotificationCenter.h"
#include "vesk/foundation/Utils.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class MorvaProject;

class ZBLCDController : public ZBPlacedSubcontroller,
                        public MorvaProjectEventListener,
                        public std::enable_shared_from_this<ZBLCDController> {
public:
    // Registers with the project as a listener.
    static std::shared_ptr<ZBLCDController> create(std::shared_ptr<MorvaProject> project);
    ~ZBLCDController() override;

    QWidget* view() const override;
    ZBLCDView* lcdView() const { return m_lcdView; }

    const QString& filename() const { return m_filename; }
    // Stores the name and shows it as the status.
    void setFilename(const QString& filename);

    // The refresh timer, present only while the document plays or records.
    const QTimer* updateTimer() const { return m_updateTimer.get(); }
    void createUpdateTimer();
    void destroyUpdateTimer();
    void refresh();
    void updateTimestamp();
    // "HH:MM:SS.mmm"; more than 99 hours widen the first field.
    static QString formatTimeInfo(const vesk::utils::math::TimeInfo& time);
    // Peak generation began or ended: its status, then back to the text it replaced.
    void genBegin();
    void genEnd();

    // WaveEditorSubcontroller
    void configureWithNewDocument() override;
    void destroyEverything() override;
    void lockUserInterface() override {}
    void unlockUserInterface() override {}
    void switchColorScheme(const std::string&) override {}

    // MorvaProjectEventListener
    void projectDidBeginPlayback(ProjectRef) override;
    void projectDidBeginRecording(ProjectRef) override;
    void projectDidFinishPlayback(ProjectRef) override;
    void projectDidFinishRecording(ProjectRef) override;
    void projectDidChangeCursorPosition(ProjectRef) override;
    void projectDidSwitchActiveRevision(ProjectRef, RevisionID revision, RevisionID previous) override;
    void projectDidBeginImport(ProjectRef, vesk::Path path) override;
    void projectDidBeginExport(ProjectRef, vesk::Path path) override;
    void projectDidBeginSaveOperation(ProjectRef, vesk::Path path) override;
    void projectDidBeginApplyingEffect(ProjectRef, std::string name) override;
    void projectDidFinishImport(ProjectRef, vesk::Path) override;
    void projectDidFinishExport(ProjectRef, vesk::Path) override;
    void projectDidFinishSaveOperation(ProjectRef, vesk::Path) override;
    void projectDidFinishApplyingEffect(ProjectRef, std::string) override;

private:
    explicit ZBLCDController(std::shared_ptr<MorvaProject> project);

    void operationDidFinish();

    std::shared_ptr<MorvaProject> m_project;
    QPointer<ZBLCDView> m_lcdView;
    std::unique_ptr<QTimer> m_updateTimer;
    QString m_previousText;
    QString m_filename;
    foundation::NotificationCenter::Observer m_generationBeginObserver;
    foundation::NotificationCenter::Observer m_generationEndObserver;
};
