#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (a logout, kill) and SIGINT (Ctrl+C) end the reporter's event loop, as Cancel or the end of
// an upload does, instead of the process: the window goes the normal way and takes the report file
// with it. The loop returns kExitStoppedBySignal plus the signal's number. One at a time, while the
// application object lives; the signals have their default actions again once it goes.
class ReporterStopSignals : public QObject {
    Q_OBJECT

public:
    ReporterStopSignals();
    ~ReporterStopSignals() override;
    ReporterStopSignals(const ReporterStopSignals&) = delete;
    ReporterStopSignals& operator=(const ReporterStopSignals&) = delete;

    // The signal that ended the loop; 0 while none came.
    int Signal() const { return mSignal; }

private:
    void Take();

    int mPipe[2] = {-1, -1};
    QSocketNotifier* mNotifier = nullptr;
    int mSignal = 0;
};

// "SIGTERM", "SIGINT", or the number.
QString StopSignalName(int inSignal);
