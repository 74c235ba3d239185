/*
 * Checks a control that shows a prompt until it is clicked and then an answer drawn from its list.
 * The geometry test fixes how disc and answer layer fit the view; the click tests follow the
 * answer as the list is replaced or emptied.
 */
#include "duvaver2/NRUIKit/Views/NRUIMagicEightBall/NRUIMagicEightBall.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"

#include <QSet>

namespace {

// The members are built in the order they are declared: the window must exist before the ball is
// shown in it, and the ball before its actions are counted.
class NRUIMagicEightBallTest : public ControlTest {
protected:
    ActiveWindow window;
    NRUIMagicEightBall* ball = shownIn<NRUIMagicEightBall>(window, QRectF(0, 0, 300, 150));
    ActionCounter actions{*ball};
};

} // namespace

// The view is 300 by 150, so the disc is 150 across and starts at (300 - 150) / 2 = 75. The answer
// layer is 100 wide and centred in the same way, at x 100.
TEST_F(NRUIMagicEightBallTest, DiscAndAnswerLayerFollowTheSmallerSide) {
    EXPECT_EQ(ball->answer(), "ask away");
    EXPECT_EQ(ball->bezierPathForKey(kNRUIBackgroundPath).bounds(), QRectF(75, 0, 150, 150));
    const QRectF answer = ball->answerLayer().frame();
    EXPECT_DOUBLE_EQ(answer.width(), 100);
    EXPECT_NEAR(answer.height(), 85, 0.05);
    EXPECT_DOUBLE_EQ(answer.x(), 100);
    EXPECT_NEAR(answer.y(), answer.height() / 11 + (150 - answer.height()) / 2, 1e-9);
    // An upward triangle with a 1-point flat apex over the layer's bounds.
    const QRectF triangle = ball->bezierPathForKey(kNRUIFillPath).bounds();
    EXPECT_EQ(triangle, QRectF(QPointF(), answer.size()));
}

TEST_F(NRUIMagicEightBallTest, ClicksDrawAnswersFromTheListAndSendNothing) {
    const QStringList all = ball->answers();
    // Stops the test here if the count is wrong, since the next line reads index 15.
    ASSERT_EQ(all.size(), 20);
    EXPECT_EQ(all[15], "Don't count on it");
    QSet<QString> seen;
    // The draw may repeat itself, so the test asks only for more than ten different answers in 200
    // clicks, not for all twenty.
    for (int i = 0; i < 200; ++i) {
        mouse::click(*ball, {150, 75});
        EXPECT_TRUE(all.contains(ball->answer())) << ball->answer().toStdString();
        seen.insert(ball->answer());
    }
    EXPECT_GT(seen.size(), 10);
    EXPECT_EQ(actions.sent(), 0);

    ball->setAnswers({"Maybe"});
    EXPECT_NE(ball->answer(), "Maybe") << "the shown answer waits for the next click";
    mouse::click(*ball, {150, 75});
    mouse::click(*ball, {150, 75});
    EXPECT_EQ(ball->answer(), "Maybe");
}

TEST_F(NRUIMagicEightBallTest, EmptyListShowsThePrompt) {
    // Replaces the prompt first. Without this click the final check would pass even if the empty
    // list had no effect.
    mouse::click(*ball, {150, 75});
    ball->setAnswers({});
    mouse::click(*ball, {150, 75});
    EXPECT_EQ(ball->answer(), "ask away");
}
