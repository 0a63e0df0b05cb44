#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GInternedName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Moving text between Qt and the foundation library. Every character is kept; text coming back
// to Qt ends at its first zero and has LF line ends only (CR LF and lone CR become LF).

// The UTF-16 units in the Unicode encoding; keep true composes them to NFC.
GString QStringToGString(const QString& text, bool keep);
QString GStringToQString(const GString& text);

// UTF-8 bytes up to the first zero byte.
GBuffer QStringToGBuffer(const QString& text);
// UTF-8 text.
QString GBufferToQString(const GBuffer& bytes);

GBuffer QByteArrayToGBuffer(const QByteArray& bytes);
QByteArray GBufferToQByteArray(const GBuffer& bytes);

// Each item with keep true, in order.
GTable<GString> QStringListToGStringTable(const QStringList& list);
QStringList GStringTableToQStringList(const GTable<GString>& table);

// A null QString is no name; an empty one is the interned empty name.
GInternedName QStringToInternedName(const QString& text);
QString InternedNameToQString(GInternedName name);
