#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

// The main-thread side of the file picker: shows the file or folder dialog that a worker thread
// asks for (through a UIProxy) and sends the picked paths back. Lives on the thread that creates it,
// which must run the GUI event loop.
class UIOpener : public QObject {
    Q_OBJECT
public:
    UIOpener() = default;

    // The filter of the file dialog for "pdf,jpg": "*.pdf *.jpg"; empty for no types.
    static QString FileFilter(const QString& acceptFileTypes);

    // Held by the proxy that is being served: one dialog at a time, so every answer reaches the
    // proxy that asked for it.
    std::mutex& PickTurn() { return mPickTurn; }

    // The session ends: the pick being waited for and every later one answer empty at once.
    void Close();
    bool IsClosed() const { return mClosed; }

public slots:
    void SelectJob(bool inJobFolder, QString inAcceptFileTypes);

signals:
    void JobSelected(QStringList theJobPaths);

private:
    std::mutex mPickTurn;
    std::atomic<bool> mClosed{false};
};
