/*
 * Builds a worker's settings from Config() on the UI thread, copying the proxy, TLS, IPv6 and
 * version choices. A target equal to AppPaths().UpdateDocumentPath is the update document and gets
 * the size limit, whole replacement and time limit. Any other target gets the minimum speed
 * instead.
 */
#include "transfer/uDownSettings.h"

#include "core/uConfig.h"
#include "core/uPaths.h"

namespace cv {

TDownSettings DownSettingsFromConfig(const std::string& fileName) {
    const TConfig& config = Config();
    TDownSettings settings;
    settings.FileName = fileName;
    settings.Proxy.Use = config.updateuseproxy;
    settings.Proxy.Host = config.updateproxyurl;
    settings.Proxy.Port = config.updateproxyport;
    settings.Proxy.UseAuth = config.updateuseproxyauth;
    settings.Proxy.UserName = config.updateproxyusername;
    settings.Proxy.Password = config.updateproxypassword;
    settings.InsecureTls = config.insecuretls;
    settings.PreferIPv6 = PreferIPv6;
    // This is an exact string comparison, so another spelling of the same path is treated as a
    // package.
    const bool document = fileName == AppPaths().UpdateDocumentPath;
    settings.SizeLimit = document ? UpdateDocumentSizeLimit : 0;
    settings.ReplaceWhole = document;
    if (document) {
        settings.TimeLimitSeconds = UpdateDocumentTimeLimitSeconds;
    } else {
        settings.MinimumSpeed = PackageMinimumSpeed;
        settings.MinimumSpeedSeconds = PackageMinimumSpeedSeconds;
    }
    settings.ProductVersion = config.productversion;
    return settings;
}

} // namespace cv
