#include "core/uUReg.h"

#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace cv {

namespace {

// Shared with the vendor's mail connector, which unscrambles what we write.
constexpr char Passphrase[] = "Lhpyowgs\\jtnfjq-noelgt\\wn8vo\\";

using TKey = std::array<unsigned char, 20>;

TKey ScrambleKey() {
    TKey key{};
    unsigned int length = 0;
    if (EVP_Digest(Passphrase, std::strlen(Passphrase), key.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != key.size())
        throw std::runtime_error("SHA-1 digest failed");
    return key;
}

// RC4 is only offered through OpenSSL 3's legacy provider for EVP, which would have to be loaded into
// the process-wide library context; the low-level cipher needs nothing and stays available.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string ApplyRc4(const unsigned char* data, std::size_t size) {
    static const TKey key = ScrambleKey();
    RC4_KEY state; // a fresh key schedule per call: results never depend on earlier calls
    RC4_set_key(&state, static_cast<int>(key.size()), key.data());
    std::string out(size, '\0');
    RC4(&state, size, data, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}
#pragma GCC diagnostic pop

} // namespace

std::string ScramblePassword(const std::string& text) {
    if (text.empty())
        return {};
    const std::string cipher = ApplyRc4(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::vector<unsigned char> base64(4 * ((cipher.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(base64.data(), reinterpret_cast<const unsigned char*>(cipher.data()),
                                       static_cast<int>(cipher.size()));
    return std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length));
}

std::string UnscramblePassword(const std::string& scrambled) {
    // Groups of four characters, each ending early at "=": two data characters give one byte, three
    // give two. Characters after the last complete group are ignored. OpenSSL decodes whole groups
    // only, so each group is handed over on its own with its padding restored.
    std::vector<unsigned char> bytes;
    bytes.reserve(scrambled.size() / 4 * 3);
    for (std::size_t pos = 0; pos + 4 <= scrambled.size(); pos += 4) {
        // Only the group itself is searched: a long text without "=" must not be scanned again for
        // every group.
        const std::string_view group(scrambled.data() + pos, 4);
        const std::size_t dataChars = std::min<std::size_t>(group.find('='), 4);
        if (dataChars < 2)
            continue;
        char padded[4] = {'=', '=', '=', '='};
        group.copy(padded, dataChars);
        unsigned char decoded[3];
        if (EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(padded), 4) != 3)
            break; // not Base64: the rest has no defined meaning
        bytes.insert(bytes.end(), decoded, decoded + (dataChars - 1));
    }
    if (bytes.empty())
        return {};
    return ApplyRc4(bytes.data(), bytes.size());
}

} // namespace cv
