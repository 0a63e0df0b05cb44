#pragma once

#include "helper/jobs/UIOpener.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// A pick asked for while the dialog of another one is open.
class PickerBusy : public std::runtime_error {
public:
    PickerBusy();
};

// The worker-thread side of the file picker: asks the opener on the main thread for a dialog and
// waits in a local event loop of its own for the answer. Created on the asking thread for one pick.
class UIProxy : public QObject {
    Q_OBJECT
public:
    explicit UIProxy(UIOpener* opener);
    ~UIProxy() override;

    // Blocks until the user has closed the dialog; the picked paths, empty when cancelled. One
    // dialog at a time: throws PickerBusy at once while another pick's dialog is open. Ends with no
    // paths when the opener goes away meanwhile.
    QStringList Exec(bool jobFolder, const QString& acceptFileTypes);

signals:
    void SelectJobSignal(bool inJobFolder, QString inAcceptFileTypes);

public slots:
    void JobSelected(QStringList inJobPaths);

private:
    QStringList ExecInTurn(bool jobFolder, const QString& acceptFileTypes);

    QPointer<UIOpener> mOpener;
    // The opener's turn and closed flag, which outlive it.
    std::shared_ptr<UIOpener::PickState> mState;
    QEventLoop mLoop;
    QStringList mPaths;
    bool mAnswered = false;
};
