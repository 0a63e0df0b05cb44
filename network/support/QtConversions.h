#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GInternedName.h"
#include "foundation/core/GPathName.h"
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

// Paths are made from the text as by QStringToGString, so they are normalised like any path.
GPathName QStringToGPathName(const QString& text, bool keep);
QString GPathNameToQString(const GPathName& path);
GTable<GPathName> QStringListToGPathNameTable(const QStringList& list);
QStringList GPathNameTableToQStringList(const GTable<GPathName>& table);

// Texts of the string tables in the current language.
QString GetLocalizedQString(int32 id);
// The text of firstID and of the ids after it.
QStringList GetLocalizedQStringList(int32 firstID);
// As GetLocalizedQString, trimmed and soft-wrapped at 80 columns.
QString GetLocalizedWrappedQString(int32 id);
