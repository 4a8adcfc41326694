/*
 * Works out the final rectangles in a single pass over the controls, sorted by declared left edge.
 * Each control takes the larger of its declared and content size, then moves right past the
 * already placed controls of its row, so one widened caption can push the whole rest of the row
 * along. Tops stay as declared, and no control moves left.
 */
#include "app/PanelLayout.h"

#include <algorithm>
#include <numeric>

namespace {

// QRect::bottom() is top + height - 1, so spans that only touch are separate rows: top 0 with
// height 10 ends at 9 and does not meet top 10.
bool ShareARow(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }

}  // namespace

TPanelPlacement PlacePanelControls(const std::vector<TPanelControl>& controls, QSize declaredPanel) {
    TPanelPlacement placement;
    placement.Controls.resize(controls.size());
    if (controls.empty()) {
        placement.Panel = declaredPanel;
        return placement;
    }

    // Left to right, so that a control is placed after every control before it on its row.
    std::vector<size_t> order(controls.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return controls[a].Declared.left() < controls[b].Declared.left(); });

    // The strip keeps its left margin on the right as well, and the room the
    // design left below its lowest control.
    const int leftMargin = controls[order.front()].Declared.left();
    int declaredBottom = 0;
    for (const TPanelControl& control : controls)
        declaredBottom = std::max(declaredBottom, control.Declared.top() + control.Declared.height());
    const int bottomMargin = std::max(0, declaredPanel.height() - declaredBottom);
    int right = 0, bottom = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const TPanelControl& control = controls[order[i]];
        QRect placed(control.Declared.topLeft(), control.Declared.size().expandedTo(control.Content));
        for (size_t j = 0; j < i; ++j) {
            const TPanelControl& before = controls[order[j]];
            if (!ShareARow(before.Declared, control.Declared)) continue;
            // A declared at 10, 40 wide, and B at 55 leave a gap of 5; if A grows to 60, B moves
            // to 10 + 60 + 5 = 75.
            const int gap = std::max(0, control.Declared.left() - (before.Declared.left() + before.Declared.width()));
            const QRect& beforePlaced = placement.Controls[order[j]];
            placed.moveLeft(std::max(placed.left(), beforePlaced.left() + beforePlaced.width() + gap));
        }
        placement.Controls[order[i]] = placed;
        right = std::max(right, placed.left() + placed.width());
        bottom = std::max(bottom, placed.top() + placed.height());
    }
    placement.Panel = declaredPanel.expandedTo(QSize(right + leftMargin, bottom + bottomMargin));
    return placement;
}
