// Common base of the animation classes, deleted through it.
#pragma once

class CSR_BaseAnimation {
public:
    virtual ~CSR_BaseAnimation() = default;
};
