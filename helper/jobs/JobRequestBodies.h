#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The JSON bodies of the job routes as typed requests. Parsing is pure: a body that lacks a
// required member, or has it empty, throws std::runtime_error with the route's "invalid parameters
// list" text. Members are read as texts (a number 12 reads "12"); optional ones are empty when absent.

struct EditJobRequest {
    QString jobId;
    QString jobName;
    QString twsUrl;
    QString token;
    QString lang;
};

struct ReplaceJobRequest {
    QString jobId;
    QString twsUrl;
    QString token;
    QString updated;
    QString lang;
};

struct SubmitJobRequest {
    int submitId = 0;  // 0 for a text that is no number; a number that is no int is refused
    QString twsUrl;
    QString flowId;
    QString objectId;
    QString token;
    QString jobName;
    bool jobFolder = false;
    // The array as the page wrote it, without the blanks between its tokens: its numbers, names and
    // order reach the service as they stand. Empty unless the member is a JSON array that holds items.
    QString metadata;
    // What a "metadata" member is that adds nothing though it names something ("a JSON object", "a
    // text", "a number", "true or false"); empty for an array, null or none.
    QString unsentMetadata;
    QString lang;
};

// True when every key has a non-empty text in the members (a missing key counts as empty).
bool HasRequiredKeys(const QStringList& keys, const QVariantMap& members);

// The members are those of the parsed body: an empty map for a body that is no JSON object.
EditJobRequest ParseEditJobRequest(const QVariantMap& members);
ReplaceJobRequest ParseReplaceJobRequest(const QVariantMap& members);
// The body itself gives the metadata's text.
SubmitJobRequest ParseSubmitJobRequest(const QVariantMap& members, const QString& body);
