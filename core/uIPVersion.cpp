/*
 * Chooses IPv6 or IPv4 for a URL's host by asking the address probe which families the host
 * resolves to, and logs the outcome. A failed URL split, a failed lookup and an exception inside
 * the lookup all give false, which means IPv4.
 */
#include "core/uIPVersion.h"

#include "core/uCrackURL.h"
#include "core/uLogger.h"
#include "core/uServices.h"
#include "platform/IAddressProbe.h"

#include <exception>
#include <stdexcept>

namespace cv {

bool GetIPVersionFromHost(const std::string& url) {
    IAddressProbe& probe = RequiredService(Services().AddressProbe, "AddressProbe");
    std::string host;
    try {
        TURLComponents parts;
        if (!CrackURL(url, parts)) {
            Logger().Warning("GetIPVersionFromHost -> CVNet: CrackURL failed. Falling back to IPv4.");
            return false;
        }
        // host is assigned before the probe call so the handler below can name it; an exception
        // from CrackURL leaves it empty in the message.
        host = parts["hostname"];
        // The probe codes handled here are 4 or 6 for a single family, 10 for both (IPv6 then
        // preferred), -1 for a failed lookup, -2 for an empty host name and -3 for neither family.
        switch (probe.GetIPVersion(host)) {
        case 4:
            Logger().Info("GetIPVersionFromHost-> CVNet: Server supports IPv4.");
            return false;
        case 6:
            Logger().Info("GetIPVersionFromHost -> CVNet: Server supports IPv6.");
            return true;
        case 10:
            Logger().Info("GetIPVersionFromHost -> CVNet: Server supports IPv4 & IPv6. Setting to IPv6.");
            return true;
        case -1:
            Logger().Warning("GetIPVersionFromHost -> CVNet: GetAddrInfo failed. Falling back to IPv4.");
            return false;
        case -2:
            Logger().Warning("GetIPVersionFromHost -> CVNet: Hostname was empty. Falling back to IPv4.");
            return false;
        case -3:
            Logger().Warning(
                "GetIPVersionFromHost-> CVNet: Neither IPv4 nor IPv6 were found. Falling back to IPv4.");
            return false;
        default:
            // Any other code falls back to IPv4 without a log line.
            return false;
        }
    } catch (const std::exception& error) {
        Logger().Error("GetIPVersionFromHost -> CVNet: Error getting IP Version of server " + host + ": " +
                       error.what() + " Falling back to IPv4");
        return false;
    }
}

} // namespace cv
