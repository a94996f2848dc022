// jxcrpt_sign: makes the key pair of the application profile and signs its values.
//
//   jxcrpt_sign genkey BITS PRIVATE.pem PUBLIC.der
//       a new RSA key pair; the private key file is readable by its owner only
//   jxcrpt_sign sign PRIVATE.pem PLAIN SIGNED
//       writes SIGNED: PLAIN with every NAME=VALUE line turned into NAME=VALUE,SIGNATURE
#include "jxcrpt_sign.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: jxcrpt_sign genkey BITS PRIVATE.pem PUBLIC.der\n"
                 "       jxcrpt_sign sign PRIVATE.pem PLAIN SIGNED\n");
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "jxcrpt_sign: %s\n", message.c_str());
    return 1;
}

bool readAll(const char* path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return !in.bad();
}

// Writes bytes to path through a temporary file beside it, so that a failed run never leaves a
// half-written file under the final name.
bool writeAll(const std::string& path, const void* bytes, size_t size, mode_t mode) {
    std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0;
    const char* p = static_cast<const char*>(bytes);
    while (ok && size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else p += n, size -= (size_t)n;
    }
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

int genkey(const char* bitsText, const char* privatePath, const char* publicPath) {
    char* end = nullptr;
    long bits = std::strtol(bitsText, &end, 10);
    if (*bitsText == '\0' || *end != '\0' || bits < 1024 || bits > 16384)
        return fail("key size must be 1024 to 16384 bits");
    std::string pem;
    jxcrpt::Bytes der;
    if (!jxcrpt::generateKey((int)bits, &pem, &der)) return fail("cannot make a key pair");
    if (!writeAll(privatePath, pem.data(), pem.size(), 0600)) return fail(std::string("cannot write ") + privatePath);
    if (!writeAll(publicPath, der.data(), der.size(), 0644)) return fail(std::string("cannot write ") + publicPath);
    return 0;
}

int signFile(const char* privatePath, const char* plainPath, const char* signedPath) {
    std::string pem, plain, signedText, error;
    if (!readAll(privatePath, &pem)) return fail(std::string("cannot read ") + privatePath);
    if (!readAll(plainPath, &plain)) return fail(std::string("cannot read ") + plainPath);
    if (!jxcrpt::signProfileText(pem, plain, &signedText, &error)) return fail(std::string(plainPath) + ": " + error);
    if (!writeAll(signedPath, signedText.data(), signedText.size(), 0644))
        return fail(std::string("cannot write ") + signedPath);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "genkey") == 0) return genkey(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "sign") == 0) return signFile(argv[2], argv[3], argv[4]);
    return usage();
}
