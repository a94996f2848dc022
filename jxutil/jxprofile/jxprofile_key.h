// The public key that verifies the application profile's signed values: a DER-encoded PKCS#1
// RSAPublicKey, embedded by the build from the file that JX_PROFILE_PUBLIC_KEY names (or from the
// key pair the build makes).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

extern const unsigned char jxdata_public_rsa[];
extern const int jxdata_public_rsa_len;

#ifdef __cplusplus
}
#endif
