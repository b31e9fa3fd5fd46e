// The two side panels. The left one holds the physics presets, the nine
// physics rows, the motion test button with its chips and the chosen test
// motion's description; the right one the rig hierarchy (layer, chains and
// meshes with their visibility, selection and delete controls), the tool
// buttons, a help line and the mesh or weight tool sliders with a summary.
// Both read the editor and the layout and change nothing; the texts they
// show are small members of their own so that they can be checked at their
// source.
#include "editor/editor.h"

#include "common/presets.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zub {

namespace {

// Font indices passed as the first argument to DrawText and MeasureText.
constexpr int kMedium = 0;
constexpr int kSemiBold = 1;
constexpr uint32_t kPanelFill = 0xff312e2e;
constexpr uint32_t kPanelRule = 0xff181616;
constexpr uint32_t kListBox = 0xff262424;
constexpr uint32_t kColumnRule = 0xff1e1c1c;
constexpr uint32_t kSelectedRow = 0xff7c522e;
constexpr uint32_t kHoveredRow = 0xff3e3a3a;
constexpr uint32_t kPrimaryText = 0xffe5e2e2;
constexpr uint32_t kSecondaryText = 0xffa29c9c;
constexpr uint32_t kDimText = 0xff756e6e;
constexpr uint32_t kAccent = 0xfff2a44c;
constexpr uint32_t kMeshAmber = 0xff40baff;
constexpr uint32_t kDeleteDisc = 0xff28286e;
// The thumb and veil words are drawn over what is already on the canvas. The veil covers the mesh
// sliders that a hand edit leaves unused.
constexpr uint32_t kScrollThumb = 0x2effffff;
constexpr uint32_t kVeil = 0xa5312e2e;
// Row j of the hierarchy starts at hierarchyRect.y + kRowHeight * uiScale * j - hierarchyScroll.
constexpr double kRowHeight = 26.0;  // hierarchy rows, UI pixels

// Icon kinds of the hierarchy.
constexpr int32_t kIconChain = 9;
constexpr int32_t kIconAnchor = 10;
constexpr int32_t kIconMesh = 11;
constexpr int32_t kIconLayer = 12;
constexpr int32_t kIconVisible = 13;
constexpr int32_t kIconHidden = 14;

// Works on a copy taken by value and changes only ASCII a to z. Every other byte, including
// multi-byte UTF-8, passes through as it is.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

} // namespace

// ---- Texts --------------------------------------------------------------------

std::string Editor::PhysicsHeaderLabel(uint32_t* colour) const
{
    // A preset index out of range, for example -1, falls back to row 0. Row 0 shows "CUSTOM" in
    // the accent colour; any other row shows its preset's name in capitals in dim text. A null
    // colour pointer skips the colour.
    const int32_t row = presetIndex >= 0 && presetIndex < kDynamicsPresetCount ? presetIndex : 0;
    if (colour)
        *colour = row == 0 ? kAccent : kDimText;
    return row == 0 ? std::string("CUSTOM") : Upper(kDynamicsPresets[row].name);
}

std::string Editor::HierarchyRowLabel(const HierarchyRow& row) const
{
    switch (row.kind) {
    // An empty layer name falls back to "Layer".
    case kRowLayer: return input.layerName.empty() ? std::string("Layer") : input.layerName;
    case kRowGroup: return row.index == 0 ? "Chains" : "Meshes";
    case kRowChain: {
        // A chain with exactly one pin is an anchor. An index out of range gives "Chain" instead
        // of being read.
        const bool anchor = row.index >= 0 && row.index < int32_t(chains.size()) &&
                            chains[size_t(row.index)].pins.size() == 1;
        // Numbering starts at one, so index 0 shows as "Chain 1". The int64_t cast keeps the + 1
        // from overflowing.
        return (anchor ? "Anchor " : "Chain ") + std::to_string(int64_t(row.index) + 1);
    }
    case kRowMesh: return "Mesh " + std::to_string(int64_t(row.index) + 1);
    // Placeholder 0 stands in the chains group and any other index in the meshes group.
    case kRowPlaceholder: return row.index == 0 ? "No chains yet" : "No mesh";
    default: return {};
    }
}

std::string Editor::HierarchyRowDetail(const HierarchyRow& row) const
{
    switch (row.kind) {
    // Group 0 shows the chain count; any other group shows the mesh count.
    case kRowGroup: return std::to_string(row.index == 0 ? chains.size() : meshes.size());
    case kRowChain: {
        if (row.index < 0 || row.index >= int32_t(chains.size()))
            return {};
        // A one-pin chain reads "holds still". Otherwise the pin count is shown, for example "3
        // pins", and the partner's one-based number is added when JoinedPartner returns 0 or more.
        const size_t pins = chains[size_t(row.index)].pins.size();
        if (pins == 1)
            return "holds still";
        std::string text = std::to_string(pins) + " pins";
        if (const int32_t k = JoinedPartner(row.index); k >= 0)
            text += " \xC2\xB7 joined to " + std::to_string(int64_t(k) + 1);
        return text;
    }
    case kRowMesh:
        if (row.index < 0 || row.index >= int32_t(meshes.size()))
            return {};
        return FormatThousands(meshes[size_t(row.index)].triangleCount) + " triangles";
    default: return {};
    }
}

std::string Editor::RigPanelHelp() const
{
    // While any button carries the Edit command there is no help line at all. Otherwise the first
    // matching mode wins: placing a chain, then creating a mesh (which needs both editMesh and
    // creatingMesh), then painting weights, then the default hint.
    for (const EditorButton& b : buttons)
        if (b.id == kCmdEdit)
            return {};
    if (chainMode == kChainToolCreate)
        return "Placing a new chain: click its last pin again or press Close Chain to finish.";
    if (editMesh && creatingMesh)
        return "Creating a mesh: click around the object, or press Auto Trace below the view.";
    if (paintWeights)
        return "Painting weights: blue holds the layer still, orange moves fully.";
    return "Select a chain or a mesh (here or in the view) to edit or delete it.";
}

// ---- The left panel --------------------------------------------------------------

void Editor::DrawPhysicsPanel(Canvas& canvas)
{
    const double s = uiScale;
    const UiRect& P = leftPanelRect;
    // The half-pixel margin keeps rounding noise from showing a scrollbar. When content does
    // overflow, the content width loses 4 UI pixels to make room for the thumb.
    const bool overflow = panelContentHeight > P.height + 0.5;
    const double x0 = P.x + 14.0 * s;
    const double cw = P.width - 28.0 * s - (overflow ? 4.0 * s : 0.0);

    canvas.FillRect(P.x, P.y, P.width, P.height, kPanelFill);
    // A one-pixel rule on the panel's right edge, not scaled.
    canvas.FillRect(P.x + P.width - 1.0, P.y, 1.0, P.height, kPanelRule);
    // Everything after this is clipped to the panel, so rows scrolled past its edges are cut off.
    canvas.PushClip(P.x, P.y, P.width, P.height);

    DrawSectionHeader(canvas, x0, cw, presetChipsRect.y - 14.0 * s, "PRESET", "", 0);
    DrawChipGroup(canvas, presetChipsRect, kCmdPresetChip, 0, kDynamicsPresetCount, presetIndex, true);
    uint32_t presetColour = 0;
    const std::string presetLabel = PhysicsHeaderLabel(&presetColour);
    DrawSectionHeader(canvas, x0, cw, physicsHeaderY, "PHYSICS", presetLabel, presetColour);

    for (int32_t i = 0; i < kDynamicsParamCount; ++i) {
        const UiRect& r = physicsRowRects[size_t(i)];
        // Rows lying wholly above or below the panel are skipped. The last two parameter rows pass
        // true as the final argument of DrawParamRow.
        if (r.y > P.y + P.height || P.y > r.y + r.height)
            continue;
        const int32_t id = kCtlPhysics + i;
        DrawParamRow(canvas, id, r, kDynamicsParams[i].name, SliderPosition(id), IsValueRowActive(id), true,
                     i >= kDynamicsParamCount - 2);
    }

    DrawSectionHeader(canvas, x0, cw, testHeaderY, "MOTION TEST", "", 0);
    for (const EditorButton& b : buttons)
        if (b.id == kCmdTestMotion)
            DrawButton(canvas, b, hoveredControl == b.id);
    // While the live view runs a test motion other than drag, the chips mark that motion;
    // otherwise they mark lastTestMotion, so the choice stays visible when nothing runs.
    const int32_t shown = live && testMotion != kMotionDrag ? testMotion : lastTestMotion;
    // Four chips whose motions start at kMotionSlide.
    DrawChipGroup(canvas, testChipsRect, kCmdTestChip, kMotionSlide, 4, shown, false);
    DrawWrappedText(canvas, x0, descriptionY, cw, TestMotionDescription(shown), 11.5 * s, 15.0 * s, kDimText, 3);

    if (overflow) {
        const double H = panelContentHeight;
        const double A = P.height - 8.0 * s;
        // The thumb's length is the visible share of the track, at least 24 UI pixels. For
        // example, with a panel 600 high, content 900 high, scale 1 and panelScroll 150: the track
        // is 592, the thumb is 600 / 900 * 592, about 394.7, and f is 150 / 300 = 0.5, so the
        // thumb starts at P.y + 4 + 0.5 * 197.3, about P.y + 102.7.
        const double T = std::max(P.height / H * A, 24.0 * s);
        // The max with 1 keeps the division away from zero.
        const double f = std::clamp(panelScroll / std::max(H - P.height, 1.0), 0.0, 1.0);
        // std::clamp passes a NaN through, so a non-finite scroll fraction is drawn as 0.
        canvas.FillRoundRect(P.x + P.width - 7.0 * s, P.y + 4.0 * s + (std::isfinite(f) ? f : 0.0) * (A - T), 4.0 * s,
                             T, 2.0 * s, kScrollThumb);
    }
    canvas.PopClip();
}

// ---- The right panel -------------------------------------------------------------

void Editor::DrawRigPanel(Canvas& canvas)
{
    const double s = uiScale;
    const UiRect& R = rightPanelRect;
    const UiRect& L = hierarchyRect;
    const double x0 = R.x + 14.0 * s;
    const double cw = R.width - 28.0 * s;

    canvas.FillRect(R.x, R.y, R.width, R.height, kPanelFill);
    canvas.FillRect(R.x, R.y, 1.0, R.height, kPanelRule);
    DrawSectionHeader(canvas, x0, cw, R.y + 26.0 * s, "HIERARCHY", "", 0);
    // The list box reaches 4 UI pixels beyond the hierarchy on every side. The rule at 23 UI
    // pixels sets off the eye column and is at least one pixel wide.
    canvas.FillRoundRect(L.x - 4.0 * s, L.y - 4.0 * s, L.width + 8.0 * s, L.height + 8.0 * s, 4.0 * s, kListBox);
    canvas.FillRect(L.x + 23.0 * s, L.y - 4.0 * s, std::max(s, 1.0), L.height + 8.0 * s, kColumnRule);

    // Rows are clipped to the hierarchy until the PopClip after the loop, so rows scrolled part
    // way out are cut at its edges.
    canvas.PushClip(L.x, L.y, L.width, L.height);
    const std::vector<HierarchyRow> rows = HierarchyRows();
    const std::vector<uint8_t> meshMask = VisibleMeshMask();
    for (size_t j = 0; j < rows.size(); ++j) {
        const HierarchyRow& row = rows[j];
        const double y = L.y + kRowHeight * s * double(j) - hierarchyScroll;
        // Rows wholly above or below the visible list are skipped, but their indices still count
        // toward the positions of later rows.
        if (L.y > y + kRowHeight * s || y > L.y + L.height)
            continue;
        const double cy = y + 13.0 * s;
        // An id of 0 means the row has no such control, so a hovered control of 0 cannot highlight
        // it.
        const bool hovered = (row.selectId != 0 && hoveredControl == row.selectId) ||
                             (row.deleteId != 0 && hoveredControl == row.deleteId);
        const bool chainRow = row.kind == kRowChain;
        const bool meshRow = row.kind == kRowMesh;
        // With no chain tool, the highlight follows selectedChain; while a chain tool is active,
        // it follows activeChain.
        const int32_t focusChain = chainMode == kChainToolNone ? selectedChain : activeChain;
        const bool selected = (meshRow && row.index == selectedMesh) || (chainRow && row.index == focusChain);
        // The layer row's highlight spans the full width; other rows start after the eye column.
        const double left = row.kind == kRowLayer ? L.x : L.x + 24.0 * s;
        if (selected || hovered)
            canvas.FillRect(left, y + s, L.x + L.width - left, 24.0 * s, selected ? kSelectedRow : kHoveredRow);

        bool dimmed = false;
        if (row.eyeId != 0) {
            // n is the number of items the eye stands for and m the number visible. A single row
            // counts one. A group counts its members: the meshes group counts mask entries equal
            // to 1, and the chains group asks each chain. With 3 meshes of which 2 are visible,
            // the open eye is drawn in the secondary colour, marking a partly visible group.
            int32_t n = 1, m = 1;
            if (meshRow) {
                m = IsMeshVisible(row.index) ? 1 : 0;
            } else if (chainRow) {
                m = IsChainVisible(row.index) ? 1 : 0;
            } else if (row.kind == kRowGroup && row.index == 1) {
                n = int32_t(meshes.size());
                m = int32_t(std::count(meshMask.begin(), meshMask.end(), uint8_t(1)));
            } else if (row.kind == kRowGroup) {
                n = int32_t(chains.size());
                m = 0;
                for (int32_t c = 0; c < n; ++c)
                    m += IsChainVisible(c) ? 1 : 0;
            }
            const bool cellHovered = hoveredControl == row.eyeId;
            if (cellHovered)
                canvas.FillRect(L.x, y + s, 23.0 * s, 24.0 * s, kHoveredRow);
            if (m > 0)
                DrawIcon(canvas, kIconVisible, L.x + 11.5 * s, cy, 13.0 * s,
                         m < n ? kSecondaryText : cellHovered ? 0xffffffffu : 0xffcac4c4u);
            else
                DrawIcon(canvas, kIconHidden, L.x + 11.5 * s, cy, 13.0 * s, cellHovered ? kSecondaryText : kDimText);
            // Only chain and mesh rows are dimmed. A group whose members are all hidden shows the
            // closed eye, but its label keeps full colour.
            dimmed = (chainRow || meshRow) && m == 0;
        }

        // Each depth level indents by 14 UI pixels. The icon sits 20 and the label 33 UI pixels
        // past that indent.
        const double x1 = L.x + 28.0 * s + 14.0 * s * row.depth;
        const double ix = x1 + 20.0 * s;
        const double lx = x1 + 33.0 * s;
        // The right edge for detail text leaves 34 UI pixels for the delete cross on rows that
        // have one, and 9 UI pixels on the rest.
        const double rx = L.x + L.width - (row.deleteId != 0 ? 34.0 : 9.0) * s;
        if (row.kind == kRowLayer || row.kind == kRowGroup) {
            const double t = x1 + 4.0 * s;
            // An expanded row gets a triangle pointing down and a folded row one pointing right,
            // both centred near t.
            if (row.expanded)
                canvas.FillPolygon({{t - 3.6 * s, cy - 2.16 * s}, {t + 3.6 * s, cy - 2.16 * s}, {t, cy + 2.52 * s}},
                                   kSecondaryText);
            else
                canvas.FillPolygon({{t - 2.16 * s, cy - 3.6 * s}, {t + 2.52 * s, cy}, {t - 2.16 * s, cy + 3.6 * s}},
                                   kSecondaryText);
        }
        const uint32_t itemLabel = dimmed ? kDimText : selected ? 0xffffffffu : kPrimaryText;
        const std::string label = HierarchyRowLabel(row);
        const std::string detail = HierarchyRowDetail(row);
        // Right-aligns the row's detail text so that it ends at rx, using the measured width.
        auto rightAligned = [&](int font, double size, double baseline, uint32_t colour) {
            canvas.DrawText(font, rx - canvas.MeasureText(font, detail, size), baseline, detail, size, colour);
        };
        switch (row.kind) {
        case kRowLayer:
            DrawIcon(canvas, kIconLayer, ix, cy, 14.0 * s, kPrimaryText);
            // The layer name is shortened to fit between the label start and rx.
            canvas.DrawText(kSemiBold, lx, cy + 4.5 * s, canvas.ElideText(kSemiBold, label, 12.5 * s, rx - lx),
                            12.5 * s, kPrimaryText);
            break;
        case kRowGroup:
            DrawIcon(canvas, row.index == 0 ? kIconChain : kIconMesh, ix, cy, 13.0 * s,
                     row.index == 0 ? 0xffc2babau : 0xd240baffu);
            canvas.DrawText(kSemiBold, lx, cy + 4.2 * s, label, 12.0 * s, kSecondaryText);
            rightAligned(kSemiBold, 11.0 * s, cy + 4.0 * s, kDimText);
            break;
        case kRowChain: {
            const bool anchor = row.index >= 0 && row.index < int32_t(chains.size()) &&
                                chains[size_t(row.index)].pins.size() == 1;
            DrawIcon(canvas, anchor ? kIconAnchor : kIconChain, ix, cy, 14.0 * s,
                     ChainColourWord(row.index, anchor, dimmed ? 110u : 255u));
            canvas.DrawText(kSemiBold, lx, cy + 4.5 * s, label, 12.5 * s, itemLabel);
            rightAligned(kMedium, 11.5 * s, cy + 4.2 * s, kSecondaryText);
            break;
        }
        case kRowMesh:
            DrawIcon(canvas, kIconMesh, ix, cy, 14.0 * s, dimmed ? 0x6e40baffu : kMeshAmber);
            canvas.DrawText(kSemiBold, lx, cy + 4.5 * s, label, 12.5 * s, itemLabel);
            rightAligned(kMedium, 11.5 * s, cy + 4.2 * s, kSecondaryText);
            break;
        default:
            canvas.DrawText(kMedium, x1 + 14.0 * s, cy + 4.2 * s, label, 12.0 * s, kDimText);
            break;
        }

        // The cross appears only on hovered or selected rows that have a delete control. Its dark
        // disc is added only when the pointer is on the cross itself. The two 1.5-UI-pixel strokes
        // span 3.5 UI pixels on each side of the centre.
        if ((hovered || selected) && row.deleteId != 0) {
            const double cx = L.x + L.width - 16.0 * s;
            const bool onCross = hoveredControl == row.deleteId;
            if (onCross)
                canvas.FillCircle(cx, cy, 9.0 * s, kDeleteDisc);
            const uint32_t cross = onCross ? 0xffffffffu : kSecondaryText;
            const double d = 3.5 * s;
            canvas.DrawLine(cx - d, cy - d, cx + d, cy + d, 1.5 * s, cross);
            canvas.DrawLine(cx - d, cy + d, cx + d, cy - d, 1.5 * s, cross);
        }
    }
    canvas.PopClip();

    // Only these tool commands are drawn here, outside the hierarchy clip. Other buttons, such as
    // the motion test, are drawn by the left panel.
    for (const EditorButton& b : buttons)
        if (b.id == kCmdCreateChain || b.id == kCmdDelete || b.id == kCmdEdit || b.id == kCmdCreateMesh ||
            b.id == kCmdDivideChain || b.id == kCmdPaintWeights)
            DrawButton(canvas, b, hoveredControl == b.id);
    // An empty help text, which is the case when an Edit button is present, is not drawn.
    if (const std::string help = RigPanelHelp(); !help.empty())
        DrawWrappedText(canvas, x0 + 2.0 * s, toolsTop + 11.0 * s, cw - 4.0 * s, help, 11.5 * s, 14.0 * s, kDimText,
                        2);

    const UiRect& S1 = toolSliderRects[0];
    const UiRect& S3 = toolSliderRects[2];
    // The three slider ids come from VisibleSliders. Row 1 of names is used while painting weights
    // and row 0 otherwise, so each label matches the id beside it.
    const std::array<int32_t, 3> ids = VisibleSliders();
    const char* const names[2][3] = {{"Triangles", "Expansion", "Outline detail"}, {"Weight", "Brush size", "Strength"}};
    // The summary's baseline sits 18 UI pixels below the third slider.
    const double summaryY = S3.y + S3.height + 18.0 * s;
    if (paintWeights) {
        const bool painted = HasPaintedWeights();
        DrawSectionHeader(canvas, x0, cw, S1.y - 14.0 * s, "WEIGHTS", painted ? "PAINTED" : "NONE",
                          painted ? kAccent : kDimText);
    } else {
        DrawSectionHeader(canvas, x0, cw, S1.y - 14.0 * s, "MESH", handEdited ? "EDITED" : "TRACED",
                          handEdited ? kAccent : kDimText);
    }
    for (size_t k = 0; k < 3; ++k) {
        const UiRect& S = toolSliderRects[k];
        DrawParamRow(canvas, ids[k], S, names[paintWeights ? 1 : 0][k], SliderPosition(ids[k]),
                     IsValueRowActive(ids[k]), false, false);
        // In mesh mode, after a hand edit, the second and third sliders are covered by the veil;
        // the first stays clear.
        if (!paintWeights && handEdited && k > 0)
            canvas.FillRect(S.x - 2.0 * s, S.y, S.width + 4.0 * s, S.height, kVeil);
    }
    // The weights summary is shortened to the content width. The mesh summary counts triangles as
    // index count / 3 and points as coordinate count / 2, so 600 indices and 400 coordinates read
    // as 200 triangles and 200 points.
    const std::string summary =
        paintWeights ? canvas.ElideText(kMedium, WeightsSummary(*this), 11.5 * s, cw)
                     : FormatThousands(int64_t(triangles.size() / 3)) + " triangles \xC2\xB7 " +
                           FormatThousands(int64_t(points.size() / 2)) + " points";
    canvas.DrawText(kMedium, x0, summaryY, summary, 11.5 * s, kSecondaryText);
}

} // namespace zub
