/*
 * Checks how a render device makes textures, cube textures, render targets and depth surfaces, by
 * running it on a recording backend that logs calls and keeps the bytes written to each level.
 * Most tests build patterned level data, create a resource, then compare the logged arguments or
 * stored bytes with what was passed in. Others follow the views a texture hands out: which backend
 * surface they share, how they are counted, and what a device reset does to them. Since the log
 * builds up within a test, a count taken after setup depends on clearing it first. Each resource
 * obtained is released by the test that made it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

using test::RecordingDeviceTest;

// Level data of a texture, each level filled with its own byte value.
struct Levels {
    // Records are ordered by face first, so a level sits at index face * count + level. The fill
    // byte names its origin: face 3, level 1 gives 0x30 + 1 + 1 = 0x32, and values stay distinct
    // for up to 16 levels a face.
    Levels(D3DFormat format, uint32_t width, uint32_t height, uint32_t count, uint32_t faces = 1) {
        for (uint32_t face = 0; face < faces; ++face) {
            for (uint32_t level = 0; level < count; ++level) {
                const LevelLayout layout = ComputeLevelLayout(format, width, height, level);
                storage.emplace_back(layout.size, static_cast<uint8_t>(0x10 * face + level + 1));
                records.push_back(
                    {nullptr, static_cast<int32_t>(layout.pitch), static_cast<uint32_t>(layout.size)});
            }
        }
        // The pointers are set only now, once storage has stopped growing. Each record borrows the
        // bytes of the entry with the same index, so a copied Levels would still point into the
        // original's storage.
        for (size_t i = 0; i < records.size(); ++i)
            records[i].data = storage[i].data();
    }
    std::vector<std::vector<uint8_t>> storage;
    std::vector<TextureLevelData> records;
};

TEST_F(RecordingDeviceTest, MultisamplingOnlyForTargetAndDepthKinds) {
    // The data is valid for a 16x16 texture, so the refusal below can only come from the last
    // argument, the multisample setting.
    Levels data(D3DFormat::A8R8G8B8, 16, 16, 1);
    EXPECT_EQ(
        device_->CreateTexture(16, 16, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, data.records.data(), 1),
        nullptr);
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 2),
              nullptr);
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 5),
              nullptr);
    // All three refusals happen before the backend is asked for a texture, so there is nothing to
    // undo.
    EXPECT_EQ(backend_->Count(Call::CreateTexture), 0u);
    Texture* target =
        device_->CreateTexture(16, 16, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 4);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->multisampled_surface(), nullptr);
    // The setting is not passed on as it stands: 4 reaches the backend as 8.
    EXPECT_EQ(backend_->CallsOf(Call::CreateRenderTarget)[0].args[3], 8);
    RefCounted::Release(target);
    // A multisampled surface that cannot be made fails the creation.
    backend_->FailNext(Call::CreateRenderTarget);
    // The arguments would be accepted without the injected failure. The caller gets null, not a
    // texture that lacks its multisampled surface.
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 2),
              nullptr);
}

TEST_F(RecordingDeviceTest, DynamicTextureIsFilledAndTargetIgnoresData) {
    Levels data(D3DFormat::A8R8G8B8, 8, 8, 1);
    Texture* dynamic =
        device_->CreateTexture(8, 8, 1, kFormatA8R8G8B8, ResourceUsage::Dynamic, data.records.data(), 0);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(backend_->CallsOf(Call::CreateTexture)[0].args[3], usage::kDynamic);
    // Comparing whole vectors checks the size as well as the content: 8 x 8 pixels of 4 bytes are
    // 256 bytes, all 0x01.
    EXPECT_EQ(*RecordingBackend::TextureLevel(dynamic->base_texture().get(), 0, 0), data.storage[0]);
    LockedRect locked = dynamic->Lock();
    EXPECT_NE(locked.bits, nullptr);
    // One row is 8 pixels of 4 bytes, so the pitch is 32 with no padding.
    EXPECT_EQ(locked.pitch, 32);
    dynamic->Unlock();
    // Filling and locking the dynamic texture has logged LockRect calls. They are dropped here so
    // that the zero count below speaks for the target alone.
    backend_->ClearCalls();
    Texture* target =
        device_->CreateTexture(8, 8, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, data.records.data(), 0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(backend_->Count(Call::LockRect), 0u);
    // A render target cannot be locked: the result has null bits, so callers must test them before
    // writing.
    EXPECT_EQ(target->Lock().bits, nullptr);
    RefCounted::Release(dynamic);
    RefCounted::Release(target);
}

TEST_F(RecordingDeviceTest, EveryLevelIsFilledDownToOnePixel) {
    // The 2x2 and 1x1 levels of a block format hold one block each, and the
    // levels of a wide texture that are one pixel high one row each: all are
    // copied (left empty they would sample black from afar).
    struct Case {
        D3DFormat format;
        uint32_t code, width, height, levels;
    } cases[] = {
        {D3DFormat::Dxt1, kFormatDxt1, 64, 64, 7},
        {D3DFormat::Dxt5, kFormatDxt5, 16, 4, 5},
        {D3DFormat::Dxt1, kFormatDxt1, 4, 32, 6},
        {D3DFormat::A8R8G8B8, kFormatA8R8G8B8, 16, 2, 5},
    };
    // Each case runs its longer side down to one pixel: 64 halves to 1 in 7 levels, 16 in 5 and 32
    // in 6, while the shorter side stays at 1 once it gets there.
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.format));
        Levels data(c.format, c.width, c.height, c.levels);
        // Clearing in each round keeps the LockRect count below to the levels of this case.
        backend_->ClearCalls();
        Texture* texture = device_->CreateTexture(c.width, c.height, static_cast<int32_t>(c.levels),
                                                  c.code | kFormatIgnoredBit, ResourceUsage::Immutable,
                                                  data.records.data(), 0);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format(), c.code);  // bit 17 cleared
        // Level n holds the byte n + 1, so a level that was skipped or written to the wrong place
        // shows up as a mismatch, and so does one of the wrong size.
        for (uint32_t level = 0; level < c.levels; ++level)
            EXPECT_EQ(*RecordingBackend::TextureLevel(texture->base_texture().get(), 0, level),
                      data.storage[level])
                << "level " << level;
        // One lock per level: none is left out and none is filled twice.
        EXPECT_EQ(backend_->Count(Call::LockRect), c.levels);
        RefCounted::Release(texture);
    }

    // The smallest level's data must hold its block.
    Levels data(D3DFormat::Dxt1, 16, 16, 5);
    // Level 4 of a 16x16 texture is 1x1, but DXT1 still stores a whole 4x4 block of 8 bytes for
    // it. Four bytes would match a count by pixels, yet they are only half a block.
    data.records[4].size = 4;
    EXPECT_EQ(
        device_->CreateTexture(16, 16, 5, kFormatDxt1, ResourceUsage::Immutable, data.records.data(), 0),
        nullptr);
}

TEST_F(RecordingDeviceTest, CreationValidatesSizesLevelsAndData) {
    Levels data(D3DFormat::A8R8G8B8, 16, 16, 5);
    EXPECT_EQ(device_->CreateTexture(0, 16, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0), nullptr);
    // A 16x16 texture has five levels (16, 8, 4, 2, 1), so a sixth is refused rather than cut to
    // five.
    EXPECT_EQ(device_->CreateTexture(16, 16, 6, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0),
              nullptr);
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, 0x44, ResourceUsage::Managed, nullptr, 0), nullptr);
    // Only the width differs from a valid request, so the size limit lies below 16384.
    EXPECT_EQ(device_->CreateTexture(16384, 16, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0),
              nullptr);
    // A level count below 1 becomes 1.
    Texture* one = device_->CreateTexture(16, 16, -3, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->levels(), 1);
    RefCounted::Release(one);
    // A level whose data is shorter than its rows fails the creation.
    data.records[2].size -= 1;
    // Record 2 is the 4x4 level, which needs 4 rows of 16 bytes. It now claims 63 instead of 64,
    // and one bad level is enough to refuse the whole texture.
    EXPECT_EQ(
        device_->CreateTexture(16, 16, 5, kFormatA8R8G8B8, ResourceUsage::Immutable, data.records.data(), 0),
        nullptr);
    // The size is put back so that the next refusal can only be due to the pitch.
    data.records[2].size += 1;
    // Level 3 is 2x2 with rows of 8 bytes, so -8 has the right magnitude and only its sign is
    // wrong.
    data.records[3].rowPitch = -8;
    EXPECT_EQ(
        device_->CreateTexture(16, 16, 5, kFormatA8R8G8B8, ResourceUsage::Immutable, data.records.data(), 0),
        nullptr);
    // A kind-2 texture needs data; kind 6 needs a depth format here.
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, nullptr, 0),
              nullptr);
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, kFormatA8R8G8B8, ResourceUsage::DepthTexture, nullptr, 0),
              nullptr);
    Texture* depth = device_->CreateTexture(16, 16, 1, kFormatD24S8, ResourceUsage::DepthTexture, nullptr, 0);
    ASSERT_NE(depth, nullptr);
    DepthSurface* surface = depth->GetDepthSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->owner(), depth);
    // The depth surface counts as a user of its texture: one reference belongs to the caller, the
    // other to the surface. The texture therefore outlives a caller who releases it first.
    EXPECT_EQ(depth->UseCount(), 2);
    RefCounted::Release(surface);
    RefCounted::Release(depth);
    // The cast makes a kind the device does not accept; it is answered with null like the other
    // bad arguments.
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, kFormatA8R8G8B8, static_cast<ResourceUsage>(8), nullptr, 0),
              nullptr);
}

TEST_F(RecordingDeviceTest, PitchOfTheDataIsHonoured) {
    // 4x2 pixels given with a 24-byte pitch (8 bytes of padding per row).
    std::vector<uint8_t> bytes(24 + 16, 0);
    // Row 0 gets 1 to 16 and row 1 gets 0x80 to 0x8F, while the padding stays 0. Padding copied by
    // mistake would show as zeros among the pixels.
    for (int i = 0; i < 16; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
        bytes[static_cast<size_t>(24 + i)] = static_cast<uint8_t>(0x80 + i);
    }
    // The size is 40, not 2 x 24 = 48: the last row needs no padding after it, and the size check
    // has to accept that.
    TextureLevelData level{bytes.data(), 24, static_cast<uint32_t>(bytes.size())};
    Texture* texture = device_->CreateTexture(4, 2, 1, kFormatA8R8G8B8, ResourceUsage::Managed, &level, 0);
    ASSERT_NE(texture, nullptr);
    // This refers to the backend's own bytes, so it is read before the texture is released.
    const std::vector<uint8_t>& stored = *RecordingBackend::TextureLevel(texture->base_texture().get(), 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 16),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16));
    // In the texture the second row follows directly at byte 16, whereas the source has it at byte
    // 24. Comparing up to the end also proves that nothing is stored after it.
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 16, stored.end()),
              std::vector<uint8_t>(bytes.begin() + 24, bytes.end()));
    RefCounted::Release(texture);
}

TEST_F(RecordingDeviceTest, CubeTextureFillsSixFacesAndMakesFaceTargets) {
    // Two levels for six faces make 12 records, all of face 0 first, then face 1 and so on.
    Levels data(D3DFormat::A8R8G8B8, 8, 8, 2, 6);
    CubeTexture* cube = device_->CreateCubeTexture(8, 2, kFormatA8R8G8B8 | kFormatSrgbBit,
                                                   ResourceUsage::Immutable, data.records.data());
    ASSERT_NE(cube, nullptr);
    // The sRGB bit travels inside the format code and comes out as a property of the texture.
    EXPECT_TRUE(cube->srgb());
    // Level 1 of a face is at index face * 2 + 1; for face 3 that is entry 7, filled with 0x32.
    // Swapped faces would therefore be noticed.
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(*RecordingBackend::TextureLevel(cube->base_texture().get(), face, 1),
                  data.storage[face * 2 + 1]);
    }
    EXPECT_EQ(cube->GetFaceRenderTarget(0), nullptr);  // not a target kind
    RefCounted::Release(cube);

    CubeTexture* target =
        device_->CreateCubeTexture(32, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr);
    ASSERT_NE(target, nullptr);
    RenderTarget* face = target->GetFaceRenderTarget(3);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->face(), 3);
    EXPECT_EQ(face->width(), 32);
    // Faces run from 0 to 5, so 6 is the first index out of range and gives null.
    EXPECT_EQ(target->GetFaceRenderTarget(6), nullptr);
    // Unlike a plain texture, a cube cannot be of the depth kind, even with a depth format.
    EXPECT_EQ(device_->CreateCubeTexture(32, 1, kFormatD24S8, ResourceUsage::DepthTexture, nullptr), nullptr);
    RefCounted::Release(face);
    RefCounted::Release(target);
}

TEST_F(RecordingDeviceTest, OnlyTheMostRecentLevelViewOfAMultisampledTextureResolves) {
    Texture* texture =
        device_->CreateTexture(64, 64, 2, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 2);
    ASSERT_NE(texture, nullptr);
    RenderTarget* level0 = texture->GetRenderTargetSurface(0);
    RenderTarget* level1 = texture->GetRenderTargetSurface(1);
    ASSERT_NE(level0, nullptr);
    ASSERT_NE(level1, nullptr);
    // Both levels draw into the one multisampled surface of the texture. Only the surface they
    // resolve to differs, and the texture remembers just one of those.
    EXPECT_EQ(level0->backend_surface(), texture->multisampled_surface());
    EXPECT_EQ(level1->backend_surface(), texture->multisampled_surface());
    auto gets = backend_->CallsOf(Call::GetSurfaceLevel);
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[1].args[1], 1);
    // The second GetSurfaceLevel call was for level 1, and its result is now the resolve surface.
    // Asking for a level's view thus redirects later resolves, also those made through the older
    // view.
    EXPECT_EQ(texture->resolve_surface()->id(), gets[1].object2);
    // A view reports the size of its own level, 64 / 2 = 32, not that of the shared surface.
    EXPECT_EQ(level1->width(), 32);
    EXPECT_EQ(texture->GetRenderTargetSurface(2), nullptr);
    RefCounted::Release(level0);
    RefCounted::Release(level1);
    RefCounted::Release(texture);
}

TEST_F(RecordingDeviceTest, SrgbViewIsSharedAndMadeAgainAfterItsDestruction) {
    Texture* texture =
        device_->CreateTexture(32, 32, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    RenderTarget* plain = texture->GetRenderTargetSurface(0);
    RenderTarget* twin = plain->GetSrgbView();
    ASSERT_NE(twin, plain);
    EXPECT_TRUE(twin->srgb());
    // The twin is a second view of the same backend surface with only the sRGB state changed, so
    // no pixels are copied between them.
    EXPECT_EQ(twin->backend_surface(), plain->backend_surface());
    EXPECT_EQ(twin->kind(), ResourceUsage::None);
    RenderTarget* again = plain->GetSrgbView();
    EXPECT_EQ(again, twin);
    // Asking the sRGB view for its sRGB view returns itself with one more reference, so the result
    // is released the same way whichever target was asked.
    RenderTarget* self = twin->GetSrgbView();
    EXPECT_EQ(self, twin);
    // The three references are twin, again and self. The plain target's link to its twin is not
    // counted, which is why the third release below destroys the view.
    EXPECT_EQ(twin->UseCount(), 3);
    RefCounted::Release(self);
    RefCounted::Release(again);
    RefCounted::Release(twin);  // destroyed: the plain target forgets it
    EXPECT_EQ(plain->twin(), nullptr);
    RenderTarget* fresh = plain->GetSrgbView();
    EXPECT_NE(fresh, nullptr);
    // The link was cleared and not left dangling, so the plain target can make a new view and
    // remember it.
    EXPECT_EQ(plain->twin(), fresh);
    RefCounted::Release(plain);  // the twin forgets the plain target too
    EXPECT_EQ(fresh->twin(), nullptr);
    RefCounted::Release(fresh);
    RefCounted::Release(texture);
}

TEST_F(RecordingDeviceTest, ResolveCopiesTheWholeSurfaceFromTheOrigin) {
    Texture* texture =
        device_->CreateTexture(128, 64, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 2);
    RenderTarget* target = texture->GetRenderTargetSurface(0);
    // A whole copy is logged with 0 in args[0] and no rectangle is compared; otherwise args[0] is
    // 1 and args[1] to args[4] hold the edges.
    struct Case {
        Viewport viewport;
        bool written;
        bool copies;
        bool whole;
        Rect rect;
    };
    const Case cases[] = {
        {{0, 0, 16, 16, 0, 1}, true, true, true, {}},
        {{10, 20, 30, 40, 0, 1}, true, true, false, {10, 20, 40, 60}},
        {{0, 0, 16, 16, 0, 1}, false, false, false, {}},
    };
    // A viewport at the origin copies the entire 128x64 surface although it is only 16x16 itself.
    // One at (10, 20) sized 30x40 copies just its own area, with right edge 10 + 30 = 40 and
    // bottom edge 20 + 40 = 60.
    for (const Case& c : cases) {
        backend_->ClearCalls();
        device_->set_render_target_written(c.written);
        ResolveRenderTargetSurface(target, c.viewport);
        // The written flag is cleared whether or not a copy was made, so resolving twice without
        // drawing in between copies once.
        EXPECT_FALSE(device_->render_target_written());
        auto copies = backend_->CallsOf(Call::StretchRect);
        ASSERT_EQ(copies.size(), c.copies ? 1u : 0u);
        if (!c.copies) continue;
        EXPECT_EQ(copies[0].object, texture->multisampled_surface()->id());
        EXPECT_EQ(copies[0].object2, texture->resolve_surface()->id());
        EXPECT_EQ(copies[0].args[0], c.whole ? 0 : 1);
        if (!c.whole) {
            EXPECT_EQ(
                (Rect{static_cast<int32_t>(copies[0].args[1]), static_cast<int32_t>(copies[0].args[2]),
                      static_cast<int32_t>(copies[0].args[3]), static_cast<int32_t>(copies[0].args[4])}),
                c.rect);
        }
    }
    // A null target is accepted and ignored.
    ResolveRenderTargetSurface(nullptr, Viewport{});
    RefCounted::Release(target);
    RefCounted::Release(texture);
}

TEST_F(RecordingDeviceTest, FailedDepthSurfaceIsReturnedAndBindsAsNone) {
    backend_->FailNext(Call::CreateDepthStencilSurface);
    DepthSurface* depth = device_->CreateDepthSurface(256, 256, 0);
    // Unlike a failed texture, a failed depth surface still gives an object, only without a
    // backend surface. Callers cannot detect the failure by testing for null.
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->backend_surface(), nullptr);
    EXPECT_EQ(depth->format(), kFormatD24S8);
    EXPECT_TRUE(depth->discard());
    device_->SetDepthSurface(depth);
    // The binding is looked for only after the state has been committed.
    device_->CommitState();
    auto binds = backend_->CallsOf(Call::SetDepthStencilSurface);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].object, 0u);
    // The next reset tries again.
    ASSERT_TRUE(device_->Reset(nullptr));
    // The injected failure was used up by the first attempt, so the reset succeeds and the same
    // object, still held by the caller, gains its surface.
    EXPECT_NE(depth->backend_surface(), nullptr);
    RefCounted::Release(depth);
}

TEST_F(RecordingDeviceTest, ViewsComeBackAfterAReset) {
    Texture* texture =
        device_->CreateTexture(32, 32, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 1);
    RenderTarget* target = texture->GetRenderTargetSurface(0);
    RenderTarget* twin = target->GetSrgbView();
    Texture* depthTexture =
        device_->CreateTexture(32, 32, 1, kFormatD24X8, ResourceUsage::DepthTexture, nullptr, 0);
    DepthSurface* depth = depthTexture->GetDepthSurface();
    ASSERT_TRUE(device_->Reset(nullptr));
    // The views are the same objects as before the reset; they must point to the newly made
    // surfaces, not the old ones.
    EXPECT_EQ(target->backend_surface(), texture->multisampled_surface());
    EXPECT_NE(texture->resolve_surface(), nullptr);
    EXPECT_NE(twin->backend_surface(), nullptr);
    EXPECT_NE(depth->backend_surface(), nullptr);
    // A texture that cannot come back fails the reset; its views too.
    backend_->FailNext(Call::CreateTexture);
    EXPECT_FALSE(device_->Reset(nullptr));
    EXPECT_EQ(target->backend_surface(), nullptr);
    // A failed reset does not release anything for the caller, so all five references are given
    // back here, each view before its texture. The explicit list type is needed because the
    // pointers have different classes.
    for (RefCounted* r : std::initializer_list<RefCounted*>{depth, depthTexture, twin, target, texture}) {
        RefCounted::Release(r);
    }
}

// These helpers need no device. Null or unknown input yields zero or Unknown, and the lookup
// ignores the sRGB flag bit.
TEST(TextureSizes, AccessorsAnswerZeroForNull) {
    EXPECT_EQ(GetTextureSize(nullptr).width, 0);
    EXPECT_EQ(GetSurfaceSize(nullptr).height, 0);
    EXPECT_EQ(GetTextureFormat(nullptr), 0u);
    EXPECT_EQ(LookupD3DFormat(kFormatDxt5 | kFormatSrgbBit), D3DFormat::Dxt5);
    EXPECT_EQ(LookupD3DFormat(19), D3DFormat::Unknown);
    // Four channels of 32 bits make 16 bytes.
    EXPECT_EQ(BytesPerElement(kFormatA32B32G32R32F), 16u);
    EXPECT_EQ(BytesPerElement(0x99u), 0u);
}

}  // namespace
}  // namespace bm
