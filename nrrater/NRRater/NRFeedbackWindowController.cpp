/*
 * Shows one form at a time below a category pop-up. Each change of category runs through
 * categorySelectionDidChange, which takes the current form out of the container and has showForm
 * build the next one. The pop-up's index is the only record of the chosen category, and the
 * activate methods steer the window through it.
 */
#include "nrrater/NRRater/NRFeedbackWindowController.h"

#include "nrrater/NRRater/NRRater.h"

#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

NRFeedbackWindowController::NRFeedbackWindowController(NRRater& rater)
    : m_rater(rater), m_categorySelectPopUp(new QComboBox(this)), m_subviewContainer(new QWidget(this)) {
    setWindowTitle(QStringLiteral("%1 Support Center").arg(rater.appName()));
    resize(480, 400);
    // The order must match the Category enum, because the index is used directly as a category:
    // "Report a Bug" sits at 1, which is BugReport.
    m_categorySelectPopUp->addItems({QStringLiteral("Request a Feature"), QStringLiteral("Report a Bug"),
                                     QStringLiteral("Rate %1").arg(rater.appName()),
                                     QStringLiteral("Contact Support")});
    auto* container = new QVBoxLayout(m_subviewContainer);
    container->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("What can we do for you?"), this));
    header->addWidget(m_categorySelectPopUp, 1);
    layout->addLayout(header);
    layout->addWidget(m_subviewContainer, 1);
    // Connected after the items are added: filling an empty combo box selects entry 0 and
    // announces it, which would build a feature-request form nobody had asked for yet.
    connect(m_categorySelectPopUp, &QComboBox::currentIndexChanged, this,
            [this] { categorySelectionDidChange(); });
}

void NRFeedbackWindowController::showWindow() {
    // Over the window it was asked from (else the screen's middle), not at the screen's corner.
    if (!std::exchange(m_placed, true)) {
        // Null when no window of the application is active; the primary screen's free area then
        // serves as the rectangle to centre on. With no screen at all the window isn't moved.
        const QWidget* over = QApplication::activeWindow();
        if (const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            move(uip::centredTopLeft(over ? over->frameGeometry() : available, size(), available));
        }
    }
    show();
    raise();
    activateWindow();
}

void NRFeedbackWindowController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) return (void)close();
    QWidget::keyPressEvent(event);
}

void NRFeedbackWindowController::activate(Category category) {
    // Setting the index a combo box already has emits no signal. A new window stands at 0, so
    // asking for FeatureRequest would leave the container empty without this direct call.
    if (m_categorySelectPopUp->currentIndex() == category)
        categorySelectionDidChange();
    else
        m_categorySelectPopUp->setCurrentIndex(category); // announces the change
}

void NRFeedbackWindowController::categorySelectionDidChange() {
    removeCurrentSubview();
    switch (m_categorySelectPopUp->currentIndex()) {
    case FeatureRequest:
        showFeatureRequestView();
        break;
    case BugReport:
        showBugReportView();
        break;
    case Rating:
        showRatingView();
        break;
    case ContactSupport:
        showContactSupportView();
        break;
    default:
        break;
    }
}

// Deletes the earlier form of this kind, along with what was typed in it, before making the new
// one. Callers take the visible form out of the layout first, or two forms of different kinds
// would share the container.
template <typename Form> void NRFeedbackWindowController::showForm(QPointer<Form>& held) {
    delete held.data();
    held = new Form(m_rater);
    m_subviewContainer->layout()->addWidget(held);
}

void NRFeedbackWindowController::showRatingView() {
    showForm(m_ratingViewController);
}

void NRFeedbackWindowController::showBugReportView() {
    showForm(m_bugReportViewController);
}

void NRFeedbackWindowController::showFeatureRequestView() {
    showForm(m_featureReuquestViewController);
}

void NRFeedbackWindowController::showContactSupportView() {
    showForm(m_contactSupportViewController);
}

void NRFeedbackWindowController::removeCurrentSubview() {
    QLayoutItem* item = m_subviewContainer->layout()->takeAt(0);
    if (!item) return;
    // Taking the item out of the layout leaves the form a child of the container, so it would stay
    // visible under the next one unless hidden. Deleting the item does not delete the form.
    if (QWidget* form = item->widget()) form->hide();
    delete item;
}
