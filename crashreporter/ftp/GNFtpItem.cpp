#include "crashreporter/ftp/GNFtpItem.h"

void GNFtpItemCallback::OnItem(const GNFtpItem&) {}

void GNFtpItemTable::OnItem(const GNFtpItem& inItem)
{
    Append(inItem);
}

GNFtpItemEmitter::GNFtpItemEmitter(QObject* inParent) : QObject(inParent)
{
    // Queued connections carry the entry by its registered name.
    static const int sRegistered = qRegisterMetaType<GNFtpItem>("GNFtpItem");
    (void)sRegistered;
}

void GNFtpItemEmitter::OnItem(const GNFtpItem& inItem)
{
    emit signalFtpItem(inItem);
}
