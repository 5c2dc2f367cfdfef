// Page 1 of the wizard: the running status text of an installation run, the progress bar with the
// sizes and the speed, and the Cancel button that becomes Close or Finish. What the run does lives in
// TProgressRun; this page shows it and forwards the button. UI thread.
#pragma once

#include "install/IProgressView.h"
#include "install/uProgress.h"
#include "ui/uWizardBase.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <cstdint>

namespace cv {

class TWizardProgress : public TWizardBase, public IProgressView {
    Q_OBJECT
public:
    TWizardProgress(QWidget* sheet, IFrameHost& host);
    ~TWizardProgress() override;

    void PageShow() override {}
    int GetPageIndex() const override { return PageProgress; }
    void InitPage(const TPageData& data) override;

    // The button's click, and the window's close while this page shows.
    void OnButtonCancelClick();
    const TProgressRun& Run() const { return FRun; }

    // IProgressView
    void ClearStatus() override;
    void AddStatusLine(const std::string& line) override;
    void AppendToLastLine(const std::string& text) override;
    std::vector<std::string> StatusLines() const override;
    void SetBytesText(const std::string& text) override;
    void SetSpeedText(const std::string& text) override;
    void SetProgressMax(std::int64_t maximum) override;
    void SetProgressPosition(std::int64_t position) override;
    void SetCancelCaption(const std::string& caption) override;
    void SetPageEnabled(bool enabled) override;
    void SetBusyCursor(bool busy) override;
    void Repaint() override;

private:
    QPlainTextEdit* MemoStatus = nullptr;
    QLabel* LabelBytes = nullptr;
    QLabel* LabelSpeed = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* ButtonCancel = nullptr;
    // QProgressBar counts in int: sizes beyond it are shown in units of FScale bytes.
    std::int64_t FScale = 1;
    bool FBusy = false;
    bool FHasLine = false;
    TProgressRun FRun;
};

} // namespace cv
