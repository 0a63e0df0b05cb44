#include "helper/jobs/JobUploadForm.h"

#include <QUuid>

void JobUploadForm::AddField(const QString& name, const QString& value)
{
    fields.append({name, value});
}

void JobUploadForm::AddFile(const QString& file, const QString& pathInJob)
{
    const int theIndex = fileParts.size();
    fileParts.append({QStringLiteral("file[%1][file]").arg(theIndex), file});
    fields.append({QStringLiteral("file[%1][path]").arg(theIndex), pathInJob});
}

QStringList JobUploadForm::FilePaths() const
{
    QStringList thePaths;
    for (const auto& thePart : fileParts)
        thePaths.append(thePart.second);
    return thePaths;
}

QString JobUploadForm::RandomPathInJob()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
