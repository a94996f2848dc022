// The application profile's signed values and the version file.
#include "jxprofile.h"
#include "jxprofile_key.h"
#include "jxcrpt_util.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace {

const char kProfileFile[] = "jxprofile_r.data";
const char kProfileSection[] = "jxprofile_r";
const char kVersionFile[] = "jxver.data";
const char kVersionKey[] = "ver";

// A raw value as read from a file; the reader never gives more than 1023 bytes.
constexpr int kRawSize = 2048;

char g_path[4096];  // the folder of the profile files

// The path of a profile file in the folder; false when it does not fit in size bytes.
bool profileFile(const char* name, char* path, size_t size) {
    size_t n = strlen(g_path);
    const char* separator = n == 0 || g_path[n - 1] == '/' ? "" : "/";
    int written = snprintf(path, size, "%s%s%s", g_path, separator, name);
    return written >= 0 && (size_t)written < size;
}

int hexDigit(char c) {
    int u = toupper((unsigned char)c);
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Hands text (n bytes) to the caller: its length, copied into out when out is given and it fits;
// 0 when it does not fit (out then stays empty).
int deliver(const char* text, size_t n, char* out, int outSize) {
    if (!out) return (int)n;
    if (outSize <= 0 || n >= (size_t)outSize) return 0;
    memcpy(out, text, n);
    out[n] = '\0';
    return (int)n;
}

}  // namespace

extern "C" void JxProfilePath(const char* folder) {
    if (!folder || !*folder) return;
    size_t n = strlen(folder);
    if (n >= sizeof g_path) return;
    memcpy(g_path, folder, n + 1);
}

extern "C" int JxProfileReadSigned(const char* path, const char* key, const unsigned char* publicKey,
                                   int publicKeyLength, char* out, int outSize) {
    if (out && outSize > 0) out[0] = '\0';
    if (!path || !key || !*key) return 0;

    char raw[kRawSize];
    GetPrivateProfileString(kProfileSection, key, "", raw, sizeof raw, path);
    const char* comma = strchr(raw, ',');
    if (!comma) return 0;
    size_t textLength = (size_t)(comma - raw);
    const char* hex = comma + 1;
    size_t hexLength = strlen(hex);
    if (hexLength % 2 != 0) return 0;

    unsigned char signature[kRawSize / 2];
    for (size_t i = 0; i < hexLength / 2; ++i) {
        int high = hexDigit(hex[2 * i]), low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return 0;
        signature[i] = (unsigned char)(high << 4 | low);
    }
    if (jxcrpt_check(publicKey, publicKeyLength, (const unsigned char*)raw, (int)textLength, signature,
                     (int)(hexLength / 2)) < 0)
        return 0;
    return deliver(raw, textLength, out, outSize);
}

extern "C" int JxProfileGetA(const char* key, char* out, int outSize) {
    if (out && outSize > 0) out[0] = '\0';
    char path[4104];
    if (!profileFile(kProfileFile, path, sizeof path)) return 0;
    return JxProfileReadSigned(path, key, jxdata_public_rsa, jxdata_public_rsa_len, out, outSize);
}

extern "C" int JxVerGetA(const char* appName, char* out, int outSize) {
    if (!appName || !*appName) return -1;
    if (out && outSize > 0) out[0] = '\0';
    char path[4104];
    if (!profileFile(kVersionFile, path, sizeof path)) return 0;
    char raw[kRawSize];
    int n = GetPrivateProfileString(appName, kVersionKey, "", raw, sizeof raw, path);
    return deliver(raw, (size_t)n, out, outSize);
}
