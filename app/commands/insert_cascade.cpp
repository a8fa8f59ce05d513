#include "app/commands/insert_cascade.h"

void StampCascade::Advance() {
    if (cy_ + 24 * c_ + 24 > limitY_ || cx_ + 12 * (k_ + c_) + 12 > limitX_) {
        // Back to the mirror row; the column moves on unless that passes the
        // width too (decided with the row before the turn).
        const int nextK = cx_ + 12 * (k_ - c_ + 1) > limitX_ ? -k_ : k_ + 1;
        c_ = -c_;
        k_ = nextK;
    } else {
        ++c_;
    }
}
