// The desktop question about a web page's origin: a real message box on the offscreen platform.

#include "helper/app/OriginQuestion.h"
#include "helper/tests/jobs/JobTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kPageOrigin = QStringLiteral("http://page.example:8080");

QMessageBox* OpenQuestionBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

struct QuestionCase {
    const char* name;
    const char* button;  // null: the box is closed otherwise (as at logout)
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
    EXPECT_EQ(box->text(),
              kPageOrigin + " wants to use Travok_Helper to open and upload your job files. Allow?");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_FALSE(answer.has_value()) << "answered before the user chose";
    if (c.button) {
        QPushButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == c.button)
                chosen = qobject_cast<QPushButton*>(button);
        ASSERT_NE(chosen, nullptr) << c.button;
        chosen->click();
    } else {
        box->reject();
    }
    EXPECT_EQ(answer, c.answer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenQuestionBox(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Choices, OriginQuestionTest,
                         ::testing::Values(QuestionCase{"Allow", "Allow", OriginAnswer::Allow},
                                           QuestionCase{"Deny", "Deny", OriginAnswer::Deny},
                                           QuestionCase{"ClosedOtherwise", nullptr, OriginAnswer::Deny}),
                         question_case_name);

TEST(OriginQuestion, NobodyIsAskedWhereNoWindowCanBeSeen)
{
    jobtests::EnsureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    std::optional<OriginAnswer> answer;
    DesktopOriginPrompter()(kPageOrigin, [&answer](OriginAnswer given) { answer = given; });
    EXPECT_EQ(answer, OriginAnswer::NoDisplay);
    EXPECT_EQ(OpenQuestionBox(), nullptr);
}

}  // namespace
