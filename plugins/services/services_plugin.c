/* The services plug-in: a 3 x 3 box blur whose kernel goes to the host
 * through SetKernel, and a whole-image negative that reads and writes the
 * pixels through the host's row services, with progress and cancel. */
#include "engine/filters/plugin_abi.h"
#include "plugins/services/services_texts.h"

/* Gives the entry points default symbol visibility, so they stay exported from the shared object
   even when the build hides symbols by default. */
#define EXPORT __attribute__((visibility("default")))

/* Reports the header's interface version, the one this module was built against. */
EXPORT int32_t VQPluginAbiVersion(void) { return VQ_PLUGIN_ABI_VERSION; }

/* Passes a static table of nine equal weights to the host through SetKernel and returns the host's
   answer unchanged; the table is static so it outlives the call. */
static int32_t HandKernel(FilterRecord* record) {
    static const int16_t weights[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    PluginHostRecord* host = record->host;
    return host->services.SetKernel(host, 1, 1, 1, 1, 1, weights, 1, 0);
}

/* Does its work through the selector alone, ignores data and always returns 0; any outcome goes
   out through status, and selectors it does not handle leave status untouched. */
EXPORT int32_t EntryPoint1(int32_t selector, FilterRecord* record, intptr_t data, int32_t* status) {
    (void)data;
    switch (selector) {
    case VQ_SEL_DESCRIBE:
        record->desc->kind = VQ_KIND_KERNEL;
        record->desc->name = "Box blur";
        record->desc->menuText = VQ_TEXT_BoxBlurMenu;
        record->desc->thirdText = VQ_TEXT_BoxBlurNote;
        *status = 0;
        break;
    case VQ_SEL_SELECTED:
        /* The answer is dropped here; only the begin-run call turns a refusal into a failed
           status. */
        HandKernel(record);
        break;
    case VQ_SEL_PREPARE_RUN:
        *status = 0;
        break;
    case VQ_SEL_BEGIN_RUN:
        *status = HandKernel(record) ? 0 : 1;
        break;
    default:
        break;
    }
    return 0;
}

/* Returns 0 when there is no valid area, since nothing needs doing, and 1 when the channel count
   is out of range, a row buffer cannot be had or the progress step asks to stop. */
static int32_t InvertArea(FilterRecord* record) {
    PluginHostRecord* host = record->host;
    const VQPluginServices* s = &host->services;
    const VQWholeRequest* r = (const VQWholeRequest*)record->request;
    if (!r->area.valid) return 0;
    /* The corners may come in either order and the bounds are inclusive: left 10 and right 4 give
       x1 4, x2 10 and width 7. */
    const int32_t x1 = r->area.left < r->area.right ? r->area.left : r->area.right;
    const int32_t x2 = r->area.left < r->area.right ? r->area.right : r->area.left;
    const int32_t y1 = r->area.top < r->area.bottom ? r->area.top : r->area.bottom;
    const int32_t y2 = r->area.top < r->area.bottom ? r->area.bottom : r->area.top;
    const int32_t width = x2 - x1 + 1;
    int32_t channels = host->channelCount;
    /* Checked before any use, because rows holds at most VQ_PLUGIN_MAX_CHANNELS buffers. */
    if (channels < 1 || channels > VQ_PLUGIN_MAX_CHANNELS) return 1;
    uint16_t* rows[VQ_PLUGIN_MAX_CHANNELS] = {0};
    for (int32_t c = 0; c < channels; ++c) {
        /* One row of 16-bit samples per channel, two bytes each. */
        rows[c] = (uint16_t*)s->Alloc((int64_t)width * 2);
        if (!rows[c]) {
            /* Frees only the buffers already allocated; rows[c] itself is null. */
            for (int32_t k = 0; k < c; ++k) s->Free(rows[k]);
            return 1;
        }
    }
    int32_t failed = 0;
    /* The total is the number of rows, and each row below steps it by one. */
    s->ProgressBegin(host, y2 - y1 + 1);
    for (int32_t y = y1; y <= y2 && !failed; ++y) {
        /* Each row is read, inverted in place (0x1234 becomes 0xEDCB) and written back at the same
           position. */
        s->SourceRows(host, x1, y, width, rows);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < width; ++i) rows[c][i] = (uint16_t)(0xFFFF - rows[c][i]);
        s->WriteDestRows(host, x1, y, width, (const uint16_t* const*)rows);
        /* A nonzero answer stops the loop after the current row; the rows before it stay written
           and the result is 1. */
        if (s->ProgressStep(host, 1) != 0) failed = 1;
    }
    /* Progress is ended and the buffers freed on both the finished and the stopped path. */
    s->ProgressEnd(host);
    for (int32_t c = 0; c < channels; ++c) s->Free(rows[c]);
    return failed;
}

/* Reports InvertArea's result as the status of the process call. */
EXPORT int32_t EntryPoint2(int32_t selector, FilterRecord* record, intptr_t data, int32_t* status) {
    (void)data;
    switch (selector) {
    case VQ_SEL_DESCRIBE:
        record->desc->kind = VQ_KIND_WHOLE;
        record->desc->name = "Negative (whole image)";
        record->desc->menuText = VQ_TEXT_WholeNegativeMenu;
        record->desc->skipsTransparent = 0;
        *status = 0;
        break;
    case VQ_SEL_PROCESS:
        *status = InvertArea(record);
        break;
    default:
        break;
    }
    return 0;
}
