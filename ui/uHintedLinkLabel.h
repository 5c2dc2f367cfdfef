// A label showing the link markup, whose links report their number when clicked and show their
// target as a tooltip while the pointer is over them. UI thread.
#pragma once

#include <QLabel>
#include <QStringList>

namespace cv {

class THintedLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit THintedLinkLabel(QWidget* parent = nullptr);

    // The caption in the link markup.
    void SetCaption(const std::string& markup);
    // Entry k is the target of link k; links beyond the list show no tooltip.
    QStringList LinkTargets;

signals:
    void LinkClick(int link, const QString& text);

private:
    void OnLinkHovered(const QString& address);
};

} // namespace cv
