// A wizard page alone on a sheet of the page stack's size, in the update search's temporary profile,
// with answered message boxes and a frame that records what the page asks of it.
#pragma once

#include "support/TQtTestApplication.h"
#include "support/TRecordingHost.h"
#include "support/TSearchFixture.h"
#include "support/TTestMessageBox.h"
#include "support/uFindChild.h"

#include <QWidget>

#include <memory>

namespace cv::test {

template <class TPage> class TPageFixture : public TSearchFixture {
protected:
    static void SetUpTestSuite() { TQtTestApplication::Create(); }
    static void TearDownTestSuite() { TQtTestApplication::Destroy(); }
    void SetUp() override {
        TSearchFixture::SetUp();
        Services().MessageBox = &FBoxes;
        ReturnToUpdatesPage() = false;
    }
    void TearDown() override {
        FPage.reset();
        TSearchFixture::TearDown();
    }
    // Builds the page once the test's profile holds what it needs, and shows it.
    void ShowPage() {
        FPage = std::make_unique<TPage>(&FSheet, FHost);
        FSheet.resize(451, 304);
        FSheet.show();
    }
    template <class T> T& Child(const char* name) { return FindChild<T>(*FPage, name); }

    TTestMessageBox FBoxes;
    TRecordingHost FHost;
    QWidget FSheet;
    std::unique_ptr<TPage> FPage;
};

} // namespace cv::test
