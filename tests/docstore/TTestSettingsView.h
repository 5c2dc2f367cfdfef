// The settings page's controls as plain records, for driving its logic without widgets. Controls
// start enabled and visible, as the widgets do.
#pragma once

#include "docstore/ISettingsView.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cv::test {

// Records every setter in maps and sets; getters return a default for anything never set, so an
// untouched control reads as empty text, unchecked, enabled and visible.
class TTestSettingsView : public ISettingsView {
public:
    using C = TSettingsControl;

    std::string Text(C control) const override { return Get(Texts, control); }
    void SetText(C control, const std::string& text) override { Texts[control] = text; }
    bool Checked(C control) const override { return Get(Checks, control); }
    void SetChecked(C control, bool checked) override { Checks[control] = checked; }
    // Returns -1 rather than Get's 0, so an unset list reads as having no selection instead of its
    // first item.
    int ItemIndex(C control) const override {
        const auto found = Indexes.find(control);
        return found == Indexes.end() ? -1 : found->second;
    }
    void SetItemIndex(C control, int index) override { Indexes[control] = index; }
    void SetItems(C control, const std::vector<std::string>& items) override { Items[control] = items; }
    // Kept as a set of disabled controls, so each control counts as enabled until
    // SetEnabled(false) is called for it.
    bool Enabled(C control) const override { return !Disabled.contains(control); }
    void SetEnabled(C control, bool enabled) override {
        if (enabled)
            Disabled.erase(control);
        else
            Disabled.insert(control);
    }
    // Hidden controls go into a set read by the test-only Visible below.
    void SetVisible(C control, bool visible) override {
        if (visible)
            Hidden.erase(control);
        else
            Hidden.insert(control);
    }
    void SetWidth(C control, int width) override { Widths[control] = width; }
    void SetFocus(C control) override { Focus = control; }
    void ShowTab(C tab) override { ActiveTab = tab; }
    void SetMasked(C control, bool masked) override {
        if (masked)
            Masked.insert(control);
        else
            Masked.erase(control);
    }
    void SetLinkTargets(C control, const std::vector<std::string>& targets) override {
        LinkTargets[control] = targets;
    }
    // Counts each offer and returns the preset answer, which is false unless a test changes it.
    bool AskBasicAuthOffer() override {
        ++Offers;
        return OfferAnswer;
    }

    bool Visible(C control) const { return !Hidden.contains(control); }

    std::map<C, std::string> Texts;
    std::map<C, bool> Checks;
    std::map<C, int> Indexes;
    std::map<C, std::vector<std::string>> Items;
    std::set<C> Disabled;
    std::set<C> Hidden;
    std::set<C> Masked;
    std::map<C, int> Widths;
    std::map<C, std::vector<std::string>> LinkTargets;
    std::optional<C> Focus;
    std::optional<C> ActiveTab;
    int Offers = 0;
    bool OfferAnswer = false;

private:
    // Shared lookup for Text and Checked; find avoids inserting, as operator[] would, so const
    // getters work and a missing control yields a value-initialised T, empty text or false.
    template <class T> static T Get(const std::map<C, T>& map, C control) {
        const auto found = map.find(control);
        return found == map.end() ? T{} : found->second;
    }
};

} // namespace cv::test
