#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextBlock>

#include "common/temp_dir.h"
#include "sys_log.h"

namespace {

TInitalLogData ServerLogData(bool createLogFile = false) { return {"sharemem.ini", "LOG", 1000, createLogFile}; }

TEST(SysLogWindow, HasItsCaptionBoxesAndMenu) {
    TTempDir dir;
    TSysLog log(ServerLogData(), nullptr, dir.Path());
    EXPECT_EQ(log.windowTitle(), "LOG");
    EXPECT_EQ(log.objectName(), "SysLog");
    EXPECT_EQ(log.size(), QSize(515, 189));
    EXPECT_TRUE(log.windowFlags() & Qt::Tool);
    EXPECT_EQ(log.Splitter1->handleWidth(), 3);
    EXPECT_EQ(log.Splitter1->widget(0), log.Memo1);
    EXPECT_EQ(log.Splitter1->widget(1), log.Memo2);
    EXPECT_EQ(log.Memo2->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(log.Memo1->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(log.Memo2->contextMenuPolicy(), Qt::CustomContextMenu);

    const auto actions = log.PopupMenu1->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], log.SavetoFile1);
    EXPECT_EQ(actions[1], log.Filewritemode1);
    EXPECT_EQ(log.SavetoFile1->text(), QString::fromUtf8("現在のログ保存(&S)"));
    EXPECT_EQ(log.Filewritemode1->text(), QString::fromUtf8("常時ログファイル化(&F)"));
    EXPECT_TRUE(log.Filewritemode1->isCheckable());
    EXPECT_FALSE(log.Filewritemode1->isChecked());
}

TEST(SysLogWindow, BoxesShowTheirLinesAndClearAtTheLimit) {
    TTempDir dir;
    TSysLog log(ServerLogData(), nullptr, dir.Path());
    log.DoPrintf("abc");
    log.DoPrintf("def\r\n");
    log.uDoPrintf("%s\n", "lower");
    EXPECT_EQ(log.Memo1->toPlainText(), "abcdef");
    EXPECT_EQ(log.Memo2->toPlainText(), "lower");

    for (int i = 2; i <= 1001; ++i) log.DoPrintf("line %d\r\n", i);
    EXPECT_EQ(log.Memo1->toPlainText(), QString::fromLatin1(kClearedLine));
    EXPECT_EQ(log.Memo2->toPlainText(), "lower");
}

TEST(SysLogWindow, CheckMarkFollowsFileLogging) {
    TTempDir dir;
    TSysLog log(ServerLogData(), nullptr, dir.Path());
    log.Filewritemode1->trigger();
    EXPECT_TRUE(log.Filewritemode1->isChecked());
    EXPECT_TRUE(log.Core().IsLogging());
    EXPECT_TRUE(std::filesystem::exists(dir / "LOG 0.TXT"));

    log.Filewritemode1->trigger();
    EXPECT_FALSE(log.Filewritemode1->isChecked());
    EXPECT_FALSE(log.Core().IsLogging());

    log.CreateLogFile(false);  // off while off: only the mark is set
    EXPECT_FALSE(log.Filewritemode1->isChecked());
    EXPECT_FALSE(std::filesystem::exists(dir / "LOG 1.TXT"));
}

TEST(SysLogWindow, UncreatableFileLeavesTheItemUncheckedAndSaysSo) {
    const std::filesystem::path folder = "/nonexistent-folder/for/logs";
    TSysLog log(ServerLogData(), nullptr, folder);
    log.Filewritemode1->trigger();
    EXPECT_FALSE(log.Filewritemode1->isChecked());
    // The file's path in the system's own spelling.
    const QString expected =
        QString::fromStdString("LOG FILE CREATE FAILED [" + (folder / "LOG 0.TXT").string() + "] ");
    EXPECT_TRUE(log.Memo1->toPlainText().startsWith(expected)) << log.Memo1->toPlainText().toStdString();
}

// The box shows no CR, but both files hold each line as it was assembled.
TEST(SysLogWindow, RecordCanStartFileLoggingAndSaveWritesTheSameLinesToTheNextNumber) {
    TTempDir dir;
    TSysLog log(ServerLogData(true), nullptr, dir.Path());
    EXPECT_TRUE(log.Filewritemode1->isChecked());
    log.DoPrintf("kept\r\n");
    log.DoPrintf("abc");
    log.DoPrintf("def\r\n");
    log.DoPrintf("bare\n");
    log.SavetoFile1->trigger();
    EXPECT_EQ(log.Memo1->document()->findBlockByNumber(1).text(), "kept");

    const std::string running = ReadFile(dir / "LOG 0.TXT");
    const std::string saved = ReadFile(dir / "LOG 1.TXT");
    const std::string lines = "kept\r\nabcdef\r\nbare\n";
    EXPECT_NE(running.find("\n\n" + lines + "Log was saved ["), std::string::npos) << running;
    // The saved file begins with the box's first line, CREATE LOG FILE.
    const std::size_t first = saved.find('\n') + 1;
    EXPECT_EQ(saved.substr(first, lines.size()), lines) << saved;
    EXPECT_EQ(saved.rfind("Log was saved [" + (dir / "LOG 1.TXT").string() + "]"), first + lines.size());
    EXPECT_EQ(running.substr(running.find("Log was saved [")), saved.substr(first + lines.size()));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
