/*
 * Gives widget tests a working UI: a painter keeps draw calls as plain records, and a fixture
 * builds fonts, pictures and texts, loads them through a ResourceManager and links manager, input,
 * painter and text database to a UI root. Tests hang their widgets under top_, then drive them
 * with Step, Press and Paint and read the results from the widgets, the input state or the
 * recorded calls. The set-up order matters, since the files must exist and the current directory
 * must point at them before the manager is given its base path.
 */
#pragma once
// What the widget tests stand on: a painter that records what it is asked
// to draw, and a fixture with a UI root over a game folder of its own - the
// two menu vector fonts (every printable character a box half an em wide,
// nominal size 1, so a text's size is its label's height), the pictures the
// widgets load, and a text database whose UI texts are "[n]"-addressable.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/ui/painter_interface.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "frontend/ui/widget.h"
#include "platform/text/text_database.h"
#include "tests/gfx/recording_fixture.h"
#include "tests/support/ds_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_writers.h"
#include "tests/support/vtf_writer.h"

namespace bm::test {

// One recorded draw call. Which fields are filled depends on the kind: a box keeps its edge mask
// in flags, a quad its uvs, a text its string, size, flags and bold; the others keep their
// defaults.
struct PaintedCall {
    std::string kind;  // "text", "box", "invert", "quad"
    std::string text;
    float rect[4] = {};
    float size = 0.0f;
    uint32_t colour = 0;
    uint32_t flags = 0;
    bool bold = false;
    float uvs[4][2] = {};
};

class RecordingPainter final : public PainterInterface {
public:
    void SetProjection(float, float) override {}
    void SetTextureWrap(bool wrap) override { wraps.push_back(wrap); }
    void FillRoundedRect(const float rect[4], uint32_t edges, float, float, int32_t,
                         uint32_t colour) override {
        PaintedCall& c = Add("box", rect, colour);
        c.flags = edges;
    }
    void InvertRect(const float rect[4], uint32_t colour) override { Add("invert", rect, colour); }
    void DrawImage(const float rect[4], const float*, uint32_t colour, const RscImage*,
                   const RscImage*) override {
        Add("image", rect, colour);
    }
    void DrawImageQuad(const float corners[4][2], const float uvs[4][2], uint32_t colour,
                       const RscImage*) override {
        // Corner 1 is taken as left top and corner 3 as right bottom. For a turned quad these are
        // just two of its corners and not its bounds.
        const float rect[4] = {corners[1][0], corners[1][1], corners[3][0], corners[3][1]};
        PaintedCall& c = Add("quad", rect, colour);
        for (int i = 0; i < 4; ++i) {
            c.uvs[i][0] = uvs[i][0];
            c.uvs[i][1] = uvs[i][1];
        }
    }
    void DrawMesh(const PainterVertex*, const uint16_t*, uint32_t, uint32_t, const RscImage*) override {}
    void DrawPlanes(const float*, const float*, uint32_t, PlaneSource*) override {}
    void DrawText(const RscFont*, const RscFont*, const char* text, const float rect[4], float size,
                  uint32_t colour, uint32_t flags, int32_t, bool bold) override {
        PaintedCall& c = Add("text", rect, colour);
        c.text = text;
        c.size = size;
        c.flags = flags;
        c.bold = bold;
    }
    void DrawGlyph(const RscFont*, uint32_t, const float*, float, uint32_t, uint32_t) override {}

    std::vector<PaintedCall> calls;
    std::vector<bool> wraps;

private:
    // Appends a call with its rectangle moved by the painter's current origin, so records from
    // nested widgets share one coordinate system. The reference points into calls and holds until
    // the next Add, so the callers fill in the rest at once.
    PaintedCall& Add(const char* kind, const float rect[4], uint32_t colour) {
        PaintedCall& c = calls.emplace_back();
        c.kind = kind;
        float origin[2];
        GetOrigin(origin);
        c.rect[0] = rect[0] + origin[0];
        c.rect[1] = rect[1] + origin[1];
        c.rect[2] = rect[2] + origin[0];
        c.rect[3] = rect[3] + origin[1];
        c.colour = colour;
        return c;
    }
};

// A vector font whose printable characters are boxes half an em wide.
inline std::vector<uint8_t> HalfEmFont() {
    VtfFont font;
    font.height = 1.0f;
    font.ascent = 0.8f;
    font.descent = 0.2f;
    font.glyphs.push_back(MakeBoxGlyph(0.0f, 0.0f, 0.4f, 0.7f, 0.5f));
    // 32 to 126, the printable ASCII range. The glyph pushed before the loop is glyph 0 and has no
    // character here.
    for (uint32_t c = 32; c < 127; ++c)
        AddVtfChar(font, c, MakeBoxGlyph(0.05f, 0.0f, 0.45f, 0.7f, 0.5f));
    return WriteVtf(font);
}

class WidgetKitTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", HalfEmFont());
        dir_.Write("FrontEnd2/Fonts/VecFontNu_B.vtf", HalfEmFont());
        const std::vector<uint8_t> picture =
            WriteTgaArgb(2, 2, {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC});
        for (const char* name : {"HTG", "Overlay", "kreisstuecke", "Kreiselement", "Team_Icon", "Fleck",
                                 "Fleck02", "1pixelblack", "Warnbalken_tile", "Pfeilelement", "Ecke_LO",
                                 "Ecke_RO", "Ecke_RU", "Ecke_LU", "BoxLeftBott", "BoxRightBott"})
            dir_.Write(std::string("FrontEnd2/BGrounds/") + name + ".tga", picture);
        for (const char* name : {"Arrows", "Player1", "Player2"})
            dir_.Write(std::string("FrontEnd2/Icons/") + name + ".tga", picture);
        // The base path below is relative, so the current directory has to be the temporary folder
        // first.
        cwd_ = std::make_unique<ScopedCurrentDir>(dir_ / "");
        manager_ = std::make_unique<ResourceManager>(device_, nullptr);
        ASSERT_TRUE(manager_->SetBasePath("FrontEnd2"));
        DsWriter ds;
        for (const auto& [number, text] : texts_)
            ds.Set(0, 3, static_cast<size_t>(number), DsCell::Text(text));
        ASSERT_TRUE(db_.Read(ds.Build()));
        db_.SelectLanguage(3);
        root_ = std::make_unique<UiRoot>();
        root_->LinkResources(manager_.get());
        root_->LinkInput(&input_);
        root_->LinkPainter(&painter_);
        root_->textDb = &db_;
        top_ = new Widget(root_.get(), nullptr);
        top_->layout = {0.0f, 0.0f, 1280.0f, 720.0f};
        // No pass has run yet, so the drawn rectangle is set by hand to match the layout.
        top_->drawn = top_->layout;
    }
    void TearDown() override {
        // Undone in reverse: the widgets' root goes before the manager that loaded their
        // resources, and the manager before the device fixture. The current directory is restored
        // before the temporary folder ends with the fixture.
        root_.reset();
        manager_.reset();
        cwd_.reset();
        RecordingDeviceTest::TearDown();
    }
    // The frames' passes with a step.
    void Step(float dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            AnimateWidgetTree(root_->topWidget, dt);
            UpdateWidgetTree(root_->topWidget, dt);
        }
    }
    // Presses a key of source 1 for one update (and lets it go).
    void Press(int32_t key) {
        input_.buttons[1] = 1u << key;
        input_.Update(0.0f);
        // The release has to be seen by an update of its own, otherwise a second Press of the same
        // key would look like one long hold. A step of 0 lets no repeat time pass.
        input_.buttons[1] = 0;
        input_.Update(0.0f);
    }
    void Paint() {
        // Afterwards calls holds this pass and nothing older, while wraps is not cleared and keeps
        // growing.
        painter_.calls.clear();
        for (Widget* w = root_->topWidget; w != nullptr; w = w->nextSibling)
            if (w->Has(widget_flag::kVisible)) w->Draw(painter_);
    }

    // Read once in SetUp, so a derived fixture that needs more texts has to add them before that.
    std::vector<std::pair<int32_t, const char*>> texts_ = {
        {28, "OK"},          {134, "On"},
        {135, "Off"},        {606, "Easy"},
        {607, "Normal"},     {608, "Hard"},
        {408, "Difficulty"}, {426, "Start hour"},
        {428, "o'clock"},    {496, "Could not save"},
        {714, "First"},      {718, "Second"},
        {719, "Third"},      {761, "Saving"},
        {2667, "How hard"},  {2668, "When the day starts"}};
    TempDir dir_;
    std::unique_ptr<ScopedCurrentDir> cwd_;
    std::unique_ptr<ResourceManager> manager_;
    FrontEndTextDatabase db_;
    UiInput input_;
    RecordingPainter painter_;
    std::unique_ptr<UiRoot> root_;
    Widget* top_ = nullptr;
};

}  // namespace bm::test
