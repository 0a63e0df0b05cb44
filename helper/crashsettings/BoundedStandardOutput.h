#pragma once

#include <QByteArray>
#include <QString>

// The programs' lines on standard output and error: each is given up when the output does not take it
// within half a second (a full pipe nobody reads, a stopped or hung terminal), so that no thread of the
// programs waits on them for ever. A line is one write, never mixed with another's bytes in a buffer.
// The outputs' flags, shared with the shell and every other writer of the same pipe or terminal, stay
// as they are: each output has a thread of its own that writes, and waits, in the callers' place.

// The bytes of one line, its line break added.
void SayOnStdout(const QByteArray& inLine);
void SayOnStderr(const QByteArray& inLine);
// The same for text, in the locale's encoding.
void SayOnStdout(const QString& inLine);
void SayOnStderr(const QString& inLine);

// The bytes as they are, to STDOUT_FILENO or STDERR_FILENO: true when the output took them all within
// half a second (not closed, full, /dev/full or a pipe whose reader has gone). Bytes given up on may
// still reach the output whole once it takes them again.
bool WriteOnStandardOutput(int inDescriptor, const QByteArray& inBytes);

// Qt's own messages (warnings of its platform, for one) go to stderr the same way, formatted as Qt's
// default handler does; a fatal one still ends the program as Qt makes it. Installed before Qt starts,
// so that a handler installed later (QtStartGuard) passes the others on to it.
void BoundQtMessages();
