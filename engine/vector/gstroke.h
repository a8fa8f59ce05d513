#pragma once
// Self-contained outline shapes (rubber bands, handles, guides). The shapes
// themselves come later; a vector layer only owns and deletes its guides.

namespace VQ {

class GStroke {
public:
    GStroke() = default;
    GStroke(const GStroke&) = delete;
    GStroke& operator=(const GStroke&) = delete;
    virtual ~GStroke() = default;
};

}  // namespace VQ
