/*
 * Makes RSA key pairs, signs data with SHA-256 under PKCS#1 v1.5 padding through OpenSSL's EVP
 * interface, and applies this to each key line of a profile text. signProfileText walks the text
 * line by line, calls sign on each value and appends the signature as hex from toHex, giving the
 * form that jxcrpt_check verifies with the public key generateKey writes. Each OpenSSL object
 * lives in an Owned pointer, so every early exit frees it. generateKey and sign clear the thread's
 * OpenSSL error queue before returning, whatever the outcome.
 */
#include "jxcrpt_sign.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace jxcrpt {

namespace {

// One deleter for all three OpenSSL types: overload resolution on the pointer type picks the
// matching free call, so Owned<T> works for each.
struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    void operator()(BIO* b) const { BIO_free(b); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// The longest line a profile reader takes in one piece.
constexpr size_t kMaxLine = 1023;

}  // namespace

bool generateKey(int bits, std::string* privatePem, Bytes* publicDer) {
    bool ok = false;
    // Sizes below 512 bits skip EVP_RSA_gen and leave key null, which makes the whole call return
    // false.
    Owned<EVP_PKEY> key(bits >= 512 ? EVP_RSA_gen((unsigned)bits) : nullptr);
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    // The null cipher and passphrase write the private key unencrypted.
    if (key && bio && PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        long n = BIO_get_mem_data(bio.get(), &data);
        // Called with a null output, i2d_PublicKey only measures. The second call writes into the
        // sized buffer and advances p, and its count must match. A 1024-bit key gives 140 bytes
        // and a 2048-bit key 270.
        int derLength = i2d_PublicKey(key.get(), nullptr);
        if (n > 0 && derLength > 0) {
            privatePem->assign(data, (size_t)n);
            publicDer->resize((size_t)derLength);
            unsigned char* p = publicDer->data();
            ok = i2d_PublicKey(key.get(), &p) == derLength;
        }
    }
    // The queue is cleared on success and failure alike, so no entry from this call is left for a
    // later OpenSSL caller on the thread.
    ERR_clear_error();
    return ok;
}

Bytes sign(const std::string& privatePem, const std::string& data) {
    Bytes signature;
    Owned<BIO> bio(BIO_new_mem_buf(privatePem.data(), (int)privatePem.size()));
    Owned<EVP_PKEY> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;  // owned by ctx
    size_t length = 0;
    // Only RSA keys are taken; any other key type gives an empty signature. The first
    // EVP_DigestSign, with a null buffer, only reports the length to reserve: 128 bytes for a
    // 1024-bit key.
    if (key && ctx && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA &&
        EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) > 0 &&
        EVP_DigestSign(ctx.get(), nullptr, &length, (const unsigned char*)data.data(), data.size()) == 1) {
        // The second call may lower length to the size actually written, so the vector is trimmed
        // to it. A failure clears it, keeping empty as the one sign of failure.
        signature.resize(length);
        if (EVP_DigestSign(ctx.get(), signature.data(), &length, (const unsigned char*)data.data(),
                           data.size()) == 1)
            signature.resize(length);
        else
            signature.clear();
    }
    ERR_clear_error();
    return signature;
}

// Each byte gives two digits, high nibble first: 0x5A becomes "5A", so a 128-byte signature
// becomes 256 characters.
std::string toHex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

bool signProfileText(const std::string& privatePem, const std::string& text, std::string* signedText,
                     std::string* error) {
    std::string out;
    size_t start = 0;
    // start moves to just past each '\n'; a last line without one runs to the end of the text.
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t next = lf == std::string::npos ? text.size() : lf + 1;
        size_t end = lf == std::string::npos ? text.size() : lf;
        // A CR before the LF goes into lineEnd rather than body, so the line end is written back
        // byte for byte. A CR at the very end of the text, with no LF after it, stays in body.
        if (lf != std::string::npos && end > start && text[end - 1] == '\r') --end;
        std::string body = text.substr(start, end - start), lineEnd = text.substr(end, next - end);
        start = next;

        size_t eq = body.find('=');
        // Only the first '=' splits the line, so "url=a=b" has the name "url" and the value "a=b".
        if (body.empty() || body[0] == '[' || body[0] == ';' || eq == std::string::npos) {
            out += body + lineEnd;
            continue;
        }
        std::string name = body.substr(0, eq);
        // Spaces and tabs after the '=' are left out of the signed value, but trailing blanks are
        // kept: "v=  a b " signs "a b ". If only blanks follow the '=', the empty text is signed.
        size_t valueStart = body.find_first_not_of(" \t", eq + 1);
        std::string value = valueStart == std::string::npos ? std::string() : body.substr(valueStart);
        if (value.find(',') != std::string::npos) {
            *error = "the value of \"" + name + "\" holds a \",\"";
            return false;
        }
        // sign reports any failure only by an empty result, so an unreadable key gets this one
        // message and stops the run at the first key line.
        Bytes signature = sign(privatePem, value);
        if (signature.empty()) {
            *error = "the private key cannot be read";
            return false;
        }
        // The ',' and the hex add 1 + 2 × the signature length: 257 bytes for a 1024-bit key, so a
        // body longer than 766 bytes is refused.
        std::string line = body + "," + toHex(signature);
        if (line.size() > kMaxLine) {
            *error = "the signed line of \"" + name + "\" is longer than 1023 bytes";
            return false;
        }
        out += line + lineEnd;
    }
    *signedText = out;
    // *signedText is written only here, so a refused text leaves the caller's string as it was.
    return true;
}

}  // namespace jxcrpt
