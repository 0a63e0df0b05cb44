#include "helper/jobs/SelectionHook.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "helper/jobs/SubmittedFiles.h"

#include <QByteArray>

namespace {
const QString kVariable = QStringLiteral("TRAVOK_HELPER_SELECTJOB%1");
}

void SelectionHook::SetUp()
{
    std::call_once(mOnce, [this] {
        mEnvironment = QProcessEnvironment::systemEnvironment();
        mCounter = mEnvironment.contains(kVariable.arg(1)) ? 1 : 0;
    });
}

bool SelectionHook::IsOn()
{
    SetUp();
    return mCounter.load() != 0;
}

QStringList SelectionHook::NextPaths()
{
    SetUp();
    if (mCounter.load() == 0)
        return {};
    const int theNumber = mCounter.fetch_add(1);
    const QByteArray theValue = mEnvironment.value(kVariable.arg(theNumber)).toUtf8();
    QStringList thePaths;
    for (const QByteArray& thePath : QByteArray::fromPercentEncoding(theValue).split(';')) {
        // Read as text, such a name would become one with U+FFFD, which names no file.
        if (!PMacFileSupport::IsUTF8Text(thePath.toStdString()))
            SubmittedFiles::RefuseNameThatIsNoText(thePath);
        if (!thePath.isEmpty())
            thePaths << QString::fromUtf8(thePath);
    }
    return thePaths;
}
