#include "ui/uAbout.h"

#include "core/uConfig.h"
#include "core/uFileVersion.h"
#include "core/uLogger.h"
#include "core/uServices.h"
#include "core/uTranslate.h"
#include "platform/IShell.h"
#include "platform/ISystem.h"
#include "ui/uTheme.h"
#include "ui/uTranslateComponent.h"

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace cv {
namespace {

// Ours, not translated: names and addresses are the same in every language.
constexpr const char* CopyrightText =
    "<b>Copyright \u00a9 2026 Calvarin GmbH</b><br>All rights reserved."
    "<p>Calvarin, CVbridge and Docstore are trademarks of Calvarin GmbH. Other brand and product names "
    "are trademarks of their respective owners. The tray icons come from the Calvarin Line icon set by "
    "<link>Calvarin Design</link>."
    "<p>Calvarin GmbH<br>Hafenstra\u00dfe 12<br>20457 Hamburg, Germany"
    "<br>E-mail: <link>support@calvarin.example</link>"
    "<br>Web: <link>www.calvarin.example</link>";
const std::array<const char*, 3> CopyrightLinks = {
    "https://www.calvarin.example/design/icons",
    "mailto:support@calvarin.example",
    "https://www.calvarin.example/",
};

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setFixedSize(319, 243);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setGeometry(8, 8, 303, 188);

    // Created before the two text labels, so that as later siblings in the panel they are drawn on
    // top of the logo.
    ImageLogoAbout = new QLabel(panel);
    ImageLogoAbout->setObjectName("ImageLogoAbout");
    ImageLogoAbout->setGeometry(1, 1, 300, 60);
    ProductName = new QLabel("Calvarin Updater", panel);
    ProductName->setObjectName("ProductName");
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    ProductName->setGeometry(10, 10, 220, 18);
    Version = new QLabel(panel);
    Version->setObjectName("Version");
    Version->setGeometry(10, 31, 220, 18);
    // White text, because these two labels lie over the logo band rather than over the white
    // panel.
    QPalette onLogo = ProductName->palette();
    onLogo.setColor(QPalette::WindowText, Qt::white);
    ProductName->setPalette(onLogo);
    Version->setPalette(onLogo);

    auto* scrollBox = new QScrollArea(panel);
    scrollBox->setObjectName("ScrollBoxCopyright");
    scrollBox->setFrameShape(QFrame::NoFrame);
    scrollBox->setWidgetResizable(true);
    scrollBox->setGeometry(1, 61, 300, 125);
    scrollBox->setBackgroundRole(QPalette::Window);
    // Created without a parent: setWidget makes it a child of the scroll area. The resizable
    // setting makes it follow the area's width, so the text wraps and scrolls only vertically.
    LinkLabelCopyright = new THintedLinkLabel;
    LinkLabelCopyright->setObjectName("LinkLabelCopyright");
    LinkLabelCopyright->setContentsMargins(6, 6, 6, 6);
    scrollBox->setWidget(LinkLabelCopyright);

    auto* close = new QPushButton("Close", this);
    close->setObjectName("btnClose");
    close->setDefault(true);
    close->setGeometry(122, 207, 75, 25);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(LinkLabelCopyright, &THintedLinkLabel::LinkClick, this,
            [this](int link) { LinkLabelCopyrightLinkClick(link); });

    // Runs last because it writes to ImageLogoAbout, Version and LinkLabelCopyright, which must
    // already exist.
    FormCreate();
}

void TAboutBox::FormCreate() {
    // Runs before the title and version are set, so those two texts keep the values set below
    // whatever this pass does to the widgets.
    TranslateComponent(this);
    setWindowTitle(QString::fromStdString(Config().productname));
    // A missing or unreadable logo file is only logged. The box still opens, just without the
    // picture.
    try {
        ImageLogoAbout->setPixmap(LoadThemePicture("logo_about.bmp"));
    } catch (const std::exception& error) {
        Logger().Error(std::string("Error applying aboutbox theme: ") + error.what());
    }
    const std::optional<std::string> version =
        GetFileVersionText(RequiredService(Services().System, "System").ExecutablePath());
    // When no version text can be read from the executable, UnknownFileVersion is shown instead.
    // VersionWithoutBuild cuts the build part in either case.
    Version->setText(QString::fromStdString(gettext("Version: ") +
                                            VersionWithoutBuild(version.value_or(UnknownFileVersion))));
    LinkLabelCopyright->SetCaption(CopyrightText);
    LinkLabelCopyright->LinkTargets.clear();
    for (const char* target : CopyrightLinks)
        LinkLabelCopyright->LinkTargets.append(QString::fromLatin1(target));
}

void TAboutBox::LinkLabelCopyrightLinkClick(int link) {
    if (link < 0 || link >= static_cast<int>(CopyrightLinks.size()))
        return;
    // A failure to open the target is only logged, and the box stays open.
    try {
        RequiredService(Services().Shell, "Shell")
            .OpenDocument(CopyrightLinks[static_cast<std::size_t>(link)], {});
    } catch (const EShellError& error) {
        LogError("uAbout", "LinkLabelCopyrightLinkClick", error.what());
    }
}

} // namespace cv
