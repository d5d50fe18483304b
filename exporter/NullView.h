// The view handed to the host when a render mesh is asked for: identity world-to-view, an
// 800 x 600 screen, points mapped to the screen unchanged.
#pragma once

#include <maxsdk/max.h>

class NullView : public View {
public:
    NullView();
    Point2 ViewToScreen(Point3 p) override { return Point2(p.x, p.y); }
};

extern NullView theNullView;
