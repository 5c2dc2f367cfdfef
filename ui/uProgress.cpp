/*
 * Builds the progress page's widgets in one column (status text, byte sizes, bar, speed, then the
 * Cancel button) and implements the view interface that the run object FRun drives. FRun is built
 * with this page and the host, InitPage hands it the page data to start a run, and the button's
 * click goes straight to it. Status text lives as blocks of a read-only document, and FHasLine
 * tells whether its first line exists yet. Progress values are divided by FScale so 64-bit sizes
 * fit the bar's int range. The busy cursor is pushed or popped only on a real change and is
 * released when the page is destroyed.
 */
#include "ui/uProgress.h"
#include "ui/uQtText.h"

#include "core/uConfig.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <limits>

namespace cv {
TWizardProgress::TWizardProgress(QWidget* sheet, IFrameHost& host)
    : TWizardBase(sheet, host), FRun(*this, host) {
    auto* label1 = new QLabel("Status:", this);
    label1->setObjectName("Label1");
    Body()->addWidget(label1);

    MemoStatus = new QPlainTextEdit(this);
    MemoStatus->setObjectName("MemoStatus");
    MemoStatus->setReadOnly(true);
    MemoStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    label1->setBuddy(MemoStatus);
    Body()->addWidget(MemoStatus, 1);
    Body()->addSpacing(12);

    auto* progressRow = new QHBoxLayout;
    auto* label2 = new QLabel("Progress:", this);
    label2->setObjectName("Label2");
    progressRow->addWidget(label2);
    progressRow->addStretch(1);
    LabelBytes = new QLabel(this);
    LabelBytes->setObjectName("LabelBytes");
    LabelBytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "1023.99 MB / 1023.99 MB" without a new layout each time the text changes.
    LabelBytes->setMinimumWidth(232);
    progressRow->addWidget(LabelBytes);
    Body()->addLayout(progressRow);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(17);
    // A range of 0 to 100 holds only until SetProgressMax sets the real maximum.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    label2->setBuddy(ProgressBar);
    Body()->addWidget(ProgressBar);

    LabelSpeed = new QLabel(this);
    LabelSpeed->setObjectName("LabelSpeed");
    LabelSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelSpeed->setMinimumWidth(232);
    // The row keeps its height while the label is empty, so nothing jumps when the speed appears.
    LabelSpeed->setMinimumHeight(LabelSpeed->fontMetrics().height());
    Body()->addWidget(LabelSpeed);

    ButtonCancel = AddButton("ButtonCancel", "&Cancel");
    connect(ButtonCancel, &QPushButton::clicked, this, &TWizardProgress::OnButtonCancelClick);
    Translate();

    // exit, not quit: quit first asks every window to close, and the main window never agrees.
    FRun.OnTerminate = [] { QCoreApplication::exit(0); };
}

TWizardProgress::~TWizardProgress() {
    // The override cursor belongs to the application, not to the page, so a run that left the page
    // busy would otherwise keep the wait cursor after the page is gone.
    SetBusyCursor(false);
}

void TWizardProgress::InitPage(const TPageData& data) {
    // A page opened without data starts a run over an empty update list.
    FRun.StartRun(data.value_or(TProductInfoArray{}));
}

void TWizardProgress::OnButtonCancelClick() {
    FRun.OnButtonCancelClick();
}

void TWizardProgress::ClearStatus() {
    MemoStatus->clear();
    FHasLine = false;
}

void TWizardProgress::AddStatusLine(const std::string& line) {
    // An empty document has one empty block already: the first line goes into it, and an empty
    // first line still counts as a line.
    QTextCursor cursor(MemoStatus->document());
    cursor.movePosition(QTextCursor::End);
    if (FHasLine)
        cursor.insertBlock();
    cursor.insertText(FromLocal(line));
    FHasLine = true;
    // Scrolls to the bottom so the newest line stays in view.
    MemoStatus->verticalScrollBar()->setValue(MemoStatus->verticalScrollBar()->maximum());
}

void TWizardProgress::AppendToLastLine(const std::string& text) {
    // Without a line, the text opens the first line through AddStatusLine, which also sets
    // FHasLine so StatusLines reports it.
    if (!FHasLine) {
        AddStatusLine(text);
        return;
    }
    QTextCursor cursor(MemoStatus->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(FromLocal(text));
}

std::vector<std::string> TWizardProgress::StatusLines() const {
    std::vector<std::string> lines;
    // A cleared memo still holds one empty block, so returning early keeps it from reporting a
    // single empty line.
    if (!FHasLine)
        return lines;
    for (QTextBlock block = MemoStatus->document()->begin(); block.isValid(); block = block.next())
        lines.push_back(ToLocal(block.text()));
    return lines;
}

void TWizardProgress::SetBytesText(const std::string& text) {
    LabelBytes->setText(FromLocal(text));
}

void TWizardProgress::SetSpeedText(const std::string& text) {
    LabelSpeed->setText(FromLocal(text));
}

void TWizardProgress::SetProgressMax(std::int64_t maximum) {
    constexpr std::int64_t limit = std::numeric_limits<int>::max();
    // Sizes up to the int maximum keep a scale of 1. For 5,000,000,000 bytes the scale is
    // 5,000,000,000 / 2,147,483,647 + 1 = 3, so the bar runs to 1,666,666,666. A negative maximum
    // gives an empty range.
    FScale = maximum > limit ? maximum / limit + 1 : 1;
    ProgressBar->setRange(0, static_cast<int>(std::max<std::int64_t>(maximum, 0) / FScale));
}

void TWizardProgress::SetProgressPosition(std::int64_t position) {
    // Uses the scale set by the last SetProgressMax: with a scale of 3, position 3,000,000,000
    // shows as 1,000,000,000. A negative position shows as 0.
    ProgressBar->setValue(static_cast<int>(std::max<std::int64_t>(position, 0) / FScale));
}

void TWizardProgress::SetCancelCaption(const std::string& caption) {
    ButtonCancel->setText(FromLocal(caption));
}

void TWizardProgress::SetPageEnabled(bool enabled) {
    setEnabled(enabled);
}

void TWizardProgress::SetBusyCursor(bool busy) {
    // Repeated calls with the same value do nothing, so each pushed override cursor is popped
    // exactly once and repeated busy calls never stack.
    if (busy == FBusy)
        return;
    FBusy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TWizardProgress::Repaint() {
    // Paints at once instead of waiting for the event loop.
    repaint();
}

} // namespace cv
