#pragma once
// The log window "LOG": the upper box is the log proper, the lower box is
// written only by uDoAddLine; both share a context menu that saves the log
// or switches file logging.

#include <QWidget>
#include <filesystem>
#include <memory>

#include "sys_log_core.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QSplitter;

class TSysLog : public QWidget, public TLog {
    Q_OBJECT

public:
    // Log files go to `logFolder`; by default the program's folder.
    TSysLog(const TInitalLogData& dat, QWidget* AOwner = nullptr, std::filesystem::path logFolder = {});
    ~TSysLog() override;

    void DoAddLine(std::string_view buff) override { core_->DoAddLine(buff); }
    void uDoAddLine(std::string_view buff) { core_->uDoAddLine(buff); }
    template <class... Args>
    void uDoPrintf(const char* format, Args... args) {
        core_->uDoPrintf(format, args...);
    }
    void CreateLogFile(bool T);

    TSysLogCore& Core() { return *core_; }
    bool ShowForm = false;

    QPlainTextEdit* Memo1;
    QSplitter* Splitter1;
    QPlainTextEdit* Memo2;
    QMenu* PopupMenu1;
    QAction* SavetoFile1;
    QAction* Filewritemode1;

private slots:
    void SavetoFile1Click();
    void Filewritemode1Click();

private:
    class TMemoBox;

    void FormCreate();
    void FormDestroy();
    void ShowPopupMenu(QPlainTextEdit* memo, const QPoint& pos);

    std::unique_ptr<TMemoBox> upperBox_;
    std::unique_ptr<TMemoBox> lowerBox_;
    std::unique_ptr<TSysLogCore> core_;
};
