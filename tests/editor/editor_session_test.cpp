// RosterPad's session without a window: when unsaved edits are asked for,
// what a refused pick keeps, and what "New" starts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue.h"
#include "editor_session.h"

namespace {

constexpr int kDynamixel = 0;
constexpr int kKondo = 3;

class EditorSession : public testing::Test {
protected:
    std::vector<std::string> questions;
    bool answer = true;
    TEditorSession session{[this](const std::string& question) {
        questions.push_back(question);
        return answer;
    }};
};

TEST_F(EditorSession, StartsWithNothingPickedAndNewDoesNothing) {
    EXPECT_EQ(session.TableSeries(), -1);
    EXPECT_EQ(session.PickedSeries(), -1);
    EXPECT_FALSE(session.StartNew());
    EXPECT_TRUE(questions.empty());
}

TEST_F(EditorSession, UnsavedEditsOfATableAreAskedForByItsFileName) {
    ASSERT_TRUE(session.Pick(kKondo));
    session.TableIs(kKondo);
    EXPECT_TRUE(session.Pick(kDynamixel));
    EXPECT_TRUE(questions.empty());

    session.MarkModified();
    answer = false;
    EXPECT_FALSE(session.Pick(kDynamixel));
    EXPECT_EQ(questions, std::vector<std::string>{"Discard the changes to arm_kondo.xml?"});
    // The pick did not happen: "New" still starts the series picked before.
    EXPECT_EQ(session.PickedSeries(), kDynamixel);
    EXPECT_FALSE(session.StartNew());
    answer = true;
    EXPECT_EQ(session.StartNew(), kDynamixel);
    EXPECT_TRUE(session.Modified());
}

TEST_F(EditorSession, EditsWhileNoTableIsShownAreNotAskedFor) {
    ASSERT_TRUE(session.Pick(kKondo));
    session.FileMissing(kKondo);
    EXPECT_EQ(session.MissingSeries(), kKondo);
    session.MarkModified();
    EXPECT_TRUE(session.MayDiscardEdits());
    EXPECT_EQ(session.StartNew(), kKondo);
    EXPECT_TRUE(questions.empty());
}

TEST_F(EditorSession, ATableShownOrSavedEndsTheMissingNoteAndTheEdits) {
    session.FileMissing(kKondo);
    session.MarkModified();
    session.TableIs(kKondo);
    EXPECT_EQ(session.MissingSeries(), -1);
    EXPECT_EQ(session.TableSeries(), kKondo);
    EXPECT_FALSE(session.Modified());
    EXPECT_TRUE(session.MayDiscardEdits());
    EXPECT_TRUE(questions.empty());
}

}  // namespace
