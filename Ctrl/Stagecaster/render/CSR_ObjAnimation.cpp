/*
 * Defines the destructor out of line; the key vector frees itself.
 */
#include "CSR_ObjAnimation.h"

CSR_ObjAnimation::~CSR_ObjAnimation() = default;
