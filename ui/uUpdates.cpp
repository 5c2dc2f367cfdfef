/*
 * The updates page builds a tree, a details label inside a scroll area, a context menu and three
 * buttons, then starts with an empty list. InitPage copies the updates into ShownUpdates, lets
 * FSelection work out groups and ticks, rebuilds the tree with ShowSelection and sets the header
 * texts and "Next >" through SetPageState. Each update item stores its group and index in item
 * data roles; EntryOf reads them back to map the user's actions onto FSelection, and headings
 * carry none. FFilling silences the item-changed handler while the tree is rebuilt.
 */
#include "ui/uUpdates.h"

#include "ui/uQtText.h"
#include "ui/uTheme.h"

#include "core/IMessageBox.h"
#include "core/uLogger.h"
#include "core/uServices.h"
#include "core/uTranslate.h"
#include "platform/IShell.h"

#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>

#include <stdexcept>

namespace cv {
namespace {

// The enumerators index ThemeIconFiles and ImageListIcons, which are filled in the same order.
enum TThemeIcon { IconImportant, IconOptional, IconDefault };
const char* const ThemeIconFiles[] = {"important_update.ico", "optional_update.ico", "default.ico"};

// Which group and position an update's item shows; headings carry none.
constexpr int GroupRole = Qt::UserRole;
// An item without GroupRole data is a heading. IndexRole is the entry's position within
// FSelection.Group.
constexpr int IndexRole = Qt::UserRole + 1;

// Serves as the date formatter that UpdateDetails receives. It splits the day into its parts and
// formats it in the system locale's short format.
std::string ShortDate(TDateTime day) {
    const TDateTimeParts parts = day.Decode();
    return QLocale::system()
        .toString(QDate(parts.Year, parts.Month, parts.Day), QLocale::ShortFormat)
        .toStdString();
}

} // namespace

// Translate and ApplyTheme run before the first InitPage, so the first fill already has icons. The
// empty array leaves both groups empty and still sets the header and the button state.
TWizardUpdates::TWizardUpdates(QWidget* sheet, IFrameHost& host) : TWizardBase(sheet, host) {
    TreeViewUpdates = new QTreeWidget(this);
    TreeViewUpdates->setObjectName("TreeViewUpdates");
    TreeViewUpdates->setHeaderHidden(true);
    TreeViewUpdates->setRootIsDecorated(false);
    TreeViewUpdates->setItemsExpandable(false);
    TreeViewUpdates->setIndentation(23);
    TreeViewUpdates->setIconSize(QSize(16, 16));
    TreeViewUpdates->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeViewUpdates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeViewUpdates->setContextMenuPolicy(Qt::CustomContextMenu);
    Body()->addWidget(TreeViewUpdates, 1);

    auto* lbl1 = new QLabel("Details:", this);
    lbl1->setObjectName("lbl1");
    Body()->addWidget(lbl1);

    auto* scrollBoxDetails = new QScrollArea(this);
    scrollBoxDetails->setObjectName("ScrollBoxDetails");
    scrollBoxDetails->setWidgetResizable(true);
    scrollBoxDetails->setFixedHeight(78);
    scrollBoxDetails->setBackgroundRole(QPalette::Base);
    LinkLabelDetails = new THintedLinkLabel;
    LinkLabelDetails->setObjectName("LinkLabelDetails");
    LinkLabelDetails->setContentsMargins(3, 3, 3, 3);
    LinkLabelDetails->setBackgroundRole(QPalette::Base);
    LinkLabelDetails->setAutoFillBackground(true);
    scrollBoxDetails->setWidget(LinkLabelDetails);
    Body()->addWidget(scrollBoxDetails);

    TreeViewContextMenu = new QMenu(this);
    TreeViewContextMenu->setObjectName("TreeViewContextMenu");
    QAction* skip = TreeViewContextMenu->addAction("&Skip this update");
    skip->setObjectName("TreeViewContextMenuSkip");
    QAction* more = TreeViewContextMenu->addAction("&More information...");
    more->setObjectName("TreeViewContextMenuMore");

    ButtonSettings = AddButton("ButtonSettings", "&Settings", true);
    ButtonNext = AddButton("ButtonNext", "&Next >");
    ButtonCancel = AddButton("ButtonCancel", "&Cancel");

    connect(TreeViewUpdates, &QTreeWidget::itemSelectionChanged, this,
            &TWizardUpdates::OnTreeViewUpdatesChange);
    connect(TreeViewUpdates, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int) { OnTreeViewUpdatesItemChanged(item); });
    connect(TreeViewUpdates, &QTreeWidget::customContextMenuRequested, this,
            &TWizardUpdates::OnTreeViewUpdatesContextPopup);
    // Clicking the link in the details does the same as "More information...".
    connect(LinkLabelDetails, &THintedLinkLabel::LinkClick, this,
            [this] { OnTreeViewContextMenuMoreClick(); });
    connect(skip, &QAction::triggered, this, &TWizardUpdates::OnTreeViewContextMenuSkipClick);
    connect(more, &QAction::triggered, this, &TWizardUpdates::OnTreeViewContextMenuMoreClick);
    connect(ButtonNext, &QPushButton::clicked, this, &TWizardUpdates::OnButtonNextUpdatesClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TWizardUpdates::OnButtonCancelUpdatesClick);
    connect(ButtonSettings, &QPushButton::clicked, this, &TWizardUpdates::ButtonSettingsClick);

    Translate();
    ApplyTheme();
    InitPage(TProductInfoArray{});
}

// Icons load in file order. If one throws, the rest are skipped; for example, when
// optional_update.ico fails only one icon is loaded, and positions 1 and 2 give empty icons
// through the bounds check in ShowSelection.
void TWizardUpdates::ApplyTheme() {
    try {
        for (const char* file : ThemeIconFiles)
            ImageListIcons.push_back(LoadThemeIcon(file));
    } catch (const std::exception& error) {
        LogError("uUpdates", "ApplyTheme", error.what());
    }
}

void TWizardUpdates::InitPage(const TPageData& data) {
    // std::nullopt becomes an empty array.
    ShownUpdates = data.value_or(TProductInfoArray{});
    FSelection.Fill(ShownUpdates);
    ShowSelection();
    SetPageState();
}

void TWizardUpdates::ShowSelection() {
    // Adding items and calling setCheckState emits itemChanged, and the flag keeps those signals
    // from toggling FSelection.
    FFilling = true;
    TreeViewUpdates->clear();
    // clear deletes all items, so the stored heading pointers are reset along with them.
    ImportantNode = nullptr;
    OptionalNode = nullptr;
    LinkLabelDetails->SetCaption("");
    LinkLabelDetails->LinkTargets.clear();
    const auto icon = [this](std::size_t position) {
        return position < ImageListIcons.size() ? ImageListIcons[position] : QIcon();
    };
    // Important is always drawn above Optional, and a group for which HasGroup is false gets no
    // heading.
    for (TUpdateGroup group : {TUpdateGroup::Important, TUpdateGroup::Optional}) {
        if (!FSelection.HasGroup(group))
            continue;
        const bool important = group == TUpdateGroup::Important;
        auto* heading = new QTreeWidgetItem(TreeViewUpdates);
        heading->setText(0, FromLocal(gettext(important ? "Important Updates" : "Optional Updates")));
        heading->setIcon(0, icon(important ? IconImportant : IconOptional));
        // Headings are enabled only, so they can be neither selected nor checked.
        heading->setFlags(Qt::ItemIsEnabled);
        QFont bold = heading->font(0);
        bold.setBold(true);
        heading->setFont(0, bold);
        (important ? ImportantNode : OptionalNode) = heading;
        const std::vector<TUpdateEntry>& entries = FSelection.Group(group);
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const TProductInfo& record = *entries[index].Record;
            auto* item = new QTreeWidgetItem(heading);
            item->setText(0, FromLocal(record.DisplayName));
            QIcon productIcon;
            if (record.Icon) {
                QPixmap pixmap;
                const auto& bytes = record.Icon->Data();
                // A product icon whose bytes do not decode falls back to the theme's default icon.
                if (pixmap.loadFromData(bytes.data(), static_cast<uint>(bytes.size())))
                    productIcon = QIcon(pixmap);
            }
            item->setIcon(0, productIcon.isNull() ? icon(IconDefault) : productIcon);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(0, entries[index].Ticked ? Qt::Checked : Qt::Unchecked);
            item->setData(0, GroupRole, static_cast<int>(group));
            item->setData(0, IndexRole, static_cast<int>(index));
        }
    }
    // The user cannot expand or collapse items, so every heading is opened here.
    TreeViewUpdates->expandAll();
    // No row is current until the user picks one: a heading must not look picked.
    TreeViewUpdates->setCurrentItem(nullptr);
    TreeViewUpdates->scrollToTop();
    FFilling = false;
}

void TWizardUpdates::SetPageState() {
    const TUpdatesPageTexts texts = FSelection.Texts();
    Host.SetHeader(texts.Header);
    Host.SetSubHeader(texts.SubHeader);
    ButtonCancel->setText(FromLocal(texts.CancelCaption));
    ButtonNext->setEnabled(FSelection.NextEnabled());
}

std::optional<std::pair<TUpdateGroup, std::size_t>>
TWizardUpdates::EntryOf(const QTreeWidgetItem* item) const {
    if (item == nullptr || !item->data(0, GroupRole).isValid())
        return std::nullopt;
    return std::pair{static_cast<TUpdateGroup>(item->data(0, GroupRole).toInt()),
                     static_cast<std::size_t>(item->data(0, IndexRole).toInt())};
}

const TProductInfo* TWizardUpdates::SelectedRecord() const {
    const auto entry = EntryOf(TreeViewUpdates->currentItem());
    if (!entry)
        return nullptr;
    const std::vector<TUpdateEntry>& entries = FSelection.Group(entry->first);
    // An index past the end of the group gives null instead of a record.
    return entry->second < entries.size() ? entries[entry->second].Record.get() : nullptr;
}

void TWizardUpdates::OnTreeViewUpdatesChange() {
    const QList<QTreeWidgetItem*> selected = TreeViewUpdates->selectedItems();
    // The current item can remain set while nothing is selected, so the selection is checked
    // first.
    const TProductInfo* record = selected.isEmpty() ? nullptr : SelectedRecord();
    LinkLabelDetails->LinkTargets.clear();
    LinkLabelDetails->setToolTip(QString());
    if (record == nullptr) {
        LinkLabelDetails->SetCaption("");
        return;
    }
    const TUpdateDetails details = UpdateDetails(*record, ShortDate);
    LinkLabelDetails->SetCaption(details.Text);
    if (!details.LinkTarget.empty())
        LinkLabelDetails->LinkTargets.append(FromLocal(details.LinkTarget));
}

// The selection is toggled only when the box disagrees with it, which keeps the two in step.
// Changes to headings and changes made during a rebuild are ignored.
void TWizardUpdates::OnTreeViewUpdatesItemChanged(QTreeWidgetItem* item) {
    if (FFilling)
        return;
    const auto entry = EntryOf(item);
    if (!entry)
        return;
    const bool ticked = item->checkState(0) == Qt::Checked;
    if (FSelection.Group(entry->first)[entry->second].Ticked != ticked)
        FSelection.Toggle(entry->first, entry->second);
    ButtonNext->setEnabled(FSelection.NextEnabled());
}

// A right-click on a heading or on empty space shows no menu. The clicked item becomes current, so
// Skip and More act on that item.
void TWizardUpdates::OnTreeViewUpdatesContextPopup(const QPoint& position) {
    QTreeWidgetItem* item = TreeViewUpdates->itemAt(position);
    if (!EntryOf(item))
        return;
    TreeViewUpdates->setCurrentItem(item);
    TreeViewContextMenu->popup(TreeViewUpdates->viewport()->mapToGlobal(position));
}

void TWizardUpdates::OnTreeViewContextMenuSkipClick() {
    const auto entry = EntryOf(TreeViewUpdates->currentItem());
    if (!entry)
        return;
    const TMsgResult answer = RequiredService(Services().MessageBox, "MessageBox")
                                  .Show(gettext("Are you sure to skip this update?\r\nYou can always restore "
                                                "skipped updates in the 'Settings' dialog."),
                                        gettext("Warning"), TMsgIcon::Warning, TMsgButtons::YesNo);
    if (answer != TMsgResult::Yes)
        return;
    // The state is captured before Skip and restored after the rebuild; for example, if Next was
    // enabled before, it stays enabled even when the skipped update was the only one ticked.
    const bool nextEnabled = FSelection.NextEnabled();
    FSelection.Skip(entry->first, entry->second);
    ShowSelection();
    // The heading stays, and so does the state of "Next >".
    ButtonNext->setEnabled(nextEnabled);
}

void TWizardUpdates::OnTreeViewContextMenuMoreClick() {
    const TProductInfo* record = SelectedRecord();
    // An update without an information address does nothing.
    if (record == nullptr || record->InfoURL.empty())
        return;
    try {
        RequiredService(Services().Shell, "Shell").OpenDocument(record->InfoURL, {});
    } catch (const EShellError&) {
        // Nothing is reported: the page stays as it is.
    }
}

void TWizardUpdates::OnButtonNextUpdatesClick() {
    const TProductInfoArray ticked = FSelection.Ticked();
    // With nothing ticked, Next does nothing.
    if (!ticked.empty())
        Host.OpenPage(PageProgress, ticked);
}

void TWizardUpdates::OnButtonCancelUpdatesClick() {
    Host.Hide();
}

void TWizardUpdates::ButtonSettingsClick() {
    // The flag is set before OpenPage, so it is already in place when the Settings page is opened.
    ReturnToUpdatesPage() = true;
    Host.OpenPage(PageSettings, std::nullopt);
}

} // namespace cv
