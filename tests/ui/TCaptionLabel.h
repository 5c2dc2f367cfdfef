// A control that keeps its markup text in a property of its own, as link labels do.
#pragma once

#include <QLabel>

namespace cv::test {

class TCaptionLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    using QLabel::QLabel;
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption) {
        FCaption = caption;
        setText("<rendered>" + caption);
    }

private:
    QString FCaption;
};

} // namespace cv::test
