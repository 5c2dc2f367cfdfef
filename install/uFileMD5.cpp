#include "install/uUtils.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cv {

namespace {

// Large enough that the digest, not the reads, sets the pace; small enough to stay in the caches.
constexpr std::size_t BlockSize = 1024 * 1024;

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct TDigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

[[noreturn]] void ThrowReadError(const std::string& path, int error) {
    throw std::runtime_error("Unable to read " + path + ": " + std::strerror(error));
}

} // namespace

std::string GetFileMD5(const std::string& path) {
    // Reading only: others may go on reading the package meanwhile.
    const std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        ThrowReadError(path, errno);
    // The reads go straight into the block; a stdio buffer in between would only copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);

    const std::unique_ptr<EVP_MD_CTX, TDigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        throw std::runtime_error("The MD5 digest is not available");
    std::vector<unsigned char> block(BlockSize);
    for (;;) {
        const std::size_t read = std::fread(block.data(), 1, block.size(), file.get());
        if (read > 0 && EVP_DigestUpdate(context.get(), block.data(), read) != 1)
            throw std::runtime_error("The MD5 digest of " + path + " failed");
        if (read < block.size()) {
            if (std::ferror(file.get()))
                ThrowReadError(path, errno);
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("The MD5 digest of " + path + " failed");
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(Hex[digest[i] >> 4]);
        text.push_back(Hex[digest[i] & 0x0f]);
    }
    return text;
}

} // namespace cv
