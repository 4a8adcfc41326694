#pragma once
// Placement of the controls on the window's tool strip. The strip was laid out
// for a narrow design font; with the fonts a machine actually has, a caption
// can be wider than the room the design gave it. Each control keeps its
// declared place and grows to show its whole caption; a control that the one
// before it on the same row would then reach moves right, keeping the gap the
// design left between them; the strip grows when its controls need more room.

#include <QRect>
#include <QSize>
#include <vector>

struct TPanelControl {
    QRect Declared;  // place and size on the strip as designed
    QSize Content;   // the room the control needs to show its whole caption
};

struct TPanelPlacement {
    std::vector<QRect> Controls;  // in the order given
    QSize Panel;                  // the strip's size: the declared one, or more where the controls need it
};

// Controls share a row when their declared vertical spans overlap; on a row
// they keep the left-to-right order of their declared places. The strip keeps
// the margins the design left on its left and top sides on the right and
// bottom sides as well.
TPanelPlacement PlacePanelControls(const std::vector<TPanelControl>& controls, QSize declaredPanel);
