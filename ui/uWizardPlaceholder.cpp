/*
 * Fills an unbuilt page slot with an empty body and a single Close button that calls Host.Hide,
 * then translates its texts.
 */
#include "ui/uWizardPlaceholder.h"

namespace cv {

TWizardPlaceholder::TWizardPlaceholder(QWidget* sheet, IFrameHost& host, int pageIndex)
    : TWizardBase(sheet, host), FPageIndex(pageIndex) {
    Body()->addStretch(1);
    QPushButton* close = AddButton("ButtonCancel", "&Close");
    connect(close, &QPushButton::clicked, this, [this] { Host.Hide(); });
    Translate();
}

} // namespace cv
