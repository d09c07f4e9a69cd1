/*
 * Checks that descriptors for blend, depth-stencil, sampler and rasterizer states become shared
 * objects with recorded state blocks. Creation first normalises a descriptor, replacing fields
 * that have no effect, and then looks for an object with an equal one; a match returns the same
 * object with one more use, so a Create call is paired with a Release even when the pointers are
 * equal. The tests compare pointers to see the sharing and read the entries of the recorded blocks
 * to see the values the backend would apply. The last test covers how blocks are recorded again by
 * a device reset.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

using test::RecordingDeviceTest;

// Finds the value recorded for one state. The sampler flag is compared along with the type because
// the two kinds of state are numbered separately. A missing entry fails the test but does not stop
// it, so a caller that expects 0 cannot pass by accident. The stage is not compared, as a block
// read here belongs to a single stage.
uint32_t EntryValue(const std::vector<StateBlockEntry>& entries, bool sampler, uint32_t type) {
    for (const StateBlockEntry& e : entries) {
        if (e.sampler == sampler && e.type == type) return e.value;
    }
    ADD_FAILURE() << "no entry " << type;
    return 0;
}

// The two descriptors differ in factors, operation and noEffect, but neither enables blending.
// After normalising they are equal, so the second creation returns the first object.
TEST_F(RecordingDeviceTest, BlendDescriptorsShareWhenBlendingIsOff) {
    BlendDesc a;
    a.srcBlend = 2;
    a.destBlend = 9;
    a.blendOp = 3;
    a.separateAlpha = 1;
    a.srcBlendAlpha = 7;
    BlendDesc b;
    b.srcBlend = 6;
    b.noEffect = 1;
    BlendState* first = device_->CreateBlendState(a);
    BlendState* second = device_->CreateBlendState(b);
    EXPECT_EQ(first, second);
    // Normalised: ONE, ZERO, ADD, copied into the alpha factors.
    EXPECT_EQ(first->desc().srcBlend, 1);
    EXPECT_EQ(first->desc().destBlend, 0);
    EXPECT_EQ(first->desc().srcBlendAlpha, 1);
    EXPECT_EQ(first->desc().separateAlpha, 1);
    // The alpha test and its reference stay and make a difference.
    BlendDesc tested = b;
    tested.alphaTest = 1;
    BlendState* third = device_->CreateBlendState(tested);
    EXPECT_NE(third, first);
    // With blending on the factors count, and slot 0's enable is copied.
    BlendDesc on1, on2;
    on1.blendEnable[0] = 1;
    on2.blendEnable[0] = 1;
    on2.blendEnable[2] = 1;
    // Slot 0's enable is copied over the others, so the enable set for slot 2 makes no difference.
    // The destination factor is what keeps these two apart.
    on2.destBlend = 1;
    BlendState* blend1 = device_->CreateBlendState(on1);
    BlendState* blend2 = device_->CreateBlendState(on2);
    EXPECT_NE(blend1, blend2);
    EXPECT_EQ(blend1->desc().blendEnable[3], 1);
    const auto entries = RecordingBackend::BlockEntries(blend1->block());
    EXPECT_EQ(EntryValue(entries, false, static_cast<uint32_t>(RenderState::AlphaBlendEnable)), 1u);
    // on1 does not touch the source factor or the alpha function, so these two checks show the
    // defaults as they are recorded.
    EXPECT_EQ(EntryValue(entries, false, static_cast<uint32_t>(RenderState::SrcBlend)),
              static_cast<uint32_t>(BlendFactor::SrcAlpha));
    EXPECT_EQ(EntryValue(entries, false, static_cast<uint32_t>(RenderState::AlphaFunc)),
              static_cast<uint32_t>(CompareFunc::GreaterEqual));
    for (BlendState* s : {first, second, third, blend1, blend2})
        RefCounted::Release(s);
}

// While the stencil is one-sided, the front settings overwrite the back ones: back functions 5 and
// 1 both become the front's 2, and the two descriptors share an object.
TEST_F(RecordingDeviceTest, OneSidedStencilIgnoresTheBackFaceSettings) {
    DepthStencilDesc a;
    a.stencilTest = 1;
    a.frontFunc = 2;
    a.frontPass = 2;
    a.backFunc = 5;
    a.backFail = 3;
    DepthStencilDesc b = a;
    b.backFunc = 1;
    DepthStencilState* first = device_->CreateDepthStencilState(a);
    DepthStencilState* second = device_->CreateDepthStencilState(b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->desc().backFunc, 2);
    // The same pair with two-sided stencil keeps its back functions 5 and 1, so it now gives two
    // objects.
    a.twoSidedStencil = 1;
    b.twoSidedStencil = 1;
    DepthStencilState* twoA = device_->CreateDepthStencilState(a);
    DepthStencilState* twoB = device_->CreateDepthStencilState(b);
    EXPECT_NE(twoA, twoB);
    const auto entries = RecordingBackend::BlockEntries(twoA->block());
    // The back-face fields feed the counter-clockwise states: function 5 is recorded as NotEqual
    // and fail operation 3 as IncrSat.
    EXPECT_EQ(EntryValue(entries, false, static_cast<uint32_t>(RenderState::CcwStencilFunc)),
              static_cast<uint32_t>(CompareFunc::NotEqual));
    EXPECT_EQ(EntryValue(entries, false, static_cast<uint32_t>(RenderState::CcwStencilFail)),
              static_cast<uint32_t>(StencilOp::IncrSat));
    for (DepthStencilState* s : {first, second, twoA, twoB})
        RefCounted::Release(s);
}

TEST_F(RecordingDeviceTest, BorderColourIsClampedAndPacked) {
    SamplerDesc desc;
    desc.addressU = 3;
    desc.borderColor[0] = 1.5f;
    desc.borderColor[1] = -2.0f;
    desc.borderColor[2] = 0.25f;
    desc.borderColor[3] = 1.0f;
    SamplerState* state = device_->CreateSamplerState(desc);
    // The clamping shows in the object's own descriptor, so it happens before the lookup: 1.5
    // becomes 1 and -2 becomes 0.
    EXPECT_EQ(state->desc().borderColor[0], 1.0f);
    EXPECT_EQ(state->desc().borderColor[1], 0.0f);
    EXPECT_EQ(state->desc().borderColor[2], 0.25f);
    // Alpha 255, red 255, green 0, blue 63; the same block for every stage.
    for (uint32_t stage : {0u, 15u}) {
        const auto entries = RecordingBackend::BlockEntries(state->block(stage));
        // Nine sampler states make up a block. An entry names its stage, so stages 0 and 15 need
        // recordings of their own although the values agree.
        ASSERT_EQ(entries.size(), 9u);
        EXPECT_EQ(entries[0].stage, stage);
        // Channels are scaled by 255 and cut, not rounded: 0.25 gives 63.75 and so 63, or 0x3F.
        // Alpha, red, green and blue together are FF FF 00 3F.
        EXPECT_EQ(EntryValue(entries, true, static_cast<uint32_t>(SamplerStateType::BorderColor)),
                  0xFFFF003Fu);
        EXPECT_EQ(EntryValue(entries, true, static_cast<uint32_t>(SamplerStateType::AddressU)),
                  static_cast<uint32_t>(AddressMode::Border));
    }
    // A colour that is not a number becomes 0 and shares with an explicit 0.
    SamplerDesc nan = desc;
    // Green in desc was -2 and clamped to 0. The NaN ends as the same 0, so the descriptors match
    // and creation adds a use to the existing object.
    nan.borderColor[1] = std::numeric_limits<float>::quiet_NaN();
    SamplerState* same = device_->CreateSamplerState(nan);
    EXPECT_EQ(same, state);
    RefCounted::Release(same);
    RefCounted::Release(state);
}

TEST_F(RecordingDeviceTest, SamplerFiltersAndTheExtraValues) {
    SamplerDesc anisotropic;
    anisotropic.filter = 8;
    anisotropic.maxAnisotropy = 4;
    anisotropic.mipLodBias = -0.5f;
    SamplerState* a = device_->CreateSamplerState(anisotropic);
    const auto entries = RecordingBackend::BlockEntries(a->block(0));
    // Filter row 8 combines anisotropic minification with linear filtering between mip levels.
    EXPECT_EQ(EntryValue(entries, true, static_cast<uint32_t>(SamplerStateType::MinFilter)),
              static_cast<uint32_t>(TextureFilter::Anisotropic));
    EXPECT_EQ(EntryValue(entries, true, static_cast<uint32_t>(SamplerStateType::MipFilter)),
              static_cast<uint32_t>(TextureFilter::Linear));
    EXPECT_EQ(EntryValue(entries, true, static_cast<uint32_t>(SamplerStateType::MaxAnisotropy)), 4u);
    // The bias is a float kept in a 32-bit state by its bits: -0.5f is 0xBF000000.
    EXPECT_EQ(EntryValue(entries, true, static_cast<uint32_t>(SamplerStateType::MipMapLodBias)),
              std::bit_cast<uint32_t>(-0.5f));
    // Another value of a further field makes a separate object, same states.
    SamplerDesc other = anisotropic;
    // This field takes part in the comparison of descriptors but not in the recording, so two
    // objects can hold blocks with identical values.
    other.extra1 = 128.0f;
    SamplerState* b = device_->CreateSamplerState(other);
    EXPECT_NE(a, b);
    const auto otherEntries = RecordingBackend::BlockEntries(b->block(0));
    ASSERT_EQ(otherEntries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(otherEntries[i].value, entries[i].value);
    // Rows 9 to 15 and address modes 5 to 7 give 0.
    SamplerDesc none;
    // Filter 12 and address mode 6 lie in those gaps. Creation still succeeds, and 0 is recorded
    // for them.
    none.filter = 12;
    none.addressW = 6;
    SamplerState* c = device_->CreateSamplerState(none);
    const auto noneEntries = RecordingBackend::BlockEntries(c->block(3));
    EXPECT_EQ(EntryValue(noneEntries, true, static_cast<uint32_t>(SamplerStateType::MagFilter)), 0u);
    EXPECT_EQ(EntryValue(noneEntries, true, static_cast<uint32_t>(SamplerStateType::AddressW)), 0u);
    for (SamplerState* s : {a, b, c})
        RefCounted::Release(s);
}

TEST_F(RecordingDeviceTest, RasterizerStateRecordsItsWord) {
    RasterizerDesc desc;
    desc.wireframe = 1;
    desc.cullMode = 3;
    desc.scissorTest = 1;
    RasterizerState* state = device_->CreateRasterizerState(desc);
    const auto entries = RecordingBackend::BlockEntries(state->block());
    EXPECT_EQ(EntryValue(entries, false, static_cast<uint32_t>(RenderState::FillMode)),
              static_cast<uint32_t>(FillMode::Wireframe));
    // Cull mode 3 has no matching backend value and is recorded as 0.
    EXPECT_EQ(EntryValue(entries, false, static_cast<uint32_t>(RenderState::CullMode)), 0u);
    EXPECT_EQ(EntryValue(entries, false, static_cast<uint32_t>(RenderState::ScissorTestEnable)), 1u);
    // The default word is 0x54.
    uint32_t word = 0;
    RasterizerDesc defaults;
    // The copy reads the descriptor's first four bytes as one word, so this pins the layout of the
    // bit fields as well as their defaults. 0x54 has bits 2, 4 and 6 set.
    std::memcpy(&word, &defaults, 4);
    EXPECT_EQ(word, 0x54u);
    RefCounted::Release(state);
}

TEST_F(RecordingDeviceTest, StateObjectIsMadeAgainAfterItsLastRelease) {
    BlendDesc desc;
    desc.blendEnable[0] = 1;
    desc.alphaRef = 10;
    BlendState* first = device_->CreateBlendState(desc);
    const uint32_t block = first->block()->id();
    // This was the only use, so the object goes away and must also leave the cache; otherwise the
    // next creation would return a dead pointer.
    RefCounted::Release(first);
    EXPECT_EQ(backend_->Count(Call::EndStateBlock), 1u);
    BlendState* second = device_->CreateBlendState(desc);
    // A second recording and a new block id show that the object was really built again.
    EXPECT_EQ(backend_->Count(Call::EndStateBlock), 2u);
    EXPECT_NE(second->block()->id(), block);
    // Many objects keep the cache sorted and searchable.
    std::vector<BlendState*> many;
    for (int ref = 0; ref < 200; ++ref) {
        BlendDesc d;
        // References 0 to 199 fit in the 8-bit field and are the only difference between the 200
        // descriptors, so each one makes its own object.
        d.alphaRef = static_cast<uint8_t>(ref);
        d.alphaTest = 1;
        many.push_back(device_->CreateBlendState(d));
    }
    // Looking the objects up in the reverse of the order they were added does not let a search
    // succeed just by following insertion order. Releasing the result drops the use that the
    // lookup added.
    for (int ref = 199; ref >= 0; --ref) {
        BlendDesc d;
        d.alphaRef = static_cast<uint8_t>(ref);
        d.alphaTest = 1;
        BlendState* again = device_->CreateBlendState(d);
        EXPECT_EQ(again, many[static_cast<size_t>(ref)]);
        RefCounted::Release(again);
    }
    // Takes out the 100 objects with even references, leaving gaps between the ones that stay.
    for (size_t i = 0; i < many.size(); i += 2)
        RefCounted::Release(many[i]);
    // The odd ones must still be found after those removals. Each is let go right after its check,
    // so the cache keeps shrinking while the later ones are searched.
    for (size_t i = 1; i < many.size(); i += 2) {
        BlendDesc d;
        d.alphaRef = static_cast<uint8_t>(i);
        d.alphaTest = 1;
        BlendState* again = device_->CreateBlendState(d);
        EXPECT_EQ(again, many[i]);
        RefCounted::Release(again);
        RefCounted::Release(many[i]);
    }
    RefCounted::Release(second);
}

// A state object outlives a device reset, but its block does not: the same object holds a newly
// recorded block afterwards. A block pointer or id taken before a reset must not be used after it.
TEST_F(RecordingDeviceTest, StateBlocksComeBackAfterAReset) {
    RasterizerDesc desc;
    desc.cullMode = 0;
    RasterizerState* state = device_->CreateRasterizerState(desc);
    const uint32_t before = state->block()->id();
    ASSERT_TRUE(device_->Reset(nullptr));
    ASSERT_NE(state->block(), nullptr);
    EXPECT_NE(state->block()->id(), before);
    // A block that cannot be recorded fails the reset and applies nothing.
    backend_->FailNext(Call::EndStateBlock);
    EXPECT_FALSE(device_->Reset(nullptr));
    // The object can still be released normally after the failed reset.
    RefCounted::Release(state);
}

}  // namespace
}  // namespace bm
