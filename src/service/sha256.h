#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// SHA-256 (FIPS 180-4), for comparing tokens as digests of one fixed size: the comparison then
// does the same work whatever a presented token's length, and the tokens themselves need not
// stay in memory once the token file is read.
namespace service {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes);

// True when the two digests are equal, looking at every byte whatever the first difference.
bool SameDigest(const Sha256Digest& a, const Sha256Digest& b);

} // namespace service
