// editor.h: the rig editor's model, zub::Editor.
//
// One Editor per open rig editor. It is made from the EditorInput the Edit
// Rig command hands over (the layer's pixels and its current rig, physics
// values and preset), holds everything the user edits (the working mesh and
// its outlines, the chains of pins and their tip joins, painted weights, the
// nine physics values and the preset) together with the view, the tools and
// modes, the laid-out controls, the status message, the live preview and the
// paint caches, and gives the finished rig back through BuildRig and
// ChainSourceIndices.
//
//   zub::Editor editor(input);
//   editor.SetViewSize(width, height, uiScale);
//   editor.OnMouseDown(x, y, 0, mods, 1); ... editor.OnTimer(dt);
//   if (editor.TakeRedraw()) invalidate(editor.InvalidRect());
//   editor.Paint(windowCanvas);
//   if (editor.closeResult == 1) rig = editor.BuildRig();
//
// The window host (editor_window.h) turns window messages into these calls
// and reads closeResult, live, atRest and cursorKind back; everything else
// is decided here. The model does no file or host input or output of its
// own, keeps no global state, and runs on the one thread that made it (only
// its banded drawing borrows worker threads for the length of one call).
// Coordinates are layer pixels of the rig's own plane unless a name says
// window pixels; a length in UI pixels is window pixels over uiScale.
//
// Index (each entry is a [SECTION] banner below; the file that defines the
// operations follows in brackets):
//   [SECTION] Records            input, chains, meshes, weights, undo steps,
//                                layout records, paint-cache snapshot
//   [SECTION] Ids and codes      command ids, key codes, drag and cursor kinds
//   [SECTION] Free helpers       number formatting, names, wrapped text, icons
//   [SECTION] Editor: state      the members, in the twelve groups
//   [SECTION] Editor: model      construction, BuildRig, pins on the mesh,
//                                status and redraw         [editor_model.cpp]
//   [SECTION] Editor: mesh       working mesh, outlines, grouping, visibility,
//                                coverage, retrace          [editor_mesh.cpp]
//   [SECTION] Editor: mesh tools Create Mesh, Edit Mesh, Auto Trace
//   [SECTION] Editor: weights    Paint Weights, brush, Smooth, Reset
//   [SECTION] Editor: undo       snapshots, undo, redo, unsaved changes
//   [SECTION] Editor: chains     chains, pins, tip joins, selection
//   [SECTION] Editor: preview    live preview, clock, presets
//   [SECTION] Editor: test motion  generated motions, layer drag
//   [SECTION] Editor: commands   command ids, keys, ending tools
//   [SECTION] Editor: pointer    mouse, hit tests, snapping, wheel
//   [SECTION] Editor: layout     rectangles, the control list, the view
//                                mapping, fitting and zooming
//   [SECTION] Editor: values     sliders, value fields, typed numbers
//   [SECTION] Editor: status     the status line's text
//   [SECTION] Editor: painting   paint pipeline, view layers, overlay, bars,
//                                widgets, icons, side panels
#pragma once

#include "editor/editor_input.h"

#include "base/types.h"
#include "canvas/canvas.h"
#include "common/physics_settings.h"
#include "deform/mesh_pose.h"
#include "mesh/auto_trace.h"
#include "mesh/outline.h"
#include "rig/rig.h"
#include "sim/chain_set.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zub {

struct RigRuntime;

// ============================================================================
// [SECTION] Records
// ============================================================================

// One chain in the editor, root first; one pin makes an anchor.
struct EditorChain {
    std::vector<Vec2> pins;
    int32_t sourceIndex = -1;  // index in the rig the editor opened with; -1 when made here
    int32_t id = 0;            // from Editor::nextId, never reused
    int32_t joinedTo = 0;      // id of the chain whose tip this tip is joined to; 0 free

    bool operator==(const EditorChain&) const = default;
};

// One mesh: an outer outline with the holes directly inside it. Its id is
// the outline id of `outer`.
struct EditorMesh {
    int32_t outer = -1;
    std::vector<int32_t> holes;
    int32_t triangleCount = 0;  // triangles the last grouping gave it
};

// The mesh and weights as last committed by a weights edit. Never changes
// once made, so the editor and any number of undo steps share one.
struct WeightSrc {
    std::vector<float> points;      // x, y pairs
    std::vector<int32_t> triangles;
    std::vector<float> weights;     // one per point
};

// The editable state, as one undo step holds it. Selection, view, tools,
// hidden sets and the preview are not part of it.
struct EditorSnapshot {
    std::vector<EditorChain> chains;
    int32_t activeChain = -1;
    int32_t targetTriangles = 100;
    double expansion = 3.0;
    double outlineDetail = 0.5;
    std::vector<float> points;
    std::vector<int32_t> triangles;
    int32_t presetIndex = 0;
    bool handEdited = false;
    RingSet outlines;                  // only for a hand-edited mesh
    std::vector<int32_t> outlineIds;
    Dynamics dynamics;
    Dynamics customDynamics;
    bool hasCustomDynamics = false;
    std::shared_ptr<const WeightSrc> weightSrc;
};

// A rectangle in window pixels; holds (px, py) when x <= px < x + width and
// y <= py < y + height.
struct UiRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool Contains(double px, double py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool operator==(const UiRect&) const = default;
};

// One clickable control of the layout.
struct EditorButton {
    UiRect rect;
    std::string label;            // empty for hierarchy rows
    int32_t id = 0;               // command id
    bool enabled = true;          // a disabled control is dimmed and never hit
    bool active = false;          // toggled on: current mode, chosen chip
    bool primary = false;         // accent style
    bool inPhysicsPanel = false;  // hit only while the pointer is in the left panel
};

// One row of the hierarchy list.
struct HierarchyRow {
    int32_t selectId = 0;
    int32_t deleteId = 0;   // 0: no delete cross
    int32_t eyeId = 0;      // 0: no visibility toggle
    int32_t depth = 0;      // 0, 1, 2
    int32_t kind = 0;       // kRowLayer .. kRowPlaceholder
    int32_t index = -1;     // -1 Layer; 0 Chains, 1 Meshes for groups; else the chain or mesh
    int32_t expanded = 0;   // fold state of Layer and group rows

    bool operator==(const HierarchyRow&) const = default;
};

inline constexpr int32_t kRowLayer = 0;
inline constexpr int32_t kRowGroup = 1;
inline constexpr int32_t kRowChain = 2;
inline constexpr int32_t kRowMesh = 3;
inline constexpr int32_t kRowPlaceholder = 4;

// One physics value row of the left panel (the first nine Dynamics values),
// as the settings catalogue (common/physics_settings.h) gives it.
struct DynamicsParam {
    const char* name;
    double sliderMin, sliderMax;  // the values at the slider's ends
    double typedMin, typedMax;    // accepted when typed or set
    double step;                  // quantum of a dragged value
    int32_t decimals;
    const char* unit;             // "" for none
    bool logarithmic;
    const char* tooltip;
};

inline constexpr int32_t kDynamicsParamCount = kPhysicsValueCount;
extern const std::array<DynamicsParam, kDynamicsParamCount> kDynamicsParams;

// What the cached backdrop was drawn from; the backdrop is redrawn when a
// new capture differs in any field (doubles by ordered equality).
struct ChromeState {
    int32_t width = -1;
    int32_t height = -1;
    int32_t meshRevision = -1;   // -2 while the pose is shown
    int32_t testMotion = -1;     // while the pose is shown, else -1
    int32_t preset = -1;         // while the pose is shown, else -1
    double uiScale = 0.0;
    double zoom = 0.0;
    double panX = 0.0;
    double panY = 0.0;
    bool poseShown = false;
    bool editMesh = false;
    bool paintWeights = false;
    uint64_t emptyViewHash = 0;
    uint64_t visibility = 0;
    uint64_t titleHash = 0;

    bool operator==(const ChromeState&) const = default;
};

// A reduced copy of the layer image, premultiplied canvas pixels.
struct MipLevel {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// A (chain, pin) pair; -1 -1 for none.
struct PinRef {
    int32_t chain = -1;
    int32_t pin = -1;

    bool operator==(const PinRef&) const = default;
};

// An (outline, point) pair; -1 -1 for none.
struct OutlinePointRef {
    int32_t outline = -1;
    int32_t point = -1;

    bool operator==(const OutlinePointRef&) const = default;
};

// Where the user has put the layer in the live preview: a rotation about
// the layer origin, then an offset.
struct LayerPlace {
    double angle = 0.0;  // radians
    double x = 0.0;
    double y = 0.0;

    bool operator==(const LayerPlace&) const = default;
};

// One entry of the layer-drag history (preview seconds).
struct DragRecord {
    double time = 0.0;
    LayerPlace place;
};

// The extent of one shown chain point since it last moved.
struct RestBox {
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
};

// Modifier keys as the window reports them.
struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;

    bool operator==(const KeyModifiers&) const = default;
};

// ============================================================================
// [SECTION] Ids and codes
// ============================================================================

// Command ids: one number space for buttons, chips, hierarchy controls and
// value controls. The layout, the status texts, the hover logic, the icons
// and the command dispatch all use these numbers.
inline constexpr int32_t kCmdOk = 1;
inline constexpr int32_t kCmdCancel = 2;
inline constexpr int32_t kCmdCreateChain = 3;
inline constexpr int32_t kCmdDelete = 4;           // "Delete Chain", "Delete Mesh"
inline constexpr int32_t kCmdAutoTrace = 5;
inline constexpr int32_t kCmdTestMotion = 7;
inline constexpr int32_t kCmdFitView = 8;
inline constexpr int32_t kCmdDiscard = 12;
inline constexpr int32_t kCmdKeepEditing = 13;
inline constexpr int32_t kCmdEdit = 14;            // "Edit Chain", "Edit Mesh"
inline constexpr int32_t kCmdCreateMesh = 15;
inline constexpr int32_t kCmdCloseChain = 16;
inline constexpr int32_t kCmdDivideChain = 17;
inline constexpr int32_t kCmdPaintWeights = 18;
inline constexpr int32_t kCmdSmooth = 22;
inline constexpr int32_t kCmdReset = 23;
inline constexpr int32_t kCmdJoinTips = 24;        // "Join Tips", "Separate Tips"
inline constexpr int32_t kCmdSelectChain = 1000;   // + chain index
inline constexpr int32_t kCmdDeleteChain = 2000;   // + chain index
inline constexpr int32_t kCmdSelectMesh = 50000;   // + mesh index
inline constexpr int32_t kCmdDeleteMesh = 60000;   // + mesh index
inline constexpr int32_t kCmdChainEye = 70000;     // + chain index
inline constexpr int32_t kCmdMeshEye = 80000;      // + mesh index
inline constexpr int32_t kCmdGroupLayer = 90000;   // fold rows: Layer, Chains, Meshes
inline constexpr int32_t kCmdGroupChains = 90001;
inline constexpr int32_t kCmdGroupMeshes = 90002;
inline constexpr int32_t kCmdChainsEye = 90003;
inline constexpr int32_t kCmdMeshesEye = 90004;
inline constexpr int32_t kCmdTestChip = 300000;    // + test motion 0..4
inline constexpr int32_t kCmdPresetChip = 310000;  // + preset 0..5

// Value controls: never commands, the pointer handles them directly.
inline constexpr int32_t kCtlTriangles = 9;
inline constexpr int32_t kCtlExpansion = 10;
inline constexpr int32_t kCtlOutlineDetail = 11;
inline constexpr int32_t kCtlWeight = 19;
inline constexpr int32_t kCtlBrushSize = 20;
inline constexpr int32_t kCtlStrength = 21;
inline constexpr int32_t kCtlPhysics = 400000;     // + physics row 0..8

// Key codes of the window host's key map.
inline constexpr int32_t kKeyEnter = 1;
inline constexpr int32_t kKeyEsc = 2;
inline constexpr int32_t kKeyDelete = 3;
inline constexpr int32_t kKeyBackspace = 4;
inline constexpr int32_t kKeyZ = 5;
inline constexpr int32_t kKeyY = 6;
inline constexpr int32_t kKeyN = 7;
inline constexpr int32_t kKeyF = 8;
inline constexpr int32_t kKeyM = 9;
inline constexpr int32_t kKeyT = 10;
inline constexpr int32_t kKeyR = 11;
inline constexpr int32_t kKeyE = 12;
inline constexpr int32_t kKeyW = 13;
inline constexpr int32_t kKey0 = 14;
inline constexpr int32_t kKey1 = 15;
inline constexpr int32_t kKeyPlus = 16;
inline constexpr int32_t kKeyMinus = 17;
inline constexpr int32_t kKeySpace = 18;
inline constexpr int32_t kKeyLeft = 19;
inline constexpr int32_t kKeyRight = 20;
inline constexpr int32_t kKeyUp = 21;
inline constexpr int32_t kKeyDown = 22;
inline constexpr int32_t kKeyTab = 23;
inline constexpr int32_t kKeyHome = 24;
inline constexpr int32_t kKeyEnd = 25;
inline constexpr int32_t kKeyBracketLeft = 26;
inline constexpr int32_t kKeyBracketRight = 27;

// Mouse buttons.
inline constexpr int32_t kButtonLeft = 0;
inline constexpr int32_t kButtonRight = 1;
inline constexpr int32_t kButtonMiddle = 2;

// What the current pointer drag moves (Editor::dragKind).
inline constexpr int32_t kDragNone = 0;
inline constexpr int32_t kDragPin = 1;
inline constexpr int32_t kDragPan = 2;
inline constexpr int32_t kDragSlider = 3;
inline constexpr int32_t kDragLayer = 5;
inline constexpr int32_t kDragOutlinePoint = 6;
inline constexpr int32_t kDragStroke = 7;

// Cursor kinds (Editor::cursorKind); the window host maps them to system cursors.
inline constexpr int32_t kCursorArrow = 0;
inline constexpr int32_t kCursorCross = 1;
inline constexpr int32_t kCursorHand = 2;
inline constexpr int32_t kCursorMove = 3;
inline constexpr int32_t kCursorPan = 4;
inline constexpr int32_t kCursorNo = 5;
inline constexpr int32_t kCursorText = 6;

// Chain tools (Editor::chainMode).
inline constexpr int32_t kChainToolNone = 0;
inline constexpr int32_t kChainToolCreate = 1;
inline constexpr int32_t kChainToolEdit = 2;

// Test motions (Editor::testMotion).
inline constexpr int32_t kMotionDrag = 0;
inline constexpr int32_t kMotionSlide = 1;
inline constexpr int32_t kMotionWind = 2;
inline constexpr int32_t kMotionUnderwater = 3;
inline constexpr int32_t kMotionShake = 4;

// Weight brush stroke kinds (Editor::brushKind).
inline constexpr int32_t kBrushPaint = 0;    // toward weightValue
inline constexpr int32_t kBrushRestore = 1;  // toward 1
inline constexpr int32_t kBrushSmooth = 2;

// Editor::closeResult.
inline constexpr int32_t kStillOpen = 0;
inline constexpr int32_t kClosedOk = 1;
inline constexpr int32_t kClosedCancel = 2;

// Limits the editor holds its settings to.
inline constexpr int32_t kMinTriangles = 100;
inline constexpr int32_t kMaxTriangles = 8000;
inline constexpr double kMaxExpansion = 40.0;
inline constexpr size_t kMaxUndoSteps = 100;

// ============================================================================
// [SECTION] Free helpers
// ============================================================================

class Editor;

// Number texts (editor_format.cpp).
// x with `decimals` decimals as printf "%.*f" would write it, trailing zeros
// and a trailing point removed, "-0" written "0".
std::string FormatNumber(double x, int32_t decimals);

// Decimal digits with "," between groups of three: 1234567 gives 1,234,567.
std::string FormatThousands(int64_t n);

// The weights summary line (editor_weights.cpp): "1,234 of 5,000 points painted · lowest 25%",
// or the no-weights sentence.
std::string WeightsSummary(const Editor& editor);

// "Drag", "Slide", "Wind", "Underwater", "Shake"; the index is held to 0..4.
std::string TestMotionName(int32_t index);

// The sentence the left panel shows under the test chips; index held to 0..4.
std::string TestMotionDescription(int32_t index);

// A control id split into its command and index: command is the base id of
// its range (kCmdSelectChain, kCmdMeshEye, ...) or the id itself for 1 to
// 24, index the chain, mesh, test motion or preset it names; command 0 for
// an id outside every range. Ranges are tried in the dispatch's order, so
// overlapping ranges decide as the dispatch does (editor_layout.cpp).
struct CommandRef {
    int32_t command = 0;
    int32_t index = 0;

    bool operator==(const CommandRef&) const = default;
};
CommandRef DecodeCommand(int32_t id);

// The unit a value control shows after its number ("px", "%", "°"), or "".
std::string UnitSuffix(int32_t id);

// A paragraph wrapped to maxWidth, at most maxLines lines; returns
// y + lines drawn * lineHeight.
double DrawWrappedText(Canvas& canvas, double x, double y, double maxWidth, const std::string& text,
                       double size, double lineHeight, uint32_t colour, int32_t maxLines);

// The lines the paragraph needs, at most maxLines.
int32_t WrappedLineCount(const std::string& text, double size, double maxWidth, int32_t maxLines);

// Logical processors over all processor groups (4 when the system reports
// none), or the count a test forced (editor_view.cpp; 0 lifts it).
int32_t LogicalProcessorCount();
void SetLogicalProcessorCountForTests(int32_t count);

// The row bands [begin, end) in which the posed layer and the heat map fill
// the clip rows [top, bottom): one per 64 rows, at most min(16, logical
// processors); fewer than two give the one band of all rows.
std::vector<std::pair<int32_t, int32_t>> RowBands(int32_t top, int32_t bottom);

// The heat map's opaque colour of weight v (0..1), also the Weight slider's
// scale (editor_view.cpp).
uint32_t RampColour(double v);

// The buttons that float over the view as pills: Auto Trace, Close Chain,
// Smooth, Reset and Join Tips (editor_widgets.cpp).
bool IsViewButton(int32_t id);

// The chain's display colour (ChainColour) as a colour word with this alpha
// (editor_overlay.cpp).
uint32_t ChainColourWord(int32_t chain, bool anchor, uint32_t alpha);

// The icon kind of a button (0: none).
int32_t IconForCommand(int32_t id, bool active);

// The icons of the preset and test-motion chips.
void DrawPresetIcon(Canvas& canvas, int32_t preset, double cx, double cy, double z, uint32_t colour);
void DrawTestMotionIcon(Canvas& canvas, int32_t motion, double cx, double cy, double z, uint32_t colour);

// ============================================================================
// [SECTION] Editor: state
// ============================================================================

class Editor {
public:
    // ---- 1. Input and layer image ------------------------------------------
    EditorInput input;
    std::vector<uint32_t> layerImage;  // premultiplied, image width x height; empty when unreadable
    std::vector<MipLevel> mipLevels;   // entry 0 stays empty; built on first use
    AlphaGrid alphaGrid;               // 0 x 0 when unreadable
    double alphaCellSize = 1.0;        // layer pixels per grid cell

    // ---- 2. Working mesh and outlines --------------------------------------
    std::vector<float> points;         // x, y pairs
    std::vector<int32_t> triangles;    // index triples
    int32_t targetTriangles = 100;     // 100..8000
    double expansion = 3.0;            // 0..40 layer pixels
    double outlineDetail = 0.5;        // 0..1
    std::string traceError;            // why the layer has no mesh
    bool handEdited = false;           // the outlines are the mesh's source
    RingSet outlines;
    std::vector<int32_t> outlineIds;   // one per outline
    std::vector<int32_t> outlineDepth; // as the last grouping saw them
    std::vector<int32_t> outlineParent;
    std::vector<EditorMesh> meshes;
    std::vector<int32_t> pointMesh;    // per point: its mesh, -1 none
    int32_t meshRevision = 0;          // raised by every rebuild
    std::vector<int32_t> adjacencyStart;  // points + 1
    std::vector<int32_t> adjacency;
    std::vector<int32_t> edges;        // (a, b) pairs, a < b, ascending
    std::vector<uint8_t> edgeIsBoundary;
    std::vector<int32_t> boundaryPoints;  // ascending
    std::set<int32_t> hiddenMeshIds;
    int32_t selectedMesh = -1;
    bool editMesh = false;
    bool creatingMesh = false;
    std::vector<Vec2> newMeshPoints;
    OutlinePointRef activeOutlinePoint;
    OutlinePointRef hoveredOutlinePoint;
    Vec2 dragStartPoint;
    std::string dragError;
    std::vector<uint32_t> coverageOverlay;  // grid-sized canvas pixels, or empty
    double coverage = 0.0;             // share of visible cells outside a hand mesh
    int32_t pendingTriangles = -1;     // slider values not yet applied; <= 0 none
    double pendingExpansion = -1.0;    // negative: none
    double pendingOutlineDetail = -1.0;

    // ---- 3. Chains, pins and joins -----------------------------------------
    std::vector<EditorChain> chains;   // hierarchy order
    int32_t nextId = 1;                // shared by chains and outlines
    int32_t chainMode = kChainToolNone;
    int32_t selectedChain = -1;
    int32_t activeChain = -1;
    PinRef draggedPin;
    PinRef hoveredPin;
    std::set<int32_t> hiddenChainIds;

    // ---- 4. Weights ---------------------------------------------------------
    std::vector<float> weights;        // one per point, 1 moves fully; empty = all 1
    std::shared_ptr<const WeightSrc> weightSrc;  // null: nothing painted
    bool paintWeights = false;
    double weightValue = 0.0;
    double brushSize = -1.0;           // layer pixels; -1 not chosen yet
    double brushStrength = 0.5;
    int32_t brushKind = kBrushPaint;
    int32_t strokeButton = kButtonLeft;
    bool strokeChanged = false;
    std::vector<float> strokeBackup;
    std::vector<float> strokeReach;
    std::vector<uint8_t> strokeMask;
    Vec2 lastDab;

    // ---- 5. Physics values --------------------------------------------------
    int32_t presetIndex = 0;
    Dynamics dynamics;
    Dynamics customDynamics;
    bool hasCustomDynamics = false;

    // ---- 6. Undo ------------------------------------------------------------
    std::deque<EditorSnapshot> undoStack;  // oldest first, at most 100
    std::deque<EditorSnapshot> redoStack;
    EditorSnapshot openingState;

    // ---- 7. Live preview, test motions and layer drag ----------------------
    bool live = false;
    int32_t testMotion = kMotionDrag;
    double previewClock = 0.0;
    bool previewDue = false;
    std::shared_ptr<const RigRuntime> liveRuntime;
    ChainSet liveChains;
    Dynamics simDynamics;
    bool resetWanted = false;
    std::vector<std::vector<Vec2>> currentPoses;
    std::vector<std::vector<Vec2>> previousPoses;
    Affine3 layerTransform;
    MeshPose livePose;
    bool livePoseValid = false;
    std::vector<int32_t> liveDrawOrder;  // vertex triples, least displaced first
    bool atRest = false;
    double stillSeconds = 0.0;
    std::vector<std::vector<RestBox>> restBoxes;
    double lastRunClock = 0.0;
    int32_t lastTestMotion = kMotionSlide;  // 1..4
    LayerPlace layerDrag;
    std::deque<DragRecord> dragHistory;  // the last 2 s, time ascending
    LayerPlace grabState;
    Vec2 grabPoint;                      // window pixels
    bool turning = false;
    Vec2 turnPivot;
    double turnStartAngle = 0.0;
    double turnLastAngle = 0.0;
    bool easingBack = false;
    double easeStart = 0.0;
    LayerPlace releasedState;

    // ---- 8. View ------------------------------------------------------------
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    double uiScale = 1.0;
    double zoom = 1.0;                 // window pixels per layer pixel, 0.02..64
    double panX = 0.0;                 // window position of the layer origin
    double panY = 0.0;
    bool viewInitialised = false;

    // ---- 9. Layout and value entry -----------------------------------------
    UiRect topBarRect, bottomBarRect, leftPanelRect, rightPanelRect, viewRect;
    std::vector<EditorButton> buttons;  // layout order
    UiRect hierarchyRect;
    double hierarchyScroll = 0.0;
    double toolsTop = 0.0;
    std::array<UiRect, 3> toolSliderRects{};
    std::array<UiRect, kDynamicsParamCount> physicsRowRects{};
    UiRect presetChipsRect, testChipsRect;
    double physicsHeaderY = 0.0;
    double testHeaderY = 0.0;
    double descriptionY = 0.0;
    double panelScroll = 0.0;
    double panelContentHeight = 0.0;
    std::array<bool, 3> groupOpen{true, true, true};  // Layer, Chains, Meshes
    int32_t typedControl = 0;          // 0: no value field open
    std::string typedText;
    int32_t caret = 0;
    bool replaceOnType = false;
    bool sliderUndoPushed = false;

    // ---- 10. Pointer and keyboard ------------------------------------------
    Vec2 pointer{-1.0, -1.0};          // window pixels
    Vec2 pressPoint;
    int32_t dragKind = kDragNone;
    int32_t dragButton = kButtonLeft;  // the button that began the drag; only its release ends it
    bool dragMoved = false;
    bool dragUndoPushed = false;
    bool pressOnPin = false;
    Vec2 pinDragStart;
    Vec2 panAtPress;
    bool pointerInside = false;
    KeyModifiers modifiers;
    bool spaceHeld = false;
    bool viewPressPending = false;
    bool viewPressShift = false;
    int32_t pressedControl = 0;
    int32_t hoveredControl = 0;
    int32_t draggedSlider = 0;
    int32_t cursorKind = kCursorArrow;

    // ---- 11. Status and closing --------------------------------------------
    std::string statusText;
    double statusSeconds = 0.0;
    bool discardOpen = false;
    int32_t closeResult = kStillOpen;
    bool redrawWanted = true;

    // ---- 12. Paint caches and raster buffers -------------------------------
    Canvas backdrop;
    ChromeState backdropChrome;
    bool paintCacheValid = false;
    uint64_t lastPanelHash = 0;
    uint64_t lastPaintStamp = 0;
    IRect lastOverlayBounds;
    std::vector<float> liveXY, liveUV;
    std::vector<uint32_t> weightRamp;
    std::vector<float> weightXY, weightUV;
    std::vector<int32_t> weightTriangles;

    // ========================================================================
    // [SECTION] Editor: model                               [editor_model.cpp]
    // ========================================================================

    // Builds the state from the input; never fails. An unreadable image or
    // an empty rig leave a usable editor with a message.
    explicit Editor(const EditorInput& input);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The rig of the current state: pins off the mesh are left out, a chain
    // without pins on it is dropped. The editor is not changed.
    Rig BuildRig() const;
    // Per chain of BuildRig, the index of the chain it came from (-1: new).
    std::vector<int32_t> ChainSourceIndices() const;
    // A chain of two or more pins exists, every pin lies on the mesh, and
    // the mesh has a triangle.
    bool AllPinsOnMesh() const;
    int32_t CountPinsOffMesh() const;
    bool IsOnMesh(double x, double y) const;

    void SetStatus(const std::string& text, double seconds);
    // Returns redrawWanted and clears it.
    bool TakeRedraw();
    // Time must keep flowing: the preview moves or a message counts down.
    bool NeedsAnimation() const;

    // ========================================================================
    // [SECTION] Editor: mesh                                 [editor_mesh.cpp]
    // ========================================================================

    // Auto Trace of the alpha grid into the working mesh; the caller clamps
    // the settings. False, with nothing changed and *error set, on failure.
    bool TraceMesh(int32_t targetTriangles, double expansion, double detail, std::string* error);
    // After every change of points or triangles: edges, adjacency, outlines
    // of a traced mesh, outline ids, grouping, coverage, weights.
    void RebuildTopology();
    void UpdateCoverage();
    // The bounding box of the working mesh's points; false when it has none.
    bool MeshBox(double& x0, double& y0, double& x1, double& y1) const;
    std::string CoverageMessage() const;
    void GroupMeshes();
    bool IsMeshVisible(int32_t mesh) const;
    void SetMeshVisible(int32_t mesh, bool visible);
    // The outer outline, then the holes; empty for an index out of range.
    std::vector<int32_t> MeshOutlineIndices(int32_t mesh) const;
    std::vector<uint8_t> VisibleMeshMask() const;
    uint64_t VisibilitySignature() const;
    static bool PointInOutline(const Ring& ring, Vec2 point);
    // The candidate keeps the outline count and nesting of `outlines`.
    bool OutlinesUnchanged(const RingSet& candidate) const;
    // Triangulates outlines drawn or edited by hand into the working mesh.
    bool SetOutlines(const RingSet& rings, int32_t targetTriangles, std::string* error = nullptr,
                     const std::vector<int32_t>* ids = nullptr);
    // SetOutlines as one undo step, with its failure message.
    bool ApplyOutlineEdit(const RingSet& rings);
    // Traces again with the current settings as one undo step.
    void RetraceFromFrame();
    // New Triangles, Expansion or Outline detail; a negative detail keeps it.
    void Retrace(int32_t targetTriangles, double expansion, double detail);

    // ========================================================================
    // [SECTION] Editor: mesh tools                     [editor_mesh_tools.cpp]
    // ========================================================================

    void SetEditMesh(bool on);
    void BeginCreateMesh();
    void CancelNewMesh();
    void CloseNewMesh();
    // Applies an outline edit only when it keeps the outline count and nesting.
    bool TryOutlineEdit(const RingSet& rings);
    void RemoveMeshPoint(int32_t outline, int32_t point);
    void AutoTrace();
    // Create Mesh placement: a left click at window (x, y) appends a point
    // or closes the ring (a double click, or a click near the first point).
    void PlaceMeshPoint(double x, double y, int32_t clicks);
    // Removes the last placed point; false when there is none.
    bool RemoveLastMeshPoint();
    // Outline-point drag: the press on a point, each pointer move (window
    // pixels), and Esc, which puts a moved point back.
    void BeginOutlineDrag(int32_t outline, int32_t point);
    void MoveOutlineDrag(double x, double y);
    void CancelOutlineDrag();
    // A press on an outline edge: inserts `at` after point `point` and starts
    // dragging it; false when the edit is refused.
    bool InsertOutlinePoint(int32_t outline, int32_t point, Vec2 at);
    // Arrow keys: moves the active point by (dx, dy) window pixels.
    void NudgeOutlinePoint(double dx, double dy);
    // A click inside a mesh (layer point) selects it, or none.
    void SelectMeshAt(Vec2 layerPoint);

    // ========================================================================
    // [SECTION] Editor: weights                           [editor_weights.cpp]
    // ========================================================================

    void SetPaintWeights(bool on);
    double DefaultBrushSize() const;
    void BeginStroke(double x, double y, int32_t kind, int32_t button);
    void StrokeTo(double x, double y);
    void BrushDab(double x, double y);
    // Ends the stroke, keeping it (also on the release of its button) or
    // restoring the weights from before it (Esc).
    void EndStroke(bool keep);
    void SmoothWeights();
    void ResetWeights();
    bool HasPaintedWeights() const;
    // A new weightSrc after a weights edit (null when nothing is painted).
    void CommitWeights();
    // weights follow the mesh: copied or transferred from weightSrc.
    void SyncWeights();

    // ========================================================================
    // [SECTION] Editor: undo                                 [editor_undo.cpp]
    // ========================================================================

    EditorSnapshot TakeSnapshot() const;
    void PushUndo();
    // Removes the newest undo step without restoring it (a refused edit).
    void DropNewestUndo();
    void Undo();
    void Redo();
    void RestoreSnapshot(const EditorSnapshot& snapshot);
    bool HasUnsavedChanges() const;
    // The first nine values agree within 1e-9.
    static bool DynamicsEqual(const Dynamics& a, const Dynamics& b);

    // ========================================================================
    // [SECTION] Editor: chains                             [editor_chains.cpp]
    // ========================================================================

    void BeginCreateChain();
    void BeginEditChain();
    void AddPin(double x, double y, bool startNew);
    void JoinToTip(int32_t chain, int32_t pin);
    bool CanJoinToTip(int32_t chain, int32_t pin) const;
    bool NewChainHasPins() const;
    void RemovePin(int32_t chain, int32_t pin);
    void DeleteSelected();
    void DeleteChain(int32_t chain);
    void DeleteMesh(int32_t mesh);
    int32_t CanDivideChain() const;
    // The pins the chain has after Divide Chain: a bone shorter than the
    // division limit gets no middle pin.
    int32_t DividedPinCount(int32_t chain) const;
    std::string CheckDivideChain() const;
    bool DivideChain();
    // The other free chain whose tip meets this chain's tip, else -1.
    int32_t FindTipMeet(int32_t chain) const;
    int32_t JoinedPartner(int32_t chain) const;
    int32_t JoinTarget() const;
    bool ToggleJoinTips(int32_t chain);
    void PruneJoins();
    bool IsChainVisible(int32_t chain) const;
    void SetChainVisible(int32_t chain, bool visible);
    void SelectChain(int32_t chain);
    void SelectMesh(int32_t mesh);
    // After every change of chains, pins or the mesh.
    void AfterChainEdit();

    // ========================================================================
    // [SECTION] Editor: preview                           [editor_preview.cpp]
    // ========================================================================

    void UpdateLive();
    // motion 0..4, or any other value to keep testMotion.
    void SetLive(bool on, int32_t motion);
    void RunPreview();
    // The posed mesh to draw, or null.
    const MeshPose* LivePose();
    void Tick(double dt);
    void OnTimer(double dt);
    // A click in the view with no tool active (window pixels).
    void PickLiveChain(double x, double y);
    Dynamics PresetDynamics(int32_t preset) const;
    void ApplyPreset(int32_t preset);

    // ========================================================================
    // [SECTION] Editor: test motion                       [editor_motion.cpp]
    // ========================================================================

    Affine3 TestMotionDrive(double t) const;
    Dynamics TestMotionForces() const;
    void SetTestMotion(bool on, int32_t motion);
    void PutLayerBack();
    void DragLayer(double x, double y, bool turn);
    void TurnLayer(double x, double y);
    std::optional<Vec2> LayerDragPivot() const;
    void RecordLayerDrag();
    LayerPlace DraggedTransformAt(double t) const;

    // ========================================================================
    // [SECTION] Editor: commands                         [editor_commands.cpp]
    // ========================================================================

    void RunCommand(int32_t id);
    void RequestClose();
    // Ends the current tool with its result message.
    void FinishTool();
    // Leaves Edit Mesh, Paint Weights and any chain tool without a message.
    void LeaveMode();
    void OnKey(int32_t code, KeyModifiers mods, bool down);
    void OnModifierKeys(KeyModifiers mods);

    // ========================================================================
    // [SECTION] Editor: pointer                           [editor_pointer.cpp]
    // ========================================================================

    void OnMouseDown(double x, double y, int32_t button, KeyModifiers mods, int32_t clicks);
    void OnMouseMove(double x, double y, KeyModifiers mods);
    void OnMouseUp(double x, double y, int32_t button, KeyModifiers mods);
    // The pointer left the window: a running drag ends as its release
    // would, since that release may never reach the window.
    void OnMouseLeave();
    // The window lost the mouse capture: as leaving, and a pending click on
    // a control is forgotten.
    void OnCaptureLost();
    // notches: signed wheel delta / 120.
    void OnWheel(double x, double y, double notches, KeyModifiers mods);

    int32_t HitButton(double x, double y) const;
    int32_t HitValueRow(double x, double y) const;
    bool HitValueText(int32_t id, double x, double y) const;
    bool HitPin(double x, double y, int32_t& chain, int32_t& pin) const;
    bool HitBone(double x, double y, int32_t& chain, int32_t& pin) const;
    bool HitOutlinePoint(double x, double y, int32_t& outline, int32_t& point) const;
    bool HitOutlineEdge(double x, double y, int32_t& outline, int32_t& point, Vec2& at) const;
    void UpdateHover(double x, double y);
    // Ends the running drag exactly as the release of its button would
    // (the stroke committed, the slider's value set, one undo step at most),
    // except that a press on a pin that never moved is not taken as a click.
    void EndDrag();
    void DragPin(double x, double y);
    bool SnapDirections(bool ctrl, Vec2& anchor, std::vector<Vec2>& directions) const;
    Vec2 SnapPinDirection(Vec2 anchor, Vec2 point, const std::vector<Vec2>& directions) const;
    Vec2 SnapDraggedPin(int32_t chain, int32_t pin, Vec2 point) const;

    // ========================================================================
    // [SECTION] Editor: layout                             [editor_layout.cpp]
    // ========================================================================

    void Layout();
    // Lays out the left panel and appends its controls; returns its content
    // height (unscrolled).
    double LayoutPhysicsPanel(double margin, double scale);
    std::vector<HierarchyRow> HierarchyRows() const;
    void SetViewSize(int32_t width, int32_t height, double uiScale);
    UiRect ValueBoxRect(int32_t id) const;

    // The view mapping: window = layer * zoom + pan.
    Vec2 LayerToScreen(Vec2 layer) const;
    Vec2 ScreenToLayer(Vec2 window) const;
    // Frames the layer image and the mesh in the view with a 28 UI pixel margin.
    void FitView();
    void ZoomAt(double x, double y, double factor);
    // The zoom set to targetZoom (held to 0.02..64) about window (x, y).
    void ZoomTo(double x, double y, double targetZoom);

    // ========================================================================
    // [SECTION] Editor: values                             [editor_values.cpp]
    // ========================================================================

    std::array<int32_t, 3> VisibleSliders() const;
    std::optional<UiRect> SliderRect(int32_t id) const;
    bool SliderEnabled(int32_t id) const;
    double ControlValue(int32_t id) const;
    std::string ControlValueText(int32_t id) const;
    double SliderPosition(int32_t id) const;
    void DragSlider(int32_t id, double x, bool release);
    void SetControlValue(int32_t id, double value);
    void SetDynamicsValue(int32_t index, double value);
    void BeginTyping(int32_t id);
    void TypeIntoField(char16_t unit);
    // Backspace, Delete and the caret keys on the open field.
    void EditValueField(int32_t keyCode);
    void CommitTypedValue();
    void CancelTyping();
    int32_t NextValueField(int32_t id, int32_t step) const;
    double ValueTextRight(Canvas& canvas, int32_t id) const;

    // ========================================================================
    // [SECTION] Editor: status                             [editor_status.cpp]
    // ========================================================================

    std::string StatusText() const;

    // ========================================================================
    // [SECTION] Editor: painting
    // ========================================================================

    // Paint pipeline and caches.
    uint64_t Paint(Canvas& window);
    IRect InvalidRect();
    ChromeState CaptureChrome() const;
    uint64_t PanelHash() const;
    void DrawBackdrop(bool poseShown);

    // View layers.
    void DrawBone(Canvas& canvas, double x0, double y0, double x1, double y1, uint32_t fill, uint32_t outline,
                  double widthFactor);
    int32_t LayerMipLevel(double scale);
    void DrawLayerImage(Canvas& canvas);
    void DrawLiveLayer(Canvas& canvas);
    void DrawMeshWire(Canvas& canvas, bool posed);
    void DrawWeights(Canvas& canvas);
    void DrawOutlines(Canvas& canvas);
    void DrawMeshOutline(Canvas& canvas, int32_t mesh, uint32_t colour, double width);
    void DrawBrushCursor(Canvas& canvas);

    // Overlay.
    void DrawOverlay(Canvas& canvas, bool poseShown);
    IRect OverlayBounds(bool poseShown);
    bool PinPreview(Vec2& point, bool& snapped, Vec2& anchor, bool& onBone, bool needMesh) const;
    bool BrushHover() const;

    // Bars and mode title.
    void DrawPanels(Canvas& canvas);
    std::string ModeTitle(std::string* subtitle = nullptr, uint32_t* colour = nullptr) const;
    // The top bar's key hints for the current mode.
    std::string KeyHints() const;
    // Whether the status line shows in its warning colour.
    bool StatusWarns() const;

    // Widgets.
    void DrawButton(Canvas& canvas, const EditorButton& button, bool hovered);
    void DrawParamRow(Canvas& canvas, int32_t id, const UiRect& row, const std::string& label, double position,
                      bool active, bool compact, bool centred);
    bool IsValueRowActive(int32_t id) const;
    // The pointer is on the row's value text (which a click opens for typing).
    bool PointerOnValue(int32_t id) const;
    void DrawChipGroup(Canvas& canvas, const UiRect& block, int32_t baseId, int32_t first, int32_t count,
                       int32_t selected, bool palette);
    void DrawSectionHeader(Canvas& canvas, double x, double width, double y, const std::string& title,
                           const std::string& rightLabel, uint32_t rightColour);

    // Icons.
    void DrawIcon(Canvas& canvas, int32_t kind, double cx, double cy, double z, uint32_t colour);

    // Side panels.
    void DrawPhysicsPanel(Canvas& canvas);
    void DrawRigPanel(Canvas& canvas);
    // The PHYSICS header's right label: the preset's name in capitals.
    std::string PhysicsHeaderLabel(uint32_t* colour = nullptr) const;
    // A hierarchy row's label and its right column ("5 pins · joined to 2").
    std::string HierarchyRowLabel(const HierarchyRow& row) const;
    std::string HierarchyRowDetail(const HierarchyRow& row) const;
    // The right panel's help line; empty while Edit or Done is shown.
    std::string RigPanelHelp() const;
};

} // namespace zub
