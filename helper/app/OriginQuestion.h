#pragma once

#include <QString>

#include <functional>

// The user's answer to whether a web page's origin may use the helper. Unanswered: the question was
// closed without the user's choice (the helper ends).
enum class OriginAnswer { Allow, Deny, NoDisplay, Unanswered };

// Asks the user about an origin on the GUI thread and calls done once with the answer, at once or
// later; never waits itself.
using OriginPrompter = std::function<void(const QString& origin, std::function<void(OriginAnswer)> done)>;

QString OriginQuestionText(const QString& origin);
// What each answer means: an allowed origin is kept in the settings.
QString OriginQuestionDetails();

// A message box with "Allow always" and "Deny", shown without waiting for it. Deny is the default
// and the escape button, no key allows, and the user's closing of the window denies; closed by the
// program (at its end), it answers Unanswered.
void ShowOriginQuestion(const QString& origin, std::function<void(OriginAnswer)> done);

// The desktop's prompter: NoDisplay at once where nobody is known to see a window (offscreen,
// minimal, vnc, a platform not known here: ShowsToAKnownUser), else the message box.
OriginPrompter DesktopOriginPrompter();
