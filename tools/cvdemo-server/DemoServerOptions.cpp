/*
 * Turns cvdemo-server's arguments into a TDemoServerOptions. Each value is checked as it is read,
 * and the combinations are checked once all arguments are read. Any bad input throws TUsageError
 * with a message for the user. ParsePort and ParseSeconds accept a number only when it fills the
 * whole text. IsLoopbackAddress limits --bind to loopback addresses. DemoServerUsage holds the
 * help text printed for --help and after a usage error.
 */
#include "DemoServerOptions.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace cv {

namespace {

// from_chars must consume the whole text. "80x" stops before x and is refused. "+80" and " 80" are
// refused because from_chars takes no sign or blank there. "-1" parses but fails the range test.
int ParsePort(const std::string& text) {
    int port = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        throw TUsageError{"--port needs a number from 0 to 65535, got \"" + text + "\""};
    return port;
}

double ParseSeconds(const std::string& text) {
    double seconds = 0;
    // A value too large for a double, such as "1e400", sets ec to result_out_of_range. "inf" and
    // "nan" parse but fail isfinite. Zero and negative values fail the last test.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0)
        throw TUsageError{"--time-limit needs a positive number of seconds, got \"" + text + "\""};
    return seconds;
}

} // namespace

bool IsLoopbackAddress(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

TDemoServerOptions ParseDemoServerOptions(const std::vector<std::string>& args) {
    TDemoServerOptions options;
    bool userGiven = false;
    bool passwordGiven = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The lambda advances i past the value it returns, so the loop skips the value. An option
        // given last with no value throws. A repeated option keeps its last value.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw TUsageError{arg + " needs a value"};
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            options.Help = true;
        } else if (arg == "--version") {
            options.Version = true;
        } else if (arg == "--bind") {
            options.BindAddress = value();
        } else if (arg == "--port") {
            options.Port = ParsePort(value());
        } else if (arg == "--port-file") {
            options.PortFile = value();
        } else if (arg == "--cert") {
            options.CertFile = value();
        } else if (arg == "--key") {
            options.KeyFile = value();
        } else if (arg == "--user") {
            options.User = value();
            userGiven = true;
        } else if (arg == "--password") {
            options.Password = value();
            passwordGiven = true;
        } else if (arg == "--time-limit") {
            options.TimeLimitSeconds = ParseSeconds(value());
        } else if (arg == "--base-url-token") {
            options.BaseUrlToken = value();
            if (options.BaseUrlToken.empty())
                throw TUsageError{"--base-url-token must not be empty"};
        } else if (arg == "--") {
            // Everything after "--" is taken as positional, even text that starts with '-'.
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw TUsageError{"unknown option " + arg};
        } else {
            positional.push_back(arg);
        }
    }
    // Help and version skip the folder and combination checks. Unknown options and bad values have
    // already thrown in the loop.
    if (options.Help || options.Version)
        return options;
    if (positional.size() != 1)
        throw TUsageError{positional.empty() ? "no folder given" : "more than one folder given"};
    options.Folder = positional.front();
    if (!IsLoopbackAddress(options.BindAddress))
        throw TUsageError{"--bind accepts only loopback addresses (127.0.0.0/8, ::1), got \"" +
                          options.BindAddress + "\""};
    // The two emptiness tests must agree, so the certificate and key are given both or neither.
    if (options.CertFile.empty() != options.KeyFile.empty())
        throw TUsageError{"--cert and --key go together"};
    if (userGiven != passwordGiven)
        throw TUsageError{"--user and --password go together"};
    // Basic authentication joins user and password with ':', so a colon in the user would split
    // differently on the other side.
    if (userGiven && options.User.find(':') != std::string::npos)
        throw TUsageError{"--user must not contain ':'"};
    // Authentication follows whether --user was given, so an empty user and password still turn it
    // on.
    options.Authenticate = userGiven;
    return options;
}

std::string DemoServerUsage() {
    return "usage: cvdemo-server [options] FOLDER\n"
           "Serves the files below FOLDER on a loopback address until stopped (SIGINT, SIGTERM).\n"
           "\n"
           "  --bind ADDRESS          loopback address to listen on (default 127.0.0.1; ::1 for IPv6)\n"
           "  --port N                port to listen on; 0 picks a free one (default 0)\n"
           "  --port-file FILE        write the port number to FILE once listening\n"
           "  --cert FILE --key FILE  serve HTTPS with this PEM certificate and private key\n"
           "  --user NAME --password TEXT\n"
           "                          demand basic authentication with these credentials\n"
           "  --time-limit SECONDS    stop by itself after this many seconds\n"
           "  --base-url-token TOKEN  in served .xml files, replace TOKEN by the server's base URL\n"
           "                          (for example http://127.0.0.1:PORT, no trailing slash)\n"
           "  -h, --help              show this text\n"
           "  --version               print the version and exit\n"
           "\n"
           "The first line on stdout is \"listening on URL\" with the base URL ending in \"/\"; then one "
           "line\n"
           "per request: method, path with query, status, body bytes. Query strings do not select files.\n"
           "Exit codes: 0 stopped, 1 could not serve, 2 bad command line.\n"
           "It keeps no data of its own: it serves FOLDER and writes nothing but --port-file.\n";
}

} // namespace cv
