// Little-endian (and the one big-endian) integers in byte images: the ZIP records, the PE headers and
// resources, the configuration block. One set of names for the engine, the shell and the tools:
// Get reads, Put writes at a place that already exists, Append adds to the end of a growing container
// (std::vector<unsigned char> or std::string in the tools). "At" forms take a container and an offset,
// which must lie within it; the others a pointer. Portable and header-only: the stub uses it too.
#ifndef ZAVVO_ENGINE_BYTE_ORDER_H
#define ZAVVO_ENGINE_BYTE_ORDER_H

#include <stddef.h>
#include <stdint.h>

inline uint16_t GetU16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
// Big-endian: the chunk lengths and sizes of a PNG image.
inline uint32_t GetBigU32(const uint8_t* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

inline void PutU16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

template <class Bytes>
inline const uint8_t* BytesAt(const Bytes& b, size_t at) {
    return reinterpret_cast<const uint8_t*>(&b[at]);
}
template <class Bytes>
inline uint32_t GetU16At(const Bytes& b, size_t at) {
    return GetU16(BytesAt(b, at));
}
template <class Bytes>
inline uint32_t GetU32At(const Bytes& b, size_t at) {
    return GetU32(BytesAt(b, at));
}
template <class Bytes>
inline uint32_t GetBigU32At(const Bytes& b, size_t at) {
    return GetBigU32(BytesAt(b, at));
}
template <class Bytes>
inline void PutU16At(Bytes* b, size_t at, uint32_t v) {
    PutU16(reinterpret_cast<uint8_t*>(&(*b)[at]), v);
}
template <class Bytes>
inline void PutU32At(Bytes* b, size_t at, uint32_t v) {
    PutU32(reinterpret_cast<uint8_t*>(&(*b)[at]), v);
}
template <class Bytes>
inline void AppendU16(Bytes* b, uint32_t v) {
    b->push_back(static_cast<typename Bytes::value_type>(v & 0xFF));
    b->push_back(static_cast<typename Bytes::value_type>((v >> 8) & 0xFF));
}
template <class Bytes>
inline void AppendU32(Bytes* b, uint32_t v) {
    AppendU16(b, v & 0xFFFF);
    AppendU16(b, v >> 16);
}

#endif
