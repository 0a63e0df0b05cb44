#include "helper/jobs/SelectionHook.h"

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
    return QString::fromUtf8(QByteArray::fromPercentEncoding(theValue))
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}
