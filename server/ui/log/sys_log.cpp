#include "sys_log.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "program_path.h"

namespace {

// Linux desktops have no system colour for the desktop background; this is
// the classic one the lower box was drawn on.
const QColor kDesktopColour(0x3A, 0x6E, 0xA5);

QFont BoxFont() {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(BoxFont());
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    return memo;
}

}  // namespace

// One memo as a log box. The memo cannot show a CR (it would split the line
// there), so the lines are also kept as they were assembled, for saving.
class TSysLog::TMemoBox : public TLogBox {
public:
    explicit TMemoBox(QPlainTextEdit* memo) : memo_(memo) {}

    void AddLine(const std::string& line) override {
        QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        text.remove(QLatin1Char('\r'));
        memo_->appendPlainText(text);
        lines_.push_back(line);
    }
    int LineCount() const override { return static_cast<int>(lines_.size()); }
    void Clear() override {
        memo_->clear();
        lines_.clear();
    }
    std::vector<std::string> Lines() const override { return lines_; }

private:
    QPlainTextEdit* memo_;
    std::vector<std::string> lines_;
};

TSysLog::TSysLog(const TInitalLogData& dat, QWidget* AOwner, std::filesystem::path logFolder)
    : QWidget(AOwner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("SysLog"));
    setFont(QFont(QStringLiteral("Arial")));
    resize(515, 189);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    Memo1 = MakeMemo(Splitter1, "Memo1");
    Memo2 = MakeMemo(Splitter1, "Memo2");
    QPalette palette = Memo2->palette();
    palette.setColor(QPalette::Base, kDesktopColour);
    palette.setColor(QPalette::Text, Qt::white);
    Memo2->setPalette(palette);
    Splitter1->addWidget(Memo1);
    Splitter1->addWidget(Memo2);
    Splitter1->setSizes({93, 189 - 93 - 3});
    Splitter1->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    SavetoFile1 = PopupMenu1->addAction(QString::fromUtf8("現在のログ保存(&S)"));
    SavetoFile1->setObjectName(QStringLiteral("SavetoFile1"));
    Filewritemode1 = PopupMenu1->addAction(QString::fromUtf8("常時ログファイル化(&F)"));
    Filewritemode1->setObjectName(QStringLiteral("Filewritemode1"));
    Filewritemode1->setCheckable(true);
    // The check mark is set from the log's state, never by the click itself.
    connect(SavetoFile1, &QAction::triggered, this, &TSysLog::SavetoFile1Click);
    connect(Filewritemode1, &QAction::triggered, this, &TSysLog::Filewritemode1Click);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowPopupMenu(Memo1, pos); });
    connect(Memo2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowPopupMenu(Memo2, pos); });

    upperBox_ = std::make_unique<TMemoBox>(Memo1);
    lowerBox_ = std::make_unique<TMemoBox>(Memo2);
    core_ = std::make_unique<TSysLogCore>(dat, upperBox_.get(), lowerBox_.get(),
                                          logFolder.empty() ? platform::ProgramFolder() : std::move(logFolder));
    core_->OnLoggingChanged = [this](bool on) { Filewritemode1->setChecked(on); };
    FormCreate();
}

TSysLog::~TSysLog() { FormDestroy(); }

void TSysLog::FormCreate() {
    setWindowTitle(QString::fromStdString(core_->InitalLogData.FormCaption));
    core_->LogLine = core_->InitalLogData.MaxLogLine;
    CreateLogFile(core_->InitalLogData.CreateLogFile);
}

void TSysLog::FormDestroy() { core_->CreateLogFile(false); }

void TSysLog::CreateLogFile(bool T) {
    core_->CreateLogFile(T);
    Filewritemode1->setChecked(core_->IsLogging());
}

void TSysLog::SavetoFile1Click() { core_->SaveToFile(); }

void TSysLog::Filewritemode1Click() {
    // A checkable action has flipped its mark already; the log decides.
    CreateLogFile(!core_->IsLogging());
}

void TSysLog::ShowPopupMenu(QPlainTextEdit* memo, const QPoint& pos) { PopupMenu1->popup(memo->mapToGlobal(pos)); }
