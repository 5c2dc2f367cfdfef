// A page slot whose page is not built yet: it holds what it was opened with, so that the main
// window's navigation works on every slot, and offers to close the window.
#pragma once

#include "ui/uWizardBase.h"

namespace cv {

class TWizardPlaceholder : public TWizardBase {
    Q_OBJECT
public:
    TWizardPlaceholder(QWidget* sheet, IFrameHost& host, int pageIndex);

    void PageShow() override {}
    int GetPageIndex() const override { return FPageIndex; }
    void InitPage(const TPageData& data) override { FData = data; }
    void ReinitPage() override { InitPage(FData); }

    const TPageData& Data() const { return FData; }

private:
    int FPageIndex;
    TPageData FData;
};

} // namespace cv
