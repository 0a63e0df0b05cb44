#include "foundation/services/GMessageSenders.h"
#include "foundation/services/GUserMessage.h"
#include "foundation/services/GUserMessageHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Shown = std::vector<std::pair<GString, GString>>;

class RecordingUserMessage : public GUserMessage {
public:
    explicit RecordingUserMessage(Shown& shown) : mShown(shown) {}
    void ShowError(const GString& inMessage, const GString& inExplanation) override
    {
        mShown.emplace_back(inMessage, inExplanation);
    }

private:
    Shown& mShown;
};

// Runs a step when executed; notes its deletion.
class StepCommand : public GCommand {
public:
    StepCommand(std::vector<std::string>& log, std::string name, std::function<void()> action = {})
        : mLog(log), mName(std::move(name)), mAction(std::move(action))
    {}
    ~StepCommand() override { mLog.push_back("deleted " + mName); }
    void Execute() override
    {
        mLog.push_back("ran " + mName);
        if (mAction)
            mAction();
    }

private:
    std::vector<std::string>& mLog;
    std::string mName;
    std::function<void()> mAction;
};

class UserMessageTest : public ::testing::Test {
protected:
    void SetUp() override { GUserMessage::SetInstance(new RecordingUserMessage(mShown)); }
    void TearDown() override { GUserMessage::SetInstance(nullptr); }

    void Post(GUserMessageHandler& handler, const std::string& name, std::function<void()> action = {})
    {
        GAutoPtr<GCommand> command(new StepCommand(mLog, name, std::move(action)));
        handler.Post(command);
        EXPECT_FALSE(command.Owns());
    }

    Shown mShown;
    std::vector<std::string> mLog;
};

TEST_F(UserMessageTest, ErrorsAreShownOnTheIdleMessageInPostingOrder)
{
    GUserMessageHandler handler;
    handler.PostError(GString("first"), GString("why first"));
    handler.PostError(GString("second"), GString("why second"));
    EXPECT_TRUE(mShown.empty());
    SendIdleMessage();
    ASSERT_EQ(mShown.size(), 2u);
    EXPECT_TRUE(mShown[0].first == GString("first"));
    EXPECT_TRUE(mShown[0].second == GString("why first"));
    EXPECT_TRUE(mShown[1].first == GString("second"));
    handler.PostError(GString("third"), GString(""));
    handler.Receive(101, GEmptyMessage());
    EXPECT_EQ(mShown.size(), 2u);
    SendIdleMessage();
    EXPECT_EQ(mShown.size(), 3u);
    SendIdleMessage();  // the handler stopped listening once the queue was empty
    EXPECT_EQ(mShown.size(), 3u);
}

TEST_F(UserMessageTest, CommandsPostedWhileRunningRunInTheSamePass)
{
    GUserMessageHandler handler;
    Post(handler, "a", [&] { Post(handler, "c"); });
    Post(handler, "b");
    SendIdleMessage();
    EXPECT_EQ(mLog,
              (std::vector<std::string>{"ran a", "deleted a", "ran b", "deleted b", "ran c", "deleted c"}));
}

TEST_F(UserMessageTest, FailingCommandLeavesTheRestQueued)
{
    GUserMessageHandler handler;
    Post(handler, "bad", [] { throw std::runtime_error("failed"); });
    Post(handler, "good");
    EXPECT_THROW(SendIdleMessage(), std::runtime_error);
    EXPECT_EQ(mLog, (std::vector<std::string>{"ran bad", "deleted bad"}));
    SendIdleMessage();
    EXPECT_EQ(mLog.back(), "deleted good");
}

TEST_F(UserMessageTest, DeletingTheHandlerDropsQueuedCommandsNewestFirst)
{
    {
        GUserMessageHandler handler;
        Post(handler, "old");
        Post(handler, "new");
    }
    EXPECT_EQ(mLog, (std::vector<std::string>{"deleted new", "deleted old"}));
    SendIdleMessage();
    EXPECT_EQ(mLog.size(), 2u);
}

TEST(UserMessageDefaults, BaseAnswersWithDefaults)
{
    GUserMessage::SetInstance(nullptr);
    GUserMessage* message = GUserMessage::GetInstance();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(GUserMessage::GetInstance(), message);
    EXPECT_TRUE(GUserMessage::IsDefaultInstance());
    const GString text("text");
    message->ShowError(text, text);
    message->ShowMessage(text, text);
    EXPECT_EQ(message->Alert(text), 1);
    EXPECT_EQ(message->AskOKCancel(text, text), 1);
    EXPECT_EQ(message->AskYesNo(text, text), 1);
    EXPECT_EQ(message->AskYesNoCancel(text, text), 1);
    EXPECT_EQ(message->AskRetryCancel(text, text), 1);
    GTable<GPathName> paths;
    paths.Append(GPathName("/tmp/one"));
    paths.Append(GPathName("/tmp/two"));
    EXPECT_EQ(message->ChooseFiles(text, text, paths), 1);
    EXPECT_TRUE(paths.IsEmpty());
    paths.Append(GPathName("/tmp/three"));
    EXPECT_EQ(message->ChooseFolders(text, text, paths), 1);
    EXPECT_TRUE(paths.IsEmpty());
    EXPECT_EQ(message->AskSaveChanges(text), 0);
    EXPECT_EQ(message->AskReplaceFile(text), 0);
    EXPECT_EQ(message->AskContinue(text), 0);
    GBuffer password("secret");
    EXPECT_EQ(message->AskPassword(text, text, password), 0);
    EXPECT_EQ(password.GetLength(), 0);
    GString answer("previous");
    EXPECT_EQ(message->AskText(text, text, answer), 0);
    EXPECT_TRUE(answer.IsEmpty());
}

TEST(UserMessageDefaults, InstallingMarksTheInstanceAsNotDefault)
{
    Shown shown;
    auto* installed = new RecordingUserMessage(shown);
    GUserMessage::SetInstance(installed);
    EXPECT_FALSE(GUserMessage::IsDefaultInstance());
    EXPECT_EQ(GUserMessage::GetInstance(), installed);
    GUserMessage::SetInstance(nullptr);
    EXPECT_TRUE(GUserMessage::IsDefaultInstance());
}

TEST(UserMessageHandlerInstance, CreateAndDelete)
{
    EXPECT_EQ(GUserMessageHandler::GetInstance(), nullptr);
    GUserMessageHandler::CreateInstance();
    EXPECT_NE(GUserMessageHandler::GetInstance(), nullptr);
    GUserMessageHandler::DeleteInstance();
    EXPECT_EQ(GUserMessageHandler::GetInstance(), nullptr);
}

}  // namespace
