// Page 2 of the wizard: every setting in four tabs (General, Connection, Advanced, Docstore) with
// Save and Cancel. What the page loads, enables, writes and maps lives in TSettingsPage; this page
// lays the controls out and forwards their events. UI thread.
#pragma once

#include "docstore/ISettingsView.h"
#include "docstore/uSettings.h"
#include "ui/uHintedLinkLabel.h"
#include "ui/uWizardBase.h"

#include <QTabWidget>

#include <map>

namespace cv {

class TWizardSettings : public TWizardBase, public ISettingsView {
    Q_OBJECT
public:
    TWizardSettings(QWidget* sheet, IFrameHost& host);

    void PageShow() override { FPage.PageShow(); }
    int GetPageIndex() const override { return PageSettings; }
    void InitPage(const TPageData& data) override;
    void ReinitPage() override { InitPage(std::nullopt); }

    // The prompt for a missing server: the "Connection" tab, the focus in the address.
    void FocusUpdateServerURL() { FPage.FocusUpdateServerURL(); }

    // ISettingsView
    std::string Text(TSettingsControl control) const override;
    void SetText(TSettingsControl control, const std::string& text) override;
    bool Checked(TSettingsControl control) const override;
    void SetChecked(TSettingsControl control, bool checked) override;
    int ItemIndex(TSettingsControl control) const override;
    void SetItemIndex(TSettingsControl control, int index) override;
    void SetItems(TSettingsControl control, const std::vector<std::string>& items) override;
    bool Enabled(TSettingsControl control) const override;
    void SetEnabled(TSettingsControl control, bool enabled) override;
    void SetVisible(TSettingsControl control, bool visible) override;
    void SetWidth(TSettingsControl control, int width) override;
    void SetFocus(TSettingsControl control) override;
    void ShowTab(TSettingsControl tab) override;
    void SetMasked(TSettingsControl control, bool masked) override;
    void SetLinkTargets(TSettingsControl control, const std::vector<std::string>& targets) override;
    bool AskBasicAuthOffer() override;

private:
    QWidget* BuildGeneralTab();
    QWidget* BuildConnectionTab();
    QWidget* BuildAdvancedTab();
    QWidget* BuildDocstoreTab();
    // Registers control under its name (the control's object name) for the view operations.
    template <class T> T* Named(T* widget, TSettingsControl control, const char* name);
    QWidget* Control(TSettingsControl control) const;
    void OnTabChanged(int index);

    TSettingsPage FPage;
    std::map<TSettingsControl, QWidget*> FControls;
    QTabWidget* pcSettings = nullptr;
    QWidget* tsDocstore = nullptr;
};

} // namespace cv
