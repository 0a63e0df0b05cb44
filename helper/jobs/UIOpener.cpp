/*
 * Shows the dialog that a request asks for on the GUI thread and emits the picked paths; once
 * Close has run, every request answers empty at once without a dialog.
 */
#include "helper/jobs/UIOpener.h"

#include <QFileDialog>

QString UIOpener::FileFilter(const QString& acceptFileTypes)
{
    if (acceptFileTypes.isEmpty())
        return QString();
    // Empty parts are kept, so "pdf,,jpg" gives "*.pdf *. *.jpg".
    return QStringLiteral("*.")
           + acceptFileTypes.split(QLatin1Char(','), Qt::KeepEmptyParts).join(QStringLiteral(" *."));
}

void UIOpener::Close()
{
    mState->closed = true;
    // The empty answer ends the wait of a proxy that already asked.
    emit JobSelected(QStringList());
}

void UIOpener::SelectJob(bool inJobFolder, QString inAcceptFileTypes)
{
    QStringList thePaths;
    if (mState->closed) {
        emit JobSelected(thePaths);
        return;
    }
    if (inJobFolder) {
        // A picked link to a folder comes back as the link's own path, not resolved.
        const QString theFolder = QFileDialog::getExistingDirectory(nullptr, QString(), QString(),
                                                                    QFileDialog::DontResolveSymlinks);
        // A cancelled dialog returns an empty string, which sends an empty list.
        if (!theFolder.isEmpty())
            thePaths << theFolder;
    } else {
        thePaths = QFileDialog::getOpenFileNames(nullptr, QString(), QString(), FileFilter(inAcceptFileTypes),
                                                 nullptr);
    }
    emit JobSelected(thePaths);
}
