/*
 * Builds vector layers whose records hold out-of-range or malformed values, plus a text host that
 * answers every glyph with a rectangle. Each layer is a Basis filled through small helpers. NewPt
 * creates and registers a point. AddOutline closes a ring of straight Bézier units around given
 * corners and hangs an attribute on the first unit. AddTextMesh makes a 1 x 1 mesh carrying a text
 * attribute. MakeDamagedLayers names each layer for the tests, and LayerBytes serialises one layer
 * to its record bytes.
 */
#include "engine/vector/testing/damaged_layers.h"

#include <cmath>
#include <limits>

#include "engine/core/archive.h"
#include "engine/core/fcolor.h"
#include "engine/core/paint_value.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_fat.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace VQ::testing_vector {

using FStroke::Basis;
using FPoint = TmpPoint<float>;

// Integer arithmetic splits the height 8 : 2, so height 21 gives ascent 16 (168 / 10 truncated)
// and descent 5; ascent and descent always sum to the height.
bool BoxGlyphHost::GetTextMetrics(TextMetrics* m) {
    m->height = height;
    m->ascent = height * 8 / 10;
    m->descent = height - m->ascent;
    return true;
}

// Codes above 255 get a full-height advance and the others half of it. With height 20, code 65
// gives advance 10 and a box from (0, -16) to (10, 0), above the baseline at y 0. A null advance
// pointer is skipped, and a null contour list returns right after the advance, so callers can
// measure without outlines.
void BoxGlyphHost::GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance, bool) {
    const float a = code > 255 ? static_cast<float>(height) : static_cast<float>(height) / 2;
    if (advance) *advance = a;
    if (!contours) return;
    const float up = static_cast<float>(height * 8 / 10);
    TmpPolygon<float> box(4, 4);
    box.Add({0, -up});
    box.Add({a, -up});
    box.Add({a, 0});
    box.Add({0, 0});
    contours->Add(box);
}

namespace {

// Every point must be inserted into the layer it was created for; this helper keeps the two steps
// together.
FStroke::Pt* NewPt(Basis& m, FPoint at) {
    auto* p = new FStroke::Pt(&m, at);
    m.Insert(p);
    return p;
}

// A closed straight outline through the corners with the attribute.
void AddOutline(Basis& m, const std::vector<FPoint>& corners, FStroke::Attr* attribute) {
    // corners must be non-empty, since corners[0] is read unconditionally.
    std::vector<FStroke::UnitBez*> units;
    FStroke::Pt* first = NewPt(m, corners[0]);
    FStroke::Pt* from = first;
    // Side s runs from the previous side's end point to a new point at the next corner. Both
    // control points sit on the ends, so the side is straight. The last side reuses the first
    // point to close the ring, so three corners make 3 units, 3 end points and 6 control points.
    for (std::size_t s = 0; s < corners.size(); ++s) {
        const FPoint a = corners[s];
        const FPoint b = corners[(s + 1) % corners.size()];
        FStroke::Pt* to = s + 1 == corners.size() ? first : NewPt(m, b);
        auto* u = new FStroke::UnitBez(from, NewPt(m, a), NewPt(m, b), to, &m);
        m.Insert(u);
        units.push_back(u);
        from = to;
    }
    // Links the units into a cycle in both directions; the last unit's next is the first.
    for (std::size_t s = 0; s < units.size(); ++s) {
        units[s]->pathNext = units[(s + 1) % units.size()];
        units[(s + 1) % units.size()]->pathPrev = units[s];
    }
    // The attribute sits only on the first unit, in slot 0; the other units carry none.
    m.Insert(attribute);
    units[0]->SetAttr(attribute, 0);
}

// A 1 x 1 text mesh with handles, every point at one place.
FStroke::UnitMesh* AddTextMesh(Basis& m, FPoint at, FStroke::AttrString* text) {
    auto* mesh = new FStroke::UnitMesh(1, 1, &m);
    m.Insert(mesh);
    // The four corner points are replaced first, all at the same place, so the mesh has zero area;
    // whatever SetPoint returns is deleted.
    for (int i = 0; i < 4; ++i) delete mesh->SetPoint(i, NewPt(m, at), false);
    // Each node gets its anchor and the two handles that point into the patch. Row 0 gets its down
    // handle and row 1 its up handle; column 0 gets its right handle and column 1 its left handle.
    for (int r = 0; r <= 1; ++r)
        for (int c = 0; c <= 1; ++c) {
            delete mesh->SetPoint(mesh->NodeIndex(r, c, FStroke::UnitMesh::Anchor), NewPt(m, at), false);
            delete mesh->SetPoint(mesh->NodeIndex(r, c, r == 0 ? FStroke::UnitMesh::DownHandle : FStroke::UnitMesh::UpHandle),
                                  NewPt(m, at), false);
            delete mesh->SetPoint(mesh->NodeIndex(r, c, c == 0 ? FStroke::UnitMesh::RightHandle : FStroke::UnitMesh::LeftHandle),
                                  NewPt(m, at), false);
        }
    // The text attribute goes into the layer before it is put in slot 0, as AddOutline does.
    m.Insert(text);
    mesh->SetAttr(text, 0);
    mesh->crct = 1;
    return mesh;
}

// The size record comes before the string record, so a layout that walks the records in order
// measures the characters at this size.
FStroke::AttrString* Text(const char* ascii, float size) {
    auto* t = new FStroke::AttrString;
    t->records.Add(new FStroke::FatFontSize(size));
    t->records.Add(new FStroke::FatString(ascii));
    return t;
}

// A 56 x 56 square outline from (4, 4) to (60, 60) with a frame attribute around a picture object;
// width and gap go straight into the frame attribute.
std::unique_ptr<Basis> FrameLayer(float width, float gap) {
    auto m = std::make_unique<Basis>();
    auto* picture = new FStroke::Bitmap(MakeTiledLayer(4, 4, 0, 8), m.get());
    m->Insert(picture);
    auto* frame = new FStroke::AttrBitmapFrame(picture, 1, width, 4, 4, gap, 0, 0);
    AddOutline(*m, {{4, 4}, {60, 4}, {60, 60}, {4, 60}}, frame);
    return m;
}

}  // namespace

std::vector<DamagedLayer> MakeDamagedLayers() {
    std::vector<DamagedLayer> out;
    // Three frame layers that differ only in width and gap: gaps of -4 and -40 against a width of
    // 4, and a width of 1e-6 with no gap.
    out.push_back({"frame_step_zero", FrameLayer(4, -4)});
    out.push_back({"frame_step_negative", FrameLayer(4, -40)});
    out.push_back({"frame_step_tiny", FrameLayer(1e-6f, 0)});
    {
        auto m = std::make_unique<Basis>();
        // The layer centre and every mesh point coincide at (32, 32), and the text has no
        // characters.
        m->hasCentre = 1;
        m->centre = {32, 32};
        FStroke::UnitMesh* mesh = AddTextMesh(*m, {32, 32}, Text("", 20));
        mesh->pathMode = 1;
        // The mesh is fitted to its empty text with path mode on; whatever the fit returns is
        // deleted.
        delete mesh->FitToText(false, 0, false, 0, 0);
        out.push_back({"empty_text_on_centre", std::move(m)});
    }
    {
        // A huge text squeezed into a 4 x 4 frame: every glyph point lies
        // far outside the grid.
        auto m = std::make_unique<Basis>();
        FStroke::AttrString* text = Text("WW", 5000);
        FStroke::UnitMesh* mesh = AddTextMesh(*m, {30, 30}, text);
        const FPoint corners[4] = {{30, 30}, {34, 30}, {34, 34}, {30, 34}};
        // Points 0 to 3 become the corners of a 4 x 4 square, listed in ring order.
        for (int i = 0; i < 4; ++i) mesh->GetPoint(i)->position = corners[i];
        mesh->crct = 0;
        // The text claims a 4 x 4 extent and marks its size as valid and not dirty.
        text->extentWidth = 4;
        text->extentHeight = 4;
        text->sizeDirty = 0;
        text->sizeValid = 1;
        int k = 0;
        // Parts 0 to 4 of the node at row r and column c move to (30 + 4c, 30 + 4r); for example,
        // row 1, column 0 goes to (30, 34). Parts the mesh lacks come back null and are skipped.
        for (int r = 0; r <= 1; ++r)
            for (int c = 0; c <= 1; ++c, ++k)
                for (int part = 0; part < 5; ++part)
                    if (FStroke::Pt* p = mesh->GetPoint(mesh->NodeIndex(r, c, static_cast<FStroke::UnitMesh::PointOffset>(part))))
                        p->position = {30.0f + 4.0f * c, 30.0f + 4.0f * r};
        out.push_back({"glyphs_far_outside_grid", std::move(m)});
    }
    {
        auto m = std::make_unique<Basis>();
        auto* colour = new FStroke::AttrColor;
        colour->SetFill(new FStroke::CatColor);
        colour->SetLine(new FStroke::CatColor);
        // Fill and line both get a colour, then one half width is made huge and the other NaN.
        colour->firstHalfWidth = 1e30f;
        colour->secondHalfWidth = std::numeric_limits<float>::quiet_NaN();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // A triangle with a NaN x, a 1e30 x and a -1e30 y. The NaN corner comes first, so it also
        // becomes the ring's shared first point.
        AddOutline(*m, {{nan, 4}, {1e30f, 4}, {60, -1e30f}}, colour);
        out.push_back({"points_not_numbers", std::move(m)});
    }
    // Gradation fills: a two-stop RGB table, and a grey table that has one
    // plane where a ramp reads three.
    const std::uint8_t rgb[6] = {10, 200, 20, 200, 30, 220};
    // The RGB table holds two stops of three bytes each; the grey table holds one byte per stop.
    const std::uint8_t grey[2] = {0, 255};
    const PaintValue tables[2] = {PaintValue(ColorModeRGB, 2, rgb, 0, 2, 0, nullptr, 0),
                                  PaintValue(ColorModeGray, 2, grey, 0, 2, 0, nullptr, 0)};
    // Each table gets the same square outline; the layer's name is picked from the table's mode.
    for (const PaintValue& table : tables) {
        auto m = std::make_unique<Basis>();
        auto* colour = new FStroke::AttrColor;
        colour->SetFill(new FStroke::CatGradation(table));
        AddOutline(*m, {{4, 4}, {60, 4}, {60, 60}, {4, 60}}, colour);
        out.push_back({table.TableMode() == ColorModeRGB ? "gradation_two_stops" : "gradation_grey_table", std::move(m)});
    }
    return out;
}

std::vector<std::uint8_t> LayerBytes(Basis& layer) {
    // The record is written into an in-memory archive and copied out, so the result does not
    // depend on the archive's lifetime.
    BuffArc arc(4096, 4096);
    layer.WriteRecord(arc);
    return std::vector<std::uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

}  // namespace VQ::testing_vector
