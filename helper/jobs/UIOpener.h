#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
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

    // What the asking threads share with the opener; kept by each proxy, because the opener may
    // go away while a proxy waits.
    struct PickState {
        // Held by the proxy that is being served: one dialog at a time, so every answer reaches
        // the proxy that asked for it.
        std::mutex turn;
        std::atomic<bool> closed{false};
    };
    std::shared_ptr<PickState> SharedState() const { return mState; }

    // The session ends: the pick being waited for and every later one answer empty at once.
    void Close();

public slots:
    void SelectJob(bool inJobFolder, QString inAcceptFileTypes);

signals:
    void JobSelected(QStringList theJobPaths);

private:
    const std::shared_ptr<PickState> mState = std::make_shared<PickState>();
};
