// The API-key protection seam: turns a secret into a text that only the same
// user on the same machine can turn back, and back again.
//
// The protected text is a marker followed by standard Base64:
//   "dpapi:" + Base64(DPAPI blob)                    Windows: CryptProtectData with
//                                                    CRYPTPROTECT_UI_FORBIDDEN, bound to the
//                                                    user's logon credentials
//   "secretbox:" + Base64(24-byte nonce + box)       Linux: libsodium crypto_secretbox_easy
//                                                    (XSalsa20-Poly1305) under a random
//                                                    32-byte key kept in the file
//                                                    `keyFolder`/settings.key, mode 0600
// A text without either marker is not protected (a plain key written by hand). A build reads
// only its own platform's form. Nothing here throws.
#pragma once

#include <string>

namespace vq {

/// True when `stored` begins with one of the markers above (of any platform).
bool isProtectedSecret(const std::string& stored);

/// The protected text of `plain` in `*stored`. Linux: the key file in `keyFolder` is created
/// when missing (the folder must exist). False with one message in `*err` (when given).
bool protectSecret(const std::string& plain, const std::string& keyFolder, std::string* stored,
                   std::string* err);

/// The secret back from a protected text in `*plain`. False with one message in `*err` (when
/// given) when `stored` is not in this platform's form, is damaged, was protected by another
/// user or machine, or (Linux) the key file is missing or is not the one it was made with.
/// Never creates the key file.
bool unprotectSecret(const std::string& stored, const std::string& keyFolder, std::string* plain,
                     std::string* err);

}  // namespace vq
