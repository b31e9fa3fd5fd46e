// The editor's geometry: the bars, the two side panels and the view, the
// list of clickable controls with their ids and states, the value rows and
// tool sliders, the two scrolling areas, and the view mapping with fitting
// and zooming. Drawing, the pointer, the value controls and the status line
// only read what Layout leaves here.
//
// Every length is window pixels; s is the UI scale and p = 14 s the panel
// margin. The control list is searched from its end by the pointer, so a
// control appended later wins where two overlap (the discard box's buttons
// over OK and Cancel).
#include "editor/editor.h"

#include "common/presets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zub {

namespace {

constexpr double kMinZoom = 0.02;
constexpr double kMaxZoom = 64.0;
constexpr double kFitMargin = 28.0;      // UI pixels around the fitted box
constexpr double kRowHeight = 26.0;      // hierarchy rows
constexpr int32_t kRowIdChains = 1000;   // chain rows from here on carry no ids
constexpr int32_t kRowIdMeshes = 10000;  // nor mesh rows from here on
constexpr int32_t kDescriptionLines = 3;

const char* const kTestMotionNames[] = {"Drag", "Slide", "Wind", "Underwater", "Shake"};
const char* const kTestMotionDescriptions[] = {
    "Drag the layer in the view to swing it; Shift+drag turns it, double-click puts it back.",
    "The layer slides to the side and back.",
    "The Forces preset Wind: waves run down the chains, as in the comp. Drag the layer too.",
    "The Forces preset Underwater: a long, slow undulation, as in the comp. Drag the layer too.",
    "Short hard shakes, like an impact or a camera hit.",
};

EditorButton MakeButton(UiRect rect, std::string label, int32_t id, bool enabled = true, bool active = false,
                        bool primary = false)
{
    EditorButton b;
    b.rect = rect;
    b.label = std::move(label);
    b.id = id;
    b.enabled = enabled;
    b.active = active;
    b.primary = primary;
    return b;
}

bool InRange(int32_t id, int32_t lo, int32_t hi) { return id >= lo && id <= hi; }

} // namespace

// ---- Names and ids -----------------------------------------------------------

std::string TestMotionName(int32_t index) { return kTestMotionNames[std::clamp(index, 0, 4)]; }

std::string TestMotionDescription(int32_t index) { return kTestMotionDescriptions[std::clamp(index, 0, 4)]; }

CommandRef DecodeCommand(int32_t id)
{
    // The order decides overlaps: 2000 + i would also read as a select of
    // chain 1000 + i, 60000 + i as a delete of chain 58000 + i.
    struct Range {
        int32_t lo, hi, base;
    };
    static constexpr Range kRanges[] = {
        {1, 24, 0},
        {kCmdGroupLayer, kCmdGroupMeshes, 0},
        {kCmdChainEye, kCmdChainEye + 9999, kCmdChainEye},
        {kCmdMeshEye, kCmdMeshEye + 9999, kCmdMeshEye},
        {kCmdChainsEye, kCmdChainsEye, 0},
        {kCmdMeshesEye, kCmdMeshesEye, 0},
        {kCmdDeleteMesh, kCmdDeleteMesh + 9999, kCmdDeleteMesh},
        {kCmdSelectMesh, kCmdSelectMesh + 9999, kCmdSelectMesh},
        {kCmdTestChip, kCmdTestChip + 4, kCmdTestChip},
        {kCmdPresetChip, kCmdPresetChip + 5, kCmdPresetChip},
        {kCmdDeleteChain, kCmdDeleteChain + 99999, kCmdDeleteChain},
        {kCmdSelectChain, kCmdSelectChain + 999, kCmdSelectChain},
    };
    for (const Range& r : kRanges)
        if (InRange(id, r.lo, r.hi))
            return r.base == 0 ? CommandRef{id, 0} : CommandRef{r.base, id - r.base};
    return {};
}

// ---- Layout ------------------------------------------------------------------

void Editor::Layout()
{
    const double s = uiScale;
    const double p = 14.0 * s;
    const double W = clientWidth;
    const double H = clientHeight;

    // 1. Frame.
    // Its edges on whole pixels: the view is repainted apart from the bars
    // and panels, so no pixel may take colour from both.
    const double G = std::round(std::min(0.24 * W, 216.0 * s));
    const double I = std::round(std::min(0.34 * W, 300.0 * s));
    const double T = std::round(46.0 * s);
    const double U = std::round(58.0 * s);
    const double B = std::max(H - T - U, 0.0);
    topBarRect = {0.0, 0.0, W, T};
    bottomBarRect = {0.0, H - U, W, U};
    leftPanelRect = {0.0, T, G, B};
    rightPanelRect = {W - I, T, I, B};
    viewRect = {G, T, std::max(W - G - I, 0.0), B};
    buttons.clear();

    // 2. Left panel. The first pass reserves scroll-bar room by the previous
    // content height; a second pass runs when the scroll had to be clamped
    // or the content changed sides of the panel height.
    const UiRect& L = leftPanelRect;
    const double previousHeight = panelContentHeight;
    double content = LayoutPhysicsPanel(p, s);
    const double overflowAbove = L.height + 0.5;
    const double scroll =
        std::isfinite(panelScroll) ? std::clamp(panelScroll, 0.0, std::max(content - L.height, 0.0)) : 0.0;
    panelContentHeight = content;
    if (scroll != panelScroll || (previousHeight > overflowAbove) != (content > overflowAbove)) {
        panelScroll = scroll;
        buttons.erase(
            std::remove_if(buttons.begin(), buttons.end(), [](const EditorButton& b) { return b.inPhysicsPanel; }),
            buttons.end());
        content = LayoutPhysicsPanel(p, s);
        panelContentHeight = content;
    }

    // 3. Hierarchy.
    const UiRect& R = rightPanelRect;
    const double listHeight = std::clamp(R.height - 362.0 * s, 52.0 * s, 468.0 * s);
    hierarchyRect = {R.x + p, R.y + 36.0 * s, R.width - 2.0 * p, listHeight};
    const std::vector<HierarchyRow> rows = HierarchyRows();
    const double rowHeight = kRowHeight * s;
    const double maxScroll = std::max(double(rows.size()) * rowHeight - listHeight, 0.0);
    hierarchyScroll = std::isfinite(hierarchyScroll) ? std::clamp(hierarchyScroll, 0.0, maxScroll) : 0.0;
    const double listRight = hierarchyRect.x + hierarchyRect.width;
    const double listBottom = hierarchyRect.y + listHeight;
    for (size_t i = 0; i < rows.size(); ++i) {
        const HierarchyRow& row = rows[i];
        const double y = hierarchyRect.y + rowHeight * double(i) - hierarchyScroll;
        if (!(y < listBottom && y + rowHeight > hierarchyRect.y))
            continue;
        if (row.eyeId != 0)
            buttons.push_back(MakeButton({hierarchyRect.x, y, 24.0 * s, rowHeight}, "", row.eyeId));
        if (row.selectId != 0) {
            const double x = hierarchyRect.x + (row.kind != kRowLayer ? 24.0 * s : 0.0);
            const double right = listRight - (row.deleteId != 0 ? 30.0 * s : 0.0);
            buttons.push_back(MakeButton({x, y, right - x, rowHeight}, "", row.selectId));
            if (row.deleteId != 0)
                buttons.push_back(
                    MakeButton({listRight - 28.0 * s, y + 3.0 * s, 24.0 * s, 20.0 * s}, "\xE2\x9C\x95", row.deleteId));
        }
    }

    // 4. Tool buttons: two columns, three rows; the first row may be empty.
    toolsTop = hierarchyRect.y + listHeight + 8.0 * s;
    const double column = (hierarchyRect.width - 8.0 * s) / 2.0;
    const double leftX = hierarchyRect.x;
    const double rightX = hierarchyRect.x + column + 8.0 * s;
    auto tool = [&](int32_t row, bool right) {
        return UiRect{right ? rightX : leftX, toolsTop + 36.0 * s * row, column, 28.0 * s};
    };
    const int32_t chainCount = int32_t(chains.size());
    const bool validActive = activeChain >= 0 && activeChain < chainCount;
    const bool validSelected = selectedChain >= 0 && selectedChain < chainCount;
    const bool validMesh = selectedMesh >= 0 && selectedMesh < int32_t(meshes.size());
    if (chainMode == kChainToolEdit && validActive) {
        buttons.push_back(MakeButton(tool(0, false), "Edit Chain", kCmdEdit, true, true));
        buttons.push_back(MakeButton(tool(0, true), "Delete Chain", kCmdDelete));
    } else if (chainMode == kChainToolNone && !editMesh && validSelected) {
        buttons.push_back(MakeButton(tool(0, false), "Edit Chain", kCmdEdit));
        buttons.push_back(MakeButton(tool(0, true), "Delete Chain", kCmdDelete));
    } else if (editMesh && !creatingMesh) {
        buttons.push_back(MakeButton(tool(0, false), "Edit Mesh", kCmdEdit, true, true));
        buttons.push_back(MakeButton(tool(0, true), "Delete Mesh", kCmdDelete, validMesh));
    } else if (chainMode == kChainToolNone && !editMesh && !paintWeights && validMesh) {
        buttons.push_back(MakeButton(tool(0, false), "Edit Mesh", kCmdEdit));
        buttons.push_back(MakeButton(tool(0, true), "Delete Mesh", kCmdDelete));
    }
    buttons.push_back(MakeButton(tool(1, false), "Create Chain", kCmdCreateChain, true, chainMode == kChainToolCreate));
    buttons.push_back(MakeButton(tool(1, true), "Create Mesh", kCmdCreateMesh, true, editMesh && creatingMesh));
    buttons.push_back(MakeButton(tool(2, false), "Divide Chain", kCmdDivideChain, CanDivideChain() >= 0));
    buttons.push_back(
        MakeButton(tool(2, true), "Paint Weights", kCmdPaintWeights, !triangles.empty() || paintWeights, paintWeights));
    for (int32_t k = 0; k < 3; ++k)
        toolSliderRects[size_t(k)] = {hierarchyRect.x, toolsTop + 144.0 * s + 46.0 * s * k, hierarchyRect.width,
                                      38.0 * s};

    // 5. Buttons floating over the view, centred, their bottom 20 s above
    // the view's.
    const double floatY = viewRect.y + viewRect.height - 56.0 * s;
    const double centre = viewRect.x + viewRect.width / 2.0;
    auto floating = [&](double x, double width) { return UiRect{x, floatY, width, 36.0 * s}; };
    if (editMesh && creatingMesh)
        buttons.push_back(
            MakeButton(floating(centre - 75.0 * s, 150.0 * s), "Auto Trace", kCmdAutoTrace, alphaGrid.width > 0));
    if (chainMode == kChainToolCreate && NewChainHasPins())
        buttons.push_back(MakeButton(floating(centre - 78.0 * s, 156.0 * s), "Close Chain", kCmdCloseChain));
    if (const int32_t target = JoinTarget(); target >= 0) {
        const bool joined = JoinedPartner(target) >= 0;
        buttons.push_back(MakeButton(floating(centre - 82.0 * s, 164.0 * s), joined ? "Separate Tips" : "Join Tips",
                                     kCmdJoinTips, true, joined));
    }
    if (paintWeights) {
        const bool painted = HasPaintedWeights();
        buttons.push_back(MakeButton(floating(centre - 129.0 * s, 124.0 * s), "Smooth", kCmdSmooth, painted));
        buttons.push_back(MakeButton(floating(centre + 5.0 * s, 124.0 * s), "Reset", kCmdReset, painted));
    }

    // 6. Bottom bar.
    const double barY = bottomBarRect.y + (58.0 * s - 32.0 * s) / 2.0;
    const UiRect okRect{W - p - 104.0 * s, barY, 104.0 * s, 32.0 * s};
    buttons.push_back(MakeButton(okRect, "OK", kCmdOk, CountPinsOffMesh() == 0, false, true));
    buttons.push_back(MakeButton({W - p - 218.0 * s, barY, 104.0 * s, 32.0 * s}, "Cancel", kCmdCancel));
    buttons.push_back(MakeButton({p, barY, 100.0 * s, 32.0 * s}, "Fit view", kCmdFitView));

    // 7. The discard question, last so that it wins over OK and Cancel.
    if (discardOpen) {
        buttons.push_back(MakeButton(okRect, "Discard", kCmdDiscard));
        buttons.push_back(MakeButton({W - p - 248.0 * s, barY, 134.0 * s, 32.0 * s}, "Keep editing", kCmdKeepEditing,
                                     true, false, true));
    }
}

double Editor::LayoutPhysicsPanel(double p, double s)
{
    const UiRect& L = leftPanelRect;
    const double x0 = L.x + p;
    const double top = L.y - panelScroll;
    const double w = L.width - 2.0 * p - (L.height + 0.5 < panelContentHeight ? 4.0 * s : 0.0);
    const size_t first = buttons.size();

    // Preset chips in two columns: the five presets, then Custom while a
    // Custom copy exists.
    std::vector<int32_t> presets = {1, 2, 3, 4, 5};
    if (hasCustomDynamics)
        presets.push_back(0);
    const int32_t chipRows = int32_t(presets.size() + 1) / 2;
    presetChipsRect = {x0, top + 36.0 * s, w, 30.0 * s * chipRows};
    const double chipWidth = (w - 6.0 * s) / 2.0;
    for (size_t k = 0; k < presets.size(); ++k) {
        const int32_t preset = presets[k];
        const UiRect chip{x0 + double(k % 2) * (chipWidth + 6.0 * s), top + 36.0 * s + double(k / 2) * 30.0 * s,
                          chipWidth, 30.0 * s};
        buttons.push_back(
            MakeButton(chip, kDynamicsPresets[preset].name, kCmdPresetChip + preset, true, preset == presetIndex));
    }

    // The nine physics rows.
    const double y1 = presetChipsRect.y + presetChipsRect.height + 18.0 * s;
    physicsHeaderY = y1 + 10.0 * s;
    for (int32_t i = 0; i < kDynamicsParamCount; ++i)
        physicsRowRects[size_t(i)] = {x0, y1 + 20.0 * s + 32.0 * s * i, w, 30.0 * s};

    // The test motion button, the four test chips and the description.
    const double yT = physicsRowRects[8].y + 44.0 * s;
    testHeaderY = yT + 10.0 * s;
    const bool testRunning = live && testMotion != kMotionDrag;
    buttons.push_back(MakeButton({x0, yT + 20.0 * s, w, 30.0 * s}, testRunning ? "Stop test motion" : "Test motion",
                                 kCmdTestMotion, true, testRunning));
    testChipsRect = {x0, yT + 60.0 * s, w, 104.0 * s};
    const int32_t shown = testRunning ? testMotion : lastTestMotion;
    for (int32_t i = kMotionSlide; i <= kMotionShake; ++i)
        buttons.push_back(MakeButton({x0, yT + 60.0 * s + 26.0 * s * (i - 1), w, 26.0 * s}, TestMotionName(i),
                                     kCmdTestChip + i, true, i == shown));
    descriptionY = yT + 60.0 * s + 104.0 * s + 22.0 * s;
    const int32_t lines = WrappedLineCount(TestMotionDescription(shown), 11.5 * s, w, kDescriptionLines);

    for (size_t k = first; k < buttons.size(); ++k)
        buttons[k].inPhysicsPanel = true;
    return descriptionY + 2.0 * s + 15.0 * s * lines - top;
}

std::vector<HierarchyRow> Editor::HierarchyRows() const
{
    std::vector<HierarchyRow> rows;
    rows.push_back({kCmdGroupLayer, 0, 0, 0, kRowLayer, -1, groupOpen[0] ? 1 : 0});
    if (!groupOpen[0])
        return rows;

    // A group row, then its items or a placeholder. Items past the id
    // ranges are drawn but carry no ids: chain 1000's select id would be
    // Chain 1's delete, mesh 10000's that of Mesh 1.
    struct Group {
        int32_t fold, eye, kind, count, idLimit, select, remove, itemEye;
    };
    const Group groups[] = {
        {kCmdGroupChains, kCmdChainsEye, kRowChain, int32_t(chains.size()), kRowIdChains, kCmdSelectChain,
         kCmdDeleteChain, kCmdChainEye},
        {kCmdGroupMeshes, kCmdMeshesEye, kRowMesh, int32_t(meshes.size()), kRowIdMeshes, kCmdSelectMesh, kCmdDeleteMesh,
         kCmdMeshEye},
    };
    for (int32_t g = 0; g < 2; ++g) {
        const Group& group = groups[g];
        const bool open = groupOpen[size_t(g) + 1];
        rows.push_back({group.fold, 0, group.count > 0 ? group.eye : 0, 1, kRowGroup, g, open ? 1 : 0});
        if (!open)
            continue;
        for (int32_t i = 0; i < group.count; ++i)
            rows.push_back(i < group.idLimit ? HierarchyRow{group.select + i, group.remove + i, group.itemEye + i, 2,
                                                            group.kind, i, 0}
                                             : HierarchyRow{0, 0, 0, 2, group.kind, i, 0});
        if (group.count == 0)
            rows.push_back({0, 0, 0, 2, kRowPlaceholder, g, 0});
    }
    return rows;
}

void Editor::SetViewSize(int32_t width, int32_t height, double scale)
{
    clientWidth = width < 2 ? 1 : width;
    clientHeight = height < 2 ? 1 : height;
    uiScale = std::isfinite(scale) ? std::clamp(scale, 0.5, 4.0) : 1.0;
    const UiRect before = viewRect;
    Layout();
    if (viewInitialised) {
        // The layer keeps its place relative to the view centre.
        panX += (viewRect.x + viewRect.width / 2.0) - (before.x + before.width / 2.0);
        panY += (viewRect.y + viewRect.height / 2.0) - (before.y + before.height / 2.0);
    } else {
        FitView();
        viewInitialised = true;
    }
    redrawWanted = true;
}

UiRect Editor::ValueBoxRect(int32_t id) const
{
    const double s = uiScale;
    UiRect r;
    double k = 0.0;
    if (id >= kCtlPhysics && id < kCtlPhysics + kDynamicsParamCount) {
        r = physicsRowRects[size_t(id - kCtlPhysics)];
        k = 12.0;
    } else if (const std::array<int32_t, 3> ids = VisibleSliders();
               std::find(ids.begin(), ids.end(), id) != ids.end()) {
        r = toolSliderRects[size_t(std::find(ids.begin(), ids.end(), id) - ids.begin())];
        k = 13.0;
    } else {
        return {};
    }
    return {r.x + r.width - 70.0 * s, r.y + k * s - 14.5 * s, 74.0 * s, 20.0 * s};
}

// ---- View mapping ------------------------------------------------------------

Vec2 Editor::LayerToScreen(Vec2 layer) const { return {layer.x * zoom + panX, layer.y * zoom + panY}; }

Vec2 Editor::ScreenToLayer(Vec2 window) const { return {(window.x - panX) / zoom, (window.y - panY) / zoom}; }

void Editor::FitView()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    if (input.imageWidth >= 1) {
        x0 = input.imageOriginX;
        y0 = input.imageOriginY;
        x1 = x0 + input.pixelScale * input.imageWidth;
        y1 = y0 + input.pixelScale * input.imageHeight;
    }
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        const double x = points[i];
        const double y = points[i + 1];
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    if (!(x1 > x0) || !(y1 > y0)) {
        x0 = 0.0;
        y0 = 0.0;
        x1 = std::max(1, input.layerWidth);
        y1 = std::max(1, input.layerHeight);
    }
    const double m = kFitMargin * uiScale;
    const double W = viewRect.width;
    const double H = viewRect.height;
    zoom = std::clamp(std::min(std::max(W - 2.0 * m, 1.0) / (x1 - x0), std::max(H - 2.0 * m, 1.0) / (y1 - y0)),
                      kMinZoom, kMaxZoom);
    panX = viewRect.x + W / 2.0 - zoom * (x0 + x1) / 2.0;
    panY = viewRect.y + H / 2.0 - zoom * (y0 + y1) / 2.0;
    redrawWanted = true;
}

void Editor::ZoomAt(double x, double y, double factor) { ZoomTo(x, y, zoom * factor); }

void Editor::ZoomTo(double x, double y, double targetZoom)
{
    if (!std::isfinite(targetZoom) || !std::isfinite(x) || !std::isfinite(y))
        return;
    const double z = std::clamp(targetZoom, kMinZoom, kMaxZoom);
    // The layer point under (x, y) stays under it.
    panX = x - z * (x - panX) / zoom;
    panY = y - z * (y - panY) / zoom;
    zoom = z;
    redrawWanted = true;
}

} // namespace zub
