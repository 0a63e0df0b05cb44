#include "crashreporter/CrashReporter.h"

#include "crashreporter/CrashReportDocument.h"
#include "crashreporter/CrashReporterArguments.h"
#include "crashreporter/CrashReporterForm.h"
#include "crashreporter/CrashReporterResources.h"
#include "crashreporter/ReporterFtpThread.h"
#include "crashreporter/SystemDescription.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/DumpFileNames.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

QString ReadOSVersionText()
{
    try {
        return QString::fromStdString(GetOSVersionText());
    } catch (...) {  // the report says so rather than failing
        return QStringLiteral("Unknown");
    }
}

// Room for rounding between the measures here and the label's own layout.
int LineRoom(const QLabel& inLabel, const QFontMetrics& inMetrics)
{
    return inLabel.minimumWidth() - inMetrics.averageCharWidth();
}

// The program's name as the heading shows it: in one line with the start of the sentence, shortened
// in the middle to the room the start leaves on the label's first line (in the font the style sheet
// gives it). A name that did not fit there would be wrapped at any space or mark inside it.
QString HeadingName(const QString& inName, const QString& inSentence, QLabel& inLabel)
{
    inLabel.ensurePolished();
    const QFontMetrics metrics(inLabel.font());
    const QString start = inSentence.left(inSentence.indexOf(QLatin1String("%1")));
    const int room = std::max(LineRoom(inLabel, metrics) - metrics.horizontalAdvance(start),
                              4 * metrics.averageCharWidth());
    return metrics.elidedText(inName.simplified(), Qt::ElideMiddle, room);
}

// Text the line breaker must not split: no space, and a word joiner wherever it could break.
QString Unbreakable(const QString& inText)
{
    QString text = inText;
    text.replace(QLatin1Char(' '), QChar::Nbsp);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    QString out;
    int from = 0;
    for (int at = breaks.toNextBoundary(); at > 0 && at < text.size(); at = breaks.toNextBoundary()) {
        out += text.midRef(from, at - from);
        out += QChar(0x2060);
        from = at;
    }
    out += text.midRef(from);
    return out;
}

// The dump's name as the link shows it: in one line, after the sentence or below it, shortened in
// the middle when it is longer than a line.
QString DumpLinkName(const QString& inFileName, QLabel& inLabel)
{
    inLabel.ensurePolished();
    const QFontMetrics metrics(inLabel.font());
    return Unbreakable(metrics.elidedText(inFileName, Qt::ElideMiddle, LineRoom(inLabel, metrics)));
}

}  // namespace

CrashReporter::CrashReporter(const QString& inApplicationName, const QString& inDumpPath,
                             const QString& inBuild, const QString& inVersion, const QString& inBehavior,
                             bool inFullDump, QWidget* inParent, ReporterFtpThread* inUploadThread)
    : QMainWindow(inParent),
      mForm(new CrashReporterForm),
      mUploadThread(inUploadThread ? inUploadThread : new ReporterFtpThread),
      mBehavior(inBehavior),
      mDumpFile(new QFile(inDumpPath)),
      mApplicationName(inApplicationName),
      mBuild(inBuild),
      mVersion(inVersion)
{
    LoadCrashReporterResources();
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowFullscreenButtonHint);
    mForm->SetUp(this);

    // The name is data: shown as plain text, never as rich text.
    mForm->theCrashAppName->setTextFormat(Qt::PlainText);
    const QString sentence = mForm->theCrashAppName->text();
    mForm->theCrashAppName->setText(
        sentence.arg(HeadingName(mApplicationName, sentence, *mForm->theCrashAppName)));
    // The link carries the folder's URL fully encoded, so that a space or quote in the path
    // cannot end the unquoted attribute; the shown name is escaped as rich text.
    const QFileInfo dump(inDumpPath);
    const QString folderUrl =
        QUrl::fromLocalFile(QDir::toNativeSeparators(dump.absolutePath())).toString(QUrl::FullyEncoded);
    const QString linkText = inFullDump ? tr("Full crash dump has been generated: <a href=%1> %2</a>")
                                        : tr("A crash report has been generated: <a href=%1> %2</a>");
    mDumpLinkText =
        linkText.arg(folderUrl, DumpLinkName(dump.fileName(), *mForm->theCrashDumpPath).toHtmlEscaped());
    mForm->theCrashDumpPath->setText(mDumpLinkText);

    if (inFullDump) {
        const std::initializer_list<QWidget*> controls = {mForm->theComments,      mForm->theCommentsEditor,
                                                          mForm->theEmail,         mForm->theEmailEditor,
                                                          mForm->theDoNotAskAgain, mForm->theSendTo};
        for (QWidget* control : controls)
            control->setEnabled(false);
    }
    mForm->theEmailEditor->setText(
        GetCrashReporterText(CrashReporterSettings::kEmailForCrashReport, QString()).text);

    connect(mUploadThread, &ReporterFtpThread::Done, this, &CrashReporter::FtpDone, Qt::AutoConnection);
}

CrashReporter::~CrashReporter()
{
    mUploadThread->Abort();
    mUploadThread->wait();
    delete mUploadThread;
    delete mDumpFile;
    RemoveReport();
    delete mForm;
}

void CrashReporter::RemoveReport()
{
    if (!mReportFile)
        return;
    mReportFile->remove();
    delete mReportFile;
    mReportFile = nullptr;
}

void CrashReporter::WriteReport()
{
    CrashReportValues values;
    values.comments = mForm->theCommentsEditor->toPlainText();
    values.email = mForm->theEmailEditor->text();
    values.appName = mApplicationName;
    values.appVersion = mVersion;
    values.buildNumber = mBuild;
    values.os = QString::fromLatin1(kCrashReportOSName);
    values.osVersion = ReadOSVersionText();
    values.crashTime = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);

    // Only a report this window wrote is replaced; the new one is always created afresh.
    RemoveReport();
    const QString path = mDumpFile->fileName() + QLatin1String(kDumpReportSuffix);
    QString error;
    if (WriteNewPrivateFile(path, BuildCrashReport(values).toUtf8(), &error)) {
        mReportFile = new QFile(path);
        mReportError.clear();
    } else {
        mReportError = QStringLiteral("\"%1\": %2").arg(path, error);
    }
}

void CrashReporter::StartUpload()
{
    mUploadThread->wait();
    mUploadThread->SetDumpFile(mDumpFile);
    mUploadThread->SetReportFile(mReportFile);
    mUploadThread->StartRun(QThread::InheritPriority);
    mUploadUnderWay = true;
}

void CrashReporter::Quit()
{
    QCoreApplication::exit(0);
}

void CrashReporter::Wait(int inMilliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(inMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void CrashReporter::ShowOthersWaiting(int inCount)
{
    const QString others = inCount == 1
                               ? tr("1 more crash report waits for its turn after this one.")
                               : tr("%1 more crash reports wait for their turn after this one.").arg(inCount);
    mForm->theCrashDumpPath->setText(inCount > 0 ? mDumpLinkText + QStringLiteral("<br>") + others
                                                 : mDumpLinkText);
}

void CrashReporter::SetEditable(bool inEditable)
{
    mForm->theSendTo->setEnabled(inEditable);
    mForm->theCommentsEditor->setReadOnly(!inEditable);
    mForm->theEmailEditor->setReadOnly(!inEditable);
}

void CrashReporter::Warn(const QString& inText)
{
    QMessageBox box(QMessageBox::Warning, tr("Error"), inText, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void CrashReporter::StoreSetting(const char* inKey, const QString& inValue)
{
    const QString error = SetCrashReporterSetting(QString::fromLatin1(inKey), inValue);
    if (error.isEmpty() || mSettingError.contains(error))
        return;
    mSettingError = mSettingError.isEmpty() ? error : mSettingError + QStringLiteral("; ") + error;
}

void CrashReporter::on_theCancel_clicked()
{
    if (mForm->theDoNotAskAgain->isChecked())
        StoreSetting(CrashReporterSettings::kReporterBehavior,
                     QString::fromLatin1(CrashReporterSettings::kNever));
    QCoreApplication::exit(0);
}

void CrashReporter::on_theSendTo_clicked()
{
    SetEditable(false);
    WriteReport();
    // The user's comments go only with the report: without it nothing is sent, and the user may
    // try again (once there is room on the disk, say) or cancel.
    if (!mReportFile) {
        Warn(tr("The crash report could not be written (%1), so nothing was sent. You may try again or "
                "cancel.")
                 .arg(mReportError));
        SetEditable(true);
        return;
    }
    StartUpload();
    const QString email = mForm->theEmailEditor->text();
    if (!email.isEmpty())
        StoreSetting(CrashReporterSettings::kEmailForCrashReport, email);
    if (mForm->theDoNotAskAgain->isChecked())
        StoreSetting(CrashReporterSettings::kReporterBehavior,
                     QString::fromLatin1(CrashReporterSettings::kAlways));
}

void CrashReporter::on_theCrashDumpPath_linkActivated(QString link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

void CrashReporter::FtpDone(bool inError, QString inMessage)
{
    mUploadUnderWay = false;
    mSent = !inError;
    mUploadError = inError ? inMessage : QString();
    if (mSent && !mDumpFile->remove())
        mDumpRemovalError = QStringLiteral("\"%1\": %2").arg(mDumpFile->fileName(), mDumpFile->errorString());
    if (inError && mBehavior == QLatin1String(CrashReporterSettings::kAskUser)) {
        Warn(tr("Failed to send the crash report: %1").arg(inMessage));
        SetEditable(true);
        return;
    }
    // A report that was not sent never ends the program as a success.
    QCoreApplication::exit(inError ? kExitUploadFailed : 0);
}
