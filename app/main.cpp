#include "engine/core/vq_global.h"

int main() {
    return 0;
}
