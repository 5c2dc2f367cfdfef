/*
 * Fills the mail connector's settings for one mail profile from the installer properties and the
 * credentials cached for the update server. SetUpConnectorProfile runs the steps in order: it
 * checks the IMAP flag in the raw property text, takes the profile name from the split arguments,
 * reduces the update server's address to scheme and host, reads the user name and password cached
 * under that server's session section, and hands all of it to SetCVbridgeCredentials, which writes
 * the key in one transaction. The registry is looked up in the services table on each use, and a
 * registry missing from that table is passed on as EServiceNotSet, never logged as a failed write.
 */
#include "install/uConnectorSetup.h"

#include "core/uConfig.h"
#include "core/uCrackURL.h"
#include "core/uLogger.h"
#include "core/uServices.h"
#include "core/uUReg.h"
#include "install/uCommandLine.h"
#include "platform/IRegistry.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace cv {

namespace {

// The '=' is part of the prefix, so CVPROFILENAMEX=... does not match, and CVPROFILENAME= alone
// yields an empty name.
constexpr const char* ProfileProperty = "CVPROFILENAME=";

IRegistry& Registry() {
    return RequiredService(Services().Registry, "Registry");
}

// The cast to unsigned char keeps std::tolower away from negative char values, which it does not
// accept.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A cached value as stored: the password stays scrambled, as the connector reads it.
std::string CachedValue(const std::string& key, const std::string& name) {
    // A missing value and a non-string one (a DWORD, say) both give empty text, which the caller
    // treats as missing credentials.
    const std::optional<TRegValue> value = Registry().GetValue(THive::CurrentUser, key, name);
    return value && value->IsString() ? value->AsString() : std::string();
}

} // namespace

bool GetCreateImap(const std::string& params) {
    try {
        // The raw text is searched with both sides lower-cased, so CVCreateImapAccount="TRUE"
        // matches anywhere in it, but CVCREATEIMAPACCOUNT=true without the quotes does not.
        return Lower(params).find(Lower("CVCREATEIMAPACCOUNT=\"true\"")) != std::string::npos;
    } catch (const std::exception& error) {
        Logger().Error(std::string("Error GetCreateImap | uUtils: ") + error.what());
        return false;
    }
}

std::string GetProfileName(const std::string& params) {
    try {
        // The installer splits its command line by the rules of Windows programs, so the name means
        // here what it means to the package, quotes and blanks included.
        for (const std::string& argument : SplitCommandLine(params)) {
            // For CVPROFILENAME="My Mail" X=1 the split gives CVPROFILENAME=My Mail and X=1, so
            // the name is My Mail; the first matching argument wins.
            if (argument.starts_with(ProfileProperty))
                return argument.substr(std::char_traits<char>::length(ProfileProperty));
        }
    } catch (const std::exception& error) {
        Logger().Error(std::string("Error GetProfileName | uUtils: ") + error.what());
    }
    return {};
}

bool SetCVbridgeCredentials(const std::string& profile, const std::string& userName,
                            const std::string& password, const std::string& server) {
    // The profile name is appended unchanged, so a backslash in it names a deeper sub-key.
    const std::string key = ConnectorRootKey + profile;
    const std::vector<std::pair<const char*, TRegValue>> values = {
        {"activate", TRegValue::Dword(1)},           {"context", TRegValue::String("servlet")},
        {"crypted", TRegValue::String("1337")},      {"modappointments", TRegValue::String("y")},
        {"modcontacts", TRegValue::String("y")},     {"modtasks", TRegValue::String("y")},
        {"password", TRegValue::String(password)},   {"pushport", TRegValue::String("44335")},
        {"udptimeout", TRegValue::String("900000")}, {"username", TRegValue::String(userName)},
        {"cvip", TRegValue::String(server)},         {"puship", TRegValue::String(server)},
        {"xmlrpcip", TRegValue::String(server)},
    };
    try {
        // All or nothing: a connector that finds half its settings would try a server without the
        // password, or the password without its marker.
        Registry().RunInTransaction(THive::CurrentUser, [&] {
            Registry().CreateKey(THive::CurrentUser, key);
            for (const auto& [name, value] : values)
                Registry().SetValue(THive::CurrentUser, key, name, value);
        });
        return true;
    } catch (const EServiceNotSet&) {
        throw;
    } catch (const std::exception& error) {
        Logger().Error(std::string("Error SetCVbridgeCredentials | uUtils: ") + error.what());
        return false;
    }
}

void SetUpConnectorProfile(const std::string& installParams) {
    TLogger& log = Logger();
    log.Debug("Installed program was the CVbridge for MS Outlook - Check if we can automatically set the "
              "CVbridge profile");
    if (!GetCreateImap(installParams)) {
        log.Debug(
            "No automatic IMAP account was created, so we can not set the CVbridge profile autmatically");
        return;
    }
    log.Debug("IMAP account was created automatically");
    const std::string profile = GetProfileName(installParams);
    log.Debug("Used profile name was: " + profile);
    if (profile.empty()) {
        // Without a name the settings would land beside every profile's key instead of in one.
        log.Debug("No profile name was given (CVPROFILENAME), so we can not set the CVbridge profile "
                  "automatically");
        return;
    }

    log.Debug("Trying to crack UpdateURL to get scheme and hostname");
    TURLComponents parts;
    // An address that does not crack leaves no server to write, so the set-up stops here.
    if (!CrackURL(Config().updateserverurl, parts)) {
        log.Debug("Cracking UpdateURL failed, can not created CVbridge profile");
        return;
    }
    log.Debug("Cracking UpdateURL was successful");
    log.Debug("found scheme is: " + parts["scheme"]);
    log.Debug("found server is: " + parts["hostname"]);
    log.Debug("Trying to get CVbridge credentials");

    const std::string server = parts["scheme"] + "://" + parts["hostname"];
    // The whole server text, including its colon and slashes, becomes the name of the section
    // below SESSIONS.
    const std::string sessionKey = TUReg::SectionPath("SESSIONS\\" + server);
    const std::string userName = CachedValue(sessionKey, "username");
    const std::string password = CachedValue(sessionKey, "password");
    log.Debug(userName.empty() ? "No user name was found" : "Username is: " + userName);
    // The scrambling is reversible by anyone, so the log never carries the password in any form.
    log.Debug(password.empty() ? "No password was found" : "Password is: ********");
    // Both are required: a profile with only one of them would leave the connector unable to log
    // in.
    if (userName.empty() || password.empty()) {
        log.Debug("Can not set CVbridge profile because of missing credentials");
        return;
    }
    if (SetCVbridgeCredentials(profile, userName, password, server))
        log.Debug("Set automatic profile for CVbridge");
    else
        log.Debug("Setting CVbridge credentials failed");
}

} // namespace cv
