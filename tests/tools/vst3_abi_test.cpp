// The declared VST 3 interface: id bytes, id text, vtable slots and UTF-16 text helpers.
#include <gtest/gtest.h>

#include "platform/vst3/vst3.h"

using namespace Steinberg;

namespace {

// Renders a 16-byte id as its 32 hex digits through FUID::toString, so ids compare as strings and
// a failure prints both texts; the buffer of 33 leaves room for the terminating zero.
std::string hex(const TUID id)
{
    char s[33];
    FUID(id).toString(s);
    return s;
}

// Calls vtable slot `slot` of an interface pointer the way a C host does.
template <class R, class... A>
R callSlot(void* iface, int slot, A... args)
{
    // Reads the object's first pointer-sized word as its vtable, which holds only for a
    // single-inheritance interface object whose table starts at its address, as with the stubs
    // below.
    void** vtable = *static_cast<void***>(iface);
    // The slot is cast to a free function whose first argument stands for `this`; the template
    // arguments must match the method's parameters exactly, since nothing converts them.
    return reinterpret_cast<R (*)(void*, A...)>(vtable[slot])(iface, args...);
}

} // namespace

TEST(Vst3Ids, InterfaceIdsAreTheFourWordsMostSignificantByteFirst)
{
    // Each interface id next to its expected text, with hex() writing each of the four 32-bit
    // words most significant byte first, so a declaration that stored the words in the other byte
    // order fails here.
    const std::pair<const char*, std::string> table[] = {
        {FUnknown::iid, "0000000000000000C000000000000046"},
        {Vst::IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
        {Vst::IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
        {Vst::IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
        {IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
        {Vst::IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0"},
        {Vst::IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1"},
        {Presonus::IGainReductionInfo::iid, "8E3C292C95924F9DB2590B1E100E4198"},
        {IPluginCompatibility::iid, "4AFD4B6A35D7C240A5C31414FB7D15E6"},
    };
    for (const auto& row : table) EXPECT_EQ(hex(row.first), row.second);
    // The IComponent row's text taken two digits per byte must equal the id's bytes in memory, so
    // the text order and the storage order agree.
    const unsigned char componentBytes[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                              0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_TRUE(iidEqual(Vst::IComponent::iid, componentBytes));
}

TEST(Vst3Ids, FuidTextRoundTripAndRejectsMalformedText)
{
    // Built from four words: the text is their digits in order, and getLong1 and getLong4 give
    // back the first and last word unchanged.
    const FUID effect(0xF2AEE70D, 0x00DE4F4E, 0x5A4E5452, 0x5A783739);
    char text[33];
    effect.toString(text);
    EXPECT_STREQ(text, "F2AEE70D00DE4F4E5A4E54525A783739");
    EXPECT_EQ(effect.getLong1(), 0xF2AEE70Du);
    EXPECT_EQ(effect.getLong4(), 0x5A783739u);

    FUID back;
    // Lower-case digits parse to an id equal to the upper-case original.
    EXPECT_TRUE(back.fromString("f2aee70d00de4f4e5a4e54525a783739"));
    EXPECT_EQ(back, effect);

    // Empty text, one word only, 31 digits, 33 digits and a non-hex first character must all fail;
    // f starts as a valid copy, so a failed parse must also leave it invalid rather than keep its
    // old value.
    for (const char* bad : {"", "F2AEE70D", "F2AEE70D00DE4F4E5A4E54525A78373", "F2AEE70D00DE4F4E5A4E54525A7837390",
                            "G2AEE70D00DE4F4E5A4E54525A783739"}) {
        FUID f = effect;
        EXPECT_FALSE(f.fromString(bad)) << bad;
        EXPECT_FALSE(f.isValid()) << bad;
    }
}

TEST(Vst3Vtables, MethodsSitInTheDocumentedSlots)
{
    // Every method returns its own number, so a result tells which method a slot reached;
    // canProcessSampleSize returns 50 plus its argument to show the argument arrives.
    struct Processor : Vst::IAudioProcessor {
        tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement*, int32, Vst::SpeakerArrangement*, int32) override { return 30; }
        tresult PLUGIN_API getBusArrangement(Vst::BusDirection, int32, Vst::SpeakerArrangement&) override { return 40; }
        tresult PLUGIN_API canProcessSampleSize(int32 s) override { return 50 + s; }
        uint32 PLUGIN_API getLatencySamples() override { return 60; }
        tresult PLUGIN_API setupProcessing(Vst::ProcessSetup&) override { return 70; }
        tresult PLUGIN_API setProcessing(TBool) override { return 80; }
        tresult PLUGIN_API process(Vst::ProcessData&) override { return 90; }
        uint32 PLUGIN_API getTailSamples() override { return 100; }
    } proc;
    Vst::IAudioProcessor* p = &proc;
    // After the three base slots the processor's methods follow in declaration order:
    // canProcessSampleSize is slot 5 (1 gives 51), getLatencySamples 6 and getTailSamples 10.
    EXPECT_EQ(callSlot<tresult>(p, 5, int32(1)), 51);
    EXPECT_EQ(callSlot<uint32>(p, 6), 60u);
    EXPECT_EQ(callSlot<uint32>(p, 10), 100u);

    // addRef and release return 7 and 8 so slots 1 and 2 are told apart; the interface's one
    // method sits right after them at slot 3.
    struct Gr : Presonus::IGainReductionInfo {
        tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 7; }
        uint32 PLUGIN_API release() override { return 8; }
        double PLUGIN_API getGainReductionValueInDb() override { return -6.5; }
    } gr;
    EXPECT_EQ(callSlot<uint32>(static_cast<Presonus::IGainReductionInfo*>(&gr), 1), 7u);
    EXPECT_EQ(callSlot<uint32>(static_cast<Presonus::IGainReductionInfo*>(&gr), 2), 8u);
    EXPECT_DOUBLE_EQ(callSlot<double>(static_cast<Presonus::IGainReductionInfo*>(&gr), 3), -6.5);

    struct Queue : Vst::IParamValueQueue {
        tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        Vst::ParamID PLUGIN_API getParameterId() override { return 17; }
        int32 PLUGIN_API getPointCount() override { return 3; }
        // Index i gives offset 32 * i, so the call for point 2 below expects 64.
        tresult PLUGIN_API getPoint(int32 i, int32& o, Vst::ParamValue& v) override { o = 32 * i; v = 0.5; return kResultOk; }
        tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }
    } queue;
    Vst::IParamValueQueue* q = &queue;
    EXPECT_EQ(callSlot<uint32>(q, 3), 17u);
    EXPECT_EQ(callSlot<int32>(q, 4), 3);
    int32 offset = 0;
    double value = 0;
    // Pointers are passed where the method takes references, as a C caller does; the explicit
    // signature int32, int32*, double* keeps the arguments from being converted.
    EXPECT_EQ((callSlot<tresult, int32, int32*, double*>(q, 5, 2, &offset, &value)), kResultOk);
    EXPECT_EQ(offset, 64);
    EXPECT_EQ(value, 0.5);
}

TEST(Vst3Strings, Utf16ConversionKeepsTextAndNeverOverflowsAField)
{
    // UTF-8 input with its expected UTF-16: plain text, a two-byte character, a four-byte one that
    // becomes a surrogate pair, an invalid byte, and a cut sequence whose two leftover bytes each
    // become their own U+FFFD.
    const struct {
        const char* utf8;
        std::u16string utf16;
    } table[] = {
        {"Threshold", u"Threshold"},
        {"Gain \xC2\xB1 dB", u"Gain \u00B1 dB"},
        {"\xF0\x9F\x8E\xB5 note", u"\U0001F3B5 note"},
        {"bad \xFF byte", u"bad \uFFFD byte"},
        {"cut \xE2\x82", u"cut \uFFFD\uFFFD"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(k3::vst3::utf8ToUtf16(row.utf8), row.utf16) << row.utf8;
        // Only rows without U+FFFD go back to UTF-8, since a replacement character cannot give
        // back the bytes it replaced.
        if (row.utf16.find(u'\uFFFD') == std::u16string::npos) {
            EXPECT_EQ(k3::vst3::utf16ToUtf8(row.utf16.c_str()), row.utf8);
        }
    }

    // No length is passed, so the four-element field holds three characters and the terminating
    // zero: "abcdef" becomes "abc".
    char16 field[4];
    k3::vst3::copyUtf8ToUtf16(field, "abcdef");
    EXPECT_EQ(std::u16string(field), u"abc");
    // A surrogate pair that does not fit whole is left out.
    k3::vst3::copyUtf8ToUtf16(field, "ab\xF0\x9F\x8E\xB5");
    // "ab" takes two units and the pair two more, plus the zero makes five, one more than the
    // field has.
    EXPECT_EQ(std::u16string(field), u"ab");

    Vst::String128 title;
    k3::vst3::copyUtf8ToUtf16(title, "Ratio");
    EXPECT_EQ(k3::vst3::toUtf8(title), "Ratio");

    // Eight bytes keep seven characters and the terminator, so the name is cut after "Kelvane".
    char name[8];
    k3::vst3::copyString8(name, "Kelvane3-long");
    EXPECT_STREQ(name, "Kelvane");
}
