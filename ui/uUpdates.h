// Page 0 of the wizard: the installable updates in a tree under "Important Updates" and "Optional
// Updates", each with its icon and a check box, the details of the selected one, a context menu to
// skip an update or open its information page, and "Next >" to install the ticked ones. What is shown
// and decided lives in TUpdateSelection; this page draws it and forwards the user's actions. UI
// thread.
#pragma once

#include "discovery/uUpdateSelection.h"
#include "ui/uHintedLinkLabel.h"
#include "ui/uWizardBase.h"

#include <QIcon>
#include <QMenu>
#include <QTreeWidget>

#include <vector>

namespace cv {

class TWizardUpdates : public TWizardBase {
    Q_OBJECT
public:
    TWizardUpdates(QWidget* sheet, IFrameHost& host);

    void PageShow() override {}
    int GetPageIndex() const override { return PageUpdates; }
    void InitPage(const TPageData& data) override;
    void ReinitPage() override { InitPage(ShownUpdates); }

private:
    void ApplyTheme();
    void ShowSelection();
    void SetPageState();
    // The group and position of an update's tree item; nothing for a heading.
    std::optional<std::pair<TUpdateGroup, std::size_t>> EntryOf(const QTreeWidgetItem* item) const;
    const TProductInfo* SelectedRecord() const;

    void OnTreeViewUpdatesChange();
    void OnTreeViewUpdatesItemChanged(QTreeWidgetItem* item);
    void OnTreeViewUpdatesContextPopup(const QPoint& position);
    void OnTreeViewContextMenuSkipClick();
    void OnTreeViewContextMenuMoreClick();
    void OnButtonNextUpdatesClick();
    void OnButtonCancelUpdatesClick();
    void ButtonSettingsClick();

    TProductInfoArray ShownUpdates;
    TUpdateSelection FSelection;
    std::vector<QIcon> ImageListIcons;
    bool FFilling = false;

    QTreeWidget* TreeViewUpdates = nullptr;
    QTreeWidgetItem* ImportantNode = nullptr;
    QTreeWidgetItem* OptionalNode = nullptr;
    THintedLinkLabel* LinkLabelDetails = nullptr;
    QMenu* TreeViewContextMenu = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonNext = nullptr;
    QPushButton* ButtonSettings = nullptr;
};

} // namespace cv
