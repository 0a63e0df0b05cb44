// The desktop question about a web page's origin: a real message box on the offscreen platform.

#include "helper/app/OriginQuestion.h"
#include "helper/tests/jobs/JobTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// An http origin with a port, exactly as the box's text must show it.
const QString kPageOrigin = QStringLiteral("http://page.example:8080");

// Returns the first visible message box among the top-level widgets. ShowOriginQuestion returns
// before the user answers, so the test can find the box after the call.
QMessageBox* OpenQuestionBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

struct QuestionCase {
    const char* name;
    const char* button;  // null: the program closes the box (as at logout); "": the window's close button
    OriginAnswer answer;
};

std::string question_case_name(const ::testing::TestParamInfo<QuestionCase>& info)
{
    return info.param.name;
}

class OriginQuestionTest : public ::testing::TestWithParam<QuestionCase> {
protected:
    void SetUp() override { jobtests::EnsureApplication(); }
};

TEST_P(OriginQuestionTest, TheUsersChoiceIsTheAnswer)
{
    const QuestionCase& c = GetParam();
    std::optional<OriginAnswer> answer;
    ShowOriginQuestion(kPageOrigin, [&answer](OriginAnswer given) { answer = given; });
    QMessageBox* box = OpenQuestionBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), kPageOrigin + " wants to use Travok_Helper to open and upload your job files.");
    EXPECT_EQ(box->informativeText(),
              "Allow always: its pages may do so from now on, also after Travok_Helper starts again. "
              "Deny: they are refused until Travok_Helper starts again.");
    // With plain text, Qt shows the origin's characters as they are and does not interpret them as
    // rich text.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_FALSE(answer.has_value()) << "answered before the user chose";
    // An empty name stands for the window's close button, done with close(). A null name makes the
    // program reject the box, which reports Unanswered instead of Deny.
    if (c.button && !*c.button) {
        box->close();
    } else if (c.button) {
        QPushButton* chosen = nullptr;
        // Picks the button whose text matches exactly, e.g. "Allow always".
        for (QAbstractButton* button : box->buttons())
            if (button->text() == c.button)
                chosen = qobject_cast<QPushButton*>(button);
        ASSERT_NE(chosen, nullptr) << c.button;
        chosen->click();
    } else {
        box->reject();
    }
    EXPECT_EQ(answer, c.answer);
    // The box is only scheduled for deletion. Delivering the deferred deletions now lets the next
    // check see it gone, so no leftover box is found by a later case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenQuestionBox(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Choices, OriginQuestionTest,
                         ::testing::Values(QuestionCase{"Allow", "Allow always", OriginAnswer::Allow},
                                           QuestionCase{"Deny", "Deny", OriginAnswer::Deny},
                                           QuestionCase{"ClosedWithTheWindowsButton", "", OriginAnswer::Deny},
                                           QuestionCase{"ClosedByTheProgram", nullptr,
                                                        OriginAnswer::Unanswered}),
                         question_case_name);

// Keys typed while the question comes up (the user was typing elsewhere) never allow.
struct KeyCase {
    const char* name;
    // Clicked in order on the focused widget until an answer arrives.
    std::vector<Qt::Key> keys;
};

std::string key_case_name(const ::testing::TestParamInfo<KeyCase>& info)
{
    return info.param.name;
}

class OriginQuestionKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override { jobtests::EnsureApplication(); }
};

TEST_P(OriginQuestionKeys, DenyTheOrigin)
{
    std::optional<OriginAnswer> answer;
    ShowOriginQuestion(kPageOrigin, [&answer](OriginAnswer given) { answer = given; });
    QMessageBox* box = OpenQuestionBox();
    ASSERT_NE(box, nullptr);
    // Key clicks reach the focus widget only in an active window, so the test waits for activation
    // on the offscreen platform.
    QApplication::setActiveWindow(box);
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    for (const Qt::Key key : GetParam().keys) {
        // Stops at the first answer, since the box may already be closed.
        if (answer)
            break;
        QWidget* focus = QApplication::focusWidget();
        // Falls back to the box itself when no widget has focus.
        QTest::keyClick(focus ? focus : box, key);
    }
    EXPECT_EQ(answer, OriginAnswer::Deny);
    // If no key answered, rejects the box so it does not remain open for the next case.
    if (!answer)
        box->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenQuestionBox(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Keys, OriginQuestionKeys,
                         ::testing::Values(KeyCase{"Return", {Qt::Key_Return}},
                                           KeyCase{"Enter", {Qt::Key_Enter}},
                                           KeyCase{"Escape", {Qt::Key_Escape}},
                                           KeyCase{"Space", {Qt::Key_Space}},
                                           KeyCase{"TabThenReturn", {Qt::Key_Tab, Qt::Key_Return}}),
                         key_case_name);

// On the offscreen platform the desktop prompter answers NoDisplay at once, before returning, and
// opens no box.
TEST(OriginQuestion, NobodyIsAskedWhereNoWindowCanBeSeen)
{
    jobtests::EnsureApplication();
    // Checks the premise: on a platform with a visible display, a real box would come up instead.
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    std::optional<OriginAnswer> answer;
    DesktopOriginPrompter()(kPageOrigin, [&answer](OriginAnswer given) { answer = given; });
    EXPECT_EQ(answer, OriginAnswer::NoDisplay);
    EXPECT_EQ(OpenQuestionBox(), nullptr);
}

}  // namespace
