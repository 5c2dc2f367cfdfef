// The one QApplication of a widget test program (offscreen under CTest). Create it in a suite's
// SetUpTestSuite and destroy it in TearDownTestSuite: Qt must be gone before static destructors run.
#pragma once

#include <QApplication>

#include <memory>

namespace cv::test {

class TQtTestApplication {
public:
    static void Create() {
        static int argc = 1;
        static char name[] = "cv_widget_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            App() = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    static void Destroy() { App().reset(); }

private:
    static std::unique_ptr<QApplication>& App() {
        static std::unique_ptr<QApplication> app;
        return app;
    }
};

} // namespace cv::test
