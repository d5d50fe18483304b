/*
 * Holds the bone track's destructor, which adds no cleanup of its own.
 */
#include "CSR_BoneAnimation.h"

CSR_BoneAnimation::~CSR_BoneAnimation() = default;
