#pragma once

#include <QString>
#include <QStringList>

// Picked paths as the submits keep them: one spelling per item, so that an entry's path names the item
// and its name ends it, and a path given back (DELETE selectJob) finds the pick however it is spelled.
namespace PickedPaths {

// The path absolute (a relative one taken from the current folder), without empty and "." parts and a
// trailing "/", and without ".." parts: each goes up from where the path so far really leads (a link
// on the way is followed, as the system does), so the result names what the path names. A path whose
// ".." cannot be resolved (a part before it is not there) names nothing: it keeps its ".." parts.
QString Cleaned(const QString& path);
QStringList Cleaned(const QStringList& paths);

}  // namespace PickedPaths
