/*
 * Constructs the band filter base; a null display name leaves the name as the base set it.
 */
#include "artfilters/framework/filter_common_buff.h"

FilterCommonBuff::FilterCommonBuff(const char* displayName) {
    if (displayName) name = displayName;
}

FilterCommonBuff::~FilterCommonBuff() = default;
