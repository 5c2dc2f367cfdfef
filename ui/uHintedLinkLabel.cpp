/*
 * Shows link markup as rich text in which each link's address is its number, so hovering and
 * clicking can map a link back to LinkTargets or to a caller's own list of targets.
 */
#include "ui/uHintedLinkLabel.h"

#include "core/uLinkMarkup.h"

#include <QRegularExpression>

namespace cv {

THintedLinkLabel::THintedLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(this, &QLabel::linkHovered, this, &THintedLinkLabel::OnLinkHovered);
    connect(this, &QLabel::linkActivated, this, [this](const QString& address) {
        // The link's own text, as the markup holds it.
        const QRegularExpression anchor("<a href=\"" + QRegularExpression::escape(address) + "\">(.*?)</a>");
        const QRegularExpressionMatch match = anchor.match(text());
        // An address that is not a number reports link 0.
        emit LinkClick(address.toInt(), match.hasMatch() ? match.captured(1) : QString());
    });
}

void THintedLinkLabel::SetCaption(const std::string& markup) {
    setText(QString::fromStdString(LinkMarkupToHtml(markup)));
}

void THintedLinkLabel::OnLinkHovered(const QString& address) {
    bool isNumber = false;
    const int link = address.toInt(&isNumber);
    // An address that is not a number, or that falls outside LinkTargets, clears the tooltip
    // instead of leaving the previous one showing.
    if (isNumber && link >= 0 && link < LinkTargets.size())
        setToolTip(LinkTargets[link]);
    else
        setToolTip(QString());
}

} // namespace cv
