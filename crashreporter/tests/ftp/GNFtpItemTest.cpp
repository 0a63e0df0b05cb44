/*
 * Checks the FTP entry type and the two receivers that collect entries during a listing. The
 * type's defaults are an empty file entry. GNFtpItemTable stores copies of received entries in
 * arrival order. GNFtpItemEmitter, called on a lister thread, forwards each entry through a queued
 * signal to a receiver living on the test thread.
 */
#include "crashreporter/ftp/GNFtpItem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <memory>

namespace {

GNFtpItem Item(const char* inName, int64 inSize)
{
    GNFtpItem item;
    item.mName = inName;
    item.mFolder = "/f";
    item.mSize = inSize;
    return item;
}

TEST(FtpItem, DefaultsToAnEmptyFileEntry)
{
    const GNFtpItem item;
    EXPECT_FALSE(item.mIsFolder);
    EXPECT_TRUE(item.mName.IsEmpty());
    EXPECT_TRUE(item.mFolder.IsEmpty());
    EXPECT_EQ(item.mSize, 0);
    EXPECT_FALSE(item.mModified.isValid());
}

TEST(FtpItemTable, KeepsCopiesInArrivalOrder)
{
    GNFtpItemTable table;
    GNFtpItem item = Item("a", 1);
    table.OnItem(item);
    item.mName = "b";
    item.mSize = 2;
    table.OnItem(item);
    // Changing item after it was handed over leaves the stored entries as they were, which shows
    // the table keeps copies.
    table.OnItem(Item("c", 3));
    item.mName = "changed";
    ASSERT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table[0].mName, GBuffer("a"));
    EXPECT_EQ(table[1].mName, GBuffer("b"));
    EXPECT_EQ(table[2].mSize, 3);
}

// Receives entries on the thread it lives on.
class Receiver : public QObject {
public:
    QList<GNFtpItem> items;
    QList<QThread*> threads;
    void Take(const GNFtpItem& inItem)
    {
        items.append(inItem);
        threads.append(QThread::currentThread());
    }
};

TEST(FtpItemEmitter, DeliversEachEntryOnceInOrderToAnotherThread)
{
    GNFtpItemEmitter emitter;
    Receiver receiver;
    QObject::connect(&emitter, &GNFtpItemEmitter::signalFtpItem, &receiver, &Receiver::Take,
                     Qt::QueuedConnection);
    std::unique_ptr<QThread> lister(QThread::create([&emitter] {
        emitter.OnItem(Item("a", 0));
        emitter.OnItem(Item("b", 1));
        emitter.OnItem(Item("c", 2));
    }));
    lister->start();
    // Waiting for the lister guarantees that all three entries are queued before the test starts
    // processing events.
    lister->wait();
    QElapsedTimer waiting;
    waiting.start();
    // Queued deliveries run only while this thread processes events. The loop polls in 50 ms
    // slices and gives up after 5 seconds, so a lost entry fails the assertion instead of hanging.
    while (receiver.items.size() < 3 && waiting.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(receiver.items.size(), 3);
    EXPECT_EQ(receiver.items[0].mName, GBuffer("a"));
    EXPECT_EQ(receiver.items[2].mName, GBuffer("c"));
    // The receiver lives on the test thread, so the queued connection runs Take there and not on
    // the lister.
    EXPECT_EQ(receiver.threads[0], QThread::currentThread());
}

}  // namespace
