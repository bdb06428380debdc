#include "key_store.h"

#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vq {

namespace {

const char kDpapiMarker[] = "dpapi:";
const char kSecretboxMarker[] = "secretbox:";

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void setErr(std::string* err, const std::string& message) {
    if (err) *err = message;
}

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::vector<unsigned char>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t v =
            (std::uint32_t(bytes[i]) << 16) | (two ? std::uint32_t(bytes[i + 1]) << 8 : 0u);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += two ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict standard Base64 with padding; false on any other character or a bad length.
bool base64Decode(const std::string& text, std::vector<unsigned char>* out) {
    if (text.size() % 4 != 0) return false;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int padding = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int d = -1;
            if (c >= 'A' && c <= 'Z') d = c - 'A';
            else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
            else if (c >= '0' && c <= '9') d = c - '0' + 52;
            else if (c == '+') d = 62;
            else if (c == '/') d = 63;
            else if (c == '=' && i + 4 == text.size() && k >= 2) {
                d = 0;
                ++padding;
            }
            if (d < 0 || (padding > 0 && c != '=')) return false;
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        bytes.push_back(static_cast<unsigned char>(v >> 16));
        if (padding < 2) bytes.push_back(static_cast<unsigned char>(v >> 8));
        if (padding < 1) bytes.push_back(static_cast<unsigned char>(v));
    }
    *out = std::move(bytes);
    return true;
}

#ifdef _WIN32

// Optional entropy that ties the blobs to this program: another program of the same user
// calling CryptUnprotectData without it cannot read the key.
DATA_BLOB entropyBlob() {
    static char entropy[] = "Velloquin Studio settings: ai.api_key";
    return DATA_BLOB{static_cast<DWORD>(sizeof entropy - 1), reinterpret_cast<BYTE*>(entropy)};
}

#else

const size_t kKeyBytes = crypto_secretbox_KEYBYTES;

std::string keyFilePath(const std::string& folder) { return folder + "/settings.key"; }

// Reads the key file: a regular file (not a link) of exactly kKeyBytes bytes.
bool readKeyFile(const std::string& path, unsigned char* key, std::string* err) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setErr(err, errno == ENOENT ? "the key file " + path + " is missing"
                                    : "cannot read the key file " + path);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeyBytes);
    size_t done = 0;
    while (ok && done < kKeyBytes) {
        const ssize_t n = read(fd, key + done, kKeyBytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    close(fd);
    if (!ok) setErr(err, "the key file " + path + " is damaged");
    return ok;
}

// Creates the key file with a fresh random key, or reads the one that another process made
// first. The key is written to a private temporary file and linked into place, so the key
// file is never seen half-written.
bool readOrCreateKeyFile(const std::string& folder, unsigned char* key, std::string* err) {
    const std::string path = keyFilePath(folder);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return readKeyFile(path, key, err);

    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);  // mode 0600
    if (fd < 0) {
        setErr(err, "cannot create the key file " + path);
        return false;
    }
    randombytes_buf(key, kKeyBytes);
    bool ok = fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < kKeyBytes) {
        const ssize_t n = write(fd, key + done, kKeyBytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    bool raced = false;
    if (ok && link(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        raced = errno == EEXIST;
    }
    unlink(temp.c_str());
    if (raced) return readKeyFile(path, key, err);
    if (!ok) {
        sodium_memzero(key, kKeyBytes);
        setErr(err, "cannot create the key file " + path);
    }
    return ok;
}

bool sodiumReady(std::string* err) {
    if (sodium_init() < 0) {
        setErr(err, "libsodium could not be initialised");
        return false;
    }
    return true;
}

#endif

}  // namespace

bool isProtectedSecret(const std::string& stored) {
    return startsWith(stored, kDpapiMarker) || startsWith(stored, kSecretboxMarker);
}

#ifdef _WIN32

bool protectSecret(const std::string& plain, const std::string& /*keyFolder*/, std::string* stored,
                   std::string* err) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB entropy = entropyBlob();
    DATA_BLOB out{0, nullptr};
    if (!CryptProtectData(&in, L"Velloquin API key", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
        setErr(err, "the API key could not be protected (CryptProtectData error " +
                        std::to_string(GetLastError()) + ")");
        return false;
    }
    std::vector<unsigned char> blob(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    *stored = kDpapiMarker + base64Encode(blob);
    return true;
}

bool unprotectSecret(const std::string& stored, const std::string& /*keyFolder*/, std::string* plain,
                     std::string* err) {
    std::vector<unsigned char> blob;
    if (!startsWith(stored, kDpapiMarker) ||
        !base64Decode(stored.substr(sizeof kDpapiMarker - 1), &blob) || blob.empty()) {
        setErr(err, "the stored API key is not in this platform's protected form");
        return false;
    }
    DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
    DATA_BLOB entropy = entropyBlob();
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        setErr(err, "the stored API key could not be unprotected (CryptUnprotectData error " +
                        std::to_string(GetLastError()) + ")");
        return false;
    }
    plain->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

#else

bool protectSecret(const std::string& plain, const std::string& keyFolder, std::string* stored,
                   std::string* err) {
    if (!sodiumReady(err)) return false;
    unsigned char key[kKeyBytes];
    if (!readOrCreateKeyFile(keyFolder, key, err)) return false;
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    *stored = kSecretboxMarker + base64Encode(box);
    return true;
}

bool unprotectSecret(const std::string& stored, const std::string& keyFolder, std::string* plain,
                     std::string* err) {
    std::vector<unsigned char> box;
    if (!startsWith(stored, kSecretboxMarker) ||
        !base64Decode(stored.substr(sizeof kSecretboxMarker - 1), &box) ||
        box.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        setErr(err, "the stored API key is not in this platform's protected form");
        return false;
    }
    if (!sodiumReady(err)) return false;
    unsigned char key[kKeyBytes];
    if (!readKeyFile(keyFilePath(keyFolder), key, err)) return false;
    const size_t cipherBytes = box.size() - crypto_secretbox_NONCEBYTES;
    std::string text(cipherBytes - crypto_secretbox_MACBYTES, '\0');
    const int failed = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(&text[0]),
                                                  box.data() + crypto_secretbox_NONCEBYTES, cipherBytes,
                                                  box.data(), key);
    sodium_memzero(key, sizeof key);
    if (failed) {
        setErr(err, "the stored API key does not match the key file " + keyFilePath(keyFolder));
        return false;
    }
    *plain = std::move(text);
    return true;
}

#endif

}  // namespace vq
