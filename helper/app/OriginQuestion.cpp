#include "helper/app/OriginQuestion.h"

#include "helper/crashsettings/DisplayReach.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Tells the user's closing of its window (its title bar's button), which denies, from the program's
// closing of the question as it ends, which no user answered.
class QuestionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    bool closedByItsWindow = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        closedByItsWindow = true;
        QMessageBox::closeEvent(event);
    }
};

}  // namespace

QString OriginQuestionText(const QString& origin)
{
    return QStringLiteral("%1 wants to use Travok_Helper to open and upload your job files.").arg(origin);
}

QString OriginQuestionDetails()
{
    return QStringLiteral(
        "Allow always: its pages may do so from now on, also after Travok_Helper starts again. "
        "Deny: they are refused until Travok_Helper starts again.");
}

void ShowOriginQuestion(const QString& origin, std::function<void(OriginAnswer)> done)
{
    auto* box =
        new QuestionBox(QMessageBox::Question, QStringLiteral("Travok_Helper"), OriginQuestionText(origin));
    // The origin is the page's text: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(OriginQuestionDetails());
    QPushButton* allow = box->addButton(QStringLiteral("Allow always"), QMessageBox::AcceptRole);
    QPushButton* deny = box->addButton(QStringLiteral("Deny"), QMessageBox::RejectRole);
    // The box may come up while the user types elsewhere: no key allows, only a click (or Space
    // on the button the user moved to). A focused button would otherwise take Return itself.
    allow->setAutoDefault(false);
    box->setDefaultButton(deny);
    box->setEscapeButton(deny);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The helper has no window of its own that the question could come up behind.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    QObject::connect(box, &QDialog::finished, box, [box, allow, done = std::move(done)] {
        const QAbstractButton* clicked = box->clickedButton();
        if (clicked == allow)
            done(OriginAnswer::Allow);
        else if (clicked || box->closedByItsWindow)
            done(OriginAnswer::Deny);
        else
            done(OriginAnswer::Unanswered);
    });
    box->show();
    // Once shown: showing gives the focus to the first button.
    deny->setFocus();
}

OriginPrompter DesktopOriginPrompter()
{
    return [](const QString& origin, std::function<void(OriginAnswer)> done) {
        if (!ShowsToAKnownUser(QGuiApplication::platformName()))
            done(OriginAnswer::NoDisplay);
        else
            ShowOriginQuestion(origin, std::move(done));
    };
}
