// Windows Installer upgrade codes the updater knows by heart: its own package's (a package with it is
// a self-update, offered and installed alone) and the mail connector's (whose installation is
// followed by the connector set-up). Both are fixed when the updater is built: the CMake cache
// variables CV_OWN_UPGRADE_CODE and CV_CONNECTOR_UPGRADE_CODE (GUIDs in braces) set them. They are
// compared as exact text with the UpgradeCode of the update description document.
#pragma once

#include <string_view>

#if !defined(CV_OWN_UPGRADE_CODE) || !defined(CV_CONNECTOR_UPGRADE_CODE)
#error "CV_OWN_UPGRADE_CODE and CV_CONNECTOR_UPGRADE_CODE come from the build (core/CMakeLists.txt)"
#endif

namespace cv {

inline constexpr std::string_view OwnUpgradeCode = CV_OWN_UPGRADE_CODE;
inline constexpr std::string_view ConnectorUpgradeCode = CV_CONNECTOR_UPGRADE_CODE;

} // namespace cv
