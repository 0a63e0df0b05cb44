#include "helper/app/OriginQuestion.h"

#include "helper/crashsettings/DisplayReach.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

QString OriginQuestionText(const QString& origin)
{
    return QStringLiteral("%1 wants to use Travok_Helper to open and upload your job files. Allow?")
        .arg(origin);
}

void ShowOriginQuestion(const QString& origin, std::function<void(OriginAnswer)> done)
{
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Travok_Helper"), OriginQuestionText(origin));
    // The origin is the page's text: never read as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* allow = box->addButton(QStringLiteral("Allow"), QMessageBox::AcceptRole);
    QPushButton* deny = box->addButton(QStringLiteral("Deny"), QMessageBox::RejectRole);
    box->setDefaultButton(deny);
    box->setEscapeButton(deny);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The helper has no window of its own that the question could come up behind.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    QObject::connect(box, &QDialog::finished, box, [box, allow, done = std::move(done)] {
        done(box->clickedButton() == allow ? OriginAnswer::Allow : OriginAnswer::Deny);
    });
    box->show();
}

OriginPrompter DesktopOriginPrompter()
{
    return [](const QString& origin, std::function<void(OriginAnswer)> done) {
        if (ShowsNothing(QGuiApplication::platformName()))
            done(OriginAnswer::NoDisplay);
        else
            ShowOriginQuestion(origin, std::move(done));
    };
}
