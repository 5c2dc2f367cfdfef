/*
 * Sorts product records into the update page's important and optional groups and keeps its ticks,
 * the state of "Next >" and the skipping. PlaceUpdate picks each record's group and first tick,
 * and Fill runs it over a whole list after resetting all state. Toggle and Skip then change
 * entries by group and index, and Ticked gathers the ticked records. UpdateDetails builds the
 * translated details text, with a link when the record has one.
 */
#include "discovery/uUpdateSelection.h"

#include "core/uConfig.h"
#include "core/uTranslate.h"
#include "discovery/uVersions.h"

namespace cv {
namespace {

constexpr std::uint8_t ImportanceCritical = 200;

} // namespace

std::optional<TUpdatePlacement> PlaceUpdate(const TProductInfo& record) {
    // Nothing installed: a record starts important and ticked only when its importance equals
    // ImportanceCritical exactly; any other importance puts it in the optional group unticked.
    if (record.InstalledVersion.empty()) {
        if (record.Importance == ImportanceCritical)
            return TUpdatePlacement{TUpdateGroup::Important, true};
        return TUpdatePlacement{TUpdateGroup::Optional, false};
    }
    // Listed versions equal to or older than the installed one drop out. For example, installed
    // 6.20.0 against listed 6.22.0 differs at the second part (20 < 22), which gives SecondNewer,
    // so the record is placed. An EConvertError from CompareVersions reaches the caller.
    if (CompareVersions(record.InstalledVersion, record.Version) != VersionOrder::SecondNewer)
        return std::nullopt;
    // For an upgrade every importance but 0 counts as important.
    if (record.Importance == 0)
        return TUpdatePlacement{TUpdateGroup::Optional, false};
    return TUpdatePlacement{TUpdateGroup::Important, true};
}

TUpdateDetails UpdateDetails(const TProductInfo& record,
                             const std::function<std::string(TDateTime)>& shortDate) {
    // A release date of value 0 leaves out the "released" clause.
    const bool released = record.ReleaseDate.Value() != 0;
    TUpdateDetails details;
    if (!record.InstalledVersion.empty()) {
        details.Text = released ? FormatTranslated("Upgrades %s from version %s to %s, released %s.",
                                                   record.Name, record.InstalledVersion, record.Version,
                                                   shortDate(record.ReleaseDate))
                                : FormatTranslated("Upgrades %s from version %s to %s.", record.Name,
                                                   record.InstalledVersion, record.Version);
    } else {
        // The first placeholder gets the empty text: two blanks follow "Installs".
        details.Text = released ? FormatTranslated("Installs %s %s, released %s.", std::string(),
                                                   record.DisplayName, shortDate(record.ReleaseDate))
                                : FormatTranslated("Installs %s %s.", std::string(), record.DisplayName);
    }
    // The link markup is appended only when there is a target to open.
    if (!record.InfoURL.empty()) {
        details.Text += " <link>" + gettext("More information...") + "</link>";
        details.LinkTarget = record.InfoURL;
    }
    return details;
}

// Both groups and both heading flags are reset, so headings reflect only this list.
void TUpdateSelection::Fill(const TProductInfoArray& list) {
    FImportant.clear();
    FOptional.clear();
    FHasImportant = false;
    FHasOptional = false;
    for (const auto& record : list) {
        const std::optional<TUpdatePlacement> placement = PlaceUpdate(*record);
        if (!placement)
            continue;
        Entries(placement->Group).push_back({record, placement->Ticked});
        (placement->Group == TUpdateGroup::Important ? FHasImportant : FHasOptional) = true;
    }
    FNextEnabled = FHasImportant;
}

TUpdatesPageTexts TUpdateSelection::Texts() const {
    if (HasUpdates())
        return {gettext("Updates available"),
                gettext("Please select the updates you want to install. 'Click 'Next' to continue."),
                gettext("&Cancel")};
    return {gettext("No updates available"),
            gettext("There are no updates available to install at the moment. Click 'Close' to exit the "
                    "update wizard."),
            gettext("&Close")};
}

void TUpdateSelection::Toggle(TUpdateGroup group, std::size_t index) {
    std::vector<TUpdateEntry>& entries = Entries(group);
    // Out-of-range indices are ignored, for example one that a Skip has just moved past the end.
    if (index >= entries.size())
        return;
    entries[index].Ticked = !entries[index].Ticked;
    // Recounted over both groups, so unticking the last ticked update disables "Next >" even while
    // important updates are still listed.
    FNextEnabled = !Ticked().empty();
}

TProductInfoArray TUpdateSelection::Ticked() const {
    TProductInfoArray ticked;
    for (const auto* entries : {&FImportant, &FOptional})
        for (const TUpdateEntry& entry : *entries)
            if (entry.Ticked)
                ticked.push_back(entry.Record);
    return ticked;
}

void TUpdateSelection::Skip(TUpdateGroup group, std::size_t index) {
    std::vector<TUpdateEntry>& entries = Entries(group);
    if (index >= entries.size())
        return;
    // The entry is erased after the skip is entered. Later entries shift down by one: after
    // skipping index 1 of three, the old index 2 becomes index 1.
    SkipUpdate(*entries[index].Record);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace cv
