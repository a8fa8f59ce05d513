/* Modules for the loader's tests, one source built several ways:
 *   TEST_GAP          entries 1, 2 and 4 (the fourth is never seen)
 *   TEST_REFUSE       five entries, each refused for another reason, and a
 *                     sixth that passes when TEST_KEEP_ONE is set
 *   TEST_ABI=n        answers interface version n (0: no version export)
 *   TEST_BANDS        a band entry (kind 3) and a whole-area band entry (4)
 *   TEST_REQUESTS     a band entry that inverts its rows, asks the host to
 *                     redraw them and sends the run requests 0, 1, 256 and
 *                     257 from inside its run
 *   TEST_TRANSPARENT  two pixel entries for the filter menu's plug-in command:
 *                     "Transparent only" asks for a transparent layer, "Clear"
 *                     does not; both clear every sample they are given
 */
#include <string.h>

#include "engine/filters/plugin_abi.h"

/* Keeps the entry points exported from the shared object even when symbols are hidden by default. */
#define EXPORT __attribute__((visibility("default")))

#ifndef TEST_ABI
/* Without TEST_ABI the module answers the header's version; TEST_ABI=0 removes the version export
   altogether through the #if below. */
#define TEST_ABI VQ_PLUGIN_ABI_VERSION
#endif

#if TEST_ABI != 0
EXPORT int32_t VQPluginAbiVersion(void) { return TEST_ABI; }
#endif

/* Names the entry and sets status 0 on DESCRIBE only; any other selector is left alone, status
   included, and the result is always 0. The name pointer is stored as given, and every caller
   passes a string literal. */
static int32_t Plain(int32_t selector, FilterRecord* record, int32_t* status, const char* name) {
    if (selector == VQ_SEL_DESCRIBE) {
        record->desc->name = name;
        *status = 0;
    }
    return 0;
}

#ifdef TEST_GAP
/* No EntryPoint3 is defined in this build. */
EXPORT int32_t EntryPoint1(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) { (void)d; return Plain(s, r, st, "one"); }
EXPORT int32_t EntryPoint2(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) { (void)d; return Plain(s, r, st, "two"); }
EXPORT int32_t EntryPoint4(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) { (void)d; return Plain(s, r, st, "four"); }
#endif

#ifdef TEST_REFUSE
EXPORT int32_t EntryPoint1(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) {
    (void)d;
    /* Each refused entry changes exactly one descriptor field and then goes through Plain, so it
       differs from an accepted entry in that field alone. */
    if (s == VQ_SEL_DESCRIBE) r->desc->size = 257;
    return Plain(s, r, st, "too large");
}
EXPORT int32_t EntryPoint2(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) {
    (void)d;
    if (s == VQ_SEL_DESCRIBE) r->desc->compatCode[1] = 'X';
    return Plain(s, r, st, "other code");
}
EXPORT int32_t EntryPoint3(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) {
    (void)d;
    /* Writes zero through the describeStatus pointer that the descriptor supplies. */
    if (s == VQ_SEL_DESCRIBE) *r->desc->describeStatus = 0;
    return Plain(s, r, st, "describe status");
}
EXPORT int32_t EntryPoint4(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) {
    (void)d;
    Plain(s, r, st, "failed call");
    /* Must come after Plain, which sets status 0 and would otherwise overwrite the 3. */
    if (s == VQ_SEL_DESCRIBE) *st = 3;
    return 0;
}
EXPORT int32_t EntryPoint5(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) {
    (void)d;
    if (s == VQ_SEL_DESCRIBE) r->desc->type = 2;
    return Plain(s, r, st, "other type");
}
#ifdef TEST_KEEP_ONE
EXPORT int32_t EntryPoint6(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) { (void)d; return Plain(s, r, st, "kept"); }
#endif
#endif

#if !defined(TEST_GAP) && !defined(TEST_REFUSE) && !defined(TEST_BANDS) && !defined(TEST_REQUESTS) && \
    !defined(TEST_TRANSPARENT)
/* The build with no TEST_ switch gets one plain entry. */
EXPORT int32_t EntryPoint1(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) { (void)d; return Plain(s, r, st, "any"); }
#endif

#if defined(TEST_BANDS) || defined(TEST_REQUESTS)
/* The negative of each row of the area. */
static void NegativeRow(const VQBandRequest* q, int32_t y) {
    /* Rows are counted from the band's first row q->y, stride samples apart: with q->y 40, y 42
       and stride 100 the row starts at 200. */
    const int64_t at = (int64_t)(y - q->y) * q->stride;
    /* The channel count is capped at VQ_PLUGIN_MAX_CHANNELS, whatever the request reports. */
    for (int32_t c = 0; c < q->channelCount && c < VQ_PLUGIN_MAX_CHANNELS; ++c)
        for (int32_t i = 0; i < q->width; ++i) q->output[c][at + i] = (uint16_t)(0xFFFF - q->input[c][at + i]);
    /* Alpha is copied unchanged. */
    for (int32_t i = 0; i < q->width; ++i) q->outputAlpha[at + i] = q->inputAlpha[at + i];
}

/* The kind decides how much a process call covers: a band entry inverts only the row q->y, while
   any other kind inverts every row of the area and then calls MarkAllDone. */
static int32_t Band(int32_t s, FilterRecord* r, int32_t* st, int32_t kind, const char* name) {
    switch (s) {
    case VQ_SEL_DESCRIBE:
        /* The kind is set first; Plain then adds the name and status 0. */
        r->desc->kind = kind;
        return Plain(s, r, st, name);
    case VQ_SEL_PREPARE_RUN:
    case VQ_SEL_BEGIN_RUN:
        *st = 0;
        return 0;
    case VQ_SEL_PROCESS: {
        const VQBandRequest* q = (const VQBandRequest*)r->request;
        if (kind == VQ_KIND_BAND) {
            NegativeRow(q, q->y);
        } else {
            /* The area's top and bottom may come in either order, and both rows are inclusive. */
            const int32_t top = q->area.top < q->area.bottom ? q->area.top : q->area.bottom;
            const int32_t bottom = q->area.top < q->area.bottom ? q->area.bottom : q->area.top;
            for (int32_t y = top; y <= bottom; ++y) NegativeRow(q, y);
            /* Called only after every row of the area has been written. */
            r->host->services.MarkAllDone(r->host, 1);
        }
        *st = 0;
        return 0;
    }
    default:
        return 0;
    }
}

#ifdef TEST_BANDS
EXPORT int32_t EntryPoint1(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) { (void)d; return Band(s, r, st, VQ_KIND_BAND, "band negative"); }
EXPORT int32_t EntryPoint2(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) { (void)d; return Band(s, r, st, VQ_KIND_BAND_ALL, "area negative"); }
#endif
#endif

#ifdef TEST_REQUESTS
EXPORT int32_t EntryPoint1(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) {
    (void)d;
    if (s == VQ_SEL_PROCESS) {
        const VQBandRequest* q = (const VQBandRequest*)r->request;
        /* A rectangle of the one processed row, from the area's left to its right. */
        VQPluginRect rect = {q->area.left, q->y, q->area.right, q->y, 1, {0, 0, 0}};
        static const int32_t codes[4] = {0, 1, 256, 257};
        int32_t i;
        /* The row is inverted before InvalidateRect and the requests, so any redraw they cause
           meets the new values. */
        NegativeRow(q, q->y);
        r->host->services.InvalidateRect(r->host, &rect);
        /* The host's answers to the four requests are ignored. */
        for (i = 0; i < 4; ++i) r->host->services.HostRequest(r->host, codes[i]);
        *st = 0;
        return 0;
    }
    /* Every selector other than PROCESS behaves as it does for a plain band entry. */
    return Band(s, r, st, VQ_KIND_BAND, "Requests & redraws");
}
#endif

#ifdef TEST_TRANSPARENT
/* Entries differ only in name and in the transparent flag passed on as needsTransparentLayer; data
   is forwarded because the dialog selector reads it. */
static int32_t Clearing(int32_t s, FilterRecord* r, intptr_t d, int32_t* st, const char* name, uint8_t transparent) {
    switch (s) {
    case VQ_SEL_DESCRIBE:
        r->desc->kind = VQ_KIND_PIXEL;
        r->desc->menuText = name;
        r->desc->needsTransparentLayer = transparent;
        r->desc->supportedModes = (1 << 1) | (1 << 2) | (1 << 3);
        return Plain(s, r, st, name);
    case VQ_SEL_SHOW_DIALOG:
        *st = d != 0 ? 0 : 1; /* the caller's value: 0 cancels */
        return 0;
    case VQ_SEL_PREPARE_RUN:
    case VQ_SEL_BEGIN_RUN:
    case VQ_SEL_END_RUN:
        *st = 0;
        /* These three selectors return 1 with status 0, while the others return 0. */
        return 1;
    case VQ_SEL_PROCESS: {
        VQPixelRequest* q = (VQPixelRequest*)r->request;
        for (int32_t c = 0; c < q->channelCount && c < VQ_PLUGIN_MAX_CHANNELS; ++c)
            memset(q->channels[c], 0, (size_t)q->width * (size_t)q->height * sizeof(uint16_t));
        q->result = 2;
        *st = 0;
        return 0;
    }
    default:
        return 0;
    }
}

EXPORT int32_t EntryPoint1(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) { return Clearing(s, r, d, st, "Transparent only", 1); }
EXPORT int32_t EntryPoint2(int32_t s, FilterRecord* r, intptr_t d, int32_t* st) { return Clearing(s, r, d, st, "Clear", 0); }
#endif
