#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>

// One entry of a remote folder listing.
struct GNFtpItem {
    bool mIsFolder = false;
    GBuffer mName;        // as the server sent it
    GBuffer mFolder;      // the listed folder, absolute
    int64 mSize = 0;      // 0 when the listing gives none
    QDateTime mModified;  // invalid when the listing gives none
};

// Its fields hold no pointer into the item itself (QDateTime is one of Qt's movable types).
template <>
struct GIsRelocatable<GNFtpItem> : std::true_type {};

Q_DECLARE_METATYPE(GNFtpItem)

// Receives the entries of a listing one by one, in listing order, on the listing's thread; the item
// is valid during the call only.
class GNFtpItemCallback {
public:
    virtual ~GNFtpItemCallback() = default;
    virtual void OnItem(const GNFtpItem& inItem);
};

// Collects the entries in arrival order.
class GNFtpItemTable : public GTable<GNFtpItem>, public GNFtpItemCallback {
public:
    void OnItem(const GNFtpItem& inItem) override;
};

// Hands every entry on as a Qt signal, so that receivers on other threads get it queued.
class GNFtpItemEmitter : public QObject, public GNFtpItemCallback {
    Q_OBJECT

public:
    explicit GNFtpItemEmitter(QObject* inParent = nullptr);
    void OnItem(const GNFtpItem& inItem) override;

signals:
    void signalFtpItem(GNFtpItem inUrlInfo);
};
