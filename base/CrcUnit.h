#pragma once
// CRC-32 (ISO-HDLC, as zlib) and the Park-Miller minimal standard generator of the scramble stream.
#include <cstdint>

uint32_t Crc32(const void* data, int32_t len);

// One step of the generator: state becomes 16807 * state mod (2^31 - 1), computed with Schrage's
// factorisation in signed 32 bits; the result is the new state minus 1.
int32_t RandPM(int32_t& state);

// XORs len bytes with the scramble stream started from seed; the same call unscrambles.
void ScrambleBytes(uint8_t* data, int32_t len, int32_t seed);
