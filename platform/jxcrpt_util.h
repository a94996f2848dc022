// Signature check of the application profile's signed values.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Results of jxcrpt_check: 0 for a valid signature, a negative code otherwise.
enum {
    JXCRPT_OK = 0,
    JXCRPT_BAD_ARGUMENT = -1,   // null pointer or negative length
    JXCRPT_BAD_KEY = -2,        // not exactly one DER-encoded PKCS#1 RSAPublicKey
    JXCRPT_BAD_LENGTH = -3,     // signature length differs from the key's modulus length
    JXCRPT_MISMATCH = -4,       // the signature does not verify over the data
    JXCRPT_INTERNAL = -5        // the crypto library failed to set up the check
};

// Verifies an RSASSA-PKCS1-v1_5 signature with SHA-256 over data[0..dataLength).
// key is a DER-encoded PKCS#1 RSAPublicKey of exactly keyLength bytes (trailing bytes are refused);
// signature must be exactly as long as the key's modulus. data may be null when dataLength is 0.
// Returns JXCRPT_OK (0) when the signature is valid, a negative JXCRPT_ code otherwise.
int jxcrpt_check(const unsigned char* key, int keyLength,
                 const unsigned char* data, int dataLength,
                 const unsigned char* signature, int signatureLength);

#ifdef __cplusplus
}
#endif
