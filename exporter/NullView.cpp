/*
 * Defines the shared view with its identity matrix and screen size.
 */
#include "NullView.h"

NullView theNullView;

NullView::NullView() {
    worldToView.IdentityMatrix();
    screenW = 800.0f;
    screenH = 600.0f;
}
