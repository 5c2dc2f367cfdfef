// What the update selection page shows and decides, without its widgets: the updates of a list
// sorted into the important and the optional group with their first ticks, the ticking, whether
// "Next >" may start, the ticked records in the page's order, the details text, and the skipping.
// The page draws this state as a tree. UI thread.
#pragma once

#include "discovery/uProductInfo.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cv {

enum class TUpdateGroup { Important, Optional };

// Where a record goes: its group and whether it starts ticked; nothing when the listed version is
// not newer than the installed one.
struct TUpdatePlacement {
    TUpdateGroup Group;
    bool Ticked;
};
std::optional<TUpdatePlacement> PlaceUpdate(const TProductInfo& record);

struct TUpdateEntry {
    std::shared_ptr<TProductInfo> Record; // shared: the page keeps it while it is shown
    bool Ticked = false;
};

// The texts of the page's two states.
struct TUpdatesPageTexts {
    std::string Header;
    std::string SubHeader;
    std::string CancelCaption;
};

// The details of an update: the text in the link markup, and the target of its link (empty when it
// has none). shortDate writes a release day the way the user writes dates.
struct TUpdateDetails {
    std::string Text;
    std::string LinkTarget;
};
TUpdateDetails UpdateDetails(const TProductInfo& record,
                             const std::function<std::string(TDateTime)>& shortDate);

class TUpdateSelection {
public:
    // Replaces what is shown by the updates of list, in list order within each group.
    void Fill(const TProductInfoArray& list);

    const std::vector<TUpdateEntry>& Group(TUpdateGroup group) const {
        return group == TUpdateGroup::Important ? FImportant : FOptional;
    }
    // A group's heading is shown once an update was put into it, and stays until the next Fill.
    bool HasGroup(TUpdateGroup group) const {
        return group == TUpdateGroup::Important ? FHasImportant : FHasOptional;
    }
    bool HasUpdates() const { return FHasImportant || FHasOptional; }
    TUpdatesPageTexts Texts() const;
    // After a Fill "Next >" may start exactly when there is an important update; after a toggle,
    // exactly when some update is ticked.
    bool NextEnabled() const { return FNextEnabled; }

    void Toggle(TUpdateGroup group, std::size_t index);
    // The ticked records: the important ones first, then the optional ones, each in list order.
    TProductInfoArray Ticked() const;
    // Enters the update in the skipped-updates list and removes it from its group; the heading and
    // the state of "Next >" stay.
    void Skip(TUpdateGroup group, std::size_t index);

private:
    std::vector<TUpdateEntry>& Entries(TUpdateGroup group) {
        return group == TUpdateGroup::Important ? FImportant : FOptional;
    }

    std::vector<TUpdateEntry> FImportant;
    std::vector<TUpdateEntry> FOptional;
    bool FHasImportant = false;
    bool FHasOptional = false;
    bool FNextEnabled = false;
};

} // namespace cv
