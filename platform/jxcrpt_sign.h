// The signing side of the application profile's signed values: key pairs, signatures, and
// signing every value of a plain profile file. Used by the build's signing tool and by tests;
// the application itself only checks (jxcrpt_util.h).
#pragma once

#include <string>
#include <vector>

namespace jxcrpt {

using Bytes = std::vector<unsigned char>;

// A new RSA key pair of the given size: the private key as unencrypted PEM (PKCS#8) and the
// public key as DER-encoded PKCS#1 RSAPublicKey, the form jxcrpt_check takes.
bool generateKey(int bits, std::string* privatePem, Bytes* publicDer);

// RSASSA-PKCS1-v1_5 signature with SHA-256 over data; empty when the key cannot be read.
Bytes sign(const std::string& privatePem, const std::string& data);

// Two upper-case hexadecimal digits per byte, the high digit first.
std::string toHex(const Bytes& bytes);

// Signs every key line of a profile text: "NAME=VALUE" becomes "NAME=VALUE,HEX", where the
// signature covers VALUE without the blanks that follow the "=". Headers, comments, empty lines
// and lines without "=" pass unchanged, line ends included. Fails, with a message in *error, on a
// value holding "," (it would end the signed text early) or a signed line longer than a profile
// reader takes (1023 bytes).
bool signProfileText(const std::string& privatePem, const std::string& text, std::string* signedText,
                     std::string* error);

}  // namespace jxcrpt
