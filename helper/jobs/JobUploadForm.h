#pragma once

#include "network/webservice/TravokWebServiceClient.h"

#include <QString>
#include <QStringList>

// The multipart form of a job upload: its fields in the order added, and per file a part
// "file[i][file]" with the field "file[i][path]", its path inside the job (i counts from 0).
struct JobUploadForm {
    TravokWebServiceClient::NamedTexts fields;
    TravokWebServiceClient::NamedTexts fileParts;

    void AddField(const QString& name, const QString& value);
    void AddFile(const QString& file, const QString& pathInJob);
    // The files of the parts, in order.
    QStringList FilePaths() const;

    // A path inside the job that says nothing about the file: a fresh UUID without braces.
    static QString RandomPathInJob();
};
