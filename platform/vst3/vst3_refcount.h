// Reference count for objects that hand out VST 3 interfaces.
#pragma once

#include <atomic>

#include "vst3_base.h"

namespace k3 {
namespace vst3 {

// One count shared by every interface of an object; it starts at 1 and the last release
// deletes the object. addRef() returns retain(), release() returns drop().
class RefCounted {
public:
    virtual ~RefCounted() = default;
    Steinberg::uint32 GetRefCount() const { return mRefs.load(); }

protected:
    Steinberg::uint32 retain() { return ++mRefs; }
    // A reference only while the object lives: false once the count has reached 0.
    bool retainIfAlive()
    {
        Steinberg::uint32 n = mRefs.load();
        while (n != 0)
            if (mRefs.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }
    Steinberg::uint32 drop()
    {
        const Steinberg::uint32 n = --mRefs;
        if (n == 0) delete this;
        return n;
    }

private:
    std::atomic<Steinberg::uint32> mRefs{1};
};

} // namespace vst3
} // namespace k3
