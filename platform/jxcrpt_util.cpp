/*
 * Verifies a profile value's RSA signature for C callers. jxcrpt_check passes its arguments to
 * check and empties OpenSSL's error queue on any failure. check tests the arguments, parses the
 * DER public key, and compares the signature length with the key size. Only then does it run the
 * SHA-256 PKCS#1 v1.5 verification, returning the code of the first step that fails.
 */
#include "jxcrpt_util.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

int check(const unsigned char* key, int keyLength, const unsigned char* data, int dataLength,
          const unsigned char* signature, int signatureLength) {
    if (!key || keyLength <= 0 || !signature || signatureLength <= 0 || dataLength < 0 ||
        (!data && dataLength > 0))
        return JXCRPT_BAD_ARGUMENT;

    // d2i_PublicKey with EVP_PKEY_RSA reads the PKCS#1 RSAPublicKey form and moves p past it.
    const unsigned char* p = key;
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, keyLength));
    // The key must use up exactly keyLength bytes; a trailing byte leaves p short of the end.
    if (!pkey || p != key + keyLength) return JXCRPT_BAD_KEY;

    // A 1024-bit key takes only 128-byte signatures; any other length is refused before the digest
    // is computed.
    if (EVP_PKEY_get_size(pkey.get()) != signatureLength) return JXCRPT_BAD_LENGTH;

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;  // owned by ctx
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, pkey.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) <= 0)
        return JXCRPT_INTERNAL;

    // A null data pointer gets this far only with length 0, and is replaced by a real one-byte
    // object for the empty text.
    static const unsigned char empty = 0;
    int rc = EVP_DigestVerify(ctx.get(), signature, (size_t)signatureLength,
                              data ? data : &empty, (size_t)dataLength);
    // Any result other than 1, an error included, is reported as a mismatch.
    return rc == 1 ? JXCRPT_OK : JXCRPT_MISMATCH;
}

}  // namespace

extern "C" int jxcrpt_check(const unsigned char* key, int keyLength,
                            const unsigned char* data, int dataLength,
                            const unsigned char* signature, int signatureLength) {
    int rc = check(key, keyLength, data, dataLength, signature, signatureLength);
    // A refused key or signature leaves entries in the thread's error queue; nobody reads them.
    if (rc != JXCRPT_OK) ERR_clear_error();
    return rc;
}
