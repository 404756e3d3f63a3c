// VST 3 binary interface, Linux x86-64: scalar types, result codes, ids and the base interfaces.
// Declared from the documented ABI (vtable order, id bytes, struct layouts); no interface has a
// virtual destructor, so the slots start at queryInterface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#define PLUGIN_API

// Defines the static 16-byte id of an interface from its four 32-bit words (each stored
// most significant byte first, the non-COM layout).
#define K3_VST3_WORD_BYTES(w)                                                              \
    static_cast<char>(((w) >> 24) & 0xFF), static_cast<char>(((w) >> 16) & 0xFF),          \
        static_cast<char>(((w) >> 8) & 0xFF), static_cast<char>((w)&0xFF)
#define K3_VST3_IID(l1, l2, l3, l4)                                                        \
    static constexpr ::Steinberg::TUID iid = {K3_VST3_WORD_BYTES(l1), K3_VST3_WORD_BYTES(l2), \
                                              K3_VST3_WORD_BYTES(l3), K3_VST3_WORD_BYTES(l4)}

namespace Steinberg {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using tchar = char16;
using FIDString = const char8*;
using CString = const char8*;
using TPtrInt = uintptr_t;
using UCoord = int32;
using TUID = char[16];

enum : tresult {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = 0,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// Byte-wise equality of two 16-byte ids.
inline bool iidEqual(const void* a, const void* b) { return std::memcmp(a, b, 16) == 0; }

// A class or interface id by value: four words, 16 bytes, and the 32-digit text form.
class FUID {
public:
    FUID() { std::memset(data, 0, sizeof(data)); }
    FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) { from4Int(l1, l2, l3, l4); }
    explicit FUID(const TUID uid) { std::memcpy(data, uid, 16); }

    static FUID fromTUID(const TUID uid) { return FUID(uid); }

    void from4Int(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        const uint32 w[4] = {l1, l2, l3, l4};
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                data[i * 4 + b] = static_cast<char>((w[i] >> (24 - 8 * b)) & 0xFF);
    }
    void toTUID(TUID out) const { std::memcpy(out, data, 16); }
    const TUID& toTUID() const { return data; }
    operator const char*() const { return data; }

    uint32 getLong(int index) const
    {
        uint32 v = 0;
        for (int b = 0; b < 4; ++b)
            v = (v << 8) | static_cast<uint8>(data[index * 4 + b]);
        return v;
    }
    uint32 getLong1() const { return getLong(0); }
    uint32 getLong2() const { return getLong(1); }
    uint32 getLong3() const { return getLong(2); }
    uint32 getLong4() const { return getLong(3); }

    bool isValid() const
    {
        for (char c : data)
            if (c != 0) return true;
        return false;
    }

    // Writes 32 upper-case hex digits and a terminating zero (33 bytes).
    void toString(char8* out) const
    {
        static const char digits[] = "0123456789ABCDEF";
        for (int i = 0; i < 16; ++i) {
            const uint8 v = static_cast<uint8>(data[i]);
            out[2 * i] = digits[v >> 4];
            out[2 * i + 1] = digits[v & 15];
        }
        out[32] = 0;
    }

    // Reads exactly 32 hex digits; anything else leaves the id cleared and returns false.
    bool fromString(const char8* text)
    {
        std::memset(data, 0, sizeof(data));
        if (!text || std::strlen(text) != 32) return false;
        char tmp[16];
        for (int i = 0; i < 16; ++i) {
            const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
            if (hi < 0 || lo < 0) return false;
            tmp[i] = static_cast<char>(hi * 16 + lo);
        }
        std::memcpy(data, tmp, 16);
        return true;
    }

    bool operator==(const FUID& o) const { return iidEqual(data, o.data); }
    bool operator!=(const FUID& o) const { return !(*this == o); }
    bool operator==(const TUID o) const { return iidEqual(data, o); }

    TUID data;

private:
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }
};

class FUnknown {
public:
    K3_VST3_IID(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
    virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;
};

class IPluginBase : public FUnknown {
public:
    K3_VST3_IID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
    virtual tresult PLUGIN_API terminate() = 0;
};

class IBStream : public FUnknown {
public:
    K3_VST3_IID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
    enum IStreamSeekMode { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result = nullptr) = 0;
    virtual tresult PLUGIN_API tell(int64* pos) = 0;
};

class ISizeableStream : public FUnknown {
public:
    K3_VST3_IID(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);
    virtual tresult PLUGIN_API getStreamSize(int64& size) = 0;
    virtual tresult PLUGIN_API setStreamSize(int64 size) = 0;
};

// Writes the UTF-8 JSON5 compatibility array into the stream (write only).
class IPluginCompatibility : public FUnknown {
public:
    K3_VST3_IID(0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
    virtual tresult PLUGIN_API getCompatibilityJSON(IBStream* stream) = 0;
};

// Queries `obj` for interface I; returns nullptr (and no reference) on any non-zero result.
template <class I>
I* queryAs(FUnknown* obj)
{
    if (!obj) return nullptr;
    void* out = nullptr;
    if (obj->queryInterface(I::iid, &out) != kResultOk) return nullptr;
    return static_cast<I*>(out);
}

// Owning reference: releases what it holds. `adopt` takes over an existing reference,
// `retain` adds one.
template <class I>
class IPtr {
public:
    IPtr() = default;
    IPtr(const IPtr& o) : p(o.p) { if (p) p->addRef(); }
    IPtr(IPtr&& o) noexcept : p(o.p) { o.p = nullptr; }
    ~IPtr() { reset(); }
    IPtr& operator=(IPtr o) noexcept { std::swap(p, o.p); return *this; }

    static IPtr adopt(I* raw) { IPtr r; r.p = raw; return r; }
    static IPtr retain(I* raw) { IPtr r; r.p = raw; if (raw) raw->addRef(); return r; }
    template <class From>
    static IPtr query(From* obj) { return adopt(queryAs<I>(obj)); }

    void reset() { if (p) { I* q = p; p = nullptr; q->release(); } }
    I* get() const { return p; }
    I* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    I* p = nullptr;
};

static_assert(sizeof(TUID) == 16, "TUID is 16 bytes");
static_assert(sizeof(TBool) == 1 && sizeof(char16) == 2, "scalar sizes");

} // namespace Steinberg
